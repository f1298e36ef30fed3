#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace corla {

/// An owner or group that CFileSystem::CopyOwnerAndMode leaves unchanged.
inline constexpr unsigned kKeepId = static_cast<unsigned>(-1);

/// What saving needs to know of an existing file (links followed).
struct CFileInfo
{
    bool exists = false;
    bool isRegular = false;
    std::uint64_t size = 0;
    unsigned mode = 0; // permission bits, 07777
    unsigned uid = 0; // kKeepId: leave the owner as the file has it
    unsigned gid = 0; // kKeepId: leave the group as the file has it
    std::int64_t writeTimeNs = 0; // last write time, nanoseconds since 1970
    unsigned links = 0; // hard links to the file
    int error = 0; // errno when the file cannot be read (ENOENT: there is none)
};

/// The file operations of saving and backups over POSIX. Every operation is virtual so that a
/// test can make any single step fail as a full disk or a folder without write access would.
/// No state: one object may serve all threads.
class CFileSystem
{
public:
    virtual ~CFileSystem() = default;

    /// The process-wide implementation that does the real system calls.
    static CFileSystem& Default();

    /// Creates a new, empty file `folder` + "/" + `prefix` + six random characters, readable
    /// and writable by its owner only. Returns its descriptor and sets `path`, or -1.
    virtual int CreateTemp(const std::string& folder, const std::string& prefix, std::string& path);
    /// Opens an existing file for reading without blocking (also on a named pipe); -1 on failure.
    virtual int OpenRead(const std::string& path);
    /// Opens an existing regular file for writing from its start, without truncating it; -1 on
    /// failure or when it is no regular file.
    virtual int OpenWrite(const std::string& path);
    /// Reads up to `n` bytes; the count read, 0 at the end, -1 on failure.
    virtual long Read(int fd, char* data, std::size_t n);
    /// Reads up to `n` bytes at `offset` without moving the file position (pread); -1 on failure.
    virtual long ReadAt(int fd, char* data, std::size_t n, std::uint64_t offset);
    /// Appends `n` bytes of `from` at `offset` to `to` at its position: copy_file_range, and
    /// pread/write where the system cannot copy between the two. False when a read comes back
    /// short (the source was cut) or a write fails.
    virtual bool CopyRange(int from, std::uint64_t offset, std::uint64_t n, int to);
    /// Writes all `n` bytes, going on after partial writes; false when any write fails or
    /// writes nothing.
    virtual bool WriteAll(int fd, const char* data, std::size_t n);
    /// Flushes the file's data to the disk.
    virtual bool Sync(int fd);
    /// Cuts or extends the open file to `size` bytes.
    virtual bool Truncate(int fd, std::uint64_t size);
    virtual bool Close(int fd);
    /// Gives the open file the permission bits of `info` and, where the system allows it, its
    /// owner and group. False only when the permission bits cannot be set.
    virtual bool CopyOwnerAndMode(int fd, const CFileInfo& info);
    /// Gives the open file exactly this owner and group (kKeepId leaves one as it is); false when
    /// the system refuses.
    virtual bool SetOwner(int fd, unsigned uid, unsigned gid);
    /// Copies the access ACL of file `from` to file `to` (both open). True when `from` has no ACL
    /// to read (the file system has none); false when it cannot be given to `to`.
    virtual bool CopyAcl(int from, int to);
    /// Copies every extended attribute this process can read from `from` to `to`, ACLs aside.
    /// True when there are none; false when one cannot be read or set.
    virtual bool CopyXattrs(int from, int to);
    /// Permission bits for a file that did not exist before: 0666 less the process's umask.
    virtual unsigned NewFileMode();
    /// Replaces `to` by `from` in one step (rename); `to` keeps its old content on failure.
    virtual bool Rename(const std::string& from, const std::string& to);
    virtual bool Remove(const std::string& path);
    /// Information about `path`, following symbolic links; exists is false when it cannot be
    /// read.
    virtual CFileInfo Stat(const std::string& path);
    /// Flushes a folder's entries (after a rename into it); failures are ignored.
    virtual void SyncFolder(const std::string& folder);
    /// Whether an existing file is read-only for this program: it has no write permission bit
    /// at all (which also holds for a user who could override it) or the process may not write
    /// it. False for a file that does not exist.
    virtual bool IsReadOnly(const std::string& path);
};

/// The folder for temporary copies that cannot go beside their file: $TMPDIR, else "/tmp".
std::string SystemTempFolder();

/// `path` with every symbolic link of its last component followed, so that saving replaces the
/// file a link points to and keeps the link. A relative link target counts from the link's
/// folder. Stops after 40 links (a loop) and returns the last name reached; a path that is no
/// link comes back unchanged. A target that does not exist yet is returned as well.
std::string ResolveLinkTarget(const std::string& path);

/// Whether two paths name the same file: the same device and inode when both exist (links and
/// other names of a file included), else the same absolute path once links are followed.
bool SameFile(const std::string& a, const std::string& b);

/// The path without its file name: "/a/b/c.txt" gives "/a/b/", "c.txt" gives "".
std::string FolderOfPath(const std::string& path);

/// The file name with its extension: "/a/b/c.txt" gives "c.txt".
std::string FileNameOfPath(const std::string& path);

/// The extension of the file name with its dot ("c.tar.gz" gives ".gz"); empty when the name
/// holds no dot.
std::string ExtensionOfPath(const std::string& path);

/// Copies `from` to `to` through a temporary file beside `to` that is flushed and renamed over
/// it, so that `to` holds its old or its new content at every moment. The copy gets `from`'s
/// permission bits. False on any failure, with the temporary file removed.
bool CopyFileReplacing(CFileSystem& fs, const std::string& from, const std::string& to);

} // namespace corla
