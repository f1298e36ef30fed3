#pragma once

#include "text/TextSelection.h"

#include <string_view>

namespace corla {

/// What a search or a replace drives in the place it works on (a view): its display lines, its
/// selection, bookmarks and undo steps. UI thread only; the target outlives the search.
class IEditTarget : public ITextLines
{
public:
    /// The selection in text order; start == end without one.
    virtual void GetSelection(CTextPos& start, CTextPos& end) const = 0;
    /// Selects `start` to `end` with the caret at `end`, brought into view.
    virtual void Select(CTextPos start, CTextPos end) = 0;
    /// Replaces the selection by `text` and selects what was inserted; false when nothing
    /// changed (also when the target is not editable).
    virtual bool ReplaceSelectedText(std::string_view text) = 0;
    /// Sets the bookmark of `line`; false for a line outside the text.
    virtual bool SetBookmark(int line) = 0;
    /// Everything between the two calls undoes as one step; they nest.
    virtual void BeginUndoGroup() = 0;
    virtual void EndUndoGroup() = 0;

protected:
    ~IEditTarget() = default; // never deleted through this interface
};

} // namespace corla
