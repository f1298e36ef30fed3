#pragma once

#include "framework/CmdTarget.h"
#include "text/TextTypes.h"

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace corla {

class CCorlaTextView;

/// Cut, Copy and Paste of one text view, which owns it and routes those commands here, and
/// the view's text on the system clipboard. UI thread only.
class CViewClipboard
{
public:
    explicit CViewClipboard(CCorlaTextView& view)
        : m_view(view)
    { }
    CViewClipboard(const CViewClipboard&) = delete;
    CViewClipboard& operator=(const CViewClipboard&) = delete;

    /// Rows of Cut, Copy and Paste.
    static std::span<const CCmdEntry<CViewClipboard>> CommandMap();
    /// Puts display text on the system clipboard as Unicode, and as the display bytes
    /// themselves for pastes into a view; false for empty text.
    bool Put(std::string_view text);
    /// The clipboard's text as display text: the display bytes when a view put them there,
    /// else the Unicode text converted; false when it offers no text.
    bool Get(std::string& out) const;
    /// The clipboard offers text (what the test hook says when one is set).
    bool HasText() const;
    void SetHasTextHook(std::function<bool()> hook) { m_hasTextHook = std::move(hook); }

private:
    void OnCut();
    void OnCopy();
    void OnPaste();
    void OnUpdateCut(CCmdUI& ui);
    void OnUpdateCopy(CCmdUI& ui);
    void OnUpdatePaste(CCmdUI& ui);
    /// False, with a message, when the selection is too large for the clipboard.
    bool Takes(CTextPos start, CTextPos end);

    CCorlaTextView& m_view;
    std::function<bool()> m_hasTextHook;
};

} // namespace corla
