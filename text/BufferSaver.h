#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace corla {

class CCorlaTextBuffer;
class CFileSystem;
class CHugeSource;
class CLineRuns;
class IProgressSink;

/// How WriteRuns writes a huge text's runs.
struct CRunsWrite
{
    IProgressSink* progress = nullptr; // the share of the bytes written, 0..100
    const std::atomic<bool>* stop = nullptr; // set: the write gives up (and fails)
    /// Takes the index of the file written (its blocks and its end), so that the text can read
    /// its lines from there; null for none.
    CHugeSource* index = nullptr;
    /// Turns false when the new file's lines would not split into the text's lines (an owned
    /// line holds a line-break byte or is longer than a piece, a line's end would join it to
    /// the next one) or the old file reads short: then the index must not be used.
    bool indexUsable = true;
};

/// A huge text's save on a thread of its own. The thread reads the text's runs and its source
/// while the UI thread reads lines too; the buffer refuses every change until the save is over.
/// Its one exit records the result and posts the end to the UI thread exactly once.
struct CHugeSave
{
    std::thread thread;
    std::atomic<bool> stop {false};
    // Written by the thread before it posts its end.
    bool ok = false;
    std::shared_ptr<CHugeSource> index; // the new file's, when it may be used
    // UI thread.
    std::string path;
    bool remember = true;
    std::function<void(bool)> done;
    /// Cleared when the save ends otherwise (stopped, waited for), so that the posted end does
    /// nothing.
    std::shared_ptr<bool> endPending;
};

/// Saving, the part of CCorlaTextBuffer's file work that needs its private members (loading
/// is CFileLoader's). Used by CorlaTextBufferFile.cpp only.
class CBufferSaver
{
public:
    /// Saving as SaveToFile describes (style -1: each line with its own line end); the message
    /// is the caller's. A huge text saved with style -1 gives the new file's index to `index`
    /// (null when it may not be used).
    static bool Save(CCorlaTextBuffer& buffer, const std::string& path, int style,
        std::shared_ptr<CHugeSource>* index = nullptr);
    /// Starts `save` for a huge text on its thread (the checks of SaveToFile are the caller's);
    /// false when no thread could be had.
    static bool StartHuge(CCorlaTextBuffer& buffer, CHugeSave& save);

    static CFileSystem& FileSystemOf(const CCorlaTextBuffer& buffer);
    /// A huge text's lines, each with its own line end, to `fd`.
    static bool WriteRuns(const CLineRuns& runs, CFileSystem& fs, int fd, CRunsWrite& how);
};

} // namespace corla
