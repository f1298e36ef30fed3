#include "spell/Dictionaries.h"
#include "tests/app/ShellFixture.h"
#include "view/ChooserMenus.h"
#include "view/CorlaTextView.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

namespace corla {
namespace {

/// The "Spell Checking" popup and the dictionary of each view in the running program.
class SpellPopupTest : public ShellTest
{
protected:
    // The shell ends first, then the catalogue is read again from the executable's folder.
    // Otherwise the next test in this process would still see the dictionaries of this one.
    void TearDown() override
    {
        ShellTest::TearDown();
        CDictionaryCatalog::Program().Discover(ExecutableFolder() + "Dictionaries/");
    }

    /// Dictionaries/ in the program's folder with the small English dictionary as `names`.
    void MakeDictionaries(const QStringList& names)
    {
        // The folder is made even when `names` is empty, so that case tests a folder without
        // dictionaries and not a missing folder.
        QDir().mkpath(Path("Dictionaries"));
        for (const QString& name : names) {
            MakeFile("Dictionaries/" + name + ".aff", "SET UTF-8\nTRY esiarntolcdugmhbyfvkw\n");
            // The first line is the number of words that follow. Words outside these three, such
            // as "helo", "corla" and "wrld", count as misspelled in the tests below.
            MakeFile("Dictionaries/" + name + ".dic", "3\nhello\nworld\nword\n");
        }
        CDictionaryCatalog::Program().Discover(Path("Dictionaries/").toStdString());
    }

    // Null when no child window is active or when its view is of another type.
    CCorlaTextView* ActiveView()
    {
        CMDIChildWnd* child = Frame().MDIGetActive();
        return child != nullptr ? dynamic_cast<CCorlaTextView*>(child->ViewTarget()) : nullptr;
    }

    static bool WaitForDictionary(CCorlaTextView* view)
    {
        return QTest::qWaitFor([view] { return !view->Spelling().IsLoading(); }, 60000);
    }

    static QStringList Texts(const QMenu* popup)
    {
        QStringList texts;
        for (const QAction* action : popup->actions()) {
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        }
        return texts;
    }

    // The popup is updated before it is read, because its check marks depend on the view that is
    // active at this moment.
    QStringList CheckedTexts(QMenu* popup)
    {
        Frame().UpdateMenu(popup);
        QStringList texts;
        for (const QAction* action : popup->actions()) {
            if (action->isChecked()) {
                texts << action->text();
            }
        }
        return texts;
    }

    /// Opens the real context menu of `view` over character `pos` and picks `item` of its
    /// "Variants" popup as the user would, with the keyboard.
    void PickVariant(CCorlaTextView* view, CTextPos pos, const QString& item)
    {
        bool picked = false;
        QTimer::singleShot(0, [&] {
            auto* top = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(top, nullptr);
            QAction* variants = nullptr;
            for (QAction* action : top->actions()) {
                if (action->menu() != nullptr && action->text() == "Variants") {
                    variants = action;
                }
            }
            if (variants == nullptr) {
                top->close();
                return;
            }
            top->setActiveAction(variants); // opens the popup at once
            QMenu* sub = variants->menu();
            for (QAction* action : sub->actions()) {
                if (action->text() == item) {
                    sub->setActiveAction(action);
                    QTest::keyClick(sub, Qt::Key_Return);
                    picked = true;
                }
            }
            if (!picked) {
                top->close();
            }
        });
        const QPoint point = view->PositionToPixel(pos) + QPoint(1, 1);
        view->ContextMenu().Show(view->viewport()->mapToGlobal(point));
        EXPECT_TRUE(picked) << item.toStdString();
    }
};

TEST_F(SpellPopupTest, WithoutDictionariesOnlyNoneChecked)
{
    MakeDictionaries({});
    ASSERT_TRUE(Start({MakeFile("a.txt", "text")}));
    ASSERT_TRUE(WaitForLoads());
    QMenu* popup = Frame().DictionaryPopup();
    EXPECT_EQ(g_pSpellMenu, popup);
    EXPECT_EQ(popup->title(), "Spell Checking");
    EXPECT_EQ(Texts(popup), QStringList {"None"});
    EXPECT_EQ(CheckedTexts(popup), QStringList {"None"});
}

TEST_F(SpellPopupTest, NineDictionariesAreListedByNameATenthIsNot)
{
    // Written out of order, with "d9" first. It is still the one left out, so the names are sorted
    // before the list is cut to nine.
    MakeDictionaries({"d9", "d3", "d0", "d1", "d2", "d8", "d4", "d5", "d6", "d7"});
    ASSERT_TRUE(Start({MakeFile("a.txt", "text")}));
    ASSERT_TRUE(WaitForLoads());
    EXPECT_EQ(Texts(Frame().DictionaryPopup()),
        (QStringList {"None", "-", "d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "d8"}));

    // At the end of "&Tools", before the other two choosers.
    QStringList titles;
    for (const QAction* action : Frame().DocumentMenus().at(3)->actions()) {
        if (action->menu() != nullptr) {
            titles << action->text();
        }
    }
    ASSERT_GE(titles.size(), 3);
    // Only the end of the list is compared, so other popups may be added to the menu ahead of
    // these three.
    EXPECT_EQ(titles.mid(titles.size() - 3),
        (QStringList {"Spell Checking", "Syntax Highlight", "Text Encoding"}));
}

TEST_F(SpellPopupTest, MarksFollowTheActiveViewAndReloadForgetsTheChoice)
{
    MakeDictionaries({"en", "other"});
    ASSERT_TRUE(Start({MakeFile("a.txt", "helo")}));
    ASSERT_TRUE(WaitForLoads());
    CMDIChildWnd* first = Frame().MDIGetActive();
    ASSERT_TRUE(Frame().ExecuteCommand(ID_SPELL_FIRST));
    ASSERT_NE(App().OpenDocumentFile(MakeFile("b.txt", "helo")), nullptr);
    ASSERT_TRUE(WaitForLoads());
    CMDIChildWnd* second = Frame().MDIGetActive();
    ASSERT_NE(first, second);
    ASSERT_TRUE(Frame().ExecuteCommand(ID_SPELL_FIRST + 1));

    for (const auto& [child, checked] :
        {std::pair {first, QStringList {"en"}}, std::pair {second, QStringList {"other"}}}) {
        Frame().MdiArea()->setActiveSubWindow(child);
        Settle();
        EXPECT_EQ(CheckedTexts(Frame().DictionaryPopup()), checked);
    }
    ASSERT_TRUE(Frame().ExecuteCommand(ID_FILE_RELOAD));
    ASSERT_TRUE(WaitForLoads());
    EXPECT_EQ(CheckedTexts(Frame().DictionaryPopup()), QStringList {"None"});
    EXPECT_EQ(ActiveView()->Spelling().Speller(), nullptr);
}

TEST_F(SpellPopupTest, AddToDictionarySurvivesARestart)
{
    MakeDictionaries({"en"});
    const QString text = MakeFile("a.txt", "hello corla wrld");
    ASSERT_TRUE(Start({text}));
    ASSERT_TRUE(WaitForLoads());
    ASSERT_TRUE(Frame().ExecuteCommand(ID_SPELL_FIRST));
    CCorlaTextView* view = ActiveView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitForDictionary(view));
    EXPECT_EQ(view->Spelling().Marks(0, view->LineText(0)).size(), 2u);
    PickVariant(view, {7, 0}, "Add to dictionary");
    EXPECT_EQ(view->Spelling().Marks(0, view->LineText(0)).size(), 1u);
    EXPECT_EQ(ReadFile(Path("UserWords.txt")), "corla\n");

    App().ExitInstance();
    Settle();
    ASSERT_TRUE(Start({text}));
    ASSERT_TRUE(WaitForLoads());
    ASSERT_TRUE(Frame().ExecuteCommand(ID_SPELL_FIRST));
    view = ActiveView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitForDictionary(view));
    const std::span<const CSpellSegment> marks = view->Spelling().Marks(0, view->LineText(0));
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0], (CSpellSegment {12, 16}));
}

} // namespace
} // namespace corla
