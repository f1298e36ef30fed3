#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

namespace corla {

/// An INI text held as its lines, so that a change keeps every other line, comment, line end
/// and the order. Parsing never fails: lines it cannot read are kept as they are and ignored
/// by the lookups. Section and key names compare without ASCII letter case; blanks around
/// names and values do not count. Not thread-safe; callers hold their own lock.
class CIniFile
{
public:
    /// Longest value a read gives back, in characters (UTF-8 sequences); longer ones are cut.
    static constexpr std::size_t kMaxValueLength = 4095;

    enum class SetResult
    {
        Changed,
        Unchanged,
        Refused
    };

    CIniFile() = default;
    explicit CIniFile(std::string_view text);

    /// The value of `key` in `section`: trimmed, without enclosing matching quotes, cut at a
    /// NUL byte and after kMaxValueLength characters. Keys before any section and lines
    /// without "=" are no keys. Where a name occurs twice the first occurrence counts.
    std::optional<std::string> GetString(std::string_view section, std::string_view key) const;

    /// The lines of `section` (of every section of that name, in file order) trimmed, without
    /// comments and blank lines; a line holding "=" comes back whole. Empty when missing.
    std::vector<std::string> GetSection(std::string_view section) const;

    bool HasSection(std::string_view section) const;

    /// Replaces the value in place, or appends the key to its section, or the section to the
    /// end. A value that would not read back as written (blanks at its ends, enclosing quotes)
    /// is stored in double quotes. Refused (nothing changes) when a trimmed name is empty, a
    /// name or the value holds a line break or NUL, or the key holds "=" or starts with "["
    /// or ";": such a line would read back as something else.
    SetResult SetString(std::string_view section, std::string_view key, std::string_view value);

    /// Removes every line of `key` in `section`; Unchanged when there was none.
    SetResult DeleteKey(std::string_view section, std::string_view key);

    /// Removes every section named `section`, its header and all its lines; Unchanged when
    /// there was none.
    SetResult DeleteSection(std::string_view section);

    /// The whole text as it would be written.
    std::string Text() const;

    /// Whether `text` as a value reads back as itself without quoting.
    static bool NeedsQuotes(std::string_view value);

private:
    enum class Kind : unsigned char
    {
        Blank,
        Comment,
        Section,
        Key,
        Other
    };
    enum class Eol : unsigned char
    {
        None,
        Lf,
        CrLf,
        Cr
    };

    struct Line
    {
        std::string text; // without its line end
        Eol eol = Eol::None;
        Kind kind = Kind::Other;
        int section = -1; // index into m_sections, -1 before the first header
        std::size_t keyEnd = 0; // Key: end of the raw key part (position of "=")
    };

    struct Section
    {
        std::string name; // trimmed, as written
        std::size_t line = 0;
    };

    void Classify();
    std::string LookupName(std::string_view section, std::string_view key) const;
    std::optional<std::size_t> FindKeyLine(std::string_view section, std::string_view key) const;
    std::string_view EolText(Eol eol) const;

    std::vector<Line> m_lines;
    std::vector<Section> m_sections;
    // Lower-case "section\nkey" to its first line; '\n' cannot occur inside a name.
    std::unordered_map<std::string, std::size_t> m_keyIndex;
    Eol m_style = Eol::Lf; // line end for new lines: that of the first line
};

/// Reads a value as an integer: leading blanks, an optional sign and decimal digits; a value
/// that is no number gives 0, an empty one `def`. Out of range saturates at the int limits.
int ParseIniInt(std::string_view value, int def);

/// Largest settings file read (bigger files count as unreadable, so a write never replaces
/// them with a file built from defaults).
inline constexpr std::size_t kMaxIniFileSize = 64u << 20;

/// Reads a whole regular file. Returns 0, or the errno: ENOENT when missing, EISDIR for a
/// folder, EINVAL for a device or FIFO, EFBIG beyond `limit`. `info` receives the file's
/// status as read (for cache checks).
int ReadIniText(const std::string& path, std::string& text, struct stat* info = nullptr,
    std::size_t limit = kMaxIniFileSize);

/// Replaces the file at `path` with `text` atomically: a temporary file beside it, fsync,
/// rename. A symlink is followed (its final target is replaced); an existing file keeps its
/// permission bits; a new file gets 0666 less the umask. Returns 0 or the errno; on failure
/// the old file is untouched and no temporary file stays.
int WriteFileAtomically(const std::string& path, std::string_view text);

} // namespace corla
