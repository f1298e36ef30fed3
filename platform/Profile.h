#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corla {

/// The settings path rule: everything after the last "/" of `exePath` is replaced by
/// "Corla.ini"; a path without "/" gets "Corla.ini" appended unchanged.
std::string SettingsPathFromExe(std::string_view exePath);

/// Full path of the running executable (from /proc/self/exe); empty when unknown.
std::string ExecutablePath();

/// The folder of the running executable, ending in "/"; empty when unknown.
std::string ExecutableFolder();

/// Where the settings live: `path` is read and written; while it does not exist, reads come
/// from `seed` (when not empty) and the first write creates `path` from that text.
struct CSettingsLocation
{
    std::string path;
    std::string seed;
};

/// Corla.ini beside the executable when its folder is writable; otherwise (a system-wide
/// install) the user's copy $XDG_CONFIG_HOME/corla/Corla.ini (~/.config/corla/ when unset),
/// seeded from the file beside the executable. The user's folder is created (0700) here.
CSettingsLocation ChooseSettingsLocation(std::string_view exePath);

/// Makes `path` the file behind the profile functions below. Called once at start-up
/// (tests may call it again); before that the profile functions read defaults and write nothing.
void SetProfilePath(std::string path, std::string seed = {});
const std::string& GetProfilePath();

/// The program's settings in Corla.ini. Thread-safe; a missing file or key gives `def`.
std::string GetProfileString(std::string_view section, std::string_view key, std::string_view def);
int GetProfileInt(std::string_view section, std::string_view key, int def);
/// Replace the value in place (the file is replaced atomically); false when the write fails.
bool WriteProfileString(std::string_view section, std::string_view key, std::string_view value);
bool WriteProfileInt(std::string_view section, std::string_view key, int value);
/// Removes the key's lines from its section; true also when there was none.
bool DeleteProfileKey(std::string_view section, std::string_view key);

/// Reading any other INI file by path (scheme files): one value, or a whole section as its
/// trimmed lines without comments and blank lines.
std::string GetIniString(
    const std::string& path, std::string_view section, std::string_view key, std::string_view def);
int GetIniInt(const std::string& path, std::string_view section, std::string_view key, int def);
std::vector<std::string> GetIniSection(const std::string& path, std::string_view section);

} // namespace corla
