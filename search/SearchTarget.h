#pragma once

#include "text/TextTypes.h"

#include <string_view>

namespace corla {

/// Search flags, a bit set kept in this form by every view and by the dialog.
constexpr unsigned SF_MATCH_CASE = 1; // letter case must agree
constexpr unsigned SF_WHOLE_WORD = 2; // the found text must not be part of a longer word
constexpr unsigned SF_IGNORE_WHITESPACE = 4; // white space at both ends of each line is ignored
/// The search text is a regular expression matched within one line; whole word and ignore
/// white space do not apply to it.
constexpr unsigned SF_REGULAR_EXPRESSION = 8;

/// The text a search reads: the lines of a document in the display code page, without line
/// breaks. UI thread.
class ISearchText
{
public:
    /// At least 1 for a document with text; 0 reads as nothing to search.
    virtual int LineCount() const = 0;
    /// The line's display characters; valid until the next call or change. Empty outside.
    virtual std::string_view LineText(int line) const = 0;

protected:
    ~ISearchText() = default;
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
    /// Sets the bookmark of `line`; other bookmarks stay.
    virtual void SetBookmark(int line) = 0;
    /// Changes between Begin and End undo as one step named "Replacing". Not nested.
    virtual void BeginUndoGroup() = 0;
    virtual void EndUndoGroup() = 0;

protected:
    ~ISearchTarget() = default;
};

/// The one message of the search operations.
class ISearchMessages
{
public:
    /// "Can not find following text:\n%s" with `searchText` (display code page).
    virtual void ShowTextNotFound(std::string_view searchText) = 0;

protected:
    ~ISearchMessages() = default;
};

} // namespace corla
