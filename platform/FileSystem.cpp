#include "platform/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace corla {

namespace {

constexpr int kMaxLinkHops = 40;
constexpr std::size_t kCopyChunk = 1 << 20;

std::string FolderForOpen(const std::string& folder)
{
    return folder.empty() ? std::string(".") : folder;
}

} // namespace

CFileSystem& CFileSystem::Default()
{
    static CFileSystem fs;
    return fs;
}

int CFileSystem::CreateTemp(const std::string& folder, const std::string& prefix, std::string& path)
{
    std::string pattern = folder;
    if (!pattern.empty() && pattern.back() != '/')
        pattern += '/';
    pattern += prefix;
    pattern += "XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0)
        path = pattern;
    return fd;
}

int CFileSystem::OpenRead(const std::string& path)
{
    // O_NONBLOCK keeps a named pipe without a writer from holding up the open; it means
    // nothing for regular files, which are all the callers read.
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

int CFileSystem::OpenWrite(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat st
    { };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

long CFileSystem::Read(int fd, char* data, std::size_t n)
{
    for (;;) {
        const ssize_t got = ::read(fd, data, n);
        if (got >= 0 || errno != EINTR)
            return static_cast<long>(got);
    }
}

long CFileSystem::ReadAt(int fd, char* data, std::size_t n, std::uint64_t offset)
{
    for (;;) {
        const ssize_t got = ::pread(fd, data, n, static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR)
            return static_cast<long>(got);
    }
}

bool CFileSystem::CopyRange(int from, std::uint64_t offset, std::uint64_t n, int to)
{
    auto at = static_cast<off_t>(offset);
    bool copies = true;
    while (n > 0 && copies) {
        const ssize_t put = ::copy_file_range(from, &at, to, nullptr, n, 0);
        if (put < 0 && errno == EINTR)
            continue;
        if (put == 0)
            return false; // the source ends early
        if (put < 0) {
            // Another file system, or a kernel without the call: copied by hand below.
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
                return false;
            copies = false;
            break;
        }
        n -= static_cast<std::uint64_t>(put);
    }
    std::vector<char> buffer(n > 0 ? std::size_t(1) << 20 : 0);
    while (n > 0) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(n, buffer.size()));
        const long got = ReadAt(from, buffer.data(), want, static_cast<std::uint64_t>(at));
        if (got <= 0 || !WriteAll(to, buffer.data(), static_cast<std::size_t>(got)))
            return false;
        at += got;
        n -= static_cast<std::uint64_t>(got);
    }
    return true;
}

bool CFileSystem::WriteAll(int fd, const char* data, std::size_t n)
{
    while (n > 0) {
        const ssize_t put = ::write(fd, data, n);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        data += put;
        n -= static_cast<std::size_t>(put);
    }
    return true;
}

bool CFileSystem::Sync(int fd)
{
    return ::fsync(fd) == 0;
}

bool CFileSystem::Truncate(int fd, std::uint64_t size)
{
    for (;;) {
        if (::ftruncate(fd, static_cast<off_t>(size)) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

bool CFileSystem::Close(int fd)
{
    // A failed close can report a write error that the kernel deferred (network file systems).
    return ::close(fd) == 0;
}

bool CFileSystem::CopyOwnerAndMode(int fd, const CFileInfo& info)
{
    // Owner first: changing the owner clears the set-user-id and set-group-id bits. Without the
    // right to give the file away, keeping at least the group is still worth a try.
    if (::fchown(fd, info.uid, info.gid) != 0) {
        if (::fchown(fd, static_cast<uid_t>(-1), info.gid) != 0) {
            // The file stays with the saving user; its permission bits still follow the old file.
        }
    }
    return ::fchmod(fd, info.mode & 07777) == 0;
}

bool CFileSystem::SetOwner(int fd, unsigned uid, unsigned gid)
{
    return ::fchown(fd, uid, gid) == 0;
}

bool CFileSystem::CopyAcl(int from, int to)
{
    acl_t acl = ::acl_get_fd(from);
    if (!acl)
        return errno == ENOTSUP || errno == ENOSYS;
    // Also a plain ACL (the permission bits only) is set, so that entries the new file took
    // from its folder's default ACL go.
    const bool ok = ::acl_set_fd(to, acl) == 0;
    ::acl_free(acl);
    return ok;
}

bool CFileSystem::CopyXattrs(int from, int to)
{
    // The lists can grow between the size query and the read; a few tries settle that.
    std::vector<char> names;
    ssize_t listed = -1;
    for (int attempt = 0; attempt < 4 && listed < 0; ++attempt) {
        const ssize_t size = ::flistxattr(from, nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP;
        if (size == 0)
            return true;
        names.resize(static_cast<std::size_t>(size));
        listed = ::flistxattr(from, names.data(), names.size());
        if (listed < 0 && errno != ERANGE)
            return false;
    }
    if (listed < 0)
        return false;
    std::vector<char> value;
    for (std::size_t at = 0; at < static_cast<std::size_t>(listed);) {
        const char* name = names.data() + at;
        const std::size_t length = ::strnlen(name, static_cast<std::size_t>(listed) - at);
        at += length + 1;
        // ACLs are CopyAcl's: written as attributes they would skip the mask's rules.
        if (std::strcmp(name, "system.posix_acl_access") == 0
            || std::strcmp(name, "system.posix_acl_default") == 0)
            continue;
        ssize_t got = -1;
        for (int attempt = 0; attempt < 4 && got < 0; ++attempt) {
            const ssize_t size = ::fgetxattr(from, name, nullptr, 0);
            if (size < 0)
                return false;
            value.resize(static_cast<std::size_t>(size));
            got = ::fgetxattr(from, name, value.data(), value.size());
            if (got < 0 && errno != ERANGE)
                return false;
        }
        if (got < 0 || ::fsetxattr(to, name, value.data(), static_cast<std::size_t>(got), 0) != 0)
            return false;
    }
    return true;
}

unsigned CFileSystem::NewFileMode()
{
    // umask() can only be read by setting it, which races with other threads; the kernel shows it
    // in /proc instead.
    unsigned mask = 022;
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            unsigned value = 0;
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = value & 0777;
                break;
            }
        }
        std::fclose(status);
    }
    return 0666u & ~mask;
}

bool CFileSystem::Rename(const std::string& from, const std::string& to)
{
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool CFileSystem::Remove(const std::string& path)
{
    return ::unlink(path.c_str()) == 0;
}

CFileInfo CFileSystem::Stat(const std::string& path)
{
    CFileInfo info;
    struct stat st
    { };
    if (::stat(path.c_str(), &st) != 0) {
        info.error = errno;
        return info;
    }
    info.exists = true;
    info.isRegular = S_ISREG(st.st_mode);
    info.size = static_cast<std::uint64_t>(st.st_size);
    info.mode = st.st_mode & 07777;
    info.uid = st.st_uid;
    info.gid = st.st_gid;
    info.writeTimeNs =
        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    info.links = static_cast<unsigned>(st.st_nlink);
    return info;
}

void CFileSystem::SyncFolder(const std::string& folder)
{
    const int fd = ::open(FolderForOpen(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

bool CFileSystem::IsReadOnly(const std::string& path)
{
    struct stat st
    { };
    if (::stat(path.c_str(), &st) != 0)
        return false;
    return (st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0;
}

std::string SystemTempFolder()
{
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder ? std::string(folder) : std::string("/tmp");
}

std::string ResolveLinkTarget(const std::string& path)
{
    std::string current = path;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat st
        { };
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        std::vector<char> target(
            static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size())
            return current;
        std::string next(target.data(), static_cast<std::size_t>(n));
        if (next.front() != '/')
            next = FolderOfPath(current) + next;
        current = std::move(next);
    }
    return current;
}

bool SameFile(const std::string& a, const std::string& b)
{
    struct stat sa
    { };
    struct stat sb
    { };
    if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    const auto absolute = [](const std::string& path) {
        std::string resolved = ResolveLinkTarget(path);
        if (!resolved.empty() && resolved.front() != '/') {
            std::string cwd(PATH_MAX, '\0');
            if (::getcwd(cwd.data(), cwd.size())) {
                cwd.resize(cwd.find('\0'));
                resolved = cwd + (cwd.back() == '/' ? "" : "/") + resolved;
            }
        }
        return resolved;
    };
    return absolute(a) == absolute(b);
}

std::string FolderOfPath(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FileNameOfPath(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtensionOfPath(const std::string& path)
{
    const std::string name = FileNameOfPath(path);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

bool CopyFileReplacing(CFileSystem& fs, const std::string& from, const std::string& to)
{
    const CFileInfo source = fs.Stat(from);
    if (!source.exists)
        return false;
    const int in = fs.OpenRead(from);
    if (in < 0)
        return false;
    std::string tempPath;
    const int out = fs.CreateTemp(FolderOfPath(to), "C_", tempPath);
    if (out < 0) {
        fs.Close(in);
        return false;
    }
    bool ok = true;
    std::vector<char> chunk(kCopyChunk);
    for (;;) {
        const long got = fs.Read(in, chunk.data(), chunk.size());
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        if (!fs.WriteAll(out, chunk.data(), static_cast<std::size_t>(got))) {
            ok = false;
            break;
        }
    }
    // A backup without the ACL would have the ACL's mask as its group bits, wider than the
    // group's own entry; where the copy's file system takes no ACL, that is still the best left.
    if (ok && !fs.CopyAcl(in, out)) { }
    fs.Close(in);
    ok = ok && fs.CopyOwnerAndMode(out, source) && fs.Sync(out);
    ok = fs.Close(out) && ok;
    ok = ok && fs.Rename(tempPath, to);
    if (!ok) {
        fs.Remove(tempPath);
        return false;
    }
    fs.SyncFolder(FolderOfPath(to));
    return true;
}

} // namespace corla
