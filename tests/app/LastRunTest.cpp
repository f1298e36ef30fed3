#include "app/LastRun.h"

#include "tests/app/ShellFixture.h"
#include "view/CorlaTextView.h"

namespace corla {

namespace {

CCorlaTextView* ViewOf(CDocument& document)
{
    return document.Frames().empty()
        ? nullptr
        : dynamic_cast<CCorlaTextView*>(document.Frames().front()->ViewWidget());
}

class LastRunTest : public ShellTest
{
protected:
    /// A start with `files`, a caret and code page for the first, the second active, then the
    /// main window closed as the user closes it.
    void RunAndClose(const QStringList& files)
    {
        ASSERT_TRUE(Start(files));
        ASSERT_TRUE(WaitForLoads());
        ASSERT_EQ(Template().Documents().size(), 2u);
        auto* first = dynamic_cast<CCorlaDoc*>(Template().Documents()[0]);
        first->DocumentBuffer().SetCodePage(866);
        CCorlaTextView* view = ViewOf(*first);
        view->CollapseTo({3, 150});
        view->ScrollToTopLine(140, true, true);
        Template().Documents()[1]->Frames().front()->ActivateFrame(-1);
        Settle();
        Frame().close();
        Settle();
        App().ExitInstance();
    }
};

} // namespace

// With "Reopen the documents of the last run" on, a start without files opens what the last
// run had open: files, code pages, caret and top line, the active one; with it off, one new
// document as always.
TEST_F(LastRunTest, TheDocumentsOfTheLastRunComeBackWhenWanted)
{
    const QString a = MakeBigFile("a.txt", 400);
    const QString b = MakeFile("b.txt", "bee");
    ASSERT_TRUE(Start());
    WriteProfileInt("Main", "ReopenDocuments", 1);
    App().ExitInstance();
    RunAndClose({a, b});

    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForLoads());
    ASSERT_EQ(Titles(), (std::vector<QString> {"a.txt", "b.txt"}));
    auto* first = dynamic_cast<CCorlaDoc*>(Template().Documents()[0]);
    EXPECT_EQ(first->DocumentBuffer().GetCodePage(), 866);
    CCorlaTextView* view = ViewOf(*first);
    EXPECT_EQ(view->GetCaret(), (CTextPos {3, 150}));
    EXPECT_EQ(view->GetTopLine(), 140);
    EXPECT_EQ(ActiveDocument(), Template().Documents()[1]);

    // Off again: the start is as it always was.
    WriteProfileInt("Main", "ReopenDocuments", 0);
    App().ExitInstance();
    ASSERT_TRUE(Start());
    ASSERT_EQ(Template().Documents().size(), 1u);
    EXPECT_TRUE(Template().Documents()[0]->GetPathName().isEmpty());
}

} // namespace corla
