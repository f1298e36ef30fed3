#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corla {

/// A folder only this user may use: a real folder (not a symbolic link), owned by this user,
/// with no rights for group and others.
bool IsPrivateFolder(const std::string& path);

/// The folder of recovery journals and of the old copies that saves in place keep:
/// `$XDG_STATE_HOME/corla/recovery` (`~/.local/state/corla/recovery` when the variable is
/// unset or not absolute), made 0700 where missing. Empty when it cannot be made or is not
/// private; `problem` then says why (in English, for the terminal).
std::string RecoveryFolder(std::string* problem = nullptr);

/// A file of the recovery folder that no running instance holds: its lock was free and is
/// now held through `fd` until Release or Remove.
class CLeftFile
{
public:
    CLeftFile() = default;
    CLeftFile(std::string path, int fd);
    ~CLeftFile(); // Release
    CLeftFile(CLeftFile&& other) noexcept;
    CLeftFile& operator=(CLeftFile&& other) noexcept;
    CLeftFile(const CLeftFile&) = delete;
    CLeftFile& operator=(const CLeftFile&) = delete;

    const std::string& Path() const { return m_path; }
    /// Reads the whole file; false when it cannot be read.
    bool ReadAll(std::string& bytes) const;
    /// Lets go of the lock; the file stays for a later start.
    void Release();
    /// Removes the file (and lets go of the lock).
    bool Remove();

private:
    std::string m_path;
    int m_fd = -1;
};

/// The files of `folder` whose names end in `suffix` and whose lock is free, each taken (its
/// lock held) so that no other instance starting now takes it too. Files of other users and
/// anything that is no regular file are left alone.
std::vector<CLeftFile> TakeLeftFiles(const std::string& folder, std::string_view suffix);

} // namespace corla
