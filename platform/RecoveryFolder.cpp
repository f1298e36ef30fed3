#include "platform/RecoveryFolder.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace corla {

bool IsPrivateFolder(const std::string& path)
{
    struct stat st
    { };
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()
        && (st.st_mode & 077) == 0;
}

namespace {

/// Makes `path` 0700 when it does not exist; true when it is a folder now.
bool MakeFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) {
        struct stat st
        { };
        return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    return false;
}

} // namespace

std::string RecoveryFolder(std::string* problem)
{
    std::string base;
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') {
        base = state;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/') {
            if (problem)
                *problem = "no home folder";
            return {};
        }
        base = std::string(home) + "/.local/state";
    }
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    // The folders above are the user's own business; ours are made private.
    std::string path;
    for (std::size_t at = 1; at <= base.size(); ++at) {
        if (at == base.size() || base[at] == '/') {
            path = base.substr(0, at);
            if (!MakeFolder(path)) {
                if (problem)
                    *problem = path + ": " + std::strerror(errno);
                return {};
            }
        }
    }
    const std::string corla = base + "/corla";
    const std::string folder = corla + "/recovery";
    if (!MakeFolder(corla) || !MakeFolder(folder)) {
        if (problem)
            *problem = folder + ": " + std::strerror(errno);
        return {};
    }
    if (!IsPrivateFolder(folder)) {
        if (problem)
            *problem = folder + " is not a private folder (owned by you, mode 0700, not a link)";
        return {};
    }
    return folder;
}

CLeftFile::CLeftFile(std::string path, int fd)
    : m_path(std::move(path))
    , m_fd(fd)
{ }

CLeftFile::~CLeftFile()
{
    Release();
}

CLeftFile::CLeftFile(CLeftFile&& other) noexcept
    : m_path(std::move(other.m_path))
    , m_fd(std::exchange(other.m_fd, -1))
{ }

CLeftFile& CLeftFile::operator=(CLeftFile&& other) noexcept
{
    if (this != &other) {
        Release();
        m_path = std::move(other.m_path);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

bool CLeftFile::ReadAll(std::string& bytes) const
{
    bytes.clear();
    if (m_fd < 0)
        return false;
    char chunk[65536];
    off_t at = 0;
    for (;;) {
        const ssize_t n = ::pread(m_fd, chunk, sizeof chunk, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        bytes.append(chunk, static_cast<std::size_t>(n));
        at += n;
    }
}

void CLeftFile::Release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool CLeftFile::Remove()
{
    // Removed while the lock is still held, so that nobody takes it in between.
    const bool removed = !m_path.empty() && (::unlink(m_path.c_str()) == 0 || errno == ENOENT);
    Release();
    return removed;
}

std::vector<CLeftFile> TakeLeftFiles(const std::string& folder, std::string_view suffix)
{
    std::vector<CLeftFile> files;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return files;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix)
            names.emplace_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat st
        { };
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()
            || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd); // in use by a running instance, or not ours
            continue;
        }
        files.emplace_back(path, fd);
    }
    return files;
}

} // namespace corla
