#pragma once

#include "text/TextTypes.h"

#include <deque>

namespace corla {

class CCorlaTextView;

/// The edits a user types into one text view while its text is read-only for a load
/// (characters, Enter, Backspace, Delete), held in order, each with the selection it was
/// pressed at, until the load ends; then they are applied as one undo step, or dropped when the
/// text cannot take them. The positions are those of the text as shown; while the held edits
/// are applied they follow the text's changes. The view owns it. UI thread only.
class CHeldKeys
{
public:
    enum class Key
    {
        Char,
        Enter,
        Backspace,
        Delete,
        None, // no edit: the selection the user left, taken again after the held edits
    };

    struct CHeld
    {
        Key key = Key::Char;
        unsigned char ch = 0; // Key::Char: the display character
        CTextPos selStart; // the selection (both the caret's position without one)
        CTextPos selEnd;
        CTextPos caret;
    };

    explicit CHeldKeys(CCorlaTextView& view)
        : m_view(view)
    { }
    CHeldKeys(const CHeldKeys&) = delete;
    CHeldKeys& operator=(const CHeldKeys&) = delete;

    /// Holds `key` (`ch` for Key::Char) at the view's selection while the view holds keys
    /// (CCorlaTextView::HoldsKeys); false when it does not, and the key is the view's to carry
    /// out.
    bool Hold(Key key, unsigned char ch = 0);
    /// At the load's end: each held edit at its selection, all in one undo step, then the caret
    /// where the user left it, on the same row of the view. When the view cannot take edits
    /// (the load failed, the text went) they are dropped instead.
    void Apply();
    /// Forgets the held edits; when there were some, the view hears how many
    /// (CCorlaTextView::OnHeldKeysDropped).
    void Drop();
    bool Empty() const { return m_keys.empty(); }
    int Count() const { return static_cast<int>(m_keys.size()); }

    /// Moves the positions still held with a change of the text. A position at an insertion
    /// point goes after the inserted text: what was typed there came before the edits held
    /// later.
    void AdjustForEdit(const CUpdateHint& hint);

private:
    void HoldAtSelection(Key key, unsigned char ch);

    CCorlaTextView& m_view;
    std::deque<CHeld> m_keys;
};

} // namespace corla
