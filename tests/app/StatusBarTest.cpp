/*
 * Checks the panes of the status bar, first on a bar of its own and then in the running shell, and
 * how command line arguments become a start action. The bar tests set three indicators, change
 * them by index or by id, and read the state back to see that the other panes kept theirs. Indexes
 * shift when a pane is inserted or removed while ids do not, so a pane is looked up again by id
 * after such a change. The shell tests add the full row of panes, the progress pane that comes and
 * goes, and a start that fails.
 */
#include "app/CommandLine.h"
#include "tests/app/ShellFixture.h"

#include <QLabel>
#include <QProgressBar>

#include <array>

namespace corla {
namespace {

// The expected lists further down write these ids as the numbers 20031, 20032 and 59140, in this
// order.
constexpr std::array<unsigned, 3> kThree = {
    ID_INDICATOR_EDIT_MODE, ID_INDICATOR_LINE_END, ID_INDICATOR_OVR};

std::vector<unsigned> Ids(const CMainStatusBar& bar)
{
    std::vector<unsigned> ids;
    for (int i = 0; i < bar.GetCount(); ++i) {
        ids.push_back(bar.GetItemID(i));
    }
    return ids;
}

// One insertion into a bar of three panes. `ids` is the whole row expected afterwards, which for a
// refused insertion is the row as it was.
struct InsertCase
{
    const char* name;
    unsigned id;
    int index;
    bool inserted;
    std::vector<unsigned> ids;
};

// Valid indexes run from 0 to the number of panes, both included: with three panes, 3 appends and
// 4 is refused. An id already in the bar is refused even at a valid index.
const InsertCase kInsertCases[] = {
    {"AtTheFront", 7, 0, true, {7, 20031, 20032, 59140}},
    {"InTheMiddle", 7, 2, true, {20031, 20032, 7, 59140}},
    {"AtCountAppends", 7, 3, true, {20031, 20032, 59140, 7}},
    {"PastCountRefused", 7, 4, false, {20031, 20032, 59140}},
    {"NegativeRefused", 7, -1, false, {20031, 20032, 59140}},
    {"SameIdRefused", 20032, 0, false, {20031, 20032, 59140}},
};

class InsertPaneTest : public testing::TestWithParam<InsertCase>
{ };

TEST_P(InsertPaneTest, KeepsTheOtherPanes)
{
    const InsertCase& c = GetParam();
    CMainStatusBar bar;
    bar.resize(600, 24);
    ASSERT_TRUE(bar.SetIndicators(kThree));
    // Values that differ from a new pane's, so that state lost or moved to a neighbour is noticed.
    bar.WritePaneState(1, {ID_INDICATOR_LINE_END, 44, SBPS_NOBORDERS | SBPS_DISABLED, "x"});
    EXPECT_EQ(bar.InsertPane(c.id, c.index), c.inserted);
    EXPECT_EQ(Ids(bar), c.ids);
    // Inserting at 0 moves this pane from index 1 to 2, while inserting at 2 leaves it at 1. Its
    // id finds it in either case.
    const int at = bar.CommandToIndex(ID_INDICATOR_LINE_END);
    PaneState kept;
    ASSERT_TRUE(bar.ReadPaneState(at, kept));
    EXPECT_EQ(kept.width, 44);
    EXPECT_EQ(kept.style, SBPS_NOBORDERS | SBPS_DISABLED);
    EXPECT_EQ(kept.text, "x");
    if (c.inserted) {
        PaneState fresh;
        ASSERT_TRUE(bar.ReadPaneState(c.index, fresh));
        EXPECT_EQ(fresh.width, 0);
        EXPECT_EQ(fresh.style, SBPS_NORMAL);
        EXPECT_TRUE(fresh.text.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(CMainStatusBar, InsertPaneTest, testing::ValuesIn(kInsertCases),
    [](const auto& p) { return std::string(p.param.name); });

TEST(CMainStatusBar, IndicatorsTakeTheirTextsAndNoBorders)
{
    CMainStatusBar bar;
    ASSERT_TRUE(bar.SetIndicators(kThree));
    PaneState state;
    ASSERT_TRUE(bar.ReadPaneState(0, state));
    EXPECT_EQ(state.text, " Write ");
    EXPECT_EQ(state.style, SBPS_NOBORDERS);
    EXPECT_GT(state.width, 0);
    EXPECT_FALSE(bar.ReadPaneState(3, state));
    EXPECT_FALSE(bar.ReadPaneState(-1, state));
    // An empty list is refused and does not clear the bar's panes silently.
    EXPECT_FALSE(bar.SetIndicators({}));
}

TEST(CMainStatusBar, RemovingDestroysOnlyWindowsMarkedSo)
{
    CMainStatusBar bar;
    bar.resize(600, 24);
    ASSERT_TRUE(bar.SetIndicators(kThree));
    // A QPointer turns null when its object is destroyed, so the test can ask whether a label
    // still exists without touching freed memory.
    QPointer<QLabel> kept(new QLabel);
    QPointer<QLabel> owned(new QLabel);
    EXPECT_FALSE(bar.AttachPaneWindow(kept, 999, false));
    // The last argument decides what happens when the pane is removed: with true the window is
    // destroyed, with false it is only hidden.
    ASSERT_TRUE(bar.AttachPaneWindow(kept, ID_INDICATOR_LINE_END, false));
    ASSERT_TRUE(bar.AttachPaneWindow(owned, ID_INDICATOR_LINE_END, true));
    // A child widget does not count as visible while its parent is hidden, so the bar is shown
    // before the check.
    bar.show();
    EXPECT_TRUE(kept->isVisible());
    EXPECT_TRUE(bar.GetItemRect(1).contains(kept->geometry()));

    // A disabled pane disables its windows.
    bar.ChangePaneStyle(1, SBPS_NOBORDERS | SBPS_DISABLED);
    EXPECT_FALSE(kept->isEnabled());
    bar.ChangePaneStyle(1, SBPS_NOBORDERS);
    EXPECT_TRUE(kept->isEnabled());

    EXPECT_FALSE(bar.RemovePane(999));
    ASSERT_TRUE(bar.RemovePane(ID_INDICATOR_LINE_END));
    EXPECT_EQ(Ids(bar), (std::vector<unsigned> {ID_INDICATOR_EDIT_MODE, ID_INDICATOR_OVR}));
    ASSERT_FALSE(kept.isNull());
    EXPECT_FALSE(kept->isVisible());
    EXPECT_TRUE(owned.isNull());

    ASSERT_TRUE(bar.RemovePane(ID_INDICATOR_EDIT_MODE));
    EXPECT_FALSE(bar.RemovePane(ID_INDICATOR_OVR)); // the only pane stays
    EXPECT_EQ(bar.GetCount(), 1);
    // Removing the pane left this label alive, so the test deletes it itself.
    delete kept.data();
}

TEST(CMainStatusBar, StretchPaneTakesTheRoomAndTipsFollowThePanes)
{
    CMainStatusBar bar;
    bar.resize(500, 24);
    ASSERT_TRUE(bar.SetIndicators(kThree));
    // Only the middle pane stretches, so it must take all the extra width: from 500 to 900 pixels
    // it grows by exactly 400.
    bar.ChangePaneStyle(1, SBPS_NOBORDERS | SBPS_STRETCH);
    for (unsigned id : kThree) {
        bar.SetPaneTip(id,
            static_cast<int>(id == ID_INDICATOR_OVR ? IDS_TIP_OVERWRITE
                    : id == ID_INDICATOR_LINE_END   ? IDS_TIP_LINE_END
                                                    : IDS_TIP_EDIT_MODE));
    }
    const int narrow = bar.GetItemRect(1).width();
    bar.resize(900, 24);
    EXPECT_EQ(bar.GetItemRect(1).width(), narrow + 400);
    for (int i = 0; i < 3; ++i) {
        const QRect rect = bar.GetItemRect(i);
        // The centre of each pane must lead back to the tip of the same pane, which ties the
        // layout to the ids.
        EXPECT_EQ(bar.TipAt(rect.center()), bar.PaneTip(bar.GetItemID(i))) << i;
    }
    EXPECT_EQ(bar.TipAt(bar.GetItemRect(2).center()), "Insert / Overwrite");
    EXPECT_EQ(bar.TipAt(bar.GetItemRect(1).center()), "End of Line Style");
    EXPECT_TRUE(bar.TipAt(QPoint(899, 12)).isEmpty()); // beyond the last pane
}

TEST_F(ShellTest, SevenPanesWithTheirTips)
{
    ASSERT_TRUE(Start());
    const std::vector<unsigned> ids = {20031, 20032, 20033, 59140, 59137, 59138, 59139};
    EXPECT_EQ(Ids(Bar()), ids);
    const QStringList tips = {"Edit Mode", "End of Line Style", "Current Text Position",
        "Insert / Overwrite", "Caps Lock Status", "Num Lock Status", "Scroll Lock Status"};
    // The centres used below come from the layout, so the resize has to be handled before they are
    // read.
    Frame().resize(1100, 700);
    Settle();
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(Bar().TipAt(Bar().GetItemRect(i).center()), tips[i]) << i;
    }
    PaneState position;
    Bar().ReadPaneState(2, position);
    // Only the stretch bit is compared; the pane may have other style bits too.
    EXPECT_EQ(position.style & SBPS_STRETCH, SBPS_STRETCH);
}

TEST_F(ShellTest, ProgressPaneProtocol)
{
    ASSERT_TRUE(Start());
    // The full state of the panes, not just their ids, so that showing and hiding the progress
    // pane must restore widths, styles and texts as well.
    const std::vector<PaneState> before = Panes();
    EXPECT_EQ(Frame().OnProgressPane(false), 0); // not shown: nothing to remove
    EXPECT_EQ(Panes(), before);

    EXPECT_EQ(Frame().OnProgressPane(true), 1);
    // Showing it twice is refused with 0 and one error message, and the bar keeps a single
    // progress pane. That is why the count below is 8: the seven usual panes and this one in
    // front.
    EXPECT_EQ(Frame().OnProgressPane(true), 0);
    EXPECT_EQ(m_prompts.messages,
        QStringList {"Pane index out of range\nor pane with same ID already exists in the "
                     "status bar"});
    EXPECT_EQ(m_prompts.icons.back(), MsgIcon::Error);
    ASSERT_EQ(Bar().GetCount(), 8);
    EXPECT_EQ(Bar().GetItemID(0), ID_INDICATOR_PROGRESS);
    EXPECT_EQ(Bar().GetItemID(1), ID_INDICATOR_EDIT_MODE);
    EXPECT_TRUE(Frame().ProgressCtrl()->isVisible());
    EXPECT_TRUE(Bar().GetItemRect(0).contains(Frame().ProgressCtrl()->geometry()));

    EXPECT_EQ(Frame().OnProgressPane(false), 1);
    EXPECT_EQ(Panes(), before);
    EXPECT_FALSE(Frame().ProgressCtrl()->isVisible());
    // The control survives for the next use.
    EXPECT_EQ(Frame().OnProgressPane(true), 1);
    EXPECT_TRUE(Frame().ProgressCtrl()->isVisible());
    EXPECT_EQ(Frame().OnProgressPane(false), 1);
}

// One set of arguments and what must be read from it. `more` holds the files after the first and
// is empty unless a case sets it.
struct CommandLineCase
{
    const char* name;
    QStringList arguments;
    CCommandLineInfo::Action action;
    QString file;
    QStringList more = {};
};

// An unknown word with a dash is skipped as a switch, but one with a slash is taken as a file,
// since absolute paths begin that way: "-x" vanishes and "/px" is opened. Printing uses the first
// file and drops the rest, and without a file it falls back to a new document.
const CommandLineCase kCommandLineCases[] = {
    {"Nothing", {}, CCommandLineInfo::Action::FileNew, ""},
    {"OneFile", {"/home/u/a.txt"}, CCommandLineInfo::Action::FileOpen, "/home/u/a.txt"},
    {"EveryFileOpensInOrder", {"a.txt", "-x", "b.txt", "c.txt"}, CCommandLineInfo::Action::FileOpen,
        "a.txt", {"b.txt", "c.txt"}},
    {"PrintTakesOneFile", {"/p", "a.txt", "b.txt"}, CCommandLineInfo::Action::FilePrint, "a.txt"},
    {"PrintWithSlash", {"/p", "a.txt"}, CCommandLineInfo::Action::FilePrint, "a.txt"},
    {"PrintWithDashAnyCase", {"-P", "a.txt"}, CCommandLineInfo::Action::FilePrint, "a.txt"},
    {"PrintWithoutFileIsNew", {"/p"}, CCommandLineInfo::Action::FileNew, ""},
    {"Dde", {"/dde"}, CCommandLineInfo::Action::FileDde, ""},
    {"UnknownDashSwitchIgnored", {"-x", "a.txt"}, CCommandLineInfo::Action::FileOpen, "a.txt"},
    {"PathLikeASwitchIsAFile", {"/px"}, CCommandLineInfo::Action::FileOpen, "/px"},
    {"EmbeddingStartsEmpty", {"-Embedding"}, CCommandLineInfo::Action::Nothing, ""},
};

class CommandLineTest : public testing::TestWithParam<CommandLineCase>
{ };

TEST_P(CommandLineTest, Parses)
{
    const CCommandLineInfo info = ParseCommandLine(GetParam().arguments);
    EXPECT_EQ(info.action, GetParam().action);
    EXPECT_EQ(info.fileName, GetParam().file);
    EXPECT_EQ(info.moreFileNames, GetParam().more);
}

INSTANTIATE_TEST_SUITE_P(CCommandLineInfo, CommandLineTest, testing::ValuesIn(kCommandLineCases),
    [](const auto& p) { return std::string(p.param.name); });

TEST(CCommandLineInfo, PrintToTakesPrinterDriverAndPort)
{
    // The four values after the switch are taken by position: file, printer, driver, port.
    const CCommandLineInfo info = ParseCommandLine({"/pt", "a.txt", "Office", "drv", "lpt1"});
    EXPECT_EQ(info.action, CCommandLineInfo::Action::FilePrintTo);
    EXPECT_EQ(info.fileName, "a.txt");
    EXPECT_EQ(info.printerName, "Office");
    EXPECT_EQ(info.driverName, "drv");
    EXPECT_EQ(info.portName, "lpt1");
}

TEST_F(ShellTest, MissingFileOnTheCommandLineFailsTheStart)
{
    // The missing file must both make Start return false and be reported, with exactly one
    // message.
    EXPECT_FALSE(Start({Path("nowhere.txt")}));
    EXPECT_EQ(m_prompts.messages, QStringList {"File " + Path("nowhere.txt") + " does not exist"});
}

} // namespace
} // namespace corla
