#include "platform/IniFile.h"

#include "platform/FileSystem.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace corla {

namespace {

// Line breaks are no blanks here, so Trim leaves them on a name and SetString still sees and
// refuses them.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view s)
{
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// Folds ASCII letters only, whatever the locale. Bytes of a UTF-8 sequence pass unchanged, so "Ä"
// and "ä" remain different names.
char FoldCase(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i]))
            return false;
    }
    return true;
}

void AppendFolded(std::string& out, std::string_view s)
{
    for (char c : s)
        out += FoldCase(c);
}

bool HasLineBreakOrNul(std::string_view s)
{
    // The length 3 is given because the literal holds a NUL, where a plain C string would end.
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool IsQuote(char c)
{
    return c == '"' || c == '\'';
}

// A UTF-8 file may start with a byte order mark; it must not hide the first section header.
std::string_view WithoutBom(std::string_view s)
{
    if (s.starts_with("\xEF\xBB\xBF"))
        s.remove_prefix(3);
    return s;
}

// Cuts after `limit` characters, counting a UTF-8 sequence as one and any stray byte as one,
// so that a cut never splits a character.
void CutToCharacters(std::string& s, std::size_t limit)
{
    // With limit 1, the bytes C3 A9 61 are cut to C3 A9: the second byte continues the first
    // character, and the third would start another.
    std::size_t chars = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto byte = static_cast<unsigned char>(s[i]);
        if ((byte & 0xC0) == 0x80 && i > 0)
            continue; // continuation byte of the character before
        if (chars == limit) {
            s.resize(i);
            return;
        }
        ++chars;
    }
}

} // namespace

// Each line remembers its own end, so Text gives an unedited input back byte for byte. "a\r\nb"
// becomes "a" with CrLf and "b" with None; a text ending in a line break gets no empty line after
// it.
CIniFile::CIniFile(std::string_view text)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", pos);
        Line line;
        if (end == std::string_view::npos) {
            line.text = std::string(text.substr(pos));
            pos = text.size();
        } else {
            line.text = std::string(text.substr(pos, end - pos));
            if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') {
                line.eol = Eol::CrLf;
                pos = end + 2;
            } else {
                line.eol = text[end] == '\r' ? Eol::Cr : Eol::Lf;
                pos = end + 1;
            }
        }
        m_lines.push_back(std::move(line));
    }
    // Takes the first line end found; a text without any keeps Lf.
    for (const Line& line : m_lines) {
        if (line.eol != Eol::None) {
            m_style = line.eol;
            break;
        }
    }
    Classify();
}

// Rebuilds the sections, the key index and each line's kind in one pass. It has to run after lines
// are added or removed, since m_keyIndex and Section::line are positions in m_lines. A header line
// belongs to the section it opens.
void CIniFile::Classify()
{
    m_sections.clear();
    m_keyIndex.clear();
    int current = -1;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        Line& line = m_lines[i];
        std::string_view raw = line.text;
        if (i == 0)
            raw = WithoutBom(raw);
        const std::string_view t = Trim(raw);
        line.keyEnd = 0;
        if (t.empty()) {
            line.kind = Kind::Blank;
        } else if (t.front() == ';') {
            line.kind = Kind::Comment;
        } else if (t.front() == '[' && t.find(']') != std::string_view::npos) {
            // The last "]" closes the name, so a name may itself hold "]"; a header without
            // any "]" is an ordinary line of the section before it.
            const std::size_t close = t.rfind(']');
            line.kind = Kind::Section;
            current = static_cast<int>(m_sections.size());
            // For "[a]b]" close is 4, so three characters from position 1 give the name "a]b".
            m_sections.push_back({std::string(Trim(t.substr(1, close - 1))), i});
        } else if (const std::size_t eq = raw.find('=');
                   eq != std::string_view::npos && !Trim(raw.substr(0, eq)).empty()) {
            line.kind = Kind::Key;
            // keyEnd counts in the stored text, which keeps the byte order mark, so the bytes cut
            // from raw are added back: on such a first line, "=" at 1 in raw is at 4 in text.
            line.keyEnd = eq + (line.text.size() - raw.size());
        } else {
            line.kind = Kind::Other;
        }
        line.section = current;
        if (line.kind == Kind::Key && current >= 0) {
            const std::string_view key = Trim(std::string_view(line.text).substr(0, line.keyEnd));
            // try_emplace leaves an existing entry alone, so the first of two equal keys wins,
            // even when the second is in a later section of the same name.
            m_keyIndex.try_emplace(LookupName(m_sections[current].name, key), i);
        }
    }
}

// Trims and folds both names, so callers may pass them as written: " Main " and "Key" give
// "main\nkey". The separator keeps "ab" with "c" apart from "a" with "bc".
std::string CIniFile::LookupName(std::string_view section, std::string_view key) const
{
    std::string name;
    name.reserve(section.size() + key.size() + 1);
    AppendFolded(name, Trim(section));
    name += '\n';
    AppendFolded(name, Trim(key));
    return name;
}

std::optional<std::size_t> CIniFile::FindKeyLine(
    std::string_view section, std::string_view key) const
{
    const auto it = m_keyIndex.find(LookupName(section, key));
    if (it == m_keyIndex.end())
        return std::nullopt;
    return it->second;
}

std::optional<std::string> CIniFile::GetString(std::string_view section, std::string_view key) const
{
    const auto index = FindKeyLine(section, key);
    if (!index)
        return std::nullopt;
    const Line& line = m_lines[*index];
    std::string_view value = Trim(std::string_view(line.text).substr(line.keyEnd + 1));
    // Blanks go before the quotes do, so blanks inside the quotes survive. The size check keeps a
    // lone quote character, which is first and last at once, as the value.
    if (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    std::string result(value.substr(0, value.find('\0')));
    CutToCharacters(result, kMaxValueLength);
    return result;
}

// Walks the lines instead of the index, because repeated keys and lines without "=" have to appear
// too. Unlike in GetString, values keep their quotes.
std::vector<std::string> CIniFile::GetSection(std::string_view section) const
{
    std::vector<std::string> result;
    const std::string_view name = Trim(section);
    for (const Line& line : m_lines) {
        if (line.section < 0 || (line.kind != Kind::Key && line.kind != Kind::Other))
            continue;
        if (EqualNoCase(m_sections[line.section].name, name))
            result.emplace_back(Trim(line.text));
    }
    return result;
}

bool CIniFile::HasSection(std::string_view section) const
{
    const std::string_view name = Trim(section);
    for (const Section& s : m_sections) {
        if (EqualNoCase(s.name, name))
            return true;
    }
    return false;
}

// True when GetString would not return the value as written: trimming would take blanks at its
// ends, or unquoting would take a matching pair. A lone quote or a pair that differs needs
// nothing.
bool CIniFile::NeedsQuotes(std::string_view value)
{
    if (value.empty())
        return false;
    if (IsBlank(value.front()) || IsBlank(value.back()))
        return true;
    return value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front();
}

// All checks come before the first change, so a refusal leaves the text as it was. Where the key
// occurs several times, the first line is changed, the one GetString reads.
CIniFile::SetResult CIniFile::SetString(
    std::string_view section, std::string_view key, std::string_view value)
{
    section = Trim(section);
    key = Trim(key);
    if (section.empty() || key.empty() || HasLineBreakOrNul(section) || HasLineBreakOrNul(key)
        || HasLineBreakOrNul(value) || key.find('=') != std::string_view::npos || key.front() == '['
        || key.front() == ';')
        return SetResult::Refused;

    std::string stored;
    // A value that already has quotes gets a second pair: "a" is stored as ""a"", and GetString
    // takes off just the outer one.
    if (NeedsQuotes(value)) {
        stored.reserve(value.size() + 2);
        stored += '"';
        stored += value;
        stored += '"';
    } else {
        stored = value;
    }

    if (const auto index = FindKeyLine(section, key)) {
        Line& line = m_lines[*index];
        // Keep the key as written and the blanks after "=", so that "key = old" becomes
        // "key = new".
        std::size_t valueStart = line.keyEnd + 1;
        while (valueStart < line.text.size() && IsBlank(line.text[valueStart]))
            ++valueStart;
        std::string text = line.text.substr(0, valueStart) + stored;
        // Compares the stored form, not the value read: setting a on the line k="a" drops the
        // quotes and counts as Changed.
        if (text == line.text)
            return SetResult::Unchanged;
        line.text = std::move(text);
        // No Classify here: the number of lines, the key part and keyEnd are the same as before,
        // so the index still holds.
        return SetResult::Changed;
    }

    Line added;
    added.text.reserve(key.size() + 1 + stored.size());
    added.text += key;
    added.text += '=';
    added.text += stored;

    // Into the first section of that name, after its last line that is not blank or a
    // comment: comments just above the next header usually belong to that header.
    std::optional<std::size_t> insertAt;
    for (std::size_t s = 0; s < m_sections.size() && !insertAt; ++s) {
        if (!EqualNoCase(m_sections[s].name, section))
            continue;
        std::size_t last = m_sections[s].line;
        for (std::size_t i = last + 1; i < m_lines.size(); ++i) {
            if (m_lines[i].kind == Kind::Section)
                break;
            if (m_lines[i].kind == Kind::Key || m_lines[i].kind == Kind::Other)
                last = i;
        }
        insertAt = last + 1;
    }

    if (insertAt) {
        Line& before = m_lines[*insertAt - 1];
        // Only the final line of the text can lack a line end; without one, the new key would run
        // on in the same line.
        if (before.eol == Eol::None)
            before.eol = m_style;
        added.eol = m_style;
        m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(*insertAt), std::move(added));
    } else {
        if (!m_lines.empty()) {
            if (m_lines.back().eol == Eol::None)
                m_lines.back().eol = m_style;
            // Sets the new section off with one blank line, unless the text already ends in one.
            // An empty text starts directly with the header.
            if (!Trim(m_lines.back().text).empty())
                m_lines.push_back({std::string(), m_style});
        }
        Line header;
        // Appended piece by piece: g++ 12 warns falsely (-Wrestrict) on "[" + std::string.
        header.text.reserve(section.size() + 2);
        header.text += '[';
        header.text += section;
        header.text += ']';
        header.eol = m_style;
        m_lines.push_back(std::move(header));
        added.eol = m_style;
        m_lines.push_back(std::move(added));
    }
    Classify();
    return SetResult::Changed;
}

// Removes duplicates as well, since otherwise the next one would become the first and GetString
// would find it. Going from the end backwards, an erase shifts only lines already looked at.
CIniFile::SetResult CIniFile::DeleteKey(std::string_view section, std::string_view key)
{
    const std::string name = LookupName(section, key);
    bool removed = false;
    for (std::size_t i = m_lines.size(); i-- > 0;) {
        const Line& line = m_lines[i];
        if (line.kind != Kind::Key || line.section < 0)
            continue;
        const std::string_view k = std::string_view(line.text).substr(0, line.keyEnd);
        // The section numbers stay usable during the loop, because m_sections is rebuilt only
        // after it.
        if (LookupName(m_sections[line.section].name, k) != name)
            continue;
        // The line before takes over a missing final line end, so the text still ends as
        // it did.
        if (line.eol == Eol::None && i > 0)
            m_lines[i - 1].eol = Eol::None;
        m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(i));
        removed = true;
    }
    if (!removed)
        return SetResult::Unchanged;
    Classify();
    return SetResult::Changed;
}

CIniFile::SetResult CIniFile::DeleteSection(std::string_view section)
{
    const std::string name = LookupName(section, "");
    bool removed = false;
    for (std::size_t i = m_lines.size(); i-- > 0;) {
        const Line& line = m_lines[i];
        if (line.section < 0 || LookupName(m_sections[line.section].name, "") != name)
            continue;
        if (line.eol == Eol::None && i > 0)
            m_lines[i - 1].eol = Eol::None;
        m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(i));
        removed = true;
    }
    if (!removed)
        return SetResult::Unchanged;
    Classify();
    return SetResult::Changed;
}

std::string_view CIniFile::EolText(Eol eol) const
{
    switch (eol) {
    case Eol::Lf:
        return "\n";
    case Eol::CrLf:
        return "\r\n";
    case Eol::Cr:
        return "\r";
    case Eol::None:
        break;
    }
    return {};
}

std::string CIniFile::Text() const
{
    std::size_t size = 0;
    // Two bytes per line are enough for the longest line end, CRLF, so the appends below need no
    // reallocation.
    for (const Line& line : m_lines)
        size += line.text.size() + 2;
    std::string text;
    text.reserve(size);
    for (const Line& line : m_lines) {
        text += line.text;
        text += EolText(line.eol);
    }
    return text;
}

// Stops at the first character that is no digit, so "12px" gives 12, while "abc" or a sign alone
// leaves n at 0.
int ParseIniInt(std::string_view value, int def)
{
    value = Trim(value);
    if (value.empty())
        return def;
    std::size_t i = 0;
    bool negative = false;
    if (value[0] == '+' || value[0] == '-') {
        negative = value[0] == '-';
        ++i;
    }
    long long n = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        n = n * 10 + (value[i] - '0');
        // The cap is one above INT_MAX so that "-2147483648" comes out exactly; a positive value
        // at the cap is brought down to INT_MAX below.
        if (n > static_cast<long long>(INT_MAX) + 1)
            n = static_cast<long long>(INT_MAX) + 1; // saturate; keeps the loop's arithmetic safe
    }
    if (negative)
        n = -n;
    if (n > INT_MAX)
        return INT_MAX;
    if (n < INT_MIN)
        return INT_MIN;
    return static_cast<int>(n);
}

namespace {

// Closes its descriptor on every return path; a negative number, from a failed open, is left
// alone. Copies are deleted because two owners would close the same number twice, and by then it
// may belong to another file.
class CFd
{
public:
    explicit CFd(int fd)
        : m_fd(fd)
    { }
    ~CFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
    int Get() const { return m_fd; }
    // Gives up ownership without closing, so that the caller can close the descriptor and check
    // the result.
    int Release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// write may take just part of the text, so the loop continues with the rest. On false, errno tells
// the reason.
bool WriteAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            // A write of zero bytes sets no errno, and the caller returns errno as its result;
            // left alone, it could be 0 and pass for success.
            errno = EIO;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Gives threads of one process different temporary names; the process id in the name separates
// processes.
std::atomic<unsigned> g_tempCounter {0};

} // namespace

int ReadIniText(const std::string& path, std::string& text, struct stat* info, std::size_t limit)
{
    text.clear();
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below anyway.
    CFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.Get() < 0)
        return errno;
    struct stat st;
    if (::fstat(fd.Get(), &st) != 0)
        return errno;
    // Filled before the checks below, so the caller has the status even when the file is refused
    // for its type or size. It is untouched when open or fstat fails.
    if (info)
        *info = st;
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    if (!S_ISREG(st.st_mode))
        return EINVAL;
    if (static_cast<unsigned long long>(st.st_size) > limit)
        return EFBIG;
    text.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    // The file may grow while it is read; the loop stops at the limit all the same.
    for (;;) {
        // The size from fstat is just a first guess; a read of 0 ends the loop. For a steady file
        // of 10 bytes, the first read fills the buffer, which then grows to 4106 so that the next
        // read can report the end.
        if (done == text.size()) {
            if (text.size() > limit) {
                text.clear();
                return EFBIG;
            }
            text.resize(text.size() + 4096);
        }
        const ssize_t n = ::read(fd.Get(), text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            text.clear();
            return error;
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    text.resize(done);
    return 0;
}

// The order of the steps matters: the temporary file gets its permissions, its whole content and
// an fsync before the rename, so the name leads to either the old file or the complete new one. It
// is created in the target's folder because rename cannot cross file systems.
int WriteFileAtomically(const std::string& path, std::string_view text)
{
    if (path.empty())
        return ENOENT;
    // A symlink is followed so that the file it points to is replaced and the link stays; a
    // dangling link gives its target, so that the first write creates that file.
    const std::string target = ResolveLinkTarget(path);
    struct stat link;
    if (::lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
        return ELOOP; // a chain of links without end, or one that cannot be read

    struct stat old;
    const bool exists = ::stat(target.c_str(), &old) == 0;
    // ENOENT means a new file is to be created; with another error it is unknown what is there, so
    // nothing is replaced.
    if (!exists && errno != ENOENT)
        return errno;
    if (exists && S_ISDIR(old.st_mode))
        return EISDIR;
    if (exists && !S_ISREG(old.st_mode))
        return EINVAL;

    const std::string folder = FolderOfPath(target); // empty or ending in "/"
    const std::string base = FileNameOfPath(target);

    std::string temp;
    int raw = -1;
    // Tries again only when the name is taken, for instance by a leftover of an earlier process
    // with the same id; each attempt draws a new number.
    for (int attempt = 0; attempt < 100 && raw < 0; ++attempt) {
        temp = folder + "." + base + ".tmp" + std::to_string(::getpid()) + "."
            + std::to_string(g_tempCounter.fetch_add(1));
        // 0666 so that a new file gets the permissions the umask allows, as any other file.
        raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (raw < 0 && errno != EEXIST)
            return errno;
    }
    if (raw < 0)
        return EEXIST;
    CFd fd(raw);

    // The error is passed by value, so errno is read before unlink can change it.
    auto fail = [&temp](int error) {
        ::unlink(temp.c_str());
        return error;
    };

    if (exists) {
        // The mode given to open is reduced by the umask, so the old permission bits are set
        // explicitly.
        if (::fchmod(fd.Get(), old.st_mode & 07777) != 0)
            return fail(errno);
        // Only root can give the file back to another owner; otherwise it stays ours.
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
            if (::fchown(fd.Get(), old.st_uid, old.st_gid) != 0) { }
        }
    }
    if (!WriteAll(fd.Get(), text))
        return fail(errno);
    if (::fsync(fd.Get()) != 0)
        return fail(errno);
    // Closed by hand because close can still report a write error, which must prevent the rename.
    // Release comes first so that the destructor does not close the number again.
    if (::close(fd.Release()) != 0)
        return fail(errno);
    if (::rename(temp.c_str(), target.c_str()) != 0)
        return fail(errno);

    // The rename itself lasts a crash only once the folder is on disk too.
    CFd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The result is not looked at: the new file is already in place, so the call reports success.
    if (dir.Get() >= 0)
        ::fsync(dir.Get());
    return 0;
}

} // namespace corla
