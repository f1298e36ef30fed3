#include "platform/FolderWatcher.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace corla {

namespace {

// Names, sizes and write times of the folder's files, as the monitor needs them; IN_ATTRIB
// covers a file whose write time is set without writing.
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY
    | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

} // namespace

CFolderWatcher::CFolderWatcher()
    : m_inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    , m_stop(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{ }

CFolderWatcher::~CFolderWatcher()
{
    if (m_inotify >= 0)
        ::close(m_inotify);
    if (m_stop >= 0)
        ::close(m_stop);
}

bool CFolderWatcher::AddFolder(const std::string& folder)
{
    int wd = -1;
    if (m_inotify >= 0 && !folder.empty())
        wd = ::inotify_add_watch(m_inotify, folder.c_str(), kWatchMask);
    // A failed folder still takes a slot, so later indexes match the order of the calls: if the
    // second of three fails, m_watches is like {1, -1, 2}.
    m_watches.push_back(wd < 0 ? -1 : wd);
    return wd >= 0;
}

void CFolderWatcher::Stop()
{
    if (m_stop < 0)
        return;
    const std::uint64_t one = 1;
    // The counter only saturates after 2^64 - 2 signals; a failed write leaves it set anyway.
    if (::write(m_stop, &one, sizeof one) < 0) { }
}

void CFolderWatcher::Discard()
{
    std::vector<std::size_t> dropped;
    if (m_inotify >= 0)
        DrainEvents(dropped);
}

bool CFolderWatcher::Wait(std::vector<std::size_t>& changed)
{
    changed.clear();
    if (!IsValid())
        return false;
    for (;;) {
        pollfd fds[2] = {{m_stop, POLLIN, 0}, {m_inotify, POLLIN, 0}};
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // Looked at first, so a stop wins over pending changes, which stay queued for the next
        // Wait. One read sets the counter to zero, so several Stop calls before it end a single
        // Wait.
        if (fds[0].revents != 0) {
            std::uint64_t count = 0;
            if (::read(m_stop, &count, sizeof count) < 0) { }
            return false;
        }
        if (fds[1].revents & (POLLERR | POLLNVAL))
            return false;
        if (!DrainEvents(changed))
            return false;
        // Events that match no watch leave the list empty; the loop then goes back to sleep.
        if (!changed.empty())
            return true;
    }
}

// Reads until the non-blocking descriptor is empty, collecting marks first: events for folders 2,
// 0 and 2 give {0, 2}.
bool CFolderWatcher::DrainEvents(std::vector<std::size_t>& changed)
{
    alignas(inotify_event) char buffer[16 * 1024];
    std::vector<bool> marked(m_watches.size(), false);
    for (;;) {
        const ssize_t got = ::read(m_inotify, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            return false;
        }
        if (got == 0)
            break;
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            // Records vary in length; len covers the name after the header, padding included.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
            if (event.mask & IN_Q_OVERFLOW) {
                // Events were lost: any folder may have changed.
                for (std::size_t i = 0; i < m_watches.size(); ++i)
                    marked[i] = m_watches[i] >= 0 || marked[i];
                // An overflow event carries the descriptor -1, which would match the folders left
                // out in the loop below.
                continue;
            }
            for (std::size_t i = 0; i < m_watches.size(); ++i) {
                // No stop at the first match: a folder added twice gets the same descriptor for
                // both indexes.
                if (m_watches[i] != event.wd)
                    continue;
                marked[i] = true;
                // The folder is gone; its watch with it. Its files are checked once more.
                if (event.mask & IN_IGNORED)
                    m_watches[i] = -1;
            }
        }
    }
    for (std::size_t i = 0; i < marked.size(); ++i) {
        if (marked[i])
            changed.push_back(i);
    }
    return true;
}

} // namespace corla
