#include "tests/text/BufferTestUtil.h"
#include "text/CorlaTextBuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corla {
namespace {

using test::CNotification;
using test::CRecordingView;
using test::DisplayLines;
using test::MakeBuffer;
using test::StoredLines;
using test::TestTuning;
using Lines = std::vector<std::string>;

/// Types like the view does: each character a step of its own that merges with the previous
/// one, except a space, which starts a new step.
void Type(
    CCorlaTextBuffer& buffer, ICorlaBufferListener* view, CTextPos& caret, std::string_view text)
{
    for (const char c : text) {
        // The step closes at the end of each pass, so the third argument alone decides about
        // joining: "ab cd" becomes the steps "ab" and " cd", with the space opening the second.
        CEditStep step(buffer, view, c != ' ');
        // The caret is both the place of the insertion and its output, so the next character lands
        // behind this one.
        buffer.InsertText(view, caret, std::string(1, c), UndoAction::Typing, &caret);
    }
}

TEST(CCorlaTextBufferUndo, MergedStepJoinsThePaste)
{
    auto buffer = MakeBuffer({"[]"});
    CRecordingView view;
    buffer->AddView(&view);
    CTextPos caret {1, 0};
    {
        CEditStep step(*buffer, &view);
        buffer->InsertText(&view, caret, "paste\r\nd", UndoAction::Paste, &caret);
    }
    // The letters merge with the step before them even though a paste opened it, so a single Undo
    // takes back "paste", the line break and "dabc" together.
    Type(*buffer, &view, caret, "abc");
    EXPECT_EQ(DisplayLines(*buffer), (Lines {"[paste", "dabc]"}));
    const auto pos = buffer->Undo();
    ASSERT_TRUE(pos.has_value());
    EXPECT_EQ(*pos, (CTextPos {1, 0}));
    EXPECT_EQ(DisplayLines(*buffer), (Lines {"[]"}));
    EXPECT_FALSE(buffer->CanUndo());
    // Undo notifications carry no source view.
    EXPECT_EQ(view.notes.back().source, nullptr);
}

// One insertion at a, or one deletion from a to b, with the caret positions that Undo and Redo
// must return.
struct ReportCase
{
    const char* name;
    Lines before;
    bool insert;
    CTextPos a;
    CTextPos b; // end of the deletion
    // Read for insertions only; the deletion cases leave it empty.
    const char* text;
    CTextPos undoReport;
    CTextPos redoReport;
};

const ReportCase kReportCases[] = {
    {"UndoOfDeletionReportsItsEnd", {"abcdef"}, false, {1, 0}, {4, 0}, "", {4, 0}, {1, 0}},
    {"UndoOfLineDeletionReportsItsEnd", {"ab", "cd", "ef"}, false, {1, 0}, {1, 2}, "", {1, 2},
        {1, 0}},
    {"UndoOfInsertionReportsItsStart", {"abc"}, true, {1, 0}, {}, "X\r\nY", {1, 0}, {1, 1}},
};

TEST(CCorlaTextBufferUndo, UndoAndRedoReportCaretPositions)
{
    for (const ReportCase& c : kReportCases) {
        SCOPED_TRACE(c.name);
        auto buffer = MakeBuffer(c.before);
        if (c.insert)
            buffer->InsertText(nullptr, c.a, c.text, UndoAction::Paste);
        else
            buffer->DeleteText(nullptr, c.a, c.b, UndoAction::DeleteSelection);
        // Kept so that Redo is measured against the result of the change itself.
        const Lines changed = DisplayLines(*buffer);
        EXPECT_EQ(buffer->Undo(), c.undoReport);
        EXPECT_EQ(DisplayLines(*buffer), c.before);
        EXPECT_EQ(buffer->Redo(), c.redoReport);
        EXPECT_EQ(DisplayLines(*buffer), changed);
        EXPECT_FALSE(buffer->Redo().has_value());
    }
}

TEST(CCorlaTextBufferUndo, ModifiedFlagFollowsTheSavedPosition)
{
    auto buffer = MakeBuffer({""});
    CTextPos caret;
    Type(*buffer, nullptr, caret, "ab");
    buffer->MarkSaved();
    EXPECT_FALSE(buffer->IsModified());
    // The leading space starts a new step, so the save point falls on the border between "ab" and
    // " c" and can be reached again from either side.
    Type(*buffer, nullptr, caret, " c");
    EXPECT_TRUE(buffer->IsModified());
    buffer->Undo();
    EXPECT_FALSE(buffer->IsModified()) << "back at the saved text";
    buffer->Undo();
    EXPECT_TRUE(buffer->IsModified()) << "past the save point";
    buffer->Redo();
    EXPECT_FALSE(buffer->IsModified());
    buffer->Redo();
    EXPECT_TRUE(buffer->IsModified());
}

TEST(CCorlaTextBufferUndo, NewChangeDropsTheRedoHistoryAndASavedStateInIt)
{
    auto buffer = MakeBuffer({""});
    CTextPos caret;
    Type(*buffer, nullptr, caret, "a b");
    buffer->MarkSaved(); // saved at "a b", position 2 steps
    buffer->Undo();
    EXPECT_TRUE(buffer->CanRedo());
    // The caret still stands behind the undone " b", so it is put back to the end of the remaining
    // "a".
    caret = {1, 0};
    Type(*buffer, nullptr, caret, " c"); // as many steps as at the save, other text
    EXPECT_FALSE(buffer->CanRedo());
    EXPECT_EQ(DisplayLines(*buffer), (Lines {"a c"}));
    // -1 means that no undo or redo leads back to the saved text. Comparing step counts alone
    // would take "a c" for the saved "a b".
    EXPECT_EQ(buffer->GetSavedPosition(), -1);
    EXPECT_TRUE(buffer->IsModified());
    buffer->Undo();
    buffer->Undo();
    EXPECT_TRUE(buffer->IsModified());
}

TEST(CCorlaTextBufferUndo, LimitDropsTheOldestStepsWhole)
{
    auto buffer = MakeBuffer({""}, kDisplayCodePage, TestTuning(kMaxLineLength, 3));
    CTextPos caret;
    const std::string words = "ab cd ef gh ij";
    for (std::size_t i = 0; i < words.size(); ++i) {
        // A fourth record pushes out the whole oldest step. With " cd" in the history, the next
        // space makes four records, " cd" goes as a unit and one record is left.
        Type(*buffer, nullptr, caret, words.substr(i, 1));
        EXPECT_LE(buffer->GetUndoRecordCount(), 3) << i;
    }
    EXPECT_EQ(buffer->GetUndoRecordCount(), 3); // " ij"
    // One Undo empties the history, because the earlier words can no longer be taken back.
    buffer->Undo();
    EXPECT_EQ(DisplayLines(*buffer), (Lines {"ab cd ef gh"}));
    EXPECT_FALSE(buffer->CanUndo());
}

TEST(CCorlaTextBufferUndo, LimitMovesTheSavedPositionDown)
{
    struct LimitSaveCase
    {
        const char* name;
        const char* beforeSave;
        const char* afterSave;
        // Expected once the later typing has pushed out the first step.
        int savedPosition;
        bool modifiedAfterUndoingAll;
    };
    // Limit 3; the first step "ab" (2 records) is dropped when "c" is typed.
    const LimitSaveCase cases[] = {
        {"SavedStateStaysReachable", "ab", " c", 0, false},
        {"SavedStateDroppedIsNeverReached", "a", "b c", -1, true},
    };
    for (const LimitSaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto buffer = MakeBuffer({""}, kDisplayCodePage, TestTuning(kMaxLineLength, 3));
        CTextPos caret;
        Type(*buffer, nullptr, caret, c.beforeSave);
        buffer->MarkSaved();
        Type(*buffer, nullptr, caret, c.afterSave);
        // The fourth character drops the step "ab". A save made after "ab" then sits at the bottom
        // of the history, at 0; a save made after "a" lay inside the dropped step and becomes -1.
        EXPECT_EQ(buffer->GetSavedPosition(), c.savedPosition);
        // Undo stops at "ab" in both cases, since the records of those two letters are gone.
        while (buffer->CanUndo())
            buffer->Undo();
        EXPECT_EQ(DisplayLines(*buffer), (Lines {"ab"}));
        EXPECT_EQ(buffer->IsModified(), c.modifiedAfterUndoingAll);
    }
}

TEST(CCorlaTextBufferUndo, LimitInsideOneLongStepKeepsUndoSound)
{
    auto buffer = MakeBuffer({""}, kDisplayCodePage, TestTuning(kMaxLineLength, 2));
    CTextPos caret;
    Type(*buffer, nullptr, caret, "abcde"); // one step longer than the limit
    // How many of the five records survive is left open. What must hold is that undoing ends at
    // position 0 with one line, and that redoing brings back the full "abcde".
    EXPECT_LE(buffer->GetUndoRecordCount(), 2);
    while (buffer->CanUndo())
        buffer->Undo();
    EXPECT_EQ(buffer->GetUndoPosition(), 0);
    EXPECT_EQ(buffer->GetLineCount(), 1);
    while (buffer->CanRedo())
        buffer->Redo();
    EXPECT_EQ(DisplayLines(*buffer), (Lines {"abcde"}));
}

TEST(CCorlaTextBufferUndo, StepIsNamedByItsFirstAction)
{
    // The shell names the action (framework/UndoNames.h); the buffer gives its code.
    for (const int code : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15}) {
        SCOPED_TRACE(code);
        const auto first = static_cast<UndoAction>(code);
        auto buffer = MakeBuffer({"selected"});
        {
            // Both changes share one step, as when a key is typed over a selection. The name comes
            // from the deletion although Typing is the later action.
            CEditStep step(*buffer, nullptr);
            buffer->DeleteText(nullptr, {0, 0}, {8, 0}, first);
            buffer->InsertText(nullptr, {0, 0}, "x", UndoAction::Typing);
        }
        EXPECT_EQ(buffer->GetUndoAction(), first);
        EXPECT_EQ(buffer->GetRedoAction(), std::nullopt);
        buffer->Undo();
        // The name moves with the step from the undo side to the redo side, and the side left
        // empty returns no value.
        EXPECT_EQ(buffer->GetRedoAction(), first);
        EXPECT_EQ(buffer->GetUndoAction(), std::nullopt);
    }
}

// Replacements as Replace All makes them: one step, each replacement a ReplaceText at
// positions of the text as it then stands. The same replacements made as a deletion and an
// insertion each give the reference for the text, the undo, the redo and the caret reports.
struct ReplaceStep
{
    CTextPos start;
    CTextPos end;
    const char* text;
};

struct ReplaceCase
{
    const char* name;
    int codePage;
    Lines before; // stored bytes
    std::vector<ReplaceStep> steps;
    int records; // undo records of the step made by ReplaceText
    int maxLineLength = kMaxLineLength;
};

const ReplaceCase kReplaceCases[] = {
    {"SameLengthOnSeveralLines", kDisplayCodePage, {"ab ab", "x", "ab"},
        {{{0, 0}, {2, 0}, "xy"}, {{3, 0}, {5, 0}, "xy"}, {{0, 2}, {2, 2}, "xy"}}, 1},
    {"ShorterLongerEmptyAndAnEmptyMatch", kDisplayCodePage, {"one two three"},
        {{{0, 0}, {3, 0}, "1"}, {{2, 0}, {5, 0}, "second"}, {{9, 0}, {14, 0}, ""},
            {{9, 0}, {9, 0}, "3"}},
        1},
    {"Utf8ReplacesCharactersOfSeveralBytes", 65001, {"\xD0\xB0\xD0\xB1 b \xD0\xB0\xD0\xB1"},
        {{{0, 0}, {2, 0}, "\xE2"}, {{4, 0}, {6, 0}, "\xE2\xE3"}}, 1},
    {"BreakInTheReplacementFallsBackToTwoRecords", kDisplayCodePage, {"a-b", "c-d"},
        {{{1, 0}, {2, 0}, "\r\n"}, {{1, 2}, {2, 2}, "+"}}, 3},
    {"MatchOverALineEndFallsBackToo", kDisplayCodePage, {"ab", "cd"},
        {{{1, 0}, {1, 1}, "X"}, {{0, 0}, {1, 0}, "Y"}}, 3},
    {"Utf7ReencodesAsBefore", 65000, {"a+BDAEMQ- b"}, {{{0, 0}, {1, 0}, "\xE0"}}, 2},
    {"TheLineLimitCutsTheReplacement", kDisplayCodePage, {"abcdefgh"}, {{{0, 0}, {1, 0}, "123456"}},
        1, 10},
};

TEST(CCorlaTextBufferUndo, ReplacementsUndoAndRedoAsDeletionsAndInsertionsWould)
{
    for (const ReplaceCase& c : kReplaceCases) {
        SCOPED_TRACE(c.name);
        auto replaced = MakeBuffer(c.before, c.codePage, TestTuning(c.maxLineLength));
        auto reference = MakeBuffer(c.before, c.codePage, TestTuning(c.maxLineLength));
        {
            CEditStep step(*replaced, nullptr);
            CEditStep referenceStep(*reference, nullptr);
            for (const ReplaceStep& r : c.steps) {
                CTextPos end;
                CTextPos referenceEnd = r.start;
                ASSERT_TRUE(replaced->ReplaceText(
                    nullptr, r.start, r.end, r.text, UndoAction::Replace, &end));
                if (!(r.start == r.end))
                    reference->DeleteText(nullptr, r.start, r.end, UndoAction::Replace);
                reference->InsertText(nullptr, r.start, r.text, UndoAction::Replace, &referenceEnd);
                EXPECT_EQ(end, referenceEnd);
            }
        }
        EXPECT_EQ(replaced->GetUndoRecordCount(), c.records);
        EXPECT_EQ(StoredLines(*replaced), StoredLines(*reference));
        EXPECT_EQ(replaced->GetUndoAction(), UndoAction::Replace);
        EXPECT_EQ(replaced->Undo(), reference->Undo());
        EXPECT_EQ(StoredLines(*replaced), c.before);
        EXPECT_EQ(StoredLines(*reference), c.before);
        EXPECT_FALSE(replaced->IsModified());
        EXPECT_EQ(replaced->Redo(), reference->Redo());
        EXPECT_EQ(StoredLines(*replaced), StoredLines(*reference));
        EXPECT_TRUE(replaced->IsModified());
    }
}

// The positions that the views are told move exactly as the text does: a caret kept through
// the hints of a step and its undo lands where the same text stands.
TEST(CCorlaTextBufferUndo, ReplacementsTellTheViewsHowPositionsMove)
{
    auto buffer = MakeBuffer({"ab ab ab [x]"});
    CRecordingView view;
    buffer->AddView(&view);
    CTextPos caret {9, 0}; // at "[x]"
    auto follow = [&] {
        for (const CNotification& n : view.notes)
            if (n.hint)
                caret = n.hint->AdjustPosition(caret);
        view.notes.clear();
    };
    {
        CEditStep step(*buffer, nullptr);
        for (const int at : {0, 5, 10})
            buffer->ReplaceText(nullptr, {at, 0}, {at + 2, 0}, "abcd", UndoAction::Replace);
    }
    follow();
    EXPECT_EQ(buffer->GetLineChars(0), "abcd abcd abcd [x]");
    EXPECT_EQ(caret, (CTextPos {15, 0}));
    buffer->Undo();
    follow();
    EXPECT_EQ(caret, (CTextPos {9, 0}));
}

TEST(CCorlaTextBufferUndo, UndoAndRedoComeToTheViewsAsOneBatch)
{
    auto buffer = MakeBuffer({"ab", "cd", "ef"});
    CRecordingView view;
    buffer->AddView(&view);
    {
        CEditStep step(*buffer, nullptr);
        buffer->DeleteText(nullptr, {1, 0}, {1, 1}, UndoAction::Unknown);
        buffer->InsertText(nullptr, {0, 1}, "x", UndoAction::Typing);
        buffer->ReplaceText(nullptr, {0, 0}, {1, 0}, "yz", UndoAction::Replace);
    }
    EXPECT_EQ(view.batches, 0);
    view.notes.clear();
    for (const bool undo : {true, false}) {
        SCOPED_TRACE(undo ? "undo" : "redo");
        ASSERT_TRUE(undo ? buffer->Undo().has_value() : buffer->Redo().has_value());
        EXPECT_EQ(view.batches, 1);
        EXPECT_FALSE(view.batchOpen);
        ASSERT_EQ(view.notes.size(), 3u); // the replacement is told once
        for (const CNotification& n : view.notes)
            EXPECT_TRUE(n.inBatch);
        view.notes.clear();
        view.batches = 0;
    }
    // Batches nest; only the outermost is told.
    {
        CChangeBatch outer(*buffer);
        CChangeBatch inner(*buffer);
        EXPECT_TRUE(buffer->IsInChangeBatch());
    }
    EXPECT_EQ(view.batches, 1);
    EXPECT_FALSE(view.batchOpen);
    buffer->RemoveView(&view);
}

TEST(CCorlaTextBufferUndo, ClosingAStepCallsTheViewBackForItsLastChange)
{
    auto buffer = MakeBuffer({"ab"});
    // Not registered with AddView: the callback reaches this view because it is passed to the step
    // and to the insertions.
    CRecordingView view;
    {
        CEditStep step(*buffer, &view);
        buffer->DeleteText(&view, {0, 0}, {1, 0}, UndoAction::Unknown);
        buffer->InsertText(&view, {0, 0}, "\r\n", UndoAction::Typing);
    }
    // Two changes but one call, carrying the action and the text of the second.
    ASSERT_EQ(view.afterEdits.size(), 1u);
    EXPECT_EQ(view.afterEdits[0].first, UndoAction::Typing);
    EXPECT_EQ(view.afterEdits[0].second, "\r\n");

    // A change outside a step is a step of its own and calls back too.
    buffer->InsertText(&view, {0, 0}, "}", UndoAction::Typing);
    ASSERT_EQ(view.afterEdits.size(), 2u);
    EXPECT_EQ(view.afterEdits[1].second, "}");

    // No view, or a step that recorded nothing: no call.
    buffer->InsertText(nullptr, {0, 0}, "x", UndoAction::Typing);
    {
        CEditStep step(*buffer, &view);
    }
    EXPECT_EQ(view.afterEdits.size(), 2u);
}

/// Indents after Enter the way automatic indentation does: from inside the callback.
class CIndentingView : public ICorlaBufferListener
{
public:
    explicit CIndentingView(CCorlaTextBuffer& buffer)
        : m_buffer(buffer)
    { }
    void OnBufferChanged(ICorlaBufferListener*, const CUpdateHint*, UpdateFlags, int) override { }
    void AfterEditAction(UndoAction action, std::string_view text) override
    {
        // Only a typed line break is answered, so the tab put in here cannot set off a further
        // indent.
        if (action == UndoAction::Typing && text == "\r\n")
            m_buffer.InsertText(this, caret, "\t", UndoAction::AutoIndent, &caret);
    }
    // Filled by the insertion of the line break before the step closes, then read by the callback
    // as the place for the tab. Enter at {1, 0} leaves {0, 1} here.
    CTextPos caret;

private:
    // Held by reference, so the buffer must outlive the view.
    CCorlaTextBuffer& m_buffer;
};

TEST(CCorlaTextBufferUndo, IndentAddedWhileTheStepClosesIsAStepOfItsOwn)
{
    auto buffer = MakeBuffer({"{"});
    CIndentingView view(*buffer);
    {
        CEditStep step(*buffer, &view);
        buffer->InsertText(&view, {1, 0}, "\r\n", UndoAction::Typing, &view.caret);
    }
    EXPECT_EQ(DisplayLines(*buffer), (Lines {"{", "\t"}));
    // The tab did not merge into the step that was closing, so the first Undo removes only the tab
    // and the second the line break.
    EXPECT_EQ(buffer->GetUndoAction(), UndoAction::AutoIndent);
    buffer->Undo();
    EXPECT_EQ(DisplayLines(*buffer), (Lines {"{", ""}));
    buffer->Undo();
    EXPECT_EQ(DisplayLines(*buffer), (Lines {"{"}));
}

// Keeps the reported values in order, so that a repeated or a missing notice shows up in the list.
class CRecordingOwner : public ICorlaBufferOwner
{
public:
    void OnModifiedChanged(bool modified) override { changes.push_back(modified); }
    std::vector<bool> changes;
};

TEST(CCorlaTextBufferUndo, OwnerMirrorsTheModifiedFlag)
{
    auto buffer = MakeBuffer({""});
    CRecordingOwner owner;
    buffer->SetOwner(&owner);
    buffer->InsertText(nullptr, {0, 0}, "a", UndoAction::Typing);
    buffer->InsertText(nullptr, {1, 0}, "b", UndoAction::Typing);
    buffer->Undo();
    buffer->Undo();
    // Only a switch of the flag is reported. The second insertion and the first Undo leave the
    // text modified and add nothing; the second Undo reaches the untouched text and adds false.
    EXPECT_EQ(owner.changes, (std::vector<bool> {true, false}));
    buffer->Redo();
    buffer->MarkSaved();
    EXPECT_EQ(owner.changes, (std::vector<bool> {true, false, true, false}));
}

} // namespace
} // namespace corla
