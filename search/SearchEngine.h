#pragma once

// The search engine: finding a text of one or more lines in a block of a document, and the
// operations of the Find/Replace dialog over a view (ISearchTarget). UI thread.

#include "search/SearchPattern.h"
#include "search/SearchTarget.h"

#include <string>
#include <string_view>
#include <vector>

namespace corla {

/// Finds `pattern` from `from` (or the block start when `from` lies before it) to the block
/// end; with `wrap`, once more from the block start when the end is reached. A match that
/// would end past the block end fails the search at once. Positions outside the text are
/// taken to its nearest end. True with the match in `matchStart`..`matchEnd`.
/// `stats` receives the lines given up on and whether `control` stopped the search (then the
/// result is false whatever was found). Any thread, with a pattern and text of its own.
bool FindInBlock(const ISearchText& text, const CSearchPattern& pattern, CTextPos from,
    CTextPos blockStart, CTextPos blockEnd, bool wrap, CTextPos& matchStart, CTextPos& matchEnd,
    CSearchStats* stats = nullptr, CSearchControl* control = nullptr);
bool FindInBlock(const ISearchText& text, std::string_view what, CTextPos from, CTextPos blockStart,
    CTextPos blockEnd, unsigned flags, bool wrap, CTextPos& matchStart, CTextPos& matchEnd);

/// FindInBlock over the whole text, from (0, 0) to the end of the last line.
bool FindInDocument(const ISearchText& text, const CSearchPattern& pattern, CTextPos from,
    bool wrap, CTextPos& matchStart, CTextPos& matchEnd, CSearchStats* stats = nullptr,
    CSearchControl* control = nullptr);
bool FindInDocument(const ISearchText& text, std::string_view what, CTextPos from, unsigned flags,
    bool wrap, CTextPos& matchStart, CTextPos& matchEnd);

/// The start of the first `what` (flags 0) from `from` to `end`, without wrapping; (-1, -1)
/// when there is none.
CTextPos FindFrom(const ISearchText& text, std::string_view what, CTextPos from, CTextPos end);

/// One character on from `pos`: the next character within its line, else the start of the next
/// line, else (0, 0) after the last line.
CTextPos NextSearchPosition(const ISearchText& text, CTextPos pos);

/// The view's Find Next (F3): `pattern` from the caret to the end, wrapping once; the match
/// is selected with the caret at its end. An empty match at the caret itself is passed over
/// so that the next press moves on. False when nothing was found (the caller tells the user)
/// or the search was stopped (`stats->cancelled`: the caller says nothing). With `runner` the
/// search runs on a worker when the target can hold its text.
bool RepeatSearch(ISearchTarget& target, const CSearchPattern& pattern,
    ISearchRunner* runner = nullptr, CSearchStats* stats = nullptr);

/// The lines of `blockStart`..`blockEnd` (clamped) on which a match starts, in order.
std::vector<int> FindMatchLines(const ISearchText& text, const CSearchPattern& pattern,
    CTextPos blockStart, CTextPos blockEnd, CSearchStats* stats = nullptr,
    CSearchControl* control = nullptr);

/// What Replace All did: the replacements made and the lines the expression gave up on.
struct CReplaceAllResult
{
    int replaced = 0;
    int skippedLines = 0;
    bool tooBig = false; // beyond the target's ChangeLimitBytes: nothing changed
    bool stopped = false; // the target stopped it (GoOnChanging): nothing changed
};

/// The state the Find/Replace dialog holds while it exists.
struct FindDialogState
{
    ISearchTarget* target = nullptr; // the view searched; the last to gain or lose the focus
    CTextPos currentPos; // where the next search starts from
    CTextPos blockStart; // the range of the scope "Selection"
    CTextPos blockEnd;
    CTextPos matchEnd; // end of the last match found
    std::string searchText; // display code page, lines joined by "\r\n"
    std::string replaceText;
    unsigned flags = SF_IGNORE_WHITESPACE;
    int scope = 0; // 0 "Document", 1 "Selection"
};

/// The operations of the Find/Replace dialog on its state. The dialog copies its controls'
/// values into State() before each.
class CSearchEngine
{
public:
    explicit CSearchEngine(ISearchMessages* messages = nullptr);

    /// Searches that may take long (Find Next, Mark All's finding) run through `runner`.
    void SetRunner(ISearchRunner* runner) { m_runner = runner; }

    FindDialogState& State() { return m_state; }
    const FindDialogState& State() const { return m_state; }

    /// `target` gained or lost the focus: it becomes the target and its selection the block.
    /// Null when the target goes away.
    void SetTarget(ISearchTarget* target);

    /// The state's search text and flags prepared for matching (made again when they change).
    const CSearchPattern& Pattern();

    /// "Find Next": from one character after the current position; in the scope "Document"
    /// wrapping once, in "Selection" within the block. Found: the match is selected and its start
    /// becomes the current position. Not found with `showMessage`: the message (lines given up
    /// on instead when there were any), and the current position goes to (0, 0). A stopped
    /// search changes nothing and says nothing.
    bool DialogFindNext(bool showMessage);
    /// "Replace": a selection that is a match is replaced; then the search goes on after the
    /// inserted text (as "Find Next" with message).
    void DialogReplace();
    /// "Replace All": every match of the scope from its start, each search going on after the
    /// text just inserted, as one undo step; ends with nothing selected and the caret and the
    /// current position at (0, 0). With a runner the lines with a match are found first, and
    /// the target may refuse to change that many (ChangeLimitBytes: then nothing changes, with
    /// a message) or stop it on the way (GoOnChanging: then what it changed is taken back
    /// and the selection is as before).
    CReplaceAllResult DialogReplaceAll();
    /// "Mark All": the bookmark of every line of the scope on which a match starts (other
    /// bookmarks stay); then "Find Next" without message. Stopped on the way (GoOnChanging),
    /// the marks made so far stay and nothing is found.
    void DialogMarkAll();

    /// The target's selection is a match of the pattern (for a regular expression, an empty
    /// selection where the expression matches the empty string counts). `match` receives it.
    bool SelectionMatches(CLineMatch* match = nullptr);

private:
    bool FindNextFrom(CTextPos from, bool showMessage);
    bool FindInScope(
        CTextPos from, bool wrap, CTextPos& matchStart, CTextPos& matchEnd, CSearchStats& stats);
    std::string ReplacementFor(CTextPos start, const CLineMatch* match);

    ISearchMessages* m_messages;
    ISearchRunner* m_runner = nullptr;
    FindDialogState m_state;
    CSearchPattern m_pattern;
    bool m_patternMade = false;
};

} // namespace corla
