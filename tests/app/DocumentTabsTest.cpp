/*
 * Checks the row of document tabs, first as plain arithmetic and then in the running program. The
 * width rule is a static function, so its table needs no window. The other tests share a fixture
 * that starts the program on real files, sends mouse and menu events to the tab control and
 * compares the row with the frame's child windows. A step that opens, closes or activates a window
 * is followed by Settle(), so the row is read after the pending events have run.
 */
#include "app/DocumentTabs.h"

#include "tests/app/ShellFixture.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QToolBar>

namespace corla {
namespace {

// One call of the width rule with its expected results. The rows follow tab = min(150, (available
// - 6) / count) and control = count x tab + 6, except that no tabs give 0 for both.
struct WidthCase
{
    const char* name;
    int available;
    int count;
    int tab;
    int control;
};

// 456 is the exact fit, 3 x 150 + 6. One pixel less gives 449 / 3 = 149 and a control of 3 x 149 +
// 6 = 453, so 2 pixels stay unused. With 4 available, 4 - 6 would be negative: the tab is held at
// 0 and the control keeps its 6.
const WidthCase kWidthCases[] = {
    // A 400-pixel client leaves 388: 3 x 150 = 450 > 382, so 382 / 3.
    {"ThreeInFourHundredPixelClient", 388, 3, 127, 387},
    {"OneInWideWindow", 988, 1, 150, 156},
    {"ExactlyFillingKeepsFullWidth", 456, 3, 150, 456},
    {"OnePixelShortShrinksAll", 455, 3, 149, 453},
    {"DivisionRoundsDown", 388, 5, 76, 386},
    {"NoTabsNoWidth", 388, 0, 0, 0},
    {"NarrowerThanTheSpareRoomGivesZeroNotNegative", 4, 2, 0, 6},
};

TEST(CDocumentTabCtrl, TabWidthRule)
{
    for (const WidthCase& c : kWidthCases) {
        const CDocumentTabCtrl::CWidths widths =
            CDocumentTabCtrl::TabWidthRule(c.available, c.count);
        // EXPECT with the row's name lets the loop go on after a failure and tells which row
        // failed.
        EXPECT_EQ(widths.tab, c.tab) << c.name;
        EXPECT_EQ(widths.control, c.control) << c.name;
    }
}

/// The real program with a few documents open, seen through its tab row.
class DocumentTabsTest : public ShellTest
{
protected:
    // Usable only once the program runs, since the frame and its tab bar are dereferenced
    // unchecked.
    CDocumentTabCtrl& Tabs() { return *Frame().DocumentTabs()->TabCtrl(); }

    /// Starts the program with `names` (files made here) opened one after the other.
    void OpenFiles(const QStringList& names)
    {
        for (const QString& name : names) {
            const QString path = MakeFile(name, name.toUtf8());
            // The first file goes in as a start argument and later ones into the running program,
            // so a test may call OpenFiles again to add documents. A failed ASSERT leaves this
            // helper but not the test that called it.
            if (App().MainWindow() == nullptr) {
                ASSERT_TRUE(Start({path}));
            } else {
                ASSERT_NE(App().OpenDocumentFile(path), nullptr) << name.toStdString();
            }
            // Waiting inside the loop lets one load end before the next file is opened.
            ASSERT_TRUE(WaitForLoads());
        }
        Settle();
    }

    std::vector<QString> TabTexts()
    {
        std::vector<QString> texts;
        for (int i = 0; i < Tabs().count(); ++i) {
            texts.push_back(Tabs().tabText(i));
        }
        return texts;
    }

    /// The frame of the document titled `title`.
    CMDIChildWnd* FrameOf(const QString& title)
    {
        // Goes by the document's current title, so a saved or renamed document must be looked up
        // under its new name. The result is null when no title matches, and the first frame wins
        // if two are equal.
        for (CMDIChildWnd* frame : Frame().ChildFrames()) {
            if (frame->GetActiveDocument()->GetTitle() == title) {
                return frame;
            }
        }
        return nullptr;
    }

    QString ActiveTitle()
    {
        CMDIChildWnd* child = Frame().MDIGetActive();
        return child != nullptr ? child->GetActiveDocument()->GetTitle() : QString();
    }

    // In the tab control's own coordinates; ShowTabMenu() wants them mapped to the screen.
    QPoint TabCentre(int index) { return Tabs().tabRect(index).center(); }

    /// A right click on tab `index` as the mouse gives it; true when the tab menu opened.
    bool RightClickTab(int index)
    {
        const QPoint local = TabCentre(index);
        QContextMenuEvent event(QContextMenuEvent::Mouse, local, Tabs().mapToGlobal(local));
        // sendEvent() delivers the event before it returns, so the menu's visibility can be read
        // straight away.
        QCoreApplication::sendEvent(&Tabs(), &event);
        return Tabs().ContextMenu() != nullptr && Tabs().ContextMenu()->isVisible();
    }

    /// Chooses `id` from the open tab menu; false when the item is missing or disabled.
    bool Choose(int id)
    {
        // Found and tested before the trigger, because the command may close windows and change
        // the menu's state. The result is also false when the loads that follow do not end.
        QAction* action = MenuAction(id);
        const bool available = action != nullptr && action->isEnabled();
        if (available) {
            action->trigger();
        }
        // trigger() runs the action without going through the menu, so the popup has to be closed
        // by hand.
        Tabs().ContextMenu()->hide();
        Settle();
        return available && WaitForLoads();
    }

    QAction* MenuAction(int id)
    {
        for (QAction* action : Tabs().ContextMenu()->actions()) {
            // The command number travels as a property of the action. An action without it reads
            // as 0 and so matches no real command.
            if (action->property("corlaCommand").toInt() == id) {
                return action;
            }
        }
        return nullptr;
    }
};

TEST_F(DocumentTabsTest, BarSitsUnderTheToolbarsWithItsFixedHeights)
{
    OpenFiles({"a.txt"});
    CNewDocumentsTabs* bar = Frame().DocumentTabs();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(Frame().toolBarArea(bar), Qt::TopToolBarArea);
    // A break before the bar means that it begins a row of its own instead of sharing the standard
    // toolbar's.
    EXPECT_TRUE(Frame().toolBarBreak(bar));
    EXPECT_GT(bar->y(), Frame().StandardToolBar()->y());
    EXPECT_EQ(bar->height(), CNewDocumentsTabs::kBarHeight);
    EXPECT_EQ(Tabs().height(), CDocumentTabCtrl::kControlHeight);
    EXPECT_EQ(Tabs().pos(), QPoint(0, 0));
    // The layout width is the frame's, not the sum of the tabs: the bar spans the window while the
    // control inside it is only as wide as its tabs.
    EXPECT_EQ(bar->CalcFixedLayout(), QSize(Frame().width(), CNewDocumentsTabs::kBarHeight));
    EXPECT_EQ(bar->allowedAreas(), Qt::TopToolBarArea | Qt::BottomToolBarArea);
}

TEST_F(DocumentTabsTest, ThreeDocumentsInAFourHundredPixelClient)
{
    OpenFiles({"a.txt", "b.txt", "c.txt"});
    Frame().resize(400, 600);
    Settle();
    // The numbers below hold for exactly 400 pixels, so stop if the window could not be made that
    // narrow. 400 leaves 388 for the tabs: 382 / 3 = 127 each, and 3 x 127 + 6 = 387 for the
    // control.
    ASSERT_EQ(Frame().width(), 400);
    ASSERT_EQ(Tabs().count(), 3);
    EXPECT_EQ(Tabs().TabWidth(), 127);
    EXPECT_EQ(Tabs().width(), 387);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Tabs().tabRect(i).width(), 127) << i;
    }

    // Wide again: the tabs take their full width at once.
    Frame().resize(1000, 600);
    Settle();
    // 1000 pixels leave 988, and 982 / 3 = 327 is capped at 150; the control takes 3 x 150 + 6 =
    // 456.
    EXPECT_EQ(Tabs().tabRect(0).width(), 150);
    EXPECT_EQ(Tabs().width(), 456);
}

TEST_F(DocumentTabsTest, OneDocumentInAWideWindowHasAFullWidthTab)
{
    OpenFiles({"only.txt"});
    // 400 is plenty for one tab: 388 - 6 = 382, well above the cap of 150.
    ASSERT_GE(Frame().width(), 400);
    ASSERT_EQ(Tabs().count(), 1);
    EXPECT_EQ(Tabs().tabRect(0).width(), 150);
    EXPECT_EQ(Tabs().width(), 156);
}

TEST_F(DocumentTabsTest, TabsKeepOrderOfFirstAppearanceAndSelectTheActiveWindow)
{
    OpenFiles({"a.txt", "b.txt", "c.txt"});
    EXPECT_EQ(TabTexts(), (std::vector<QString> {"a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(Tabs().currentIndex(), 2);
    for (int i = 0; i < Tabs().count(); ++i) {
        // Text and tip are equal here only because these titles are short and hold no ampersand;
        // the tests further down cover the titles where they differ.
        EXPECT_EQ(Tabs().tabToolTip(i), Tabs().tabText(i)) << i;
        EXPECT_FALSE(Tabs().tabIcon(i).isNull()) << i;
        EXPECT_EQ(Tabs().TabFrame(i), FrameOf(Tabs().tabText(i))) << i;
    }

    // Activated from elsewhere (the z-order changes): the row keeps its order.
    FrameOf("a.txt")->ActivateFrame(-1);
    Settle();
    EXPECT_EQ(TabTexts(), (std::vector<QString> {"a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(Tabs().currentIndex(), 0);
}

TEST_F(DocumentTabsTest, ClosingTheMiddleDocumentKeepsTheOthersInOrder)
{
    OpenFiles({"a.txt", "b.txt", "c.txt"});
    FrameOf("b.txt")->close();
    Settle();
    EXPECT_EQ(TabTexts(), (std::vector<QString> {"a.txt", "c.txt"}));
    EXPECT_EQ(Tabs().TabFrame(0), FrameOf("a.txt"));
    EXPECT_EQ(Tabs().TabFrame(1), FrameOf("c.txt"));
    // This tab moved from index 2 to 1, and its icon must have moved with it.
    EXPECT_FALSE(Tabs().tabIcon(1).isNull());
    // Compared through FindTab(), so the test does not fix which neighbour becomes active after
    // the close, only that the row selects that one.
    EXPECT_EQ(Tabs().currentIndex(), Tabs().FindTab(Frame().MDIGetActive()));

    // A new one goes to the end.
    OpenFiles({"d.txt"});
    EXPECT_EQ(TabTexts(), (std::vector<QString> {"a.txt", "c.txt", "d.txt"}));
}

TEST_F(DocumentTabsTest, LastDocumentClosedHidesTheControl)
{
    OpenFiles({"a.txt"});
    EXPECT_FALSE(Tabs().isHidden());
    FrameOf("a.txt")->close();
    Settle();
    EXPECT_EQ(Tabs().count(), 0);
    // isHidden() tells of the widget's own state, whereas isVisible() would also be false under a
    // hidden parent. That is why the control and the bar can be told apart here.
    EXPECT_TRUE(Tabs().isHidden());
    EXPECT_EQ(Tabs().width(), 0);
    EXPECT_FALSE(Frame().DocumentTabs()->isHidden()); // the bar keeps its row
}

TEST_F(DocumentTabsTest, ClickingATabActivatesItsWindow)
{
    OpenFiles({"a.txt", "b.txt", "c.txt"});
    ASSERT_EQ(ActiveTitle(), "c.txt");
    QTest::mouseClick(&Tabs(), Qt::LeftButton, {}, TabCentre(0));
    Settle();
    EXPECT_EQ(ActiveTitle(), "a.txt");
    // Switching by tab must not restore the window: the newly active one is maximised as well.
    EXPECT_TRUE(Frame().MDIGetActive()->isMaximized());
    EXPECT_EQ(Tabs().currentIndex(), 0);
    EXPECT_EQ(TabTexts(), (std::vector<QString> {"a.txt", "b.txt", "c.txt"}));
}

TEST_F(DocumentTabsTest, DoubleClickTogglesMaximisedAndRestored)
{
    OpenFiles({"a.txt", "b.txt"});
    CMDIChildWnd* active = Frame().MDIGetActive();
    ASSERT_TRUE(active->isMaximized());
    // Tab 1 is b.txt, opened last and so already active; the double click changes its size state
    // and not which window is active.
    QTest::mouseDClick(&Tabs(), Qt::LeftButton, {}, TabCentre(1));
    Settle();
    EXPECT_FALSE(active->isMaximized());
    EXPECT_EQ(Frame().MDIGetActive(), active);
    QTest::mouseDClick(&Tabs(), Qt::LeftButton, {}, TabCentre(1));
    Settle();
    EXPECT_TRUE(active->isMaximized());
    // QTest leaves the button down after a double click, which would keep later tests in
    // this process from typing (the view ignores keys while a button is held).
    QTest::mouseRelease(&Tabs(), Qt::LeftButton, {}, TabCentre(1));
    EXPECT_EQ(QApplication::mouseButtons(), Qt::NoButton);
}

TEST_F(DocumentTabsTest, TabMenuCloseClosesTheClickedInactiveDocument)
{
    ASSERT_TRUE(Start()); // Text file 1
    EXPECT_TRUE(Frame().ExecuteCommand(ID_FILE_NEW));
    EXPECT_TRUE(Frame().ExecuteCommand(ID_FILE_NEW));
    Settle();
    ASSERT_EQ(ActiveTitle(), "Text file 3");
    ASSERT_TRUE(RightClickTab(0));
    // The menu remembers the frame under the mouse, not the active one. Here they differ: tab 0 is
    // clicked while the third document is active.
    EXPECT_EQ(Tabs().MenuTarget(), FrameOf("Text file 1"));
    ASSERT_TRUE(Choose(ID_FILE_CLOSE));
    EXPECT_EQ(TabTexts(), (std::vector<QString> {"Text file 2", "Text file 3"}));
    // The row and the program's documents are compared separately, since a tab could vanish while
    // its document stayed open, or the other way round.
    EXPECT_EQ(Titles(), (std::vector<QString> {"Text file 2", "Text file 3"}));
    EXPECT_EQ(ActiveTitle(), "Text file 3");
}

TEST_F(DocumentTabsTest, TabMenuSaveSavesTheClickedInactiveDocument)
{
    ASSERT_TRUE(Start());
    EXPECT_TRUE(Frame().ExecuteCommand(ID_FILE_NEW));
    Settle();
    ASSERT_EQ(ActiveTitle(), "Text file 2");
    const QString saved = Path("saved.txt");
    // An untitled document asks for a name when saved, so the answer has to be queued before the
    // command runs.
    m_prompts.saveNames.push_back(saved);
    ASSERT_TRUE(RightClickTab(0));
    ASSERT_TRUE(Choose(ID_FILE_SAVE));
    EXPECT_TRUE(QFile::exists(saved));
    EXPECT_EQ(TabTexts(), (std::vector<QString> {"saved.txt", "Text file 2"}));
    EXPECT_EQ(ActiveTitle(), "Text file 2");
    // Saving through the menu must not leave the clicked window active: the selection is still on
    // the second tab.
    EXPECT_EQ(Tabs().currentIndex(), 1);
}

TEST_F(DocumentTabsTest, TabMenuForAFrameClosedMeanwhileDoesNothing)
{
    ASSERT_TRUE(Start());
    EXPECT_TRUE(Frame().ExecuteCommand(ID_FILE_NEW));
    Settle();
    ASSERT_TRUE(RightClickTab(0));
    FrameOf("Text file 1")->close();
    Settle();
    // The target is cleared when its frame closes, so the open menu holds no dangling pointer.
    EXPECT_EQ(Tabs().MenuTarget(), nullptr);
    // The result is ignored, as the item may be disabled or simply do nothing. What counts is that
    // the command does not fall back on the active document, "Text file 2".
    Choose(ID_FILE_CLOSE);
    EXPECT_EQ(Titles(), (std::vector<QString> {"Text file 2"}));
}

TEST_F(DocumentTabsTest, TabMenuShowsOnlyOverATab)
{
    OpenFiles({"a.txt"});
    // QRect::right() is the last column inside the tab, so 3 more is already past it.
    const QPoint beyond(Tabs().tabRect(0).right() + 3, Tabs().tabRect(0).center().y());
    EXPECT_FALSE(Tabs().ShowTabMenu(Tabs().mapToGlobal(beyond)));
    EXPECT_FALSE(Tabs().ContextMenu()->isVisible());
    // Texts are taken with their mnemonic marks and in menu order; a separator would show up as an
    // empty text and fail the comparison.
    const QStringList items = [this] {
        QStringList texts;
        for (QAction* action : Tabs().ContextMenu()->actions()) {
            texts.push_back(action->text());
        }
        return texts;
    }();
    EXPECT_EQ(items, (QStringList {"&Close", "&Save", "&Reload", "P&roperties"}));

    Tabs().SetContextMenu(nullptr); // not loaded: a right click on a tab shows nothing
    EXPECT_FALSE(Tabs().ShowTabMenu(Tabs().mapToGlobal(TabCentre(0))));
}

TEST_F(DocumentTabsTest, SaveAsRenamesTheTab)
{
    OpenFiles({"a.txt", "b.txt"});
    const QString renamed = Path("renamed.txt");
    m_prompts.saveNames.push_back(renamed);
    // Save As works on the active document, b.txt, whose tab keeps its place and takes the new
    // name.
    ASSERT_TRUE(Frame().ExecuteCommand(ID_FILE_SAVE_AS));
    Settle();
    EXPECT_EQ(TabTexts(), (std::vector<QString> {"a.txt", "renamed.txt"}));
    EXPECT_EQ(Tabs().tabToolTip(1), "renamed.txt");
}

// A file name and the tab text expected for it, both as UTF-8. The tip is expected to be the file
// name unchanged.
struct TitleCase
{
    const char* name;
    const char* fileName;
    const char* tabText;
};

// QTabBar takes a single & as the mark of a shortcut letter, so the row stores it doubled to show
// one. The tip has no such rule and keeps "a&b.txt". The Cyrillic name is given as UTF-8 bytes;
// its last hex escape ends at the dot, which is no hex digit.
const TitleCase kTitleCases[] = {
    {"AmpersandStaysLiteral", "a&b.txt", "a&&b.txt"},
    {"ModifiedMarkOfQtStaysLiteral", "x[*].txt", "x[*].txt"},
    {"Cyrillic", "\xd1\x82\xd0\xb5\xd0\xba\xd1\x81\xd1\x82.txt",
        "\xd1\x82\xd0\xb5\xd0\xba\xd1\x81\xd1\x82.txt"},
};

TEST_F(DocumentTabsTest, TabShowsTheTitleAsTheWindowShowsIt)
{
    QStringList names;
    for (const TitleCase& c : kTitleCases) {
        names.push_back(QString::fromUtf8(c.fileName));
    }
    OpenFiles(names);
    // Files are opened in table order, so tab i belongs to row i. The count is asserted first to
    // keep the index inside the table.
    ASSERT_EQ(Tabs().count(), static_cast<int>(std::size(kTitleCases)));
    for (int i = 0; i < Tabs().count(); ++i) {
        const TitleCase& c = kTitleCases[i];
        EXPECT_EQ(Tabs().tabText(i), QString::fromUtf8(c.tabText)) << c.name;
        EXPECT_EQ(Tabs().tabToolTip(i), QString::fromUtf8(c.fileName)) << c.name;
    }
}

TEST_F(DocumentTabsTest, LongTitleIsCutInTheTabButWholeInTheTip)
{
    OpenFiles({"short.txt"});
    const QString name = QString(300, u'n');
    // Set on the document directly, because 300 characters exceed the 255 bytes that file systems
    // commonly allow for a name.
    Frame().MDIGetActive()->GetActiveDocument()->SetTitle(name);
    Settle();
    ASSERT_EQ(Tabs().count(), 1);
    EXPECT_EQ(Tabs().tabText(0).size(), CDocumentTabCtrl::kMaxTitleChars);
    EXPECT_EQ(Tabs().tabToolTip(0), name);
}

} // namespace
} // namespace corla
