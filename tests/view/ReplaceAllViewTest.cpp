#include "ViewFixture.h"
#include "search/SearchEngine.h"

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

double Seconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The undo of a step and the Replace All that made it walk the same lines once each: the undo
// of 50,000 replacements takes a small multiple of the Replace All, never a rescan of every
// line per replacement. The best of three rounds of each is compared, so that a busy machine
// slows both alike.
TEST_F(ReplaceAllView, UndoAndRedoOfAReplaceAllCostAboutWhatTheReplaceAllCost)
{
    std::vector<std::string> lines;
    for (int i = 0; i < 50000; ++i) {
        lines.push_back("line " + std::to_string(i) + " with a target that shortens");
    }
    lines.push_back("the widest line of all, with a target in it that shortens it");
    CCorlaTextView& view = Open(lines);
    double replace = 1e9;
    double undo = 1e9;
    double redo = 1e9;
    for (int round = 0; round < 3; ++round) {
        replace = std::min(replace, Seconds([&] { ReplaceAll(view, "target", "t"); }));
        ASSERT_EQ(m_buffer->GetLineChars(0), "line 0 with a t that shortens");
        undo = std::min(undo, Seconds([&] { m_buffer->Undo(); }));
        ASSERT_EQ(m_buffer->GetLineChars(0), "line 0 with a target that shortens");
        redo = std::min(redo, Seconds([&] { m_buffer->Redo(); }));
        m_buffer->Undo();
        EXPECT_EQ(view.WidestLineWidth(), FreshWidest());
    }
    EXPECT_LT(undo, 2.0 * replace) << "undo " << undo << " s, Replace All " << replace << " s";
    EXPECT_LT(redo, 2.0 * replace) << "redo " << redo << " s, Replace All " << replace << " s";
    EXPECT_EQ(m_buffer->GetRedoAction(), UndoAction::Replace);
    std::printf(
        "Replace All %.4f s, undo %.2fx, redo %.2fx\n", replace, undo / replace, redo / replace);
}

} // namespace
} // namespace corla::test
