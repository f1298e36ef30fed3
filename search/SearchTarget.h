#pragma once

#include "text/TextTypes.h"

#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace corla {

class CSearchPattern;

/// Search flags, a bit set kept in this form by every view and by the dialog.
constexpr unsigned SF_MATCH_CASE = 1; // letter case must agree
constexpr unsigned SF_WHOLE_WORD = 2; // the found text must not be part of a longer word
constexpr unsigned SF_IGNORE_WHITESPACE = 4; // white space at both ends of each line is ignored
/// The search text is a regular expression matched within one line; whole word and ignore
/// white space do not apply to it.
constexpr unsigned SF_REGULAR_EXPRESSION = 8;

/// The text a search reads: the lines of a document in the display code page, without line
/// breaks. Read on one thread (the UI thread for a view, the search's own for a worker's copy).
class ISearchText
{
public:
    /// At least 1 for a document with text; 0 reads as nothing to search.
    virtual int LineCount() const = 0;
    /// The line's display characters; valid until the next call or change. Empty outside.
    virtual std::string_view LineText(int line) const = 0;
    /// Up to `count` (at least 1) lines from `first`, which lies inside the text, into `out`;
    /// valid until the next call or change. Returns how many, at least 1. A scan over many
    /// lines reads them this way, so that a text held in blocks costs no call per line.
    /// `oneBlock`: the texts lie in order in memory that may be read whole from the first
    /// text's start to the last one's end (CCorlaTextBuffer::GetLinesBytes), so that one scan
    /// passes over all. This fallback reads one line.
    virtual int ReadLines(int first, int count, std::string_view* out, bool& oneBlock) const
    {
        (void)count;
        out[0] = LineText(first);
        oneBlock = false;
        return 1;
    }
    /// Where a scan for `pattern` from line `first` goes on: no match of it starts on the lines
    /// from `first` up to the one returned (at most `last + 1`). A text that can pass over its
    /// bytes faster than line by line (a huge file's) leaves lines out here; `span` receives
    /// how many lines from there are worth reading before asking again. A call may stop early
    /// (to let the scan look at its cancel flag). This fallback leaves nothing out.
    virtual int SkipLines(int first, int last, const CSearchPattern& pattern, int& span) const
    {
        (void)last;
        (void)pattern;
        span = INT_MAX;
        return first;
    }

protected:
    ~ISearchText() = default;
};

/// Shared by a search that runs on a worker and the thread that waits for it.
struct CSearchControl
{
    std::atomic<bool> cancel {false}; // set by the waiting thread: the search ends soon after
    std::atomic<int> line {0}; // the line the search has reached, for the progress pane
};

/// What a search met on its way besides a match.
struct CSearchStats
{
    int skippedLines = 0; // lines a regular expression gave up on (too complex)
    bool cancelled = false; // stopped before its end: the result says nothing
};

/// A text the search may read on a thread of its own while its owner refuses every change.
/// Made and dropped on the UI thread; the reader is used by one worker at a time.
class ISearchTextHold
{
public:
    virtual ~ISearchTextHold() = default;
    /// The text as the worker reads it.
    virtual const ISearchText& Text() const = 0;
    /// The target or its text went away while the search ran: nothing of it may be touched.
    virtual bool Gone() const = 0;
};

/// What the search operations of the Find/Replace dialog ask of the view they act on.
class ISearchTarget : public ISearchText
{
public:
    virtual CTextPos GetCaret() const = 0;
    /// The selection, start before end; both equal the caret when nothing is selected.
    virtual void GetSelection(CTextPos& start, CTextPos& end) const = 0;
    /// Selects `start`..`end` with the caret at `end` (an empty range only moves the caret);
    /// with `reveal` the caret is scrolled into view.
    virtual void Select(CTextPos start, CTextPos end, bool reveal) = 0;
    /// Replaces the selection by display `text` ("\r\n" breaks lines) and selects the inserted
    /// text, caret at its end. One undo step named "Replacing" unless a group is open. False
    /// when the text cannot change (read-only, loading).
    virtual bool ReplaceSelection(std::string_view text) = 0;
    /// What Select(start, end, false) and ReplaceSelection(text) do, for a match just found in
    /// the text (Replace All): `insertedEnd` receives the end of the inserted text.
    virtual bool ReplaceMatch(
        CTextPos start, CTextPos end, std::string_view text, CTextPos& insertedEnd)
    {
        Select(start, end, false);
        if (!ReplaceSelection(text))
            return false;
        CTextPos insertedStart;
        GetSelection(insertedStart, insertedEnd);
        return true;
    }
    /// Sets the bookmark of `line`; other bookmarks stay.
    virtual void SetBookmark(int line) = 0;
    /// Changes between Begin and End undo as one step named "Replacing". Not nested.
    virtual void BeginUndoGroup() = 0;
    virtual void EndUndoGroup() = 0;
    /// The text held for a search on a worker thread: no change reaches it until the hold is
    /// dropped. Null when the text can only be read here (the search then runs on this thread).
    virtual std::unique_ptr<ISearchTextHold> HoldForSearch() { return nullptr; }
    /// The memory the lines changed at once may take, 0 for no limit: a huge text keeps every
    /// line it changes in memory. Replace All and Mark All count the lines they would change
    /// (their bytes and a record each) before they change anything, and refuse more.
    virtual std::uint64_t ChangeLimitBytes() const { return 0; }
    /// Called by Replace All and Mark All before each line they change, `done` of the `total`
    /// lines that hold a match: the target may serve its events meanwhile (a huge text) and
    /// show the share done. False stops them (Replace All then takes back what it changed).
    /// EndChanging follows the last call.
    virtual bool GoOnChanging(std::size_t /*done*/, std::size_t /*total*/) { return true; }
    virtual void EndChanging() { }
    /// Takes back the undo group just ended, leaving nothing to redo (a stopped Replace All).
    virtual void TakeBackUndoGroup() { }

protected:
    ~ISearchTarget() = default;
};

/// Runs a long search off the calling (UI) thread: the work goes to a worker thread, and
/// when it does not end at once the caller keeps serving its events (keys, repaint) with
/// progress shown until it ends or the user stops it (Escape, Cancel), which sets `cancel`.
class ISearchRunner
{
public:
    enum class Outcome
    {
        Done, // `work` returned (it may have seen `cancel` and stopped early)
        Busy, // another search runs: `work` was not called
        Failed, // `work` ran out of memory; the runner told the user
    };
    /// Calls `work` on a worker thread with the control it must watch, and returns once it has
    /// returned. `lines` is the number of lines the progress counts to.
    virtual Outcome Run(int lines, const std::function<void(CSearchControl&)>& work) = 0;

protected:
    ~ISearchRunner() = default;
};

/// The messages of the search operations.
class ISearchMessages
{
public:
    /// "Can not find following text:\n%s" with `searchText` (display code page).
    virtual void ShowTextNotFound(std::string_view searchText) = 0;
    /// A regular expression gave up on `lines` lines (too complex). `foundNothing`: the search
    /// found nothing else, and this is said instead of "not found".
    virtual void ShowLinesSkipped(int lines, bool foundNothing) = 0;
    /// Replace All or Mark All would change lines that need more than `limitBytes` of memory
    /// (ISearchTarget::ChangeLimitBytes): nothing was changed.
    virtual void ShowChangeTooBig(std::uint64_t limitBytes) = 0;

protected:
    ~ISearchMessages() = default;
};

} // namespace corla
