#include "text/CorlaTextBuffer.h"

#include "platform/Profile.h"
#include "tests/text/BufferTestUtil.h"
#include "text/LoadSaveSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace corla {
namespace {

using test::CRecordingView;
using test::CTempDir;
using test::DisplayLines;
using test::MakeBuffer;
using test::TestTuning;
using Lines = std::vector<std::string>;

// Expected from an edit that leaves the number of lines as it was.
constexpr UpdateFlags kLineChange = UpdateFlags::LineWidths | UpdateFlags::SingleLine;
// Expected as soon as an edit adds or removes a line break.
constexpr UpdateFlags kCountChange = UpdateFlags::LineWidths | UpdateFlags::LineCount;

// A position in the text before a change, and where the hint must put it afterwards.
struct HintCase
{
    const char* name;
    CTextPos before;
    CTextPos after;
};

// "XY\r\nZ" inserted at index 2 of line 3: the hint runs from (2, 3) to (1, 4).
const HintCase kInsertHintCases[] = {
    {"LineAboveStays", {5, 1}, {5, 1}},
    {"SameLineBeforeStays", {1, 3}, {1, 3}},
    {"AtInsertionPointStays", {2, 3}, {2, 3}},
    {"SameLineAfterMovesToEndLine", {4, 3}, {3, 4}},
    {"LineBelowMovesDownOneLine", {0, 7}, {0, 8}},
};

TEST(CUpdateHint, InsertHintMovesPositions)
{
    const CUpdateHint hint(CUpdateHint::Kind::Insert, {2, 3}, {1, 4});
    for (const HintCase& c : kInsertHintCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hint.AdjustPosition(c.before), c.after);
    }
}

// Deleted from (2, 1) to (3, 3).
const HintCase kDeleteHintCases[] = {
    {"LineAboveStays", {9, 0}, {9, 0}},
    {"StartLineBeforeStartStays", {1, 1}, {1, 1}},
    {"AtStartStays", {2, 1}, {2, 1}},
    {"StartLineInsideGoesToStart", {6, 1}, {2, 1}},
    {"MiddleLineGoesToStart", {4, 2}, {2, 1}},
    {"EndLineBeforeEndGoesToStart", {2, 3}, {2, 1}},
    {"AtEndGoesToStart", {3, 3}, {2, 1}},
    {"EndLineAfterEndJoinsStartLine", {7, 3}, {6, 1}},
    {"LineBelowMovesUp", {4, 5}, {4, 3}},
};

TEST(CUpdateHint, DeleteHintMovesPositions)
{
    const CUpdateHint hint(CUpdateHint::Kind::Delete, {2, 1}, {3, 3});
    for (const HintCase& c : kDeleteHintCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hint.AdjustPosition(c.before), c.after);
    }
}

TEST(CUpdateHint, DeleteWithinOneLine)
{
    // Start and end share a line, so only indexes shrink: 7 - (5 - 2) = 4.
    const CUpdateHint hint(CUpdateHint::Kind::Delete, {2, 0}, {5, 0});
    EXPECT_EQ(hint.AdjustPosition({7, 0}), (CTextPos {4, 0}));
    EXPECT_EQ(hint.AdjustPosition({3, 0}), (CTextPos {2, 0}));
    EXPECT_EQ(hint.AdjustPosition({1, 0}), (CTextPos {1, 0}));
}

TEST(CUpdateHint, ReplacementMovesPositionsAsItsDeletionAndInsertion)
{
    // Line 2, index 3 to 7 replaced by a shorter, an equal and a longer text.
    for (const int insertedEnd : {4, 7, 12}) {
        const CUpdateHint replace = CUpdateHint::Replacement({3, 2}, {7, 2}, {insertedEnd, 2});
        const CUpdateHint removed(CUpdateHint::Kind::Delete, {3, 2}, {7, 2});
        const CUpdateHint inserted(CUpdateHint::Kind::Insert, {3, 2}, {insertedEnd, 2});
        EXPECT_EQ(replace.GetRemovedEnd(), (CTextPos {7, 2}));
        for (int line = 1; line <= 3; ++line) {
            for (int index = 0; index <= 12; ++index) {
                const CTextPos pos {index, line};
                EXPECT_EQ(replace.AdjustPosition(pos),
                    inserted.AdjustPosition(removed.AdjustPosition(pos)))
                    << insertedEnd << ": " << index << ", " << line;
            }
        }
    }
}

struct InsertCase
{
    const char* name;
    Lines before;
    CTextPos at;
    const char* text;
    Lines after;
    // The position just after the inserted text and before any tail carried along: with
    // "1\r\n2\r\n3" put into "abcd" at index 2 it is {1, 2}, between "3" and "cd".
    CTextPos end;
    UpdateFlags flags;
};

const InsertCase kInsertCases[] = {
    {"CrLfBreaksTheLine", {"xy"}, {2, 0}, "a\r\nb", {"xya", "b"}, {1, 1}, kCountChange},
    {"LoneLineFeedStaysInTheLine", {"xy"}, {2, 0}, "a\nb", {"xya\nb"}, {5, 0}, kLineChange},
    {"LoneCarriageReturnBreaks", {"xy"}, {2, 0}, "a\rb", {"xya", "b"}, {1, 1}, kCountChange},
    {"TailGoesToTheLastLine", {"abcd"}, {2, 0}, "1\r\n2\r\n3", {"ab1", "2", "3cd"}, {1, 2},
        kCountChange},
    {"EmptyPiecesGiveEmptyLines", {"ab"}, {1, 0}, "\r\n\r\n", {"a", "", "b"}, {0, 2}, kCountChange},
    {"TwoCarriageReturnsAreTwoBreaks", {"ab"}, {1, 0}, "\r\r", {"a", "", "b"}, {0, 2},
        kCountChange},
    {"LineFeedAfterBreakIsACharacter", {""}, {0, 0}, "a\r\n\nb", {"a", "\nb"}, {2, 1},
        kCountChange},
    {"AtStartOfLaterLine", {"one", "two"}, {0, 1}, "2:", {"one", "2:two"}, {2, 1}, kLineChange},
    {"AtEndOfText", {"one", "two"}, {3, 1}, "\r\n", {"one", "two", ""}, {0, 2}, kCountChange},
};

TEST(CCorlaTextBuffer, InsertTextSplitsAtBreaksAndReportsTheEnd)
{
    for (const InsertCase& c : kInsertCases) {
        SCOPED_TRACE(c.name);
        auto buffer = MakeBuffer(c.before);
        CRecordingView view;
        buffer->AddView(&view);
        // An impossible start value, so that an InsertText that forgets to set the end cannot
        // pass.
        CTextPos end {-1, -1};
        ASSERT_TRUE(buffer->InsertText(&view, c.at, c.text, UndoAction::Typing, &end));
        EXPECT_EQ(DisplayLines(*buffer), c.after);
        EXPECT_EQ(end, c.end);
        ASSERT_EQ(view.notes.size(), 1u);
        const auto& note = view.notes[0];
        // The view that makes a change is told about it too and finds itself as the source.
        EXPECT_EQ(note.source, &view);
        EXPECT_EQ(note.flags, c.flags);
        EXPECT_EQ(note.line, c.at.line);
        ASSERT_TRUE(note.hint.has_value());
        EXPECT_EQ(note.hint->GetKind(), CUpdateHint::Kind::Insert);
        EXPECT_EQ(note.hint->GetStart(), c.at);
        EXPECT_EQ(note.hint->GetEnd(), c.end);
        EXPECT_TRUE(buffer->IsModified());
    }
}

// Lines in ranges, as the state pass reads them: the same bytes as line by line, across the
// chunks the table is read in, clamped at the text's end.
TEST(CCorlaTextBuffer, LinesInARangeAreTheLinesOneByOne)
{
    Lines lines;
    for (int i = 0; i < 300; ++i) {
        // Lengths run from 0 to 16, so empty lines are among them, and neighbouring lines differ
        // in length and letter, which shows up any shift by one.
        lines.push_back(std::string(static_cast<size_t>(i % 17), static_cast<char>('a' + i % 26)));
    }
    auto buffer = MakeBuffer(lines);
    std::vector<std::string_view> got(400);
    // {250, 100} asks past the last line and must yield 50 lines; {299, 1} is the last line alone.
    for (auto [first, count] : {std::pair {0, 300}, {5, 64}, {63, 130}, {250, 100}, {299, 1}}) {
        SCOPED_TRACE(first);
        const int n = buffer->GetLinesBytes(first, count, got.data());
        ASSERT_EQ(n, std::min(count, 300 - first));
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(got[static_cast<size_t>(i)], buffer->GetLineBytes(first + i));
        }
    }
    // A start behind the last line, a negative start and a count of zero all yield no lines. The
    // negative start is not moved up to 0.
    EXPECT_EQ(buffer->GetLinesBytes(300, 5, got.data()), 0);
    EXPECT_EQ(buffer->GetLinesBytes(-1, 5, got.data()), 0);
    EXPECT_EQ(buffer->GetLinesBytes(0, 0, got.data()), 0);
}

struct DeleteCase
{
    const char* name;
    Lines before;
    CTextPos start;
    CTextPos end;
    Lines after;
    UpdateFlags flags;
};

// The two ends may come in either order. From the end of one line to index 0 of the next is the
// line break alone, and deleting the whole text still leaves one empty line.
const DeleteCase kDeleteCases[] = {
    {"AcrossLinesJoins", {"abcd", "efgh"}, {2, 0}, {1, 1}, {"abfgh"}, kCountChange},
    {"WithinOneLine", {"abcdef"}, {1, 0}, {4, 0}, {"aef"}, kLineChange},
    {"EndsGivenBackwards", {"abcdef"}, {4, 0}, {1, 0}, {"aef"}, kLineChange},
    {"LinesBetweenGo", {"a", "b", "c", "d"}, {1, 0}, {0, 3}, {"ad"}, kCountChange},
    {"LineBreakOnly", {"ab", "cd"}, {2, 0}, {0, 1}, {"abcd"}, kCountChange},
    {"WholeText", {"ab", "cd"}, {0, 0}, {2, 1}, {""}, kCountChange},
};

TEST(CCorlaTextBuffer, DeleteTextRemovesTheRangeAndHintsIt)
{
    for (const DeleteCase& c : kDeleteCases) {
        SCOPED_TRACE(c.name);
        auto buffer = MakeBuffer(c.before);
        CRecordingView view;
        buffer->AddView(&view);
        ASSERT_TRUE(buffer->DeleteText(&view, c.start, c.end, UndoAction::Delete));
        EXPECT_EQ(DisplayLines(*buffer), c.after);
        ASSERT_EQ(view.notes.size(), 1u);
        const auto& note = view.notes[0];
        // The hint has its ends in text order even if the call had them reversed: {4, 0} and {1,
        // 0} are reported as start {1, 0} and end {4, 0}.
        const CTextPos first = c.start < c.end ? c.start : c.end;
        const CTextPos last = c.start < c.end ? c.end : c.start;
        EXPECT_EQ(note.flags, c.flags);
        EXPECT_EQ(note.line, first.line);
        ASSERT_TRUE(note.hint.has_value());
        EXPECT_EQ(note.hint->GetKind(), CUpdateHint::Kind::Delete);
        EXPECT_EQ(note.hint->GetStart(), first);
        EXPECT_EQ(note.hint->GetEnd(), last);
        // A caret inside the deleted text lands at its start.
        EXPECT_EQ(note.hint->AdjustPosition(last), first);
    }
}

TEST(CCorlaTextBuffer, ChangesAreRefusedWhileReadOnlyOrOutsideTheText)
{
    struct Refusal
    {
        const char* name;
        bool readOnly;
        CTextPos a;
        CTextPos b;
    };
    const Refusal cases[] = {
        {"ReadOnly", true, {1, 0}, {0, 1}},
        {"LineBelowText", false, {0, 2}, {0, 2}},
        {"NegativeLine", false, {0, -1}, {0, 0}},
        {"IndexPastLineEnd", false, {5, 0}, {0, 1}},
        {"NegativeIndex", false, {-1, 0}, {0, 0}},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        auto buffer = MakeBuffer({"abc", "de"});
        // Gives Undo something to refuse, and the record count of 1 below then shows that no
        // refused call added or used up a record. The first line becomes "xabc", so index 4 would
        // still be valid and 5 is the first that is not.
        buffer->InsertText(nullptr, {0, 0}, "x", UndoAction::Typing);
        buffer->SetReadOnly(c.readOnly);
        CRecordingView view;
        buffer->AddView(&view);
        EXPECT_FALSE(buffer->InsertText(&view, c.a, "zz", UndoAction::Typing));
        EXPECT_FALSE(buffer->DeleteText(&view, c.a, c.b, UndoAction::Delete));
        if (c.readOnly) {
            EXPECT_FALSE(buffer->Undo().has_value());
            // The refused Undo keeps its record, so the edit remains undoable.
            EXPECT_TRUE(buffer->CanUndo());
        }
        EXPECT_EQ(DisplayLines(*buffer), (Lines {"xabc", "de"}));
        EXPECT_TRUE(view.notes.empty());
        EXPECT_EQ(buffer->GetUndoRecordCount(), 1);
    }
}

TEST(CCorlaTextBuffer, EmptyChangesSucceedWithoutRecording)
{
    auto buffer = MakeBuffer({"abc"});
    CTextPos end;
    EXPECT_TRUE(buffer->InsertText(nullptr, {1, 0}, "", UndoAction::Typing, &end));
    // Even an empty insertion has to report its end, which is the insertion point.
    EXPECT_EQ(end, (CTextPos {1, 0}));
    EXPECT_TRUE(buffer->DeleteText(nullptr, {2, 0}, {2, 0}, UndoAction::Delete));
    EXPECT_FALSE(buffer->CanUndo());
    EXPECT_FALSE(buffer->IsModified());
}

TEST(CCorlaTextBuffer, InsertionIsCutAtTheLineLimit)
{
    auto buffer = MakeBuffer({""}, kDisplayCodePage, TestTuning());
    CTextPos end;
    ASSERT_TRUE(
        buffer->InsertText(nullptr, {0, 0}, std::string(50000, 'a'), UndoAction::Paste, &end));
    // The limit as a plain number, so that a changed kMaxLineLength is noticed here.
    EXPECT_EQ(buffer->GetLineLength(0), 42825);
    EXPECT_EQ(end, (CTextPos {42825, 0}));
}

TEST(CCorlaTextBuffer, TypingIntoAFullLineIsNoChange)
{
    for (const int codePage : {kDisplayCodePage, 65001, 65000}) {
        SCOPED_TRACE(codePage);
        auto buffer = MakeBuffer({std::string(kMaxLineLength, 'a')}, codePage, TestTuning());
        CTextPos end;
        // Still alive while the checks below run: an insertion that is cut to nothing must leave
        // no record within a step either. After the loop the same is tried without one.
        CEditStep step(*buffer, nullptr);
        // A full line is no error: the call succeeds, inserts nothing and reports the insertion
        // point as the end.
        EXPECT_TRUE(buffer->InsertText(nullptr, {100, 0}, "x", UndoAction::Typing, &end));
        EXPECT_EQ(end, (CTextPos {100, 0}));
        EXPECT_EQ(buffer->GetLineLength(0), kMaxLineLength);
        EXPECT_FALSE(buffer->CanUndo());
        EXPECT_FALSE(buffer->IsModified());
    }
    auto buffer = MakeBuffer({std::string(kMaxLineLength, 'a')}, kDisplayCodePage, TestTuning());
    EXPECT_TRUE(buffer->InsertText(nullptr, {0, 0}, "x", UndoAction::Typing));
    EXPECT_FALSE(buffer->CanUndo());
    EXPECT_FALSE(buffer->IsModified());
}

struct LimitCase
{
    const char* name;
    Lines before;
    CTextPos at;
    const char* text;
    Lines after;
    CTextPos end;
};

// With a limit of 10 bytes: what is inserted is cut, bytes already in a line never are.
const LimitCase kLimitCases[] = {
    {"EmptyLineTakesTheLimit", {""}, {0, 0}, "123456789012345", {"1234567890"}, {10, 0}},
    {"RoomBeforeTheTail", {"abcdefgh"}, {4, 0}, "XYZ", {"abcdXYefgh"}, {6, 0}},
    {"FullLineTakesNothing", {"abcdefghij"}, {3, 0}, "X", {"abcdefghij"}, {3, 0}},
    {"OverlongLineKeepsItsBytes", {"abcdefghijkl"}, {0, 0}, "X", {"abcdefghijkl"}, {0, 0}},
    {"LastPieceMakesRoomForTail", {"abcdefgh"}, {3, 0}, "1234567\r\n1234567",
        {"abc1234567", "12345defgh"}, {5, 1}},
};

TEST(CCorlaTextBuffer, LineLimitAppliesToWhatIsInserted)
{
    for (const LimitCase& c : kLimitCases) {
        SCOPED_TRACE(c.name);
        // The tail after the insertion point counts against the limit. "abcdefgh" has 8 bytes, so
        // only "XY" of "XYZ" fits. When a break is inserted, the tail moves to the last piece: the
        // first line takes 3 + 7 bytes, and the last piece is cut to 5 so that the 5 bytes of
        // "defgh" still fit.
        auto buffer = MakeBuffer(c.before, kDisplayCodePage, TestTuning(10));
        CTextPos end;
        ASSERT_TRUE(buffer->InsertText(nullptr, c.at, c.text, UndoAction::Paste, &end));
        EXPECT_EQ(DisplayLines(*buffer), c.after);
        EXPECT_EQ(end, c.end);
        // Undo and redo follow what was really inserted.
        buffer->Undo();
        EXPECT_EQ(DisplayLines(*buffer), c.before);
        buffer->Redo();
        EXPECT_EQ(DisplayLines(*buffer), c.after);
    }
}

TEST(CCorlaTextBuffer, JoiningLinesKeepsTheWholeLongLine)
{
    // Every reader of the joined line, the conversion buffer included, takes all of it.
    for (const int cp : {1251, 866, 65001}) {
        SCOPED_TRACE(cp);
        auto buffer = MakeBuffer({"aaaaaaaa", "bbbbbbbb"}, cp, TestTuning(10));
        // Deletes just the line break, joining 8 and 8 bytes into 16 under a limit of 10. A
        // deletion never cuts text to the limit.
        ASSERT_TRUE(buffer->DeleteText(nullptr, {8, 0}, {0, 1}, UndoAction::Delete));
        EXPECT_EQ(DisplayLines(*buffer), (Lines {"aaaaaaaabbbbbbbb"}));
        EXPECT_EQ(buffer->GetLineLength(0), 16);
        EXPECT_EQ(buffer->GetTextRange({0, 0}, {16, 0}), "aaaaaaaabbbbbbbb");
        buffer->Undo();
        EXPECT_EQ(DisplayLines(*buffer), (Lines {"aaaaaaaa", "bbbbbbbb"}));
    }
}

TEST(CCorlaTextBuffer, MarkSearchesWrapAround)
{
    struct MarkCase
    {
        const char* name;
        std::vector<int> marked;
        int from;
        int next;
        int prev;
    };
    // The search starts at the neighbouring line and looks at the given line last, after going
    // round all ten. With marks on 0 and 5, a search from 5 therefore finds 0 in both directions,
    // while a sole mark on 3 is found from 3 itself. Without marks the answer is -1.
    const MarkCase cases[] = {
        {"NextWrapsToFirst", {0, 5}, 5, 0, 0},
        {"PrevWrapsToLast", {0, 5}, 0, 5, 5},
        {"BetweenMarks", {2, 7}, 4, 7, 2},
        {"OnlyMarkIsFoundFromItself", {3}, 3, 3, 3},
        {"NoMarks", {}, 4, -1, -1},
        {"LastLine", {9}, 9, 9, 9},
    };
    for (const MarkCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto buffer = MakeBuffer(Lines(10, "x"));
        for (int line : c.marked)
            buffer->SetLineMark(line, 1);
        EXPECT_EQ(buffer->FindNextMarkedLine(c.from), c.next);
        EXPECT_EQ(buffer->FindPrevMarkedLine(c.from), c.prev);
    }
}

TEST(CCorlaTextBuffer, SetLineMarkTellsTheGutter)
{
    auto buffer = MakeBuffer({"a", "b", "c"});
    CRecordingView view;
    buffer->AddView(&view);
    EXPECT_TRUE(buffer->SetLineMark(2, 7));
    EXPECT_EQ(buffer->GetLineMark(2), 7);
    EXPECT_FALSE(buffer->SetLineMark(3, 1));
    ASSERT_EQ(view.notes.size(), 1u);
    EXPECT_EQ(view.notes[0].source, nullptr);
    // A mark moves no text, so there is nothing by which a view would have to adjust its
    // positions.
    EXPECT_FALSE(view.notes[0].hint.has_value());
    EXPECT_EQ(view.notes[0].flags, UpdateFlags::SingleLine | UpdateFlags::Gutter);
    EXPECT_EQ(view.notes[0].line, 2);
    // Marks are not text: they stay settable in a read-only buffer and are not undone.
    buffer->SetReadOnly(true);
    EXPECT_TRUE(buffer->SetLineMark(0, 1));
    EXPECT_FALSE(buffer->CanUndo());
}

TEST(CCorlaTextBuffer, GetTextRangeJoinsOrderedClampedLines)
{
    auto buffer = MakeBuffer({"abc", "def", "ghi"});
    EXPECT_EQ(buffer->GetTextRange({1, 0}, {2, 2}), "bc\r\ndef\r\ngh");
    EXPECT_EQ(buffer->GetTextRange({2, 2}, {1, 0}), "bc\r\ndef\r\ngh");
    // The separator goes between lines only and does not follow the last one.
    EXPECT_EQ(buffer->GetTextRange({1, 0}, {1, 1}, "|"), "bc|d");
    EXPECT_EQ(buffer->GetTextRange({1, 1}, {1, 1}), "");
    // A line past the end becomes the end of the text. On an existing line, as below, only the
    // index is cut to the line's length.
    EXPECT_EQ(buffer->GetTextRange({0, 0}, {99, 99}), "abc\r\ndef\r\nghi");
    EXPECT_EQ(buffer->GetTextRange({0, 2}, {99, 2}), "ghi");
}

TEST(CCorlaTextBuffer, InitNewGivesOneEmptyLineAndFreeAllEmpties)
{
    CCorlaTextBuffer buffer(TestTuning());
    EXPECT_EQ(buffer.GetLineCount(), 0);
    EXPECT_TRUE(buffer.GetLineChars(0).empty());
    CRecordingView view;
    buffer.AddView(&view);
    // Set in advance to show that InitNew lifts it.
    buffer.SetReadOnly(true);
    buffer.InitNew(kLineEndMac);
    EXPECT_EQ(buffer.GetLineCount(), 1);
    EXPECT_EQ(buffer.GetLineLength(0), 0);
    EXPECT_TRUE(buffer.HasContent());
    EXPECT_FALSE(buffer.IsReadOnly());
    EXPECT_FALSE(buffer.IsModified());
    EXPECT_EQ(buffer.GetLineEndStyle(), kLineEndMac);
    // InitNew sends this one note; SetReadOnly above has sent none.
    ASSERT_EQ(view.notes.size(), 1u);
    EXPECT_EQ(view.notes[0].flags, UpdateFlags::Reset);
    // A reset concerns the whole text, so it names no line and has no hint to adjust old positions
    // by.
    EXPECT_EQ(view.notes[0].line, -1);
    EXPECT_FALSE(view.notes[0].hint.has_value());

    buffer.InsertText(nullptr, {0, 0}, "a\r\nb", UndoAction::Typing);
    buffer.InitNew(kLineEndDos); // a second InitNew starts over instead of adding a line
    EXPECT_EQ(DisplayLines(buffer), (Lines {""}));
    EXPECT_FALSE(buffer.CanUndo());

    buffer.InsertText(nullptr, {0, 0}, "x", UndoAction::Typing);
    buffer.FreeAll();
    EXPECT_EQ(buffer.GetLineCount(), 0);
    EXPECT_FALSE(buffer.HasContent());
    EXPECT_FALSE(buffer.CanUndo());
    EXPECT_FALSE(buffer.Undo().has_value());
    // Without any line even {0, 0} lies outside the text, so the insertion is refused.
    EXPECT_FALSE(buffer.InsertText(nullptr, {0, 0}, "x", UndoAction::Typing));
}

TEST(CCorlaTextBuffer, LineCharsAreTheLineItselfOnlyInTheDisplayCodePage)
{
    auto buffer = MakeBuffer({"\x80\x81 text"});
    // Equal pointers mean that no copy was made: the view looks into the line's own storage. With
    // 866 the text has to be converted, so it lies elsewhere.
    EXPECT_EQ(buffer->GetLineChars(0).data(), buffer->GetLineBytes(0).data());
    buffer->SetCodePage(866);
    const std::string_view shown = buffer->GetLineChars(0);
    EXPECT_NE(shown.data(), buffer->GetLineBytes(0).data());
    EXPECT_EQ(shown, "\xC0\xC1 text"); // 866 0x80 0x81 are А Б
}

// Takes itself off the buffer's list while the buffer is going through that list, and counts how
// often it was told.
class CDetachingView : public ICorlaBufferListener
{
public:
    explicit CDetachingView(CCorlaTextBuffer& buffer)
        : m_buffer(buffer)
    { }
    void OnBufferChanged(ICorlaBufferListener*, const CUpdateHint*, UpdateFlags, int) override
    {
        ++calls;
        m_buffer.RemoveView(this);
    }
    int calls = 0;

private:
    CCorlaTextBuffer& m_buffer;
};

TEST(CCorlaTextBuffer, ViewsAreToldInOrderAndMayDetachWhileTold)
{
    auto buffer = MakeBuffer({"abc"});
    CDetachingView first(*buffer);
    CRecordingView second;
    buffer->AddView(&first);
    buffer->AddView(&second);
    buffer->AddView(&second); // attached once only
    buffer->InsertText(nullptr, {0, 0}, "x", UndoAction::Typing);
    buffer->InsertText(nullptr, {0, 0}, "y", UndoAction::Typing);
    EXPECT_EQ(first.calls, 1);
    // One note for each insertion: this view is not skipped when the one before it vanishes in the
    // middle of a notification, and the second AddView does not double its notes.
    EXPECT_EQ(second.notes.size(), 2u);
    EXPECT_EQ(buffer->GetViews().size(), 1u);
}

TEST(CCorlaTextBuffer, TuningComesFromTheFileWorksSettings)
{
    struct SettingsCase
    {
        const char* name;
        const char* ini;
        int growthStep;
        int undoLimit;
        int codePage;
    };
    const SettingsCase cases[] = {
        {"Defaults", "", 10000, 0, 1251},
        {"Given",
            "[FileWorks]\r\nAverageStringsCount=3\r\nUndoRedoBufferSize=2\r\nDefaultCodePage="
            "866\r\n",
            3, 2, 866},
        {"NonsenseBecomesSound",
            "[FileWorks]\r\nAverageStringsCount=0\r\nUndoRedoBufferSize=-5\r\n", 1, 0, 1251},
        // The view's range: a step near 2^31 would zero-fill gigabytes for every document.
        {"HugeGrowthStepTakesTheViewsLimit",
            "[FileWorks]\r\nAverageStringsCount=2147483647\r\nFileWorkThreadPriority="
            "2147483647\r\n",
            1000000, 0, 1251},
    };
    const std::string previous = GetProfilePath();
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTempDir dir;
        SetProfilePath(dir.Write("Corla.ini", c.ini));
        CCorlaTextBuffer buffer;
        EXPECT_EQ(buffer.GetTuning().growthStep, c.growthStep);
        EXPECT_EQ(buffer.GetTuning().undoLimit, c.undoLimit);
        EXPECT_EQ(buffer.GetTuning().maxLineLength, kMaxLineLength);
        EXPECT_EQ(buffer.GetCodePage(), c.codePage);
        EXPECT_LE(std::abs(buffer.GetLoadSaveSettings().fileWorkThreadPriority), 15);
    }
    SetProfilePath(previous);
    EXPECT_EQ(NiceForThreadPriority(2147483647), -20); // clamped before the product
    EXPECT_EQ(NiceForThreadPriority(-2147483647 - 1), 19);
    EXPECT_EQ(NiceForThreadPriority(-1), 5);
}

TEST(LineArray, CapacityRuleAndGrowthSteps)
{
    // The capacity is the next multiple of 16 strictly above the length: 15 gives 16, but 16
    // already gives 32.
    const int capacities[][2] = {{0, 16}, {1, 16}, {15, 16}, {16, 32}, {31, 32}, {42825, 42832}};
    for (const auto& c : capacities)
        EXPECT_EQ(LineCapacityFor(c[0]), c[1]) << c[0];

    // A line fills its capacity exactly before it is reallocated.
    TextLine* line = LineArray::NewLine("abc", 3);
    char* storage = line->text;
    // The line has a capacity of 16, so a need of 16 leaves the storage alone and a need of 17
    // moves it. The last argument is the number of bytes in use, which must survive the move.
    LineArray::EnsureCapacity(*line, 16, 3);
    EXPECT_EQ(line->text, storage);
    LineArray::EnsureCapacity(*line, 17, 3);
    EXPECT_NE(line->text, storage);
    EXPECT_EQ(line->capacity, 32);
    EXPECT_EQ(std::string(line->text, 3), "abc");
    // This line was never handed to an array, so the test has to free it.
    LineArray::FreeLine(line);

    LineArray lines(4);
    for (int i = 0; i < 5; ++i)
        lines.Append(LineArray::NewLine("x", 1));
    // The array grows in steps of 4, so the fifth line takes it from 4 to 8.
    EXPECT_EQ(lines.GetCapacity(), 8);
    lines.Reserve(9); // (9 / 4 + 1) steps
    // 9 / 4 + 1 = 3 steps of 4 are added to the 8 already there.
    EXPECT_EQ(lines.GetCapacity(), 20);
    lines.Store(5, lines.NewSlabLine("pending", 7));
    // A stored line does not count until Commit takes it in, so the slot at index 5 can be filled
    // while the array still reports 5 lines.
    EXPECT_EQ(lines.GetCount(), 5);
    lines.Commit(1);
    EXPECT_EQ(lines.GetCount(), 6);
    EXPECT_EQ(std::string(lines.At(5)->text, 7), "pending");
    lines.Remove(0, 2);
    EXPECT_EQ(lines.GetCount(), 4);
    // Two lines removed in front move the former index 5 down to 3.
    EXPECT_EQ(std::string(lines.At(3)->text, 7), "pending");
}

TEST(LineArray, BulkFillMakesSlabsAheadAndKeepsEveryByte)
{
    // Enough lines for several slabs, an overlong one among them, filled while the prefault
    // thread makes the next slab present; then a second fill of the same array.
    LineArray lines(1000);
    const auto text = [](int i) {
        return i == 5000 ? std::string(300000, 'L')
                         : std::to_string(i) + std::string(static_cast<std::size_t>(i % 90), '.');
    };
    for (int round = 0; round < 2; ++round) {
        lines.BeginBulk();
        for (int i = 0; i < 120000; ++i) {
            const std::string t = text(i);
            lines.Append(lines.NewSlabLine(t.data(), static_cast<int>(t.size()), LineEnd::Lf));
        }
        // EndBulk returns how many slabs were made present ahead of their use.
        EXPECT_GT(lines.EndBulk(), 0u) << "no slab was made present ahead";
        ASSERT_EQ(lines.GetCount(), 120000);
        for (int i = 0; i < 120000; ++i) {
            const TextLine* line = lines.At(i);
            ASSERT_EQ(std::string(line->text, static_cast<std::size_t>(line->length)), text(i))
                << i;
            // Lines in slabs follow the same capacity rule as lines on the heap, the overlong one
            // included.
            ASSERT_EQ(line->capacity, LineCapacityFor(line->length));
            ASSERT_EQ(line->end, LineEnd::Lf);
        }
        lines.Clear();
    }
    // Without a bulk fill nothing is made ahead.
    EXPECT_EQ(lines.EndBulk(), 0u);
}

TEST(LineArray, ClearedSlabsAreKeptForTheNextTextWithinABound)
{
    std::size_t kept = 0;
    {
        // Slabs kept from texts before this one (the whole program shares the store) are taken
        // first, so that there is room to keep more.
        LineArray taken(1000);
        const std::string filler(40000, 'f');
        for (std::size_t bytes = 0;
             LineArray::KeptSlabBytes() > 0 && bytes <= 2 * LineArray::kKeptSlabLimit;
             bytes += filler.size())
            taken.Append(taken.NewSlabLine(filler.data(), static_cast<int>(filler.size())));
        ASSERT_EQ(LineArray::KeptSlabBytes(), 0u);
        {
            LineArray lines(16);
            lines.Append(lines.NewSlabLine("first text", 10));
            lines.Clear();
        }
        kept = LineArray::KeptSlabBytes();
        EXPECT_GT(kept, 0u);
        {
            // The next text takes a kept slab instead of fresh memory, and reads its own bytes.
            LineArray lines(16);
            lines.Append(lines.NewSlabLine("next", 4));
            EXPECT_LT(LineArray::KeptSlabBytes(), kept);
            EXPECT_EQ(std::string(lines.At(0)->text, 4), "next");
        }
    }
    {
        // A text of 100 MB keeps no more than the bound when it goes.
        LineArray lines(1000);
        const std::string text(40000, 'w');
        for (int i = 0; i < 2500; ++i)
            lines.Append(lines.NewSlabLine(text.data(), static_cast<int>(text.size())));
    }
    EXPECT_GT(LineArray::KeptSlabBytes(), kept);
    EXPECT_LE(LineArray::KeptSlabBytes(), LineArray::kKeptSlabLimit);
}

TEST(LineArray, SlabLinesMoveToTheHeapWhenTheyGrow)
{
    LineArray slabbed(4);
    TextLine* line = slabbed.NewSlabLine("0123456789", 10);
    slabbed.Append(line);
    // Ten bytes have a capacity of 16, so a need of 40 forces the text out of the slab. The
    // cleared flag records the move, and the ten bytes in use must come along.
    LineArray::EnsureCapacity(*line, 40, 10);
    EXPECT_EQ(line->storage & TextLine::kTextInSlab, 0u);
    EXPECT_EQ(std::string(line->text, 10), "0123456789");
    // Clear has to cope with a line that was made in a slab but has its text on the heap by now.
    slabbed.Clear();
    EXPECT_EQ(slabbed.GetCount(), 0);
}

} // namespace
} // namespace corla
