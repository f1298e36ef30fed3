#include "search/SearchEngine.h"
#include "tests/search/FakeSearchTarget.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <utility>

namespace corla {

// Lets gtest print a position when a comparison fails. It stands outside the unnamed namespace
// because a declaration inside would name a different function.
std::ostream& operator<<(std::ostream& os, CTextPos pos);

namespace {

using test::CFakeSearchTarget;

class CRecordedMessages final : public ISearchMessages
{
public:
    void ShowTextNotFound(std::string_view text) override { shown.emplace_back(text); }
    void ShowLinesSkipped(int lines, bool foundNothing) override
    {
        skipped.emplace_back(lines, foundNothing);
    }
    void ShowChangeTooBig(std::uint64_t limitBytes) override { tooBig.push_back(limitBytes); }
    std::vector<std::string> shown;
    std::vector<std::pair<int, bool>> skipped;
    std::vector<std::uint64_t> tooBig;
};

class DialogOperations : public ::testing::Test
{
protected:
    // The engine gets a plain pointer and the fixture owns the view. Scope, current position and
    // replacement text are not set here, so tests that need them assign them after this call.
    void Open(std::vector<std::string> lines, std::string what, unsigned flags = 0)
    {
        m_view = std::make_unique<CFakeSearchTarget>(std::move(lines));
        m_engine.SetTarget(m_view.get());
        m_engine.State().searchText = std::move(what);
        m_engine.State().flags = flags;
    }
    CTextPos SelectionStart() const
    {
        CTextPos start;
        CTextPos end;
        m_view->GetSelection(start, end);
        return start;
    }
    CTextPos SelectionEnd() const
    {
        CTextPos start;
        CTextPos end;
        m_view->GetSelection(start, end);
        return end;
    }

    CRecordedMessages m_messages;
    // Declared after m_messages because it is given that object's address; members are destroyed
    // in reverse order, so the receiver outlives the engine.
    CSearchEngine m_engine {&m_messages};
    std::unique_ptr<CFakeSearchTarget> m_view;
};

// Find Next looks past the current position: from column 0 it skips the "cat" there and takes the
// one at 8, then wraps to 0. RepeatSearch accepts a match that starts at the caret, so from 0 it
// takes 0 first and, with the caret then at 3, goes on to 8.
TEST_F(DialogOperations, FindNextFindsAMatchAtTheCaretOnlyAfterWrappingWhileF3FindsItAtOnce)
{
    Open({"cat dog cat"}, "cat");
    EXPECT_TRUE(m_engine.DialogFindNext(true));
    EXPECT_EQ(SelectionStart(), (CTextPos {8, 0}));
    // The position kept is the start of the match while the caret goes to its end, 11.
    EXPECT_EQ(m_engine.State().currentPos, (CTextPos {8, 0}));
    EXPECT_EQ(m_engine.State().matchEnd, (CTextPos {11, 0}));
    EXPECT_EQ(m_view->caret, (CTextPos {11, 0}));
    EXPECT_TRUE(m_engine.DialogFindNext(true));
    EXPECT_EQ(SelectionStart(), (CTextPos {0, 0}));

    m_view->Select({0, 0}, {0, 0}, false);
    EXPECT_TRUE(RepeatSearch(*m_view, CSearchPattern("cat", 0)));
    EXPECT_EQ(SelectionStart(), (CTextPos {0, 0}));
    EXPECT_EQ(m_view->caret, (CTextPos {3, 0}));
    EXPECT_TRUE(RepeatSearch(*m_view, CSearchPattern("cat", 0)));
    EXPECT_EQ(SelectionStart(), (CTextPos {8, 0}));
}

TEST_F(DialogOperations, NotFoundShowsTheMessageAndRestartsOnlyWhenAsked)
{
    Open({"abc", "def"}, "xyz");
    m_engine.State().currentPos = {1, 1};
    // The argument decides about both effects: with false a failed search is silent and keeps its
    // position, with true it reports the text and goes back to the start.
    EXPECT_FALSE(m_engine.DialogFindNext(false));
    EXPECT_TRUE(m_messages.shown.empty());
    EXPECT_EQ(m_engine.State().currentPos, (CTextPos {1, 1}));
    EXPECT_FALSE(m_engine.DialogFindNext(true));
    ASSERT_EQ(m_messages.shown.size(), 1u);
    EXPECT_EQ(m_messages.shown[0], "xyz");
    EXPECT_EQ(m_engine.State().currentPos, (CTextPos {0, 0}));
}

TEST_F(DialogOperations, SelectionScopeDoesNotWrapAndRefusesAMatchPastTheBlockEnd)
{
    Open({"ab ab ab"}, "ab");
    m_view->Select({2, 0}, {7, 0}, false);
    // Open set the target while nothing was selected; this second call makes columns 2 to 7 the
    // block.
    m_engine.SetTarget(m_view.get());
    m_engine.State().scope = 1;
    // Before the block on purpose: the match at 0 must be passed over, and the first hit is the
    // one at 3.
    m_engine.State().currentPos = {0, 0};
    EXPECT_TRUE(m_engine.DialogFindNext(true));
    EXPECT_EQ(SelectionStart(), (CTextPos {3, 0}));
    // The next one, at 6, would end at 8, past the block's end at 7; no wrap back to 3.
    EXPECT_FALSE(m_engine.DialogFindNext(true));
    EXPECT_EQ(m_messages.shown.size(), 1u);
}

TEST_F(DialogOperations, ReplaceWithASelectionThatIsNotTheSearchTextOnlyMovesOn)
{
    Open({"one cat two cat"}, "cat");
    m_engine.State().replaceText = "dog";
    m_view->Select({0, 0}, {3, 0}, false);
    // The selection is "one", so nothing is replaced and the call acts as Find Next.
    m_engine.DialogReplace();
    EXPECT_EQ(m_view->Text(), "one cat two cat");
    EXPECT_EQ(SelectionStart(), (CTextPos {4, 0}));
    EXPECT_EQ(m_view->replacements, 0);
}

TEST_F(DialogOperations, ReplaceReplacesAMatchingSelectionAndGoesOnAfterTheInsertedText)
{
    Open({"a a"}, "A");
    m_engine.State().replaceText = "aa";
    m_view->Select({0, 0}, {1, 0}, false); // case does not count without match case
    m_engine.DialogReplace();
    EXPECT_EQ(m_view->Text(), "aa a");
    // The search goes on from column 2, after the inserted "aa". Going on from column 1 would find
    // the second inserted letter instead of the match at 3.
    EXPECT_EQ(SelectionStart(), (CTextPos {3, 0}));
    // A single replacement is one change made without opening a group, unlike Replace All.
    EXPECT_EQ(m_view->stepsOutsideGroups, 1);
    m_engine.DialogReplace();
    EXPECT_EQ(m_view->Text(), "aa aa");
}

TEST_F(DialogOperations, ReplaceAllOfAMissingTextChangesNothingAndLeavesTheCaretAtTheStart)
{
    Open({"abc", "def"}, "xyz");
    m_engine.State().replaceText = "q";
    m_view->Select({1, 1}, {2, 1}, false);
    m_engine.State().currentPos = {1, 1};
    // Even without a match one group is opened and closed, the selection is dropped, and both
    // caret and current position go to the start.
    m_engine.DialogReplaceAll();
    EXPECT_EQ(m_view->Text(), "abc\ndef");
    EXPECT_EQ(m_view->caret, (CTextPos {0, 0}));
    EXPECT_EQ(m_view->anchor, (CTextPos {0, 0}));
    EXPECT_EQ(m_engine.State().currentPos, (CTextPos {0, 0}));
    EXPECT_EQ(m_view->groups, 1);
    EXPECT_FALSE(m_view->groupOpen);
}

struct ReplaceAllCase
{
    const char* name;
    std::vector<std::string> lines;
    const char* what;
    const char* with;
    unsigned flags;
    const char* after;
};

const ReplaceAllCase kReplaceAllCases[] = {
    {"ReplacementHoldingTheSearchTextEnds", {"banana", "a"}, "a", "aa", 0, "baanaanaa\naa"},
    {"OverlappingOccurrencesGoLeftToRight", {"aaaa"}, "aa", "b", 0, "bb"},
    {"RemovingText", {"x-y-z"}, "-", "", 0, "xyz"},
    {"InsertingLineBreaks", {"a,b,c"}, ",", "\r\n", 0, "a\nb\nc"},
    {"JoiningLines", {"a", "b", "c"}, "\r\n", ";", 0, "a;b;c"},
    {"MultiLineWithIgnoredWhitespace", {"x abc  ", "  def y", "abc", "def"}, "abc\r\ndef", "Q",
        SF_IGNORE_WHITESPACE, "x Q y\nQ"},
    {"WholeWordsOnly", {"cat cats concat cat"}, "cat", "dog", SF_WHOLE_WORD, "dog cats concat dog"},
    {"CaseIgnored", {"Cat CAT cat"}, "cat", "x", 0, "x x x"},
    {"MatchAtTheDocumentStart", {"ab", "ab"}, "ab", "c", 0, "c\nc"},
    {"LineBreaksBeforeLaterMatches", {"x", "a", "y", "a b a", "z"}, "a", "1\r\n2", 0,
        "x\n1\n2\ny\n1\n2 b 1\n2\nz"},
};

class ReplaceAllCases : public ::testing::TestWithParam<ReplaceAllCase>
{ };

// Searching as it goes, and with the lines that hold a match found first on a worker.
TEST_P(ReplaceAllCases, ReplacesEveryMatchInOneGroup)
{
    const ReplaceAllCase& c = GetParam();
    for (const bool worker : {false, true}) {
        CFakeSearchTarget view(c.lines);
        view.holdsForSearch = worker;
        test::CThreadRunner runner;
        CSearchEngine engine;
        engine.SetRunner(&runner);
        engine.SetTarget(&view);
        engine.State().searchText = c.what;
        engine.State().replaceText = c.with;
        engine.State().flags = c.flags;
        engine.DialogReplaceAll();
        EXPECT_EQ(view.Text(), c.after) << (worker ? "worker" : "here");
        EXPECT_EQ(view.groups, 1);
        EXPECT_EQ(view.stepsOutsideGroups, 0);
        EXPECT_EQ(view.caret, (CTextPos {0, 0}));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplaceAllCases, ::testing::ValuesIn(kReplaceAllCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(DialogOperations, ReplaceAllInTheSelectionStaysInTheBlockAsItsLinesChange)
{
    for (const bool worker : {false, true}) {
        Open({"a a", "a a", "a a"}, "a");
        m_view->holdsForSearch = worker;
        test::CThreadRunner runner;
        m_engine.SetRunner(&runner);
        m_engine.State().replaceText = "b\r\n";
        // The block runs from the start of line 0 to just after the first "a" of line 2.
        m_view->Select({0, 0}, {1, 2}, false);
        m_engine.SetTarget(m_view.get());
        m_engine.State().scope = 1;
        m_engine.DialogReplaceAll();
        EXPECT_EQ(m_view->Text(), "b\n b\n\nb\n b\n\nb\n a");
        EXPECT_EQ(m_engine.State().blockEnd, (CTextPos {0, 7}));
        m_engine.State().scope = 0;
    }
}

TEST_F(DialogOperations, ReplaceAllStopsWhenTheViewRefusesChanges)
{
    Open({"a a"}, "a");
    m_engine.State().replaceText = "b";
    m_view->readOnly = true;
    // A refused change has to end the run, as the same match would be found again, and the group
    // must be closed on this way out too.
    m_engine.DialogReplaceAll();
    EXPECT_EQ(m_view->Text(), "a a");
    EXPECT_FALSE(m_view->groupOpen);
}

TEST_F(DialogOperations, MarkAllMarksEachLineWithAMatchOnceAndKeepsOtherBookmarks)
{
    Open({"cat cat", "dog", "a cat", "cat"}, "cat");
    m_view->bookmarks = {1};
    m_engine.DialogMarkAll();
    EXPECT_EQ(m_view->bookmarks, (std::set<int> {0, 1, 2, 3}));
    // Then on as Find Next from the current position.
    EXPECT_EQ(SelectionStart(), (CTextPos {4, 0}));
}

TEST_F(DialogOperations, MarkAllInTheSelectionMarksOnlyTheBlock)
{
    Open({"cat", "cat", "cat", "cat"}, "cat");
    m_view->Select({0, 1}, {3, 2}, false);
    m_engine.SetTarget(m_view.get());
    m_engine.State().scope = 1;
    // At the end of the block, yet both of its lines get marked: marking starts from the block's
    // start and not from here.
    m_engine.State().currentPos = {3, 2};
    m_engine.DialogMarkAll();
    EXPECT_EQ(m_view->bookmarks, (std::set<int> {1, 2}));
}

TEST_F(DialogOperations, MarkAllOfAMissingTextMarksNothing)
{
    Open({"abc"}, "x");
    m_engine.DialogMarkAll();
    EXPECT_TRUE(m_view->bookmarks.empty());
    // Mark All goes on as Find Next, but without reporting a text that was not found.
    EXPECT_TRUE(m_messages.shown.empty());
}

TEST_F(DialogOperations, SwitchingTargetsSearchesTheLastOneAndTakesItsBlock)
{
    Open({"cat"}, "cat");
    CFakeSearchTarget other({"xx", "a cat"});
    other.Select({0, 1}, {5, 1}, false);
    m_engine.SetTarget(&other);
    EXPECT_EQ(m_engine.State().blockStart, (CTextPos {0, 1}));
    EXPECT_EQ(m_engine.State().blockEnd, (CTextPos {5, 1}));
    // The search text was set through Open and stays in the state when the target changes; the new
    // view alone is searched and the first one keeps its caret.
    EXPECT_TRUE(m_engine.DialogFindNext(true));
    EXPECT_EQ(other.anchor, (CTextPos {2, 1}));
    EXPECT_EQ(m_view->caret, (CTextPos {0, 0}));
}

} // namespace
} // namespace corla

namespace corla {
namespace {

// On a line of 28 'a' and '!', `(a+)+$` gives up (the program's limits, about 20 ms).
const std::string kRunawayLine = std::string(28, 'a') + "!";

TEST_F(DialogOperations, LinesGivenUpOnAreReportedAndNeverAsNotFound)
{
    Open({kRunawayLine, "b"}, "(a+)+$", SF_REGULAR_EXPRESSION);
    EXPECT_FALSE(m_engine.DialogFindNext(true));
    EXPECT_TRUE(m_messages.shown.empty());
    EXPECT_EQ(m_messages.skipped, (std::vector<std::pair<int, bool>> {{1, true}}));

    Open({kRunawayLine, "xaa"}, "(a+)+$", SF_REGULAR_EXPRESSION);
    m_messages.skipped.clear();
    EXPECT_TRUE(m_engine.DialogFindNext(true));
    EXPECT_EQ(SelectionStart(), (CTextPos {1, 1}));
    EXPECT_EQ(m_messages.skipped, (std::vector<std::pair<int, bool>> {{1, false}}));

    m_messages.skipped.clear();
    m_engine.State().replaceText = "<\\1>";
    const CReplaceAllResult result = m_engine.DialogReplaceAll();
    EXPECT_EQ(result.replaced, 1);
    EXPECT_EQ(result.skippedLines, 1);
    EXPECT_EQ(m_view->Text(), kRunawayLine + "\nx<aa>");
    EXPECT_EQ(m_messages.skipped, (std::vector<std::pair<int, bool>> {{1, false}}));
}

TEST_F(DialogOperations, ThroughARunnerTheSearchReadsTheHeldTextAndAStoppedOneTouchesNothing)
{
    Open({"dog", "cat", "a cat"}, "cat");
    CFakeSearchTarget& target = *m_view;
    target.holdsForSearch = true;
    test::CThreadRunner runner;
    m_engine.SetRunner(&runner);
    EXPECT_TRUE(m_engine.DialogFindNext(true));
    EXPECT_EQ(SelectionStart(), (CTextPos {0, 1}));
    EXPECT_EQ(runner.lines, 3);
    m_engine.DialogMarkAll();
    EXPECT_EQ(m_view->bookmarks, (std::set<int> {1, 2}));
    m_view->Select({0, 0}, {0, 0}, false);
    EXPECT_TRUE(RepeatSearch(target, CSearchPattern("cat", 0), &runner));
    EXPECT_EQ(SelectionStart(), (CTextPos {0, 1}));

    // Another search runs, or the view went: no selection, no bookmark, no message.
    m_view->bookmarks.clear();
    for (const bool busy : {true, false}) {
        runner.busy = busy;
        target.holdGone = !busy;
        m_view->Select({0, 0}, {0, 0}, false);
        const int before = m_view->reveals;
        EXPECT_FALSE(m_engine.DialogFindNext(true));
        m_engine.DialogMarkAll();
        m_engine.State().replaceText = "dog";
        EXPECT_EQ(m_engine.DialogReplaceAll().replaced, 0);
        EXPECT_EQ(m_view->Text(), "dog\ncat\na cat");
        CSearchStats stats;
        EXPECT_FALSE(RepeatSearch(target, CSearchPattern("cat", 0), &runner, &stats));
        EXPECT_TRUE(stats.cancelled);
        EXPECT_EQ(m_view->reveals, before);
        EXPECT_TRUE(m_view->bookmarks.empty());
        EXPECT_TRUE(m_messages.shown.empty());
    }
}

} // namespace
} // namespace corla
