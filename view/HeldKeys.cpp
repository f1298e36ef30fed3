#include "view/HeldKeys.h"

namespace corla {

namespace {

CTextPos Adjusted(const CUpdateHint& hint, CTextPos pos)
{
    if (hint.GetKind() == CUpdateHint::Kind::Insert && pos == hint.GetStart())
        return hint.GetEnd();
    // As the deletion and then the insertion would move it: a key held inside the replaced
    // text or at its end goes after the new text.
    if (hint.GetKind() == CUpdateHint::Kind::Replace && pos.line == hint.GetStart().line
        && pos.index >= hint.GetStart().index && pos.index <= hint.GetRemovedEnd().index) {
        return hint.GetEnd();
    }
    return hint.AdjustPosition(pos);
}

} // namespace

CHeldKeys::CHeld CHeldKeys::TakeFirst()
{
    const CHeld first = m_keys.front();
    m_keys.pop_front();
    return first;
}

void CHeldKeys::AdjustForEdit(const CUpdateHint& hint)
{
    for (CHeld& held : m_keys) {
        held.selStart = Adjusted(hint, held.selStart);
        held.selEnd = Adjusted(hint, held.selEnd);
        held.caret = Adjusted(hint, held.caret);
    }
}

} // namespace corla
