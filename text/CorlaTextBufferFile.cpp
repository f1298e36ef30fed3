// Placeholder bodies; the file-work code replaces this file.
#include "text/CorlaTextBuffer.h"
#include "text/FileWorkState.h"

namespace corla {

void CCorlaTextBuffer::InitFileWork()
{ }
void CCorlaTextBuffer::EndFileWork() noexcept
{ }
void CCorlaTextBuffer::StopLoadAndWait()
{ }
void CCorlaTextBuffer::ClearStopRequest()
{ }

bool CCorlaTextBuffer::StartLoad(const std::string&, int)
{
    return false;
}

bool CCorlaTextBuffer::SaveToFile(const std::string&, int, bool)
{
    return false;
}

bool CCorlaTextBuffer::Reload()
{
    return false;
}

bool CCorlaTextBuffer::IsLoading() const
{
    return false;
}

bool CCorlaTextBuffer::IsFileWorkRunning()
{
    return false;
}

const std::string& CCorlaTextBuffer::GetFilePath() const
{
    static const std::string none;
    return none;
}

void CCorlaTextBuffer::WatchFile(const std::string&)
{ }
void CCorlaTextBuffer::StartMonitor()
{ }
void CCorlaTextBuffer::StopMonitor()
{ }

void CCorlaTextBuffer::OnFileChanged(int flags, const std::string& path)
{
    if (m_owner)
        m_owner->OnWatchedFileChanged(flags, path);
}

void CCorlaTextBuffer::OnLoadFinished()
{
    if (m_owner)
        m_owner->OnBufferLoaded();
}

} // namespace corla
