#include "text/CorlaTextBuffer.h"

#include "text/CodePage.h"
#include "text/FileWorkState.h"

namespace corla {

CBufferTuning CBufferTuning::FromProfile()
{
    return {};
}

CCorlaTextBuffer::CCorlaTextBuffer()
    : CCorlaTextBuffer(CBufferTuning::FromProfile())
{ }

CCorlaTextBuffer::CCorlaTextBuffer(const CBufferTuning& tuning)
    : m_tuning(tuning)
    , m_lines(tuning.growthStep)
    , m_fileWork(std::make_unique<CFileWorkState>())
{
    m_codePage = tuning.defaultCodePage;
    m_cp = &CCodePage::Get(m_codePage);
    InitFileWork();
}

CCorlaTextBuffer::~CCorlaTextBuffer()
{
    EndFileWork();
}

int CCorlaTextBuffer::GetLineCount() const
{
    return m_lines.GetCount();
}

int CCorlaTextBuffer::GetLineLength(int) const
{
    return 0;
}

std::string_view CCorlaTextBuffer::GetLineChars(int) const
{
    return {};
}

std::string CCorlaTextBuffer::GetTextRange(CTextPos, CTextPos, std::string_view) const
{
    return {};
}

std::string_view CCorlaTextBuffer::GetLineBytes(int) const
{
    return {};
}

int CCorlaTextBuffer::GetLineMark(int) const
{
    return 0;
}

void CCorlaTextBuffer::SetCodePage(int codePage)
{
    m_codePage = codePage;
}

bool CCorlaTextBuffer::InsertText(
    ICorlaBufferListener*, CTextPos, std::string_view, UndoAction, CTextPos*)
{
    return false;
}

bool CCorlaTextBuffer::DeleteText(ICorlaBufferListener*, CTextPos, CTextPos, UndoAction)
{
    return false;
}

bool CCorlaTextBuffer::SetLineMark(int, int)
{
    return false;
}

int CCorlaTextBuffer::FindNextMarkedLine(int) const
{
    return -1;
}

int CCorlaTextBuffer::FindPrevMarkedLine(int) const
{
    return -1;
}

void CCorlaTextBuffer::InitNew(int)
{ }

void CCorlaTextBuffer::FreeAll()
{ }

void CCorlaTextBuffer::AddView(ICorlaBufferListener* view)
{
    m_views.push_back(view);
}

void CCorlaTextBuffer::RemoveView(ICorlaBufferListener*)
{ }

void CCorlaTextBuffer::NotifyViews(
    ICorlaBufferListener* source, const CUpdateHint* hint, UpdateFlags flags, int line)
{
    for (ICorlaBufferListener* view : m_views)
        view->OnBufferChanged(source, hint, flags, line);
}

void CCorlaTextBuffer::SetTuning(const CBufferTuning& tuning)
{
    m_tuning = tuning;
}

} // namespace corla
