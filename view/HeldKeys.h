#pragma once

#include "text/TextTypes.h"

#include <deque>

namespace corla {

/// The edits a user types while the text is read-only for a load (characters, Enter,
/// Backspace, Delete), held in order, each with the selection it was pressed at, until the
/// load ends. The positions are those of the text as shown; while the held edits are applied
/// they follow the text's changes.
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

    void Hold(const CHeld& held) { m_keys.push_back(held); }
    bool Empty() const { return m_keys.empty(); }
    int Count() const { return static_cast<int>(m_keys.size()); }
    /// The oldest held edit, taken out; the queue must not be empty.
    CHeld TakeFirst();
    void Clear() { m_keys.clear(); }

    /// Moves the positions still held with a change of the text. A position at an insertion
    /// point goes after the inserted text: what was typed there came before the edits held
    /// later.
    void AdjustForEdit(const CUpdateHint& hint);

private:
    std::deque<CHeld> m_keys;
};

} // namespace corla
