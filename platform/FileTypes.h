#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corla {

/// The freedesktop folders the associations live in.
struct CXdgDirs
{
    std::string dataHome; // $XDG_DATA_HOME or ~/.local/share
    std::string configHome; // $XDG_CONFIG_HOME or ~/.config
    std::vector<std::string> dataDirs; // $XDG_DATA_DIRS or /usr/local/share, /usr/share
};
CXdgDirs XdgDirsFromEnvironment();

/// The extensions of "Main"/"FileTypes": every non-empty run ending with ";" (text after the
/// last ";" does not count), and the list written back, each followed by ";".
std::vector<std::string> ReadFileTypesList(std::string_view value);
std::string FormatFileTypesList(const std::vector<std::string>& extensions);

/// An icon field "path,index": the index is read from the end over digits and blanks; a
/// comma before them ends the path, otherwise the whole text is the path and the index 0.
std::pair<std::string, int> ParseIconField(std::string_view field);

/// `path` as one argument of a desktop entry's Exec key, quoted so that no character of it
/// can change the command (the key-file escapes applied too). Empty when the path holds a
/// control character and cannot be written safely.
std::string DesktopExecArgument(std::string_view path);

/// Associations of file extensions with the program on the freedesktop mechanism, in the
/// user's own account. For extension E: the desktop entry "<title>.Efile.desktop" in
/// dataHome/applications stands for the program's file type; the MIME type of E is the
/// system's (shared-mime-info globs) or, when it has none, "application/x-corla-E" from
/// dataHome/mime/packages/Corla-E.xml; the type's former default in configHome/mimeapps.list
/// is kept in its group "[Corla Previous]". Every write replaces its file atomically; the
/// first failure stops an operation (what was written stays), reported on stderr.
class CFileTypeRegistry
{
public:
    /// `exePath` goes into the Exec key; `programIcon` is the icon of the field "exePath,0",
    /// an empty field and "exePath,1" give the desktop's document icon.
    CFileTypeRegistry(
        CXdgDirs dirs, std::string title, std::string exePath, std::string programIcon);

    /// "Corla.txtfile" for "txt".
    std::string ProgId(std::string_view extension) const;
    /// Refused (false) for an extension that is empty or holds anything but letters, digits
    /// and "+-_." (it names files).
    bool AssociateFileType(
        std::string_view extension, std::string_view description, std::string_view icon) const;
    /// False when the former default could not be restored.
    bool UnassociateFileType(std::string_view extension) const;
    /// The description and icon of the extension's file type; empty when not associated.
    std::pair<std::string, std::string> ReadFileTypeInfo(std::string_view extension) const;
    /// The system's MIME type of `extension`, or empty.
    std::string SystemMimeType(std::string_view extension) const;

    /// What made the last Associate or Unassociate fail (also written to stderr); empty
    /// after one that succeeded.
    const std::string& LastError() const { return m_lastError; }

    /// Runs update-mime-database on dataHome/mime when it is installed; replaceable in tests.
    void (*updateMimeDatabase)(const std::string& mimeFolder) = nullptr;

private:
    std::string DesktopPath(std::string_view extension) const;
    std::string PackagePath(std::string_view extension) const;
    std::string MimeAppsPath() const;

    CXdgDirs m_dirs;
    std::string m_title;
    std::string m_exePath;
    std::string m_programIcon;
    mutable std::string m_lastError;
};

} // namespace corla
