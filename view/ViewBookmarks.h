#pragma once

#include "framework/CmdTarget.h"

#include <span>

namespace corla {

class CCorlaTextView;

/// The bookmark commands of one text view: toggle on the caret's line, next and previous
/// (wrapping), clear all. The marks themselves are the buffer's; the view owns this and routes
/// the commands here. UI thread only.
class CViewBookmarks
{
public:
    explicit CViewBookmarks(CCorlaTextView& view)
        : m_view(view)
    { }
    CViewBookmarks(const CViewBookmarks&) = delete;
    CViewBookmarks& operator=(const CViewBookmarks&) = delete;

    /// Rows of Toggle, Next, Previous and Clear Bookmarks.
    static std::span<const CCmdEntry<CViewBookmarks>> CommandMap();
    /// Marks `line`, or takes its mark away; nothing without a buffer.
    void Toggle(int line);

private:
    void OnToggle();
    void OnNext();
    void OnPrevious();
    void OnClear();

    CCorlaTextView& m_view;
};

} // namespace corla
