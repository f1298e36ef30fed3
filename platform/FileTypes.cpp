#include "platform/FileTypes.h"

#include "platform/IniFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawn so that the child tool runs with this process's environment.
extern char** environ;

namespace corla {

namespace {

constexpr std::string_view kDesktopGroup = "Desktop Entry";
constexpr std::string_view kDefaultsGroup = "Default Applications";
constexpr std::string_view kPreviousGroup = "Corla Previous";
constexpr std::string_view kOwnTypePrefix = "application/x-corla-";
constexpr std::string_view kDocumentIcon = "text-x-generic"; // the desktop's plain document

std::string Lower(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// The extension becomes part of file names, a MIME type and a glob, so '/', ';', spaces and quotes
// must not get in. The public methods that write, delete or read an entry check this before they
// build a path.
bool IsValidExtension(std::string_view extension)
{
    return !extension.empty() && extension.size() <= 256
        && std::all_of(extension.begin(), extension.end(), [](unsigned char c) {
               return std::isalnum(c) || c == '+' || c == '-' || c == '_' || c == '.';
           });
}

/// A key-file string value: line breaks, tabs and backslashes escaped.
std::string KeyFileValue(std::string_view text)
{
    std::string value;
    for (const char c : text) {
        switch (c) {
        case '\n':
            value += "\\n";
            break;
        case '\t':
            value += "\\t";
            break;
        case '\r':
            value += "\\r";
            break;
        case '\\':
            value += "\\\\";
            break;
        default:
            // Other control characters are dropped, since a raw one could break up the one-line
            // value. The cast keeps UTF-8 bytes of 0x80 and above, which would be negative as
            // signed char.
            if (static_cast<unsigned char>(c) >= 0x20) {
                value += c;
            }
        }
    }
    // Blanks after the '=' are not part of a key-file value, so a leading space is written as
    // "\s": " a" becomes "\sa".
    if (!value.empty() && value.front() == ' ') {
        value.replace(0, 1, "\\s");
    }
    return value;
}

// Undoes KeyFileValue. An unknown escape gives the character after the backslash, which also
// covers "\\", and a lone backslash at the very end is kept as it is.
std::string KeyFileText(std::string_view value)
{
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        const char c = value[++i];
        text += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c == 's' ? ' ' : c;
    }
    return text;
}

// Serves both element text and attributes in double quotes, hence the escaped '"'. Control
// characters, line breaks included, are dropped.
std::string XmlText(std::string_view text)
{
    std::string xml;
    for (const char c : text) {
        switch (c) {
        case '&':
            xml += "&amp;";
            break;
        case '<':
            xml += "&lt;";
            break;
        case '>':
            xml += "&gt;";
            break;
        case '"':
            xml += "&quot;";
            break;
        default:
            if (static_cast<unsigned char>(c) >= 0x20) {
                xml += c;
            }
        }
    }
    return xml;
}

bool MakeFolders(const std::string& path)
{
    // Makes each prefix in turn: "/a/b/c" gives "/a", "/a/b", then "/a/b/c", where npos makes
    // substr take the whole path. The search starts at 1 because a leading slash would otherwise
    // give an empty first part. A folder that exists already is no failure.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
        if (slash == std::string::npos) {
            return true;
        }
    }
}

/// Says what failed on stderr and in `error`; false.
bool Failed(std::string& error, std::string message)
{
    std::fprintf(stderr, "Corla: %s\n", message.c_str());
    error = std::move(message);
    return false;
}

bool Write(const std::string& path, std::string_view text, std::string& error)
{
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && !MakeFolders(path.substr(0, slash))) {
        return Failed(error, "cannot create the folder of " + path + ": " + std::strerror(errno));
    }
    if (const int code = WriteFileAtomically(path, text); code != 0) {
        return Failed(error, "cannot write " + path + ": " + std::strerror(code));
    }
    return true;
}

bool Remove(const std::string& path, std::string& error)
{
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return Failed(error, "cannot remove " + path + ": " + std::strerror(errno));
    }
    return true;
}

CIniFile ReadKeyFile(const std::string& path)
{
    std::string text;
    return ReadIniText(path, text) == 0 ? CIniFile(text) : CIniFile();
}

/// The value as a key-file list "a;b;" gives its first entry.
std::string FirstListEntry(const std::string& value)
{
    return value.substr(0, value.find(';'));
}

// Runs the first tool found executable and tries no other, even if the spawn fails. It waits for
// the child, so the database run is over before the caller goes on and no zombie remains. The exit
// status has no effect on the association.
void RunUpdateMimeDatabase(const std::string& mimeFolder)
{
    for (const char* tool :
        {"/usr/bin/update-mime-database", "/usr/local/bin/update-mime-database"}) {
        if (::access(tool, X_OK) != 0) {
            continue;
        }
        // No shell: the folder is one argument whatever it holds.
        char* const argv[] = {
            const_cast<char*>(tool), const_cast<char*>(mimeFolder.c_str()), nullptr};
        pid_t child = 0;
        if (::posix_spawn(&child, tool, nullptr, nullptr, argv, environ) == 0) {
            int status = 0;
            ::waitpid(child, &status, 0);
        }
        return;
    }
}

} // namespace

CXdgDirs XdgDirsFromEnvironment()
{
    // A relative value is treated like an unset one, so the defaults below apply to it as well.
    const auto absolute = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
    };
    const std::string home = absolute("HOME");
    CXdgDirs dirs;
    dirs.dataHome = absolute("XDG_DATA_HOME");
    if (dirs.dataHome.empty()) {
        dirs.dataHome = home + "/.local/share";
    }
    dirs.configHome = absolute("XDG_CONFIG_HOME");
    if (dirs.configHome.empty()) {
        dirs.configHome = home + "/.config";
    }
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    std::string_view list = dataDirs != nullptr && dataDirs[0] != '\0'
        ? std::string_view(dataDirs)
        : std::string_view("/usr/local/share:/usr/share");
    while (!list.empty()) {
        const std::size_t colon = std::min(list.find(':'), list.size());
        // Empty and relative entries are skipped: "/a:b::/c" gives "/a" and "/c".
        if (colon > 0 && list[0] == '/') {
            dirs.dataDirs.emplace_back(list.substr(0, colon));
        }
        // The last entry has no colon after it, so colon + 1 would go past the end; the min keeps
        // remove_prefix within the view.
        list.remove_prefix(std::min(colon + 1, list.size()));
    }
    return dirs;
}

std::vector<std::string> ReadFileTypesList(std::string_view value)
{
    std::vector<std::string> extensions;
    std::size_t start = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // An entry counts only once its ';' is reached, and empty ones are skipped: "txt;;md;"
        // gives "txt" and "md", while "txt;md" gives "txt" alone. FormatFileTypesList therefore
        // ends each entry with ';', the last one too.
        if (value[i] == ';') {
            if (i > start) {
                extensions.emplace_back(value.substr(start, i - start));
            }
            start = i + 1;
        }
    }
    return extensions;
}

std::string FormatFileTypesList(const std::vector<std::string>& extensions)
{
    std::string value;
    for (const std::string& extension : extensions) {
        value += extension + ";";
    }
    return value;
}

// Splits "path,index" from the right, so commas inside the path survive: "a,b.ico, 12" gives
// "a,b.ico" and 12. Without a comma before the trailing digits the whole field is the path:
// "icon2" gives "icon2" and 0.
std::pair<std::string, int> ParseIconField(std::string_view field)
{
    std::size_t i = field.size();
    while (i > 0
        && (std::isdigit(static_cast<unsigned char>(field[i - 1])) || field[i - 1] == ' '
            || field[i - 1] == '\0')) {
        --i;
    }
    if (i == 0 || field[i - 1] != ',') {
        return {std::string(field), 0};
    }
    int index = 0;
    for (std::size_t j = i; j < field.size(); ++j) {
        // The limit is tested before multiplying, so the index ends at 999999999 at most and fits
        // a 32-bit int; further digits are ignored.
        if (std::isdigit(static_cast<unsigned char>(field[j])) && index < 100000000) {
            index = index * 10 + (field[j] - '0');
        }
    }
    return {std::string(field.substr(0, i - 1)), index};
}

// Escapes twice, first for the quoted command line and then for the key file. "/a$b" becomes
// "/a\$b" and then "/a\\$b"; one backslash in the path ends up as four. A control character gives
// an empty result, which AssociateFileType takes as failure.
std::string DesktopExecArgument(std::string_view path)
{
    std::string quoted = "\"";
    for (const char c : path) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            return {};
        }
        // Inside the quotes the command line rules escape these four with a backslash.
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        // A single '%' would start a field code such as the %f that AssociateFileType appends, so
        // one in the path is doubled.
        quoted += c == '%' ? std::string("%%") : std::string(1, c);
    }
    quoted += '"';
    // The key-file layer reads "\\" as one backslash: every backslash is written twice.
    std::string value;
    for (const char c : quoted) {
        value += c == '\\' ? std::string("\\\\") : std::string(1, c);
    }
    return value;
}

CFileTypeRegistry::CFileTypeRegistry(
    CXdgDirs dirs, std::string title, std::string exePath, std::string programIcon)
    : updateMimeDatabase(&RunUpdateMimeDatabase)
    , m_dirs(std::move(dirs))
    , m_title(std::move(title))
    , m_exePath(std::move(exePath))
    , m_programIcon(std::move(programIcon))
{ }

// This name ties the pieces together: with ".desktop" added it is both the entry's file name and
// the id in mimeapps.list, so a change here orphans associations already written. Title "T" and
// "txt" give "T.txtfile".
std::string CFileTypeRegistry::ProgId(std::string_view extension) const
{
    return m_title + "." + std::string(extension) + "file";
}

std::string CFileTypeRegistry::DesktopPath(std::string_view extension) const
{
    return m_dirs.dataHome + "/applications/" + ProgId(extension) + ".desktop";
}

std::string CFileTypeRegistry::PackagePath(std::string_view extension) const
{
    return m_dirs.dataHome + "/mime/packages/" + m_title + "-" + std::string(extension) + ".xml";
}

std::string CFileTypeRegistry::MimeAppsPath() const
{
    return m_dirs.configHome + "/mimeapps.list";
}

std::string CFileTypeRegistry::SystemMimeType(std::string_view extension) const
{
    // globs2 lines: "weight:type:glob[:flags]". A case-sensitive glob that matches comes
    // before every case-insensitive one ("*.c" of C sources before the "*.C" of C++ that
    // matches "c" too); among equals the heaviest wins.
    const std::string glob = "*." + Lower(extension);
    std::string best;
    int bestWeight = -1;
    bool bestCaseSensitive = false;
    std::vector<std::string> folders {m_dirs.dataHome};
    folders.insert(folders.end(), m_dirs.dataDirs.begin(), m_dirs.dataDirs.end());
    for (const std::string& folder : folders) {
        std::string text;
        if (ReadIniText(folder + "/mime/globs2", text) != 0) {
            continue;
        }
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = std::min(text.find('\n', start), text.size());
            const std::string_view line(text.data() + start, end - start);
            start = end + 1;
            if (line.empty() || line[0] == '#') {
                continue;
            }
            const std::size_t first = line.find(':');
            const std::size_t second = line.find(':', first + 1);
            if (first == std::string_view::npos || second == std::string_view::npos) {
                continue;
            }
            const std::string_view type = line.substr(first + 1, second - first - 1);
            std::string_view pattern = line.substr(second + 1);
            const std::size_t flags = pattern.find(':');
            const bool caseSensitive = flags != std::string_view::npos
                && pattern.substr(flags).find("cs") != std::string_view::npos;
            pattern = pattern.substr(0, flags);
            if (type.starts_with(kOwnTypePrefix)) {
                continue;
            }
            const bool match =
                caseSensitive ? pattern == "*." + std::string(extension) : Lower(pattern) == glob;
            const int weight = std::atoi(std::string(line.substr(0, first)).c_str());
            if (match
                && (caseSensitive > bestCaseSensitive
                    || (caseSensitive == bestCaseSensitive && weight > bestWeight))) {
                best = type;
                bestWeight = weight;
                bestCaseSensitive = caseSensitive;
            }
        }
        if (!best.empty()) {
            return best; // the user's own database comes first, then the folders in order
        }
    }
    return best;
}

bool CFileTypeRegistry::AssociateFileType(
    std::string_view extension, std::string_view description, std::string_view icon) const
{
    m_lastError.clear();
    if (!IsValidExtension(extension)) {
        return Failed(m_lastError, "\"" + std::string(extension) + "\" cannot name a file type");
    }
    const std::string exec = DesktopExecArgument(m_exePath);
    if (exec.empty()) {
        return Failed(m_lastError,
            "the program's path " + m_exePath + " cannot be written into a desktop entry");
    }
    std::string type = SystemMimeType(extension);
    const std::string name = description.empty() ? m_title + " file" : std::string(description);
    if (type.empty()) {
        type = std::string(kOwnTypePrefix) + Lower(extension);
        std::string package = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        package += "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
        package += "  <mime-type type=\"" + XmlText(type) + "\">\n";
        package += "    <comment>" + XmlText(name) + "</comment>\n";
        package += "    <glob pattern=\"*." + XmlText(extension) + "\"/>\n";
        package += "  </mime-type>\n</mime-info>\n";
        if (!Write(PackagePath(extension), package, m_lastError)) {
            return false;
        }
        if (updateMimeDatabase != nullptr) {
            updateMimeDatabase(m_dirs.dataHome + "/mime");
        }
    }
    // The desktop takes an icon name or file; the field itself is kept for the page. An empty
    // field means the program's document icon.
    const std::string field = icon.empty() ? m_exePath + ",1" : std::string(icon);
    const auto [iconPath, iconIndex] = ParseIconField(field);
    const std::string iconName = iconPath == m_exePath
        ? (iconIndex == 0 ? m_programIcon : std::string(kDocumentIcon))
        : iconPath;
    std::string entry = "[Desktop Entry]\nType=Application\n";
    entry += "Name=" + KeyFileValue(name) + "\n";
    entry += "Icon=" + KeyFileValue(iconName) + "\n";
    entry += "X-Corla-Icon=" + KeyFileValue(field) + "\n";
    // One process for all the files a file manager opens at once.
    entry += "Exec=" + exec + " %F\n";
    entry += "MimeType=" + type + ";\n";
    entry += "NoDisplay=true\nTerminal=false\n";
    if (!Write(DesktopPath(extension), entry, m_lastError)) {
        return false;
    }
    const std::string desktopId = ProgId(extension) + ".desktop";
    CIniFile apps = ReadKeyFile(MimeAppsPath());
    // The whole former list is kept ("gedit.desktop;kate.desktop;"), for Unassociate.
    const std::string former = apps.GetString(kDefaultsGroup, type).value_or("");
    if (FirstListEntry(former) == desktopId) {
        return true;
    }
    if (!former.empty()
        && apps.SetString(kPreviousGroup, type, former) == CIniFile::SetResult::Refused) {
        return Failed(m_lastError, "cannot keep the former default of " + type);
    }
    if (apps.SetString(kDefaultsGroup, type, desktopId) == CIniFile::SetResult::Refused) {
        return Failed(m_lastError, "cannot make " + desktopId + " the default of " + type);
    }
    return Write(MimeAppsPath(), apps.Text(), m_lastError);
}

bool CFileTypeRegistry::UnassociateFileType(std::string_view extension) const
{
    m_lastError.clear();
    if (!IsValidExtension(extension)) {
        return Failed(m_lastError, "\"" + std::string(extension) + "\" cannot name a file type");
    }
    const std::string desktopPath = DesktopPath(extension);
    std::string type;
    if (const std::optional<std::string> types =
            ReadKeyFile(desktopPath).GetString(kDesktopGroup, "MimeType")) {
        type = FirstListEntry(*types);
    }
    if (type.empty()) {
        type = SystemMimeType(extension);
    }
    if (!Remove(desktopPath, m_lastError)) {
        return false;
    }
    bool restored = true;
    if (!type.empty()) {
        const std::string desktopId = ProgId(extension) + ".desktop";
        CIniFile apps = ReadKeyFile(MimeAppsPath());
        const std::optional<std::string> previous = apps.GetString(kPreviousGroup, type);
        bool changed = false;
        // A default the user chose after associating stays; only ours gives way.
        if (FirstListEntry(apps.GetString(kDefaultsGroup, type).value_or("")) == desktopId) {
            if (previous.has_value() && !previous->empty()) {
                apps.SetString(kDefaultsGroup, type, *previous);
            } else {
                apps.DeleteKey(kDefaultsGroup, type);
            }
            changed = true;
        }
        if (previous.has_value()) {
            apps.DeleteKey(kPreviousGroup, type);
            changed = true;
        }
        if (apps.HasSection(kPreviousGroup) && apps.GetSection(kPreviousGroup).empty()) {
            apps.DeleteSection(kPreviousGroup);
            changed = true;
        }
        restored = !changed || Write(MimeAppsPath(), apps.Text(), m_lastError);
    }
    // A type this program made for the extension goes with the association.
    struct stat st;
    if (::stat(PackagePath(extension).c_str(), &st) == 0) {
        if (Remove(PackagePath(extension), m_lastError) && updateMimeDatabase != nullptr) {
            updateMimeDatabase(m_dirs.dataHome + "/mime");
        }
    }
    return restored;
}

std::pair<std::string, std::string> CFileTypeRegistry::ReadFileTypeInfo(
    std::string_view extension) const
{
    if (!IsValidExtension(extension)) {
        return {};
    }
    const CIniFile entry = ReadKeyFile(DesktopPath(extension));
    // Missing keys read as empty strings. KeyFileText undoes the escaping that AssociateFileType
    // applied to both values.
    return {KeyFileText(entry.GetString(kDesktopGroup, "Name").value_or("")),
        KeyFileText(entry.GetString(kDesktopGroup, "X-Corla-Icon").value_or(""))};
}

} // namespace corla
