#pragma once

#include "framework/CmdTarget.h"
#include "text/TextTypes.h"

#include <QString>

#include <cstdint>
#include <span>

namespace corla {

class CCorlaTextView;

/// The status bar panes one text view fills: read or write (and huge), the line ends, the
/// position with the selected characters, overwrite. The view owns it and routes the panes'
/// update handlers here. UI thread only.
class CViewStatusPanes
{
public:
    explicit CViewStatusPanes(CCorlaTextView& view)
        : m_view(view)
    { }
    CViewStatusPanes(const CViewStatusPanes&) = delete;
    CViewStatusPanes& operator=(const CViewStatusPanes&) = delete;

    /// Rows of the panes ID_INDICATOR_EDIT_MODE, _LINE_END, _POSITION and _OVR.
    static std::span<const CCmdEntry<CViewStatusPanes>> CommandMap();
    /// Characters of the selection, line breaks not counted.
    long long SelectedCount();
    /// The text of the position pane.
    QString PositionText();

private:
    void OnUpdateEditMode(CCmdUI& ui);
    void OnUpdateLineEnd(CCmdUI& ui);
    void OnUpdatePosition(CCmdUI& ui);
    void OnUpdateOverwrite(CCmdUI& ui);

    CCorlaTextView& m_view;
    // The status bar asks several times a second; a selection of a whole large file would
    // otherwise be measured line by line each time.
    CTextPos m_countedStart {-1, -1};
    CTextPos m_countedEnd {-1, -1};
    std::uint64_t m_countedChanges = 0;
    long long m_count = 0;
};

} // namespace corla
