/*
 * Finds the settings file and serves reads and writes of INI values from parsed copies kept in
 * memory. A read takes a lock, lets Refresh compare the file's status with the remembered one,
 * parses again if they differ, and then looks up the key. Writes go through ChangeProfile, which
 * edits a copy and adopts it once the file is on disk. The profile and the INI files read by path
 * have separate caches and separate mutexes, so neither kind of read waits for the other.
 */
#include "platform/Profile.h"

#include "platform/IniFile.h"

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace corla {

namespace {

/// A parsed INI file and the status of the file it came from: a read costs one stat while
/// the file stays the same.
struct CCachedIni
{
    // `loaded` with `statted` false means that stat failed and `error` says why; Refresh uses this
    // state to avoid repeating the work for a file that stays absent.
    bool loaded = false;
    int error = ENOENT; // of the last read: 0, ENOENT, or why the file is unreadable
    bool statted = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime {};
    timespec ctime {};
    CIniFile file;

    bool Matches(const struct stat& st) const
    {
        // Size and mtime alone would miss a same-sized edit whose mtime was set back, which ctime
        // shows; device and inode show a file replaced by a rename.
        return statted && st.st_dev == dev && st.st_ino == ino && st.st_size == size
            && st.st_mtim.tv_sec == mtime.tv_sec && st.st_mtim.tv_nsec == mtime.tv_nsec
            && st.st_ctim.tv_sec == ctime.tv_sec && st.st_ctim.tv_nsec == ctime.tv_nsec;
    }

    void Remember(const struct stat& st)
    {
        statted = true;
        dev = st.st_dev;
        ino = st.st_ino;
        size = st.st_size;
        mtime = st.st_mtim;
        ctime = st.st_ctim;
    }

    // Brings the entry up to date with the file at `path`; the caller holds the mutex that guards
    // the entry. An unreadable file leaves an empty CIniFile, so lookups fall back to their
    // defaults.
    void Refresh(const std::string& path, const std::string& seed = {})
    {
        struct stat st;
        if (::stat(path.c_str(), &st) != 0) {
            const int why = errno;
            // The same failure as last time keeps what is already parsed, so a seed is read once
            // and not on every lookup.
            if (loaded && !statted && error == why)
                return;
            *this = CCachedIni();
            loaded = true;
            error = why;
            // The user's copy does not exist yet: the seed's text is read instead, and the
            // first write then starts from it.
            std::string text;
            if (why == ENOENT && !seed.empty() && ReadIniText(seed, text, nullptr) == 0)
                file = CIniFile(text);
            return;
        }
        if (loaded && Matches(st))
            return;
        std::string text;
        struct stat info
        { };
        error = ReadIniText(path, text, &info);
        file = error == 0 ? CIniFile(text) : CIniFile();
        loaded = true;
        // The status of the descriptor read is what the text belongs to; a replacement
        // between the stat and the open then shows as a change on the next read.
        Remember(info.st_ino != 0 ? info : st);
    }

    // ENOENT counts as writable because the first write creates the file.
    bool Writable() const { return error == 0 || error == ENOENT; }
};

std::mutex g_profileMutex;
std::string g_profilePath;
std::string g_profileSeed;
CCachedIni g_profile;

std::mutex g_iniMutex;
std::map<std::string, CCachedIni> g_iniFiles;
constexpr std::size_t kMaxCachedIniFiles = 32;

CCachedIni& CachedIni(const std::string& path)
{
    // A new path arriving when 32 files are cached empties the whole cache first, while a path
    // already cached does not. The returned reference is therefore good only until the next call,
    // and g_iniMutex must be held while it is used.
    if (g_iniFiles.size() >= kMaxCachedIniFiles && !g_iniFiles.contains(path))
        g_iniFiles.clear();
    CCachedIni& entry = g_iniFiles[path];
    entry.Refresh(path);
    return entry;
}

// Runs one read-modify-write under the lock, so two threads changing different keys cannot lose
// each other's change. `change` edits the CIniFile it is given and reports the outcome.
template <typename Change> bool ChangeProfile(Change change)
{
    std::lock_guard lock(g_profileMutex);
    if (g_profilePath.empty())
        return false;
    // Refreshing first picks up edits made by another program, which the write below would
    // otherwise overwrite with the older text.
    g_profile.Refresh(g_profilePath, g_profileSeed);
    // An existing file that cannot be read (a folder, a device, too big) is never replaced
    // by one holding only this key.
    if (!g_profile.Writable())
        return false;
    // The edit is made on a copy, so the cached text stays in step with the disk if the change is
    // refused.
    CIniFile changed = g_profile.file;
    const CIniFile::SetResult result = change(changed);
    if (result == CIniFile::SetResult::Refused)
        return false;
    // The value is already as requested, so this succeeds without touching the disk.
    if (result == CIniFile::SetResult::Unchanged)
        return true;
    if (WriteFileAtomically(g_profilePath, changed.Text()) != 0) {
        // After a failed write the next access reads the file again instead of relying on the
        // cache.
        g_profile.loaded = false;
        return false;
    }
    g_profile.file = std::move(changed);
    g_profile.error = 0;
    struct stat st;
    // Remembering the status of the new file lets the next read match it without parsing; if stat
    // fails, that read starts afresh.
    if (::stat(g_profilePath.c_str(), &st) == 0)
        g_profile.Remember(st);
    else
        g_profile.loaded = false;
    return true;
}

} // namespace

std::string SettingsPathFromExe(std::string_view exePath)
{
    // "/opt/corla/bin" gives "/opt/corla/Corla.ini", while "bin" without a slash gives
    // "binCorla.ini".
    const std::size_t slash = exePath.rfind('/');
    std::string path(slash == std::string_view::npos ? exePath : exePath.substr(0, slash + 1));
    path += "Corla.ini";
    return path;
}

std::string ExecutablePath()
{
    std::string path(256, '\0');
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
        if (n < 0)
            return {};
        // readlink cuts a long path silently and adds no terminator, so a completely filled buffer
        // may hold a truncated path. It is doubled and tried again, from 256 up to 32768 bytes in
        // eight attempts.
        if (static_cast<std::size_t>(n) < path.size()) {
            path.resize(static_cast<std::size_t>(n));
            return path;
        }
        path.resize(path.size() * 2);
    }
    return {};
}

std::string ExecutableFolder()
{
    const std::string exe = ExecutablePath();
    const std::size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
}

CSettingsLocation ChooseSettingsLocation(std::string_view exePath)
{
    CSettingsLocation location {SettingsPathFromExe(exePath), {}};
    const std::size_t slash = location.path.rfind('/');
    // A path without a slash refers to the current folder, so that one is tested.
    const std::string folder =
        slash == std::string::npos ? "." : location.path.substr(0, slash + 1);
    if (::access(folder.c_str(), W_OK) == 0)
        return location;
    std::string config;
    // A relative or empty XDG_CONFIG_HOME is passed over in favour of HOME, which must be absolute
    // as well; otherwise the settings would depend on the current folder.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/')
        config = xdg;
    else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        config = std::string(home) + "/.config";
    else
        return location; // nowhere better: read beside the executable, writes fail
    ::mkdir(config.c_str(), 0700);
    const std::string own = config + "/corla";
    ::mkdir(own.c_str(), 0700);
    // The path beside the executable has to move into `seed` before `path` is overwritten on the
    // next line.
    location.seed = std::move(location.path);
    location.path = own + "/Corla.ini";
    return location;
}

void SetProfilePath(std::string path, std::string seed)
{
    std::lock_guard lock(g_profileMutex);
    g_profilePath = std::move(path);
    g_profileSeed = std::move(seed);
    // The cached text and status belong to the previous path and seed, so they are dropped with
    // them.
    g_profile = CCachedIni();
}

const std::string& GetProfilePath()
{
    std::lock_guard lock(g_profileMutex);
    return g_profilePath;
}

std::string GetProfileString(std::string_view section, std::string_view key, std::string_view def)
{
    std::lock_guard lock(g_profileMutex);
    if (g_profilePath.empty())
        return std::string(def);
    g_profile.Refresh(g_profilePath, g_profileSeed);
    std::optional<std::string> value = g_profile.file.GetString(section, key);
    return value ? std::move(*value) : std::string(def);
}

int GetProfileInt(std::string_view section, std::string_view key, int def)
{
    std::lock_guard lock(g_profileMutex);
    if (g_profilePath.empty())
        return def;
    g_profile.Refresh(g_profilePath, g_profileSeed);
    const std::optional<std::string> value = g_profile.file.GetString(section, key);
    // `def` serves twice: for a missing key here, and inside ParseIniInt for the values that it
    // maps to the default.
    return value ? ParseIniInt(*value, def) : def;
}

bool WriteProfileString(std::string_view section, std::string_view key, std::string_view value)
{
    return ChangeProfile([&](CIniFile& file) { return file.SetString(section, key, value); });
}

bool WriteProfileInt(std::string_view section, std::string_view key, int value)
{
    return WriteProfileString(section, key, std::to_string(value));
}

bool DeleteProfileKey(std::string_view section, std::string_view key)
{
    return ChangeProfile([&](CIniFile& file) { return file.DeleteKey(section, key); });
}

std::string GetIniString(
    const std::string& path, std::string_view section, std::string_view key, std::string_view def)
{
    std::lock_guard lock(g_iniMutex);
    // The value is copied out while the lock is held, because the cache entry may be cleared by
    // the next caller.
    std::optional<std::string> value = CachedIni(path).file.GetString(section, key);
    return value ? std::move(*value) : std::string(def);
}

int GetIniInt(const std::string& path, std::string_view section, std::string_view key, int def)
{
    std::lock_guard lock(g_iniMutex);
    const std::optional<std::string> value = CachedIni(path).file.GetString(section, key);
    return value ? ParseIniInt(*value, def) : def;
}

std::vector<std::string> GetIniSection(const std::string& path, std::string_view section)
{
    std::lock_guard lock(g_iniMutex);
    return CachedIni(path).file.GetSection(section);
}

} // namespace corla
