#include "ViewFixture.h"
#include "framework/UiDispatcher.h"
#include "search/SearchEngine.h"
#include "syntax/SyntaxScheme.h"
#include "text/LoadSaveSettings.h"
#include "view/SearchRunner.h"
#include "view/ViewSearchTarget.h"

#include <QElapsedTimer>
#include <QKeyEvent>

#include <algorithm>
#include <chrono>
#include <functional>

namespace corla::test {
namespace {

class ReplaceAllView : public ViewFixture
{
protected:
    /// Replace All of `what` by `with` through the view's search handle, as the dialog runs it.
    void ReplaceAll(CCorlaTextView& view, std::string_view what, std::string_view with)
    {
        CSearchEngine engine;
        engine.SetTarget(&view.SearchTarget());
        engine.State().searchText = what;
        engine.State().replaceText = with;
        engine.State().flags = SF_MATCH_CASE;
        engine.DialogReplaceAll();
    }

    /// A huge text of `lines` (CR LF), read from a file, in a shown view.
    CViewSearchTarget& OpenHuge(const std::vector<std::string>& lines)
    {
        const std::string path = m_folder + "/huge.txt";
        {
            std::ofstream out(path, std::ios::binary);
            for (const std::string& line : lines)
                out << line << "\r\n";
        }
        m_view.reset();
        m_buffer = std::make_unique<CCorlaTextBuffer>();
        CLoadSaveSettings settings;
        settings.autodetectCodePage = false;
        settings.autosaveAfter = 0;
        settings.createOpenThread = false;
        settings.hugeFileBytes = 1;
        m_buffer->SetLoadSaveSettings(settings);
        EXPECT_TRUE(m_buffer->StartLoad(path, kLineEndDetect));
        EXPECT_TRUE(m_buffer->IsHuge());
        m_view = std::make_unique<CCorlaTextView>();
        m_view->AttachBuffer(m_buffer.get());
        m_view->show();
        SetViewportCells(10, 40);
        return static_cast<CViewSearchTarget&>(m_view->SearchTarget());
    }

    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        for (int i = 0; i < m_buffer->GetLineCount(); ++i)
            lines.emplace_back(m_buffer->GetLineChars(i));
        return lines;
    }

    /// The widest line as a view that has measured nothing yet finds it.
    int FreshWidest()
    {
        CCorlaTextView fresh;
        fresh.AttachBuffer(m_buffer.get());
        const int widest = fresh.WidestLineWidth();
        fresh.DetachBuffer();
        return widest;
    }
};

struct WidestCase
{
    const char* name;
    std::vector<std::string> lines;
    const char* what;
    const char* with;
};

// Twelve rows on screen, so that lines below them were never measured when the batch began.
const WidestCase kWidestCases[] = {
    {"TheOnlyWidestLineShrinks",
        {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "wide wide wide wide",
            "n"},
        "wide", "w"},
    {"AnUnmeasuredLineGrowsPastTheWidest",
        {"0123456789", "x", "x", "x", "x", "x", "x", "x", "x", "x", "x", "x", "x", "x", "ab ab"},
        "ab", "abcdefgh"},
    {"OneOfTwoWidestLinesShrinks",
        {"wide wide", "x", "x", "x", "x", "x", "x", "x", "x", "x", "x", "x", "x", "wide wide"},
        "wide wide", "w"},
    {"TabsMoveWithTheText",
        {"a\tb\tc", "x", "x", "x", "x", "x", "x", "x", "x", "x", "x", "x", "x", "aaaa\tbbbb\tcc"},
        "aaaa", "a"},
    {"ReplacementsThatBreakLines",
        {"ab wide wide wide ab", "x", "x", "x", "x", "x", "x", "x", "x", "x", "x", "x", "x",
            "ab ab", "x"},
        "ab", "a\r\nbbbbbbbbbbbbbbbbbbbbbbbb"},
    {"ManyReplacementsOnTheWidestLine", {"ab ab ab ab ab ab ab ab ab ab", "abc"}, "ab", "a"},
};

TEST_F(ReplaceAllView, WidestLineStaysExactThroughReplaceAllUndoAndRedo)
{
    for (const WidestCase& c : kWidestCases) {
        SCOPED_TRACE(c.name);
        CCorlaTextView& view = Open(c.lines, 12, 40);
        // The horizontal bar's range is set from the widest line at the end of each step.
        auto expectExact = [&](const char* after) {
            const int widest = FreshWidest();
            EXPECT_EQ(view.GetScrollInfo(false).max, widest - 1) << after;
            EXPECT_EQ(view.WidestLineWidth(), widest) << after;
        };
        expectExact("open");
        ReplaceAll(view, c.what, c.with);
        expectExact("Replace All");
        ASSERT_TRUE(m_buffer->Undo().has_value());
        expectExact("undo");
        ASSERT_TRUE(m_buffer->Redo().has_value());
        expectExact("redo");
    }
}

// Another view of the document follows every replacement, as it follows any edit.
TEST_F(ReplaceAllView, AnotherViewsCaretAndSelectionMoveWithEveryReplacement)
{
    CCorlaTextView& view = Open({"ab ab ab [x]", "ab", "ab ab"});
    CCorlaTextView other;
    other.AttachBuffer(m_buffer.get());
    other.SetAnchor({9, 0});
    other.SetSelectionRange({9, 0}, {10, 0});
    other.PlaceCaret({10, 0}, false);
    ReplaceAll(view, "ab", "abcd");
    EXPECT_EQ(m_buffer->GetLineChars(0), "abcd abcd abcd [x]");
    EXPECT_EQ(other.GetCaret(), (CTextPos {16, 0}));
    CTextPos start;
    CTextPos end;
    other.GetSelectionAsSet(start, end);
    EXPECT_EQ(start, (CTextPos {15, 0}));
    EXPECT_EQ(end, (CTextPos {16, 0}));
    ASSERT_TRUE(m_buffer->Undo().has_value());
    EXPECT_EQ(other.GetCaret(), (CTextPos {10, 0}));
    other.DetachBuffer();
}

// A view of a C++ file: the line states matter.
class CCppView final : public CCorlaTextView
{
public:
    std::string DocumentPathName() const override { return "twins.cpp"; }
};

// A document loaded in two views, its lines' widths not yet measured but the loader's widest,
// its line states all known, with positions and bookmarks placed, once with views that take a
// batch's replacements as lists and once with views that take them one by one. No events are
// served after the set-up, so that the states stay where the changes leave them.
class CTwinDocuments
{
public:
    struct CPlacement
    {
        CTextPos anchor[2];
        CTextPos caret[2];
        int top = 0; // of the second view
    };

    CTwinDocuments(const std::string& path, const CPlacement& placement,
        const std::vector<int>& marks, bool detectCodePage = false)
    {
        for (int side = 0; side < 2; ++side) {
            CSide& s = m_sides[side];
            s.buffer = std::make_unique<CCorlaTextBuffer>();
            CLoadSaveSettings settings;
            settings.autodetectCodePage = detectCodePage;
            settings.autosaveAfter = 0;
            s.buffer->SetLoadSaveSettings(settings);
            s.buffer->SetUiDispatcher(&UiDispatcher());
            for (auto& view : s.views) {
                view = std::make_unique<CCppView>();
                view->SetStatesWorkerAllowed(false);
                view->SetTakesReplacementLists(side == 0);
                view->resize(400, 200);
                view->AttachBuffer(s.buffer.get());
                view->show();
            }
            // As a document loads: the loader measures the widest line, no line is measured.
            s.buffer->SetLoadMeasureTab(s.views[0]->Settings().tabSize);
            EXPECT_TRUE(s.buffer->StartLoad(path, kLineEndDetect));
            QElapsedTimer waited;
            waited.start();
            while ((!s.views[0]->IsEditable() || !s.views[1]->IsEditable())
                && waited.elapsed() < 60000)
                QApplication::processEvents(QEventLoop::AllEvents, 10);
            EXPECT_TRUE(s.views[0]->IsEditable() && s.views[1]->IsEditable());
            for (int v = 0; v < 2; ++v) {
                CCorlaTextView& view = *s.views[v];
                view.SetAnchor(placement.anchor[v]);
                view.SetSelectionRange(std::min(placement.anchor[v], placement.caret[v]),
                    std::max(placement.anchor[v], placement.caret[v]));
                view.PlaceCaret(placement.caret[v], false);
            }
            s.views[1]->ScrollToTopLine(placement.top, true, true);
            for (auto& view : s.views) {
                EXPECT_TRUE(view->Scheme().IsLoaded());
                view->GetLineEndState(s.buffer->GetLineCount() - 1);
            }
            for (const int line : marks)
                s.buffer->SetLineMark(line, 1);
        }
    }
    ~CTwinDocuments()
    {
        for (CSide& s : m_sides) {
            for (auto& view : s.views)
                view.reset();
            s.buffer.reset();
        }
    }
    CTwinDocuments(const CTwinDocuments&) = delete;
    CTwinDocuments& operator=(const CTwinDocuments&) = delete;

    CCorlaTextBuffer& Buffer(int side) { return *m_sides[side].buffer; }
    CCorlaTextView& View(int side, int view) { return *m_sides[side].views[view]; }

    /// Everything of both sides that follows the text: each side's own is the same. With
    /// `widths` every line is measured (the views then know every width).
    void ExpectSame(const char* after, bool widths = true)
    {
        SCOPED_TRACE(after);
        const CSeen lists = Seen(0, widths);
        const CSeen oneByOne = Seen(1, widths);
        EXPECT_EQ(lists.lines, oneByOne.lines);
        EXPECT_EQ(lists.positions, oneByOne.positions);
        EXPECT_EQ(lists.numbers, oneByOne.numbers);
        EXPECT_TRUE(lists.bars == oneByOne.bars);
        EXPECT_EQ(lists.widths, oneByOne.widths);
    }

private:
    struct CSide
    {
        std::unique_ptr<CCorlaTextBuffer> buffer;
        std::unique_ptr<CCorlaTextView> views[2];
    };
    struct CSeen
    {
        std::vector<std::string> lines;
        std::vector<CTextPos> positions; // each view's caret, anchor and selection
        std::vector<int> numbers; // top line, first column, states known, widest; marks
        std::vector<CScrollInfo> bars;
        std::vector<int> widths; // each view's width of each line
    };

    CSeen Seen(int side, bool widths)
    {
        CSide& s = m_sides[side];
        CSeen seen;
        for (int i = 0; i < s.buffer->GetLineCount(); ++i) {
            seen.lines.emplace_back(s.buffer->GetLineChars(i));
            seen.numbers.push_back(s.buffer->GetLineMark(i));
        }
        // The bars first: the widest line behind them is what the batch left, measured or not.
        for (auto& view : s.views) {
            seen.bars.push_back(view->GetScrollInfo(false));
            seen.bars.push_back(view->GetScrollInfo(true));
        }
        for (auto& view : s.views) {
            CTextPos start;
            CTextPos end;
            view->GetSelectionAsSet(start, end);
            seen.positions.insert(
                seen.positions.end(), {view->GetCaret(), view->GetAnchor(), start, end});
            seen.numbers.insert(seen.numbers.end(),
                {view->GetTopLine(), view->GetFirstColumn(), view->KnownStatesEnd()});
        }
        // A width the batch should have forgotten would show here as the line's old width.
        for (auto& view : s.views) {
            for (int i = 0; widths && i < s.buffer->GetLineCount(); ++i)
                seen.widths.push_back(view->LineDisplayWidth(i));
            seen.numbers.push_back(view->WidestLineWidth());
        }
        return seen;
    }

    CSide m_sides[2];
};

struct ListCase
{
    const char* name;
    const char* what;
    const char* with;
};

const ListCase kListCases[] = {
    {"Shorter", "target", "t"},
    {"EqualLength", "target", "result"},
    {"Longer", "target", "a much longer result"},
    {"Removed", "target", ""},
    {"HoldingTheSearchText", "target", "[target]"},
    {"HoldingALineEnd", "target", "re\r\nsult"},
    {"AcrossALineEnd", "target\r\nmore", "joined"},
};

// Replace All in both documents, then its undo and its redo, comparing them after each.
void ReplaceAllUndoAndRedo(CTwinDocuments& twins, const ListCase& c)
{
    for (int side = 0; side < 2; ++side) {
        CSearchEngine engine;
        engine.SetTarget(&twins.View(side, 0).SearchTarget());
        engine.State().searchText = c.what;
        engine.State().replaceText = c.with;
        engine.State().flags = SF_MATCH_CASE;
        EXPECT_GT(engine.DialogReplaceAll().replaced, 0);
    }
    twins.ExpectSame("Replace All");
    for (int side = 0; side < 2; ++side)
        ASSERT_TRUE(twins.Buffer(side).Undo().has_value());
    twins.ExpectSame("undo");
    for (int side = 0; side < 2; ++side)
        ASSERT_TRUE(twins.Buffer(side).Redo().has_value());
    twins.ExpectSame("redo");
}

// The caret's line holds three matches; positions lie before, inside, between and after them,
// on lines with tabs, and below the rows on screen.
const CTwinDocuments::CPlacement kPlacements[] = {
    {{{14, 2}, {1, 2}}, {{14, 2}, {5, 2}}, 0},
    {{{0, 0}, {12, 2}}, {{6, 0}, {29, 2}}, 3},
    {{{3, 1}, {0, 1}}, {{3, 1}, {30, 1}}, 16},
    {{{9, 2}, {3, 21}}, {{9, 2}, {10, 24}}, 20},
};

TEST_F(ReplaceAllView, ReplacementsTakenAsListsLeaveEveryPositionAndCacheAsOneByOne)
{
    CSchemeCatalog::Program().Discover(CORLA_SHIPPED_SYNTAX);
    const std::string path = m_folder + "/twins.txt";
    {
        std::ofstream out(path, std::ios::binary);
        out << "target at the start\r\n\tindented target\twith tabs target\r\n"
               "ab target cd target ef target\r\nno match here\r\n";
        for (int i = 4; i < 21; ++i)
            out << (i % 5 == 0 ? "target\r\nmore" : "x") << "\r\n";
        out << "the widest line of all, with a target in it, and more text after it\r\n"
               "\t\t\t\t\t\t\t\t\t\t\t\ttabbed target\t\t\t\tthe widest with tabs\r\n"
               "target\r\n\r\n\ttail\ttarget\ttarget";
    }
    for (const ListCase& c : kListCases) {
        for (const CTwinDocuments::CPlacement& placement : kPlacements) {
            SCOPED_TRACE(std::string(c.name) + ", top " + std::to_string(placement.top));
            CTwinDocuments twins(path, placement, {1, 2, 5, 22});
            twins.ExpectSame("open", false);
            ASSERT_NO_FATAL_FAILURE(ReplaceAllUndoAndRedo(twins, c));
        }
    }
}

// The same in UTF-8, where a display character takes one byte or two: the views hear of the
// display texts the replacements took away and brought.
TEST_F(ReplaceAllView, InUtf8ReplacementsTakenAsListsLeaveEveryPositionAsOneByOne)
{
    CSchemeCatalog::Program().Discover(CORLA_SHIPPED_SYNTAX);
    const std::string path = m_folder + "/utf8.txt";
    const std::string word = "\xD1\x81\xD0\xBB\xD0\xBE\xD0\xB2\xD0\xBE"; // a Cyrillic word
    {
        std::ofstream out(path, std::ios::binary);
        out << "target at the start " << word << "\r\n\tindented target\t" << word
            << " target\tend\r\nab target cd target ef target " << word << "\r\n";
        for (int i = 3; i < 24; ++i)
            out << word << " target " << i << "\r\n";
        out << "\t\t\t\t\t\t\t\t\t\t\t\ttabbed " << word << " target\t\t\tend";
    }
    // "target" by a Cyrillic word, and back.
    const ListCase cases[] = {{"ToCyrillic", "target", "\xF6\xE5\xEB\xFC"},
        {"FromCyrillic", "\xF1\xEB\xEE\xE2\xEE", "w"}};
    for (const ListCase& c : cases) {
        for (const CTwinDocuments::CPlacement& placement : kPlacements) {
            SCOPED_TRACE(std::string(c.name) + ", top " + std::to_string(placement.top));
            CTwinDocuments twins(path, placement, {1, 2, 5}, true);
            ASSERT_EQ(twins.Buffer(0).GetCodePage(), 65001);
            ASSERT_NO_FATAL_FAILURE(ReplaceAllUndoAndRedo(twins, c));
        }
    }
}

// One batch of replacements within lines going down and up the text, insertions and deletions
// within a line, and changes that add and remove lines between them.
TEST_F(ReplaceAllView, AMixedBatchTakenAsListsLeavesEveryPositionAsOneByOne)
{
    CSchemeCatalog::Program().Discover(CORLA_SHIPPED_SYNTAX);
    const std::string path = m_folder + "/mixed.txt";
    {
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < 30; ++i)
            out << "line " << i << (i % 4 == 0 ? "\twith a tab" : " plain") << "\r\n";
    }
    for (const CTwinDocuments::CPlacement& placement : kPlacements) {
        SCOPED_TRACE("top " + std::to_string(placement.top));
        CTwinDocuments twins(path, placement, {0, 3, 12, 24});
        for (int side = 0; side < 2; ++side) {
            CCorlaTextBuffer& buffer = twins.Buffer(side);
            ICorlaBufferListener* view = &twins.View(side, 0);
            buffer.BeginEditStep();
            buffer.BeginChangeBatch();
            buffer.ReplaceText(view, {0, 2}, {4, 2}, "LINE", UndoAction::Replace);
            buffer.ReplaceText(view, {5, 2}, {7, 2}, "", UndoAction::Replace);
            buffer.ReplaceText(view, {1, 3}, {1, 3}, "ins", UndoAction::Replace);
            buffer.ReplaceText(view, {0, 8}, {4, 8}, "longer text", UndoAction::Replace);
            buffer.ReplaceText(view, {0, 1}, {1, 1}, "\t", UndoAction::Replace); // back up
            buffer.ReplaceText(view, {2, 2}, {3, 2}, "again", UndoAction::Replace);
            buffer.InsertText(view, {3, 5}, "a\r\nnew line\r\n", UndoAction::Typing);
            buffer.ReplaceText(view, {0, 6}, {3, 6}, "N", UndoAction::Replace);
            buffer.DeleteText(view, {2, 10}, {1, 12}, UndoAction::Delete);
            buffer.ReplaceText(view, {0, 20}, {5, 20}, "", UndoAction::Replace);
            buffer.ReplaceText(view, {2, 20}, {2, 20}, "\t\t", UndoAction::Replace);
            buffer.EndChangeBatch();
            buffer.EndEditStep(view);
        }
        twins.ExpectSame("batch");
        for (int side = 0; side < 2; ++side)
            ASSERT_TRUE(twins.Buffer(side).Undo().has_value());
        twins.ExpectSame("undo");
        for (int side = 0; side < 2; ++side)
            ASSERT_TRUE(twins.Buffer(side).Redo().has_value());
        twins.ExpectSame("redo");
    }
}

// A Replace All of 50,000 replacements is one step: one undo takes all of it back and one redo
// makes it again, with the widths as a fresh measure gives them, round after round. What they
// cost against the Replace All is bench_search's figure.
TEST_F(ReplaceAllView, UndoAndRedoOfAReplaceAllAreOneStepEach)
{
    std::vector<std::string> lines;
    for (int i = 0; i < 50000; ++i) {
        lines.push_back("line " + std::to_string(i) + " with a target that shortens");
    }
    lines.push_back("the widest line of all, with a target in it that shortens it");
    CCorlaTextView& view = Open(lines);
    for (int round = 0; round < 3; ++round) {
        ReplaceAll(view, "target", "t");
        ASSERT_EQ(m_buffer->GetLineChars(0), "line 0 with a t that shortens");
        ASSERT_EQ(m_buffer->GetLineChars(49999), "line 49999 with a t that shortens");
        EXPECT_EQ(view.WidestLineWidth(), FreshWidest());
        m_buffer->Undo();
        ASSERT_EQ(m_buffer->GetLineChars(0), "line 0 with a target that shortens");
        ASSERT_EQ(m_buffer->GetLineChars(49999), "line 49999 with a target that shortens");
        EXPECT_EQ(view.WidestLineWidth(), FreshWidest());
        m_buffer->Redo();
        ASSERT_EQ(m_buffer->GetLineChars(49999), "line 49999 with a t that shortens");
        EXPECT_EQ(view.WidestLineWidth(), FreshWidest());
        m_buffer->Undo();
        EXPECT_EQ(view.WidestLineWidth(), FreshWidest());
    }
    EXPECT_EQ(m_buffer->GetRedoAction(), UndoAction::Replace);
}

class CCountedMessages final : public ISearchMessages
{
public:
    void ShowTextNotFound(std::string_view) override { ++notFound; }
    void ShowLinesSkipped(int, bool) override { }
    void ShowChangeTooBig(std::uint64_t limitBytes) override { tooBig.push_back(limitBytes); }
    int notFound = 0;
    std::vector<std::uint64_t> tooBig;
};

// A huge text's Replace All finds its lines on the worker, changes them as one undo step that
// one undo takes back, and refuses (changing nothing, marking nothing) what would need more
// memory than its limit; Mark All alike.
TEST_F(ReplaceAllView, InAHugeTextReplaceAllIsOneUndoStepAndStopsAtItsMemoryLimit)
{
    std::vector<std::string> lines;
    for (int i = 0; i < 3000; ++i)
        lines.push_back("line " + std::to_string(i) + (i % 3 == 0 ? " alpha beta" : " beta"));
    CViewSearchTarget& target = OpenHuge(lines);
    ASSERT_TRUE(m_buffer->IsHuge());

    CCountedMessages messages;
    CSearchEngine engine(&messages);
    engine.SetRunner(&CSearchRunner::Instance());
    engine.SetTarget(&target);
    engine.State().searchText = "alpha";
    engine.State().replaceText = "gamma";
    engine.State().flags = SF_MATCH_CASE;
    auto sameAsFile = [&] {
        int differ = 0;
        for (int i = 0; i < 3000; ++i)
            differ += m_buffer->GetLineChars(i) != lines[static_cast<std::size_t>(i)];
        return differ == 0;
    };

    const CReplaceAllResult result = engine.DialogReplaceAll();
    EXPECT_EQ(result.replaced, 1000);
    EXPECT_FALSE(result.tooBig);
    EXPECT_EQ(m_buffer->GetLineChars(2997), "line 2997 gamma beta");
    EXPECT_EQ(m_buffer->GetLineChars(2998), "line 2998 beta");
    ASSERT_TRUE(m_buffer->Undo().has_value());
    EXPECT_TRUE(sameAsFile());

    // 1,000 lines of about 20 bytes and their records need more than 40,000 bytes.
    target.SetHugeChangeLimit(40000);
    const CReplaceAllResult refused = engine.DialogReplaceAll();
    EXPECT_TRUE(refused.tooBig);
    EXPECT_EQ(refused.replaced, 0);
    EXPECT_EQ(messages.tooBig, std::vector<std::uint64_t>({40000}));
    EXPECT_TRUE(sameAsFile());
    EXPECT_FALSE(m_buffer->IsModified());
    engine.DialogMarkAll();
    EXPECT_EQ(messages.tooBig.size(), 2u);
    EXPECT_EQ(m_buffer->GetLineMark(0), 0);

    // Within the limit Mark All marks every line with a match.
    target.SetHugeChangeLimit(CViewSearchTarget::kHugeChangeLimit);
    engine.DialogMarkAll();
    int marked = 0;
    for (int i = 0; i < 3000; ++i)
        marked += m_buffer->GetLineMark(i) != 0;
    EXPECT_EQ(marked, 1000);
    EXPECT_EQ(messages.notFound, 0);
}

struct SliceCase
{
    const char* name;
    const char* what;
    const char* with;
    unsigned flags;
};

// Replacements that keep, add and remove lines, so that the lines after a slice have moved.
const SliceCase kSliceCases[] = {
    {"SameLength", "alpha", "gamma", SF_MATCH_CASE},
    {"BreaksLines", "alpha", "al\r\npha", SF_MATCH_CASE},
    {"JoinsLines", "beta\r\nline", "beta+line", SF_MATCH_CASE},
    {"RegexGroups", "(a)l(p)ha", "\\2\\1", SF_MATCH_CASE | SF_REGULAR_EXPRESSION},
};

std::vector<std::string> SliceLines()
{
    std::vector<std::string> lines;
    for (int i = 0; i < 400; ++i)
        lines.push_back("line " + std::to_string(i) + (i % 3 == 0 ? " alpha beta alpha" : " beta"));
    return lines;
}

// In a huge text Replace All runs in slices with the events served between them: it gives
// the text of a normal document's Replace All, the keys typed meanwhile change nothing, and
// one undo takes all of it back.
TEST_F(ReplaceAllView, AHugeReplaceAllInSlicesGivesTheNormalTextAsOneUndoStep)
{
    const std::vector<std::string> lines = SliceLines();
    for (const SliceCase& c : kSliceCases) {
        SCOPED_TRACE(c.name);
        Open(lines);
        CSearchEngine normal;
        normal.SetRunner(&CSearchRunner::Instance());
        normal.SetTarget(&m_view->SearchTarget());
        normal.State().searchText = c.what;
        normal.State().replaceText = c.with;
        normal.State().flags = c.flags;
        const CReplaceAllResult expected = normal.DialogReplaceAll();
        ASSERT_GT(expected.replaced, 100);
        const std::vector<std::string> replaced = Lines();
        normal.SetTarget(nullptr);

        CViewSearchTarget& target = OpenHuge(lines);
        ASSERT_TRUE(m_buffer->IsHuge());
        int slices = 0;
        target.SetSlices(7, [&](int slice) {
            slices = slice;
            if (slice == 2) {
                QCoreApplication::postEvent(
                    m_view.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x"));
            }
        });
        CSearchEngine engine;
        engine.SetRunner(&CSearchRunner::Instance());
        engine.SetTarget(&target);
        engine.State().searchText = c.what;
        engine.State().replaceText = c.with;
        engine.State().flags = c.flags;
        const CReplaceAllResult result = engine.DialogReplaceAll();
        EXPECT_FALSE(result.stopped);
        EXPECT_EQ(result.replaced, expected.replaced);
        EXPECT_GT(slices, 10);
        EXPECT_EQ(Lines(), replaced);
        ASSERT_TRUE(m_buffer->Undo().has_value());
        EXPECT_EQ(Lines(), lines);
        EXPECT_FALSE(m_buffer->IsModified());
        engine.SetTarget(nullptr);
    }
}

// Escape, or closing the window, in the middle of a huge Replace All stops it at once and
// takes back what it changed: the text, the undo history and the selection are as before;
// the window's close follows the stop.
TEST_F(ReplaceAllView, AHugeReplaceAllStoppedInTheMiddleLeavesTheTextAsItWas)
{
    const std::vector<std::string> lines = SliceLines();
    for (const bool byClose : {false, true}) {
        SCOPED_TRACE(byClose ? "close" : "Escape");
        CViewSearchTarget& target = OpenHuge(lines);
        ASSERT_TRUE(m_buffer->IsHuge());
        // An earlier step stays the one to undo.
        ASSERT_TRUE(m_buffer->InsertText(nullptr, {0, 1}, "typed ", UndoAction::Typing));
        target.Select({2, 5}, {6, 5}, true);
        int last = 0;
        target.SetSlices(5, [&](int slice) {
            last = slice;
            if (slice != 4)
                return;
            if (byClose)
                m_view->close();
            else
                QCoreApplication::postEvent(
                    m_view.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        });
        CSearchEngine engine;
        engine.SetRunner(&CSearchRunner::Instance());
        engine.SetTarget(&target);
        engine.State().searchText = "alpha";
        engine.State().replaceText = "al\r\npha";
        engine.State().flags = SF_MATCH_CASE;
        const CReplaceAllResult result = engine.DialogReplaceAll();
        EXPECT_TRUE(result.stopped);
        EXPECT_EQ(result.replaced, 0);
        EXPECT_EQ(last, 4);
        std::vector<std::string> before = lines;
        before[1] = "typed " + before[1];
        EXPECT_EQ(Lines(), before);
        EXPECT_EQ(m_buffer->GetUndoAction(), UndoAction::Typing);
        EXPECT_FALSE(m_buffer->CanRedo());
        CTextPos start;
        CTextPos end;
        target.GetSelection(start, end);
        EXPECT_EQ(start, (CTextPos {2, 5}));
        EXPECT_EQ(end, (CTextPos {6, 5}));
        EXPECT_TRUE(m_view->isVisible());
        QCoreApplication::processEvents();
        EXPECT_EQ(m_view->isVisible(), !byClose);
        ASSERT_TRUE(m_buffer->Undo().has_value());
        EXPECT_EQ(Lines(), lines);
        engine.SetTarget(nullptr);
    }
}

// A huge Mark All sets its bookmarks in slices too: all of them when it runs to its end (then
// Find Next selects the first match), and Escape stops it with the marks made so far, without
// a search after it.
TEST_F(ReplaceAllView, AHugeMarkAllInSlicesMarksEveryLineOrStopsAtEscape)
{
    const std::vector<std::string> lines = SliceLines();
    const int withMatch = (400 + 2) / 3;
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "to the end");
        CViewSearchTarget& target = OpenHuge(lines);
        ASSERT_TRUE(m_buffer->IsHuge());
        int slices = 0;
        target.SetSlices(7, [&](int slice) {
            slices = slice;
            if (escape && slice == 3) {
                QCoreApplication::postEvent(
                    m_view.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            }
        });
        CSearchEngine engine;
        engine.SetRunner(&CSearchRunner::Instance());
        engine.SetTarget(&target);
        engine.State().searchText = "alpha";
        engine.State().flags = SF_MATCH_CASE;
        engine.DialogMarkAll();
        int marked = 0;
        for (int i = 0; i < m_buffer->GetLineCount(); ++i) {
            const bool mark = m_buffer->GetLineMark(i) != 0;
            marked += mark;
            EXPECT_TRUE(!mark || i % 3 == 0) << i;
        }
        CTextPos start;
        CTextPos end;
        target.GetSelection(start, end);
        if (escape) {
            EXPECT_EQ(slices, 3);
            EXPECT_EQ(marked, 3 * 7);
            EXPECT_EQ(start, end);
        } else {
            EXPECT_GT(slices, 10);
            EXPECT_EQ(marked, withMatch);
            EXPECT_EQ(end.index - start.index, 5);
        }
        EXPECT_FALSE(m_buffer->IsModified());
        engine.SetTarget(nullptr);
    }
}

} // namespace
} // namespace corla::test
