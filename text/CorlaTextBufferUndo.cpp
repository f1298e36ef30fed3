#include "text/CorlaTextBuffer.h"

namespace corla {

void CCorlaTextBuffer::BeginEditStep(bool)
{ }
void CCorlaTextBuffer::EndEditStep(ICorlaBufferListener*)
{ }

std::optional<CTextPos> CCorlaTextBuffer::Undo()
{
    return std::nullopt;
}

std::optional<CTextPos> CCorlaTextBuffer::Redo()
{
    return std::nullopt;
}

std::optional<UndoAction> CCorlaTextBuffer::GetUndoAction() const
{
    return std::nullopt;
}

std::optional<UndoAction> CCorlaTextBuffer::GetRedoAction() const
{
    return std::nullopt;
}

std::string CCorlaTextBuffer::GetUndoDescription() const
{
    return {};
}

std::string CCorlaTextBuffer::GetRedoDescription() const
{
    return {};
}

void CCorlaTextBuffer::SetModified(bool modified)
{
    m_modified = modified;
}

void CCorlaTextBuffer::MarkSaved()
{ }
void CCorlaTextBuffer::ResetUndo()
{ }

} // namespace corla
