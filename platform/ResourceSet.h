#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corla {

/// One entry of a menu resource: a command, a separator or a popup with its own items.
struct CMenuItem
{
    enum class Kind
    {
        Command,
        Separator,
        Popup
    };
    Kind kind = Kind::Command;
    int id = 0; // command id; 0 for separators and popups
    std::string text; // UTF-8, with "&" marking the mnemonic and "\t" before a key text
    std::vector<CMenuItem> items; // popup items
};

/// A menu resource: its top-level popups in order.
struct CMenuResource
{
    std::vector<CMenuItem> items;
};

/// One accelerator: a key in Qt's portable key-sequence text ("Ctrl+Shift+Left", "Ctrl+]",
/// "Alt+Backspace"), and the command it sends. Tables keep their order; the first entry of a
/// key wins.
struct CAccelEntry
{
    std::string key;
    int command = 0;
};

/// A toolbar resource: button command ids in order, 0 for a separator.
struct CToolbarResource
{
    std::vector<int> buttons;
};

/// The texts of one dialog: its caption and the text of each control by control id. A list
/// control's text holds its entries separated by "\n".
struct CDialogResource
{
    std::string caption;
    std::vector<std::pair<int, std::string>> controls; // in script order

    /// The control's text; empty when the dialog has no such control.
    const std::string& ControlText(int id) const;
};

/// The program's resources by id: strings, menus, key tables and toolbars. Built from a
/// resource script (grammar in resources/README.md). Lookups do no I/O; a missing id gives
/// an empty text or null.
class CResourceSet
{
public:
    static constexpr std::size_t kMaxScriptBytes = 16 * 1024 * 1024;

    /// Parses a script; on failure returns false, leaves the set unchanged and describes the
    /// first error (line number and reason) in `error` when given.
    bool LoadFromText(std::string_view script, std::string* error = nullptr);
    /// Reads a script from a file. Returns 0 on success, otherwise the system error code
    /// (errno), EFBIG for a file over kMaxScriptBytes, or EINVAL when the file is no regular
    /// file (a FIFO, a device) or no valid resource script.
    int LoadFromFile(const std::string& path, std::string* error = nullptr);

    const std::string& GetString(int id) const;
    const CMenuResource* GetMenu(int id) const;
    const std::vector<CAccelEntry>* GetAccelTable(int id) const;
    const CToolbarResource* GetToolbar(int id) const;
    const CDialogResource* GetDialog(int id) const;

    /// The command of the first entry of table `tableId` whose key text equals `key`; 0 when
    /// the table or the key is missing.
    int FindAccelCommand(int tableId, std::string_view key) const;

    const std::map<int, std::string>& Strings() const { return m_strings; }
    const std::map<int, CMenuResource>& Menus() const { return m_menus; }
    const std::map<int, std::vector<CAccelEntry>>& AccelTables() const { return m_accels; }
    const std::map<int, CToolbarResource>& Toolbars() const { return m_toolbars; }
    const std::map<int, CDialogResource>& Dialogs() const { return m_dialogs; }

    /// The first menu, key table or toolbar of `reference` that this set lacks, named as in a
    /// script ("MENU 100"); empty when it has them all. The main window is built from them, so
    /// a language module lacking one cannot be used.
    std::string MissingFrameResource(const CResourceSet& reference) const;
    /// Takes the strings and dialogs of `reference` that this set lacks (a language module
    /// that leaves some texts out shows those in English).
    void FillGapsFrom(const CResourceSet& reference);

private:
    std::map<int, std::string> m_strings;
    std::map<int, CMenuResource> m_menus;
    std::map<int, std::vector<CAccelEntry>> m_accels;
    std::map<int, CToolbarResource> m_toolbars;
    std::map<int, CDialogResource> m_dialogs;
};

/// The active resource set of the program: the built-in one until a language module
/// replaces it whole. UI thread only after start-up.
CResourceSet& Resources();

/// Text of string `id` of the active set; empty when missing.
const std::string& LoadString(int id);

/// For a command's string "prompt\ntip": the part after the newline (empty if none).
std::string CommandTip(int id);

/// For a command's string "prompt\ntip": the part before the newline (the whole text if none).
std::string CommandPrompt(int id);

} // namespace corla
