#pragma once

#include <string>

namespace corla {

class CCorlaTextBuffer;
class CFileSystem;
class CLineRuns;
class IProgressSink;

/// Saving, the part of CCorlaTextBuffer's file work that needs its private members (loading
/// is CFileLoader's). Used by CorlaTextBufferFile.cpp only.
class CBufferSaver
{
public:
    /// Saving as SaveToFile describes (style -1: each line with its own line end); the message
    /// is the caller's.
    static bool Save(CCorlaTextBuffer& buffer, const std::string& path, int style);

    static CFileSystem& FileSystemOf(const CCorlaTextBuffer& buffer);
    /// A huge text's lines, each with its own line end, to `fd`.
    static bool WriteRuns(const CLineRuns& runs, CFileSystem& fs, int fd, IProgressSink* progress);
};

} // namespace corla
