#pragma once

namespace corla {

/// How a load ended.
enum class LoadResult
{
    Complete, // the whole file was read
    OpenFailed, // the file could not be opened, or is no regular file: no text
    ReadFailed, // a read failed midway: the lines before it stay
    TooManyLines, // more lines than a table of int indexes holds: the first ones stay
    OutOfMemory, // the lines stored before stay
    Failed, // another exception (a file layer or dispatcher that threw): the lines stored stay
    Stopped, // FreeAll, the next load or the buffer's end stopped it: nobody is told
};

/// True for the ends that leave only a part of the file (or nothing) in the text.
constexpr bool IsFailedLoad(LoadResult result) noexcept
{
    return result != LoadResult::Complete && result != LoadResult::Stopped;
}

/// What a load tells the text it fills (the buffer); the loader stores the lines itself. For a
/// threaded load the events run on the UI thread through the dispatcher, in this order; the
/// loader goes on reading meanwhile and waits only before its end. Blocks read while an earlier
/// one still waits for the UI thread arrive with it as one OnBlockAppended. Otherwise the
/// events run on the calling thread. None runs after a stop request. None throws: they run
/// inside the UI thread's event loop, where an exception has nowhere to go, and the target
/// catches what its own work may throw.
class ILoadTarget
{
public:
    /// Threaded loads only: the load runs, `estimatedLines` slots are reserved.
    virtual void OnLoadBegun(int estimatedLines) noexcept = 0;
    /// Threaded loads only: `count` more lines are counted at the end. `widest` is the most
    /// columns one of them takes with tabs of `tabSize` (see CFileLoader::SetMeasureTab), -1
    /// when they were not all measured with those tabs.
    virtual void OnBlockAppended(int count, int tabSize, int widest) noexcept = 0;
    /// On the loader's own thread once a whole file was read and closed, before the load ends.
    virtual void OnFileRead() noexcept = 0;
    /// Once for every load that was not stopped, after the loader stopped counting as loading.
    virtual void OnLoadEnded(LoadResult result, bool threaded) noexcept = 0;

protected:
    ~ILoadTarget() = default;
};

} // namespace corla
