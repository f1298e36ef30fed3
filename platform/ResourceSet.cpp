/*
 * Parses a line-based resource script into strings, menus, accelerator tables, toolbars and
 * dialogs, and answers lookups by id. LoadFromFile reads the bytes and passes them to
 * LoadFromText, where a CScriptParser checks and tokenizes line after line and hands the tokens to
 * the handler of the open block. The finished maps then move into the set together. Resources()
 * holds the shared set, initially filled from the built-in script, and LoadString, CommandTip and
 * CommandPrompt read from it. MissingFrameResource and FillGapsFrom compare or complete one set
 * with another.
 */
#include "platform/ResourceSet.h"

#include "resources/BuiltInResources.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corla {

namespace {

// Lookups that return a reference need an object that outlives the call when an id is unknown.
const std::string kEmpty;

// Popups nest only a few levels in practice; the bound keeps a broken module from building
// an absurd tree.
constexpr std::size_t kMaxPopupDepth = 8;

// `quoted` separates a keyword from a text with the same letters: END closes a block, \"END\" does
// not.
struct CToken
{
    bool quoted = false;
    std::string value;
};

// Decodes each character from its lead byte and continuation bytes, then checks the resulting
// code. For C3 A9 the lead gives 3, and (3 << 6) | 0x29 is 0xE9, above the two-byte minimum of
// 0x80, so it passes.
bool IsValidUtf8(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t extra = 0;
        // The smallest code that needs this many bytes; C0 80 decodes to 0, which is below 0x80
        // and so is refused as overlong.
        unsigned int min = 0;
        unsigned int code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            min = 0x80;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            min = 0x800;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            min = 0x10000;
            code = c & 0x07;
        } else {
            return false;
        }
        // i + extra is the index of the last byte of the character. A three-byte lead at index 0
        // of a two-byte text gives 0 + 2 >= 2, and the check stops the loop below from reading
        // past the end.
        if (i + extra >= s.size()) {
            return false;
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if (code < min || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

// Splits one line into bare words and quoted texts. Escapes inside quotes: \n \t \" \\.
bool Tokenize(std::string_view line, std::vector<CToken>& tokens, std::string& reason)
{
    // The line ITEM 5 "a\tb" becomes the bare words ITEM and 5 and a quoted text holding a, a tab
    // and b. On failure `reason` is set and `tokens` may hold the part read so far, which Parse
    // discards.
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
            continue;
        }
        CToken token;
        if (line[i] == '"') {
            token.quoted = true;
            ++i;
            // Tells a text that ended at its quote from one that ran into the end of the line,
            // since both leave the loop.
            bool closed = false;
            while (i < line.size()) {
                const char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c != '\\') {
                    token.value += c;
                    continue;
                }
                // A backslash as the last character escapes nothing; leaving here with `closed`
                // false reports the missing quote.
                if (i >= line.size()) {
                    break;
                }
                const char e = line[i++];
                switch (e) {
                case 'n':
                    token.value += '\n';
                    break;
                case 't':
                    token.value += '\t';
                    break;
                case '"':
                    token.value += '"';
                    break;
                case '\\':
                    token.value += '\\';
                    break;
                default:
                    reason =
                        std::string("unknown escape \"\\") + e + "\" (use \\n, \\t, \\\" or \\\\)";
                    return false;
                }
            }
            if (!closed) {
                reason = "text without its closing quote";
                return false;
            }
            // Without this check "a"b would split into two tokens although no blank stands between
            // them.
            if (i < line.size() && line[i] != ' ' && line[i] != '\t') {
                reason = "a blank must follow the closing quote";
                return false;
            }
        } else {
            // A backslash has no special meaning in a bare word and is kept as it is.
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
                if (line[i] == '"') {
                    reason = "a quote inside a word";
                    return false;
                }
                token.value += line[i++];
            }
        }
        tokens.push_back(std::move(token));
    }
    return true;
}

// Accepts plain decimal digits from 1 to INT_MAX, so a sign, a quoted number or 0 is refused.
// Refusing 0 leaves it free to mean a separator in toolbars and "no command" in FindAccelCommand.
// `id` is written on success alone.
bool ParseId(const CToken& token, int& id)
{
    // Ten digits are enough for INT_MAX, 2147483647, and the largest ten-digit number fits easily
    // in a long long, so the sum below cannot overflow before the range check.
    if (token.quoted || token.value.empty() || token.value.size() > 10) {
        return false;
    }
    long long value = 0;
    for (char c : token.value) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    if (value <= 0 || value > INT_MAX) {
        return false;
    }
    id = static_cast<int>(value);
    return true;
}

// Reads a script into its own maps; the set takes them over only when the whole script is good.
class CScriptParser
{
public:
    // Keyed by resource id. LoadFromText moves these out after a successful Parse; after a failed
    // one they may be half filled and are thrown away.
    std::map<int, std::string> strings;
    std::map<int, CMenuResource> menus;
    std::map<int, std::vector<CAccelEntry>> accels;
    std::map<int, CToolbarResource> toolbars;
    std::map<int, CDialogResource> dialogs;

    bool Parse(std::string_view script, std::string* error);

private:
    // The open block decides which handler gets the next line. Blocks do not nest; the popups
    // inside a menu are tracked separately in m_popups.
    enum class Block
    {
        None,
        StringTable,
        Menu,
        Accelerators,
        Toolbar,
        Dialog
    };

    // Parse calls this for lines with at least one token, so the handlers may read tokens[0]
    // without a check. Handlers may move texts out of the tokens.
    bool ParseLine(std::vector<CToken>& tokens);
    bool StartBlock(std::vector<CToken>& tokens);
    bool StringLine(std::vector<CToken>& tokens);
    bool MenuLine(std::vector<CToken>& tokens);
    bool AccelLine(std::vector<CToken>& tokens);
    bool ToolbarLine(std::vector<CToken>& tokens);
    bool DialogLine(std::vector<CToken>& tokens);

    // Returns false so that a handler can record the reason and give up in one statement; Parse
    // adds the line number.
    bool Fail(std::string reason)
    {
        m_reason = std::move(reason);
        return false;
    }
    bool Expect(const std::vector<CToken>& tokens, const char* form, std::size_t count);
    // Records the line of a definition; false when `id` was defined before in `kind`.
    bool Define(std::map<int, int>& lines, const char* kind, int id);

    Block m_block = Block::None;
    // Raised before a line is examined, so the first line is 1.
    int m_line = 0;
    // Kept from the opening line, because a missing END is noticed at the end of the script, far
    // from its cause.
    int m_blockLine = 0;
    std::string m_blockName;
    std::string m_reason;
    // Id of the open menu, accelerator table, toolbar or dialog, under which the following lines
    // store their entries.
    int m_id = 0;
    std::vector<CMenuItem*> m_popups; // open popups of the current menu, innermost last
    // These maps give the line where an id was first defined. There is one for each kind, so a
    // menu and a toolbar may share an id.
    std::map<int, int> m_stringLines;
    std::map<int, int> m_menuLines;
    std::map<int, int> m_accelLines;
    std::map<int, int> m_toolbarLines;
    std::map<int, int> m_dialogLines;
};

bool CScriptParser::Expect(const std::vector<CToken>& tokens, const char* form, std::size_t count)
{
    if (tokens.size() != count) {
        return Fail(std::string("expected ") + form);
    }
    return true;
}

bool CScriptParser::Define(std::map<int, int>& lines, const char* kind, int id)
{
    // emplace leaves an existing entry alone, so on a duplicate `it` still names the line of the
    // first definition.
    auto [it, added] = lines.emplace(id, m_line);
    if (!added) {
        return Fail(std::string(kind) + " " + std::to_string(id)
            + " is defined twice (first at line " + std::to_string(it->second) + ")");
    }
    return true;
}

// Stops at the first bad line and reports that one alone. A parser object serves one script, since
// the line count, the maps and the open block are not reset here.
bool CScriptParser::Parse(std::string_view script, std::string* error)
{
    // Some editors put a UTF-8 byte order mark at the start; left in place it would stick to the
    // first keyword.
    if (script.size() >= 3 && script.substr(0, 3) == "\xEF\xBB\xBF") {
        script.remove_prefix(3);
    }
    std::size_t pos = 0;
    bool ok = true;
    while (ok && pos < script.size()) {
        std::size_t end = script.find('\n', pos);
        if (end == std::string_view::npos) {
            end = script.size();
        }
        std::string_view line = script.substr(pos, end - pos);
        // For a last line without a newline `end` is the script size, so `pos` passes it and the
        // loop ends.
        pos = end + 1;
        ++m_line;
        // Has to come before the control character check, which would otherwise refuse each line
        // of a file with CRLF endings.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // Comment lines are checked as well, because they are skipped further down.
        for (char c : line) {
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
                ok = Fail("control character in the line (is this a text file?)");
                break;
            }
        }
        if (!ok) {
            break;
        }
        if (!IsValidUtf8(line)) {
            ok = Fail("the line is not valid UTF-8");
            break;
        }
        const std::size_t first = line.find_first_not_of(" \t");
        // A # starts a comment only as the first non-blank character; later in a line it is
        // ordinary text. Skipping blank lines here also guarantees that the tokens passed on are
        // not empty.
        if (first == std::string_view::npos || line[first] == '#') {
            continue;
        }
        std::vector<CToken> tokens;
        if (!Tokenize(line, tokens, m_reason)) {
            ok = false;
            break;
        }
        ok = ParseLine(tokens);
    }
    // A script may end only between blocks, so one cut off in the middle is refused instead of
    // loading with part of its entries.
    if (ok && m_block != Block::None) {
        ok = Fail("missing END of " + m_blockName + " (opened at line "
            + std::to_string(m_blockLine) + ")");
    }
    if (!ok && error) {
        *error = "line " + std::to_string(m_line) + ": " + m_reason;
    }
    return ok;
}

bool CScriptParser::ParseLine(std::vector<CToken>& tokens)
{
    switch (m_block) {
    case Block::None:
        return StartBlock(tokens);
    case Block::StringTable:
        return StringLine(tokens);
    case Block::Menu:
        return MenuLine(tokens);
    case Block::Accelerators:
        return AccelLine(tokens);
    case Block::Toolbar:
        return ToolbarLine(tokens);
    case Block::Dialog:
        return DialogLine(tokens);
    }
    return Fail("internal parser state");
}

bool CScriptParser::StartBlock(std::vector<CToken>& tokens)
{
    const CToken& head = tokens[0];
    // A quoted first token yields an empty word, which matches no keyword and ends in the error at
    // the bottom.
    const std::string word = head.quoted ? std::string() : head.value;
    m_blockLine = m_line;
    if (word == "STRINGTABLE") {
        if (!Expect(tokens, "STRINGTABLE alone on its line", 1)) {
            return false;
        }
        m_block = Block::StringTable;
        m_blockName = "STRINGTABLE";
        return true;
    }
    if (word == "MENU" || word == "ACCELERATORS" || word == "TOOLBAR") {
        // The size test comes first, so tokens[1] is not touched when the id is absent. The same
        // order protects the similar conditions in the other handlers.
        if (tokens.size() != 2 || !ParseId(tokens[1], m_id)) {
            return Fail("expected " + word + " <id>");
        }
        m_blockName = word + " " + tokens[1].value;
        if (word == "MENU") {
            if (!Define(m_menuLines, "MENU", m_id)) {
                return false;
            }
            // The block opens after Define has accepted the id. From here lines go to MenuLine
            // until the END that finds no popup open.
            m_block = Block::Menu;
            menus[m_id] = CMenuResource {};
            m_popups.clear();
        } else if (word == "ACCELERATORS") {
            if (!Define(m_accelLines, "ACCELERATORS", m_id)) {
                return false;
            }
            m_block = Block::Accelerators;
            // Creates the entry at once, so a table without keys still exists and GetAccelTable
            // returns an empty list for it, not null.
            accels[m_id] = {};
        } else {
            if (!Define(m_toolbarLines, "TOOLBAR", m_id)) {
                return false;
            }
            m_block = Block::Toolbar;
            toolbars[m_id] = CToolbarResource {};
        }
        return true;
    }
    if (word == "DIALOG") {
        if (tokens.size() != 3 || !ParseId(tokens[1], m_id) || !tokens[2].quoted) {
            return Fail("expected DIALOG <id> \"<caption>\"");
        }
        if (!Define(m_dialogLines, "DIALOG", m_id)) {
            return false;
        }
        m_block = Block::Dialog;
        m_blockName = "DIALOG " + tokens[1].value;
        dialogs[m_id].caption = std::move(tokens[2].value);
        return true;
    }
    if (word == "END") {
        return Fail("END without an open block");
    }
    return Fail("expected STRINGTABLE, MENU, ACCELERATORS, TOOLBAR or DIALOG, found \"" + head.value
        + "\"");
}

bool CScriptParser::StringLine(std::vector<CToken>& tokens)
{
    if (!tokens[0].quoted && tokens[0].value == "END") {
        // Closing before the check does no harm: if something follows END, Expect fails and the
        // parse stops there.
        m_block = Block::None;
        return Expect(tokens, "END alone on its line", 1);
    }
    int id = 0;
    if (tokens.size() != 2 || !ParseId(tokens[0], id) || !tokens[1].quoted) {
        return Fail("expected <id> \"<text>\" or END in STRINGTABLE");
    }
    // The recorded lines are kept across STRINGTABLE blocks, so an id repeated in a second table
    // is refused too.
    if (!Define(m_stringLines, "string", id)) {
        return false;
    }
    strings[id] = std::move(tokens[1].value);
    return true;
}

bool CScriptParser::MenuLine(std::vector<CToken>& tokens)
{
    // New entries go to the innermost open popup, or to the menu itself when none is open. The
    // reference is taken before the line changes m_popups, so a POPUP line adds its item to the
    // enclosing list.
    std::vector<CMenuItem>& items = m_popups.empty() ? menus[m_id].items : m_popups.back()->items;
    const std::string word = tokens[0].quoted ? std::string() : tokens[0].value;
    if (word == "END") {
        if (!Expect(tokens, "END alone on its line", 1)) {
            return false;
        }
        // END closes one level. After MENU and two nested POPUPs the first two END lines pop the
        // popups, and the third closes the menu.
        if (m_popups.empty()) {
            m_block = Block::None;
        } else {
            m_popups.pop_back();
        }
        return true;
    }
    if (word == "SEPARATOR") {
        if (!Expect(tokens, "SEPARATOR alone on its line", 1)) {
            return false;
        }
        CMenuItem item;
        item.kind = CMenuItem::Kind::Separator;
        items.push_back(std::move(item));
        return true;
    }
    if (word == "ITEM") {
        CMenuItem item;
        // ParseId writes straight into the new item, which is dropped if the line turns out to be
        // bad.
        if (tokens.size() != 3 || !ParseId(tokens[1], item.id) || !tokens[2].quoted) {
            return Fail("expected ITEM <id> \"<text>\"");
        }
        item.text = std::move(tokens[2].value);
        items.push_back(std::move(item));
        return true;
    }
    if (word == "POPUP") {
        if (tokens.size() != 2 || !tokens[1].quoted) {
            return Fail("expected POPUP \"<text>\"");
        }
        // Counts the popups already open: with eight open, a ninth is refused before it is added.
        if (m_popups.size() >= kMaxPopupDepth) {
            return Fail("popups nested deeper than " + std::to_string(kMaxPopupDepth) + " levels");
        }
        CMenuItem item;
        item.kind = CMenuItem::Kind::Popup;
        item.text = std::move(tokens[1].value);
        items.push_back(std::move(item));
        // Items of an enclosing popup are never added while this one is open, so the pointer
        // stays valid until its END.
        m_popups.push_back(&items.back());
        return true;
    }
    return Fail("expected POPUP, ITEM, SEPARATOR or END in " + m_blockName);
}

bool CScriptParser::AccelLine(std::vector<CToken>& tokens)
{
    if (!tokens[0].quoted && tokens[0].value == "END") {
        m_block = Block::None;
        return Expect(tokens, "END alone on its line", 1);
    }
    CAccelEntry entry;
    if (tokens.size() != 2 || !tokens[0].quoted || !ParseId(tokens[1], entry.command)) {
        return Fail("expected \"<key>\" <command id> or END in " + m_blockName);
    }
    // Keys are compared as text in FindAccelCommand, so "Ctrl + S" would not match "Ctrl+S";
    // refusing blanks makes the mistake visible at load time.
    if (tokens[0].value.empty() || tokens[0].value.find_first_of(" \t\n") != std::string::npos) {
        return Fail("a key is written without blanks, as in \"Ctrl+Shift+Left\"");
    }
    entry.key = std::move(tokens[0].value);
    // Repeated keys are accepted and kept in script order, which decides the winner in
    // FindAccelCommand.
    accels[m_id].push_back(std::move(entry));
    return true;
}

bool CScriptParser::ToolbarLine(std::vector<CToken>& tokens)
{
    const std::string word = tokens[0].quoted ? std::string() : tokens[0].value;
    if (word == "END" || word == "SEPARATOR") {
        if (!Expect(tokens, (word + " alone on its line").c_str(), 1)) {
            return false;
        }
        if (word == "END") {
            m_block = Block::None;
        } else {
            // 0 marks a separator among the command ids. It cannot clash with a button, because
            // ParseId refuses 0.
            toolbars[m_id].buttons.push_back(0);
        }
        return true;
    }
    int id = 0;
    if (word != "BUTTON" || tokens.size() != 2 || !ParseId(tokens[1], id)) {
        return Fail("expected BUTTON <command id>, SEPARATOR or END in " + m_blockName);
    }
    toolbars[m_id].buttons.push_back(id);
    return true;
}

bool CScriptParser::DialogLine(std::vector<CToken>& tokens)
{
    const std::string word = tokens[0].quoted ? std::string() : tokens[0].value;
    if (word == "END") {
        m_block = Block::None;
        return Expect(tokens, "END alone on its line", 1);
    }
    int id = 0;
    if (word != "CONTROL" || tokens.size() != 3 || !ParseId(tokens[1], id) || !tokens[2].quoted) {
        return Fail("expected CONTROL <id> \"<text>\" or END in " + m_blockName);
    }
    CDialogResource& dialog = dialogs[m_id];
    // Control ids have to be unique within one dialog but may recur in another. The list is
    // searched instead of using a map, so the controls keep the order of the script.
    for (const auto& [known, text] : dialog.controls) {
        if (known == id) {
            return Fail("control " + std::to_string(id) + " appears twice in " + m_blockName);
        }
    }
    dialog.controls.emplace_back(id, std::move(tokens[2].value));
    return true;
}

} // namespace

// An unknown id and a control with an empty text look the same to the caller: both give an empty
// string.
const std::string& CDialogResource::ControlText(int id) const
{
    for (const auto& [control, text] : controls) {
        if (control == id) {
            return text;
        }
    }
    return kEmpty;
}

// Replaces the whole contents and does not merge: resources absent from the new script are gone,
// and references or pointers handed out earlier no longer hold. When parsing fails the set stays
// as it was.
bool CResourceSet::LoadFromText(std::string_view script, std::string* error)
{
    CScriptParser parser;
    if (!parser.Parse(script, error)) {
        return false;
    }
    m_strings = std::move(parser.strings);
    m_menus = std::move(parser.menus);
    m_accels = std::move(parser.accels);
    m_toolbars = std::move(parser.toolbars);
    m_dialogs = std::move(parser.dialogs);
    return true;
}

// Returns 0 or an errno value, with a readable text in `error` if one is wanted. EINVAL stands
// both for something that is not a regular file and for a script that does not parse; the text
// tells them apart.
int CResourceSet::LoadFromFile(const std::string& path, std::string* error)
{
    const auto fail = [error](int code) {
        if (error) {
            *error = std::strerror(code);
        }
        return code;
    };
    // O_NONBLOCK: a FIFO named as the module must not hold up the start waiting for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return fail(errno);
    }
    struct stat info
    { };
    // Asks about the opened descriptor and not the path, so the checks apply to the very file that
    // is read even if the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0) {
        // Saved first, because close may change errno.
        const int code = errno;
        ::close(fd);
        return fail(code);
    }
    if (S_ISDIR(info.st_mode)) {
        ::close(fd);
        return fail(EISDIR);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail(EINVAL);
    }
    std::string script;
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0) {
            // A signal interrupted the read before it delivered data, so it is simply repeated.
            if (errno == EINTR) {
                continue;
            }
            const int code = errno;
            ::close(fd);
            return fail(code);
        }
        if (got == 0) {
            break;
        }
        // The limit is tested on the bytes actually read and before they are appended, so a file
        // that grows during the read is caught too. A script of exactly kMaxScriptBytes still
        // passes.
        if (script.size() + static_cast<std::size_t>(got) > kMaxScriptBytes) {
            ::close(fd);
            return fail(EFBIG);
        }
        script.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    // Does not go through `fail`, which would replace the parser's message and its line number
    // with the general text for EINVAL.
    if (!LoadFromText(script, error)) {
        return EINVAL;
    }
    return 0;
}

// The reference points into the set, or to kEmpty for an unknown id, and holds until a load
// replaces the strings.
const std::string& CResourceSet::GetString(int id) const
{
    const auto it = m_strings.find(id);
    return it == m_strings.end() ? kEmpty : it->second;
}

// Null for an unknown id. The pointer stays good until the next successful load; FillGapsFrom does
// not touch the menus.
const CMenuResource* CResourceSet::GetMenu(int id) const
{
    const auto it = m_menus.find(id);
    return it == m_menus.end() ? nullptr : &it->second;
}

const std::vector<CAccelEntry>* CResourceSet::GetAccelTable(int id) const
{
    const auto it = m_accels.find(id);
    return it == m_accels.end() ? nullptr : &it->second;
}

const CToolbarResource* CResourceSet::GetToolbar(int id) const
{
    const auto it = m_toolbars.find(id);
    return it == m_toolbars.end() ? nullptr : &it->second;
}

const CDialogResource* CResourceSet::GetDialog(int id) const
{
    const auto it = m_dialogs.find(id);
    return it == m_dialogs.end() ? nullptr : &it->second;
}

// Names the first menu, accelerator table or toolbar of `reference` that this set lacks, in that
// order of kinds, or returns an empty string. Ids alone are compared, not contents. Strings and
// dialogs are left out; those are the kinds that FillGapsFrom can supply.
std::string CResourceSet::MissingFrameResource(const CResourceSet& reference) const
{
    for (const auto& entry : reference.m_menus)
        if (!m_menus.count(entry.first))
            return "MENU " + std::to_string(entry.first);
    for (const auto& entry : reference.m_accels)
        if (!m_accels.count(entry.first))
            return "ACCELERATORS " + std::to_string(entry.first);
    for (const auto& entry : reference.m_toolbars)
        if (!m_toolbars.count(entry.first))
            return "TOOLBAR " + std::to_string(entry.first);
    return {};
}

void CResourceSet::FillGapsFrom(const CResourceSet& reference)
{
    // insert keeps what this set has.
    m_strings.insert(reference.m_strings.begin(), reference.m_strings.end());
    // A dialog is taken over as a whole or not at all: one that exists here without some of the
    // controls does not gain them.
    m_dialogs.insert(reference.m_dialogs.begin(), reference.m_dialogs.end());
}

// Matches the key text exactly, including case and the order of modifiers; the first matching
// entry wins. 0 means that the table or the key is unknown, which no stored command can equal.
int CResourceSet::FindAccelCommand(int tableId, std::string_view key) const
{
    const std::vector<CAccelEntry>* table = GetAccelTable(tableId);
    if (!table) {
        return 0;
    }
    for (const CAccelEntry& entry : *table) {
        if (entry.key == key) {
            return entry.command;
        }
    }
    return 0;
}

// The set is built on the first call, and the language makes that step happen once even with
// several threads. Callers get the shared object itself, so loading a script into it changes what
// LoadString returns everywhere.
CResourceSet& Resources()
{
    // The built-in script is checked by the tests, so a failure here leaves an empty set
    // (every text empty) rather than stopping the program.
    static CResourceSet set = [] {
        CResourceSet builtIn;
        builtIn.LoadFromText(BuiltInResourceScript());
        return builtIn;
    }();
    return set;
}

const std::string& LoadString(int id)
{
    return Resources().GetString(id);
}

// A command's string holds its prompt and its tip, parted by the first newline: "Open a
// file\nOpen" gives the tip "Open". Without a newline there is no tip, and the result is empty.
std::string CommandTip(int id)
{
    const std::string& text = LoadString(id);
    const std::size_t newline = text.find('\n');
    return newline == std::string::npos ? std::string() : text.substr(newline + 1);
}

std::string CommandPrompt(int id)
{
    const std::string& text = LoadString(id);
    // Without a newline find returns npos, and substr then gives the whole text as the prompt.
    return text.substr(0, text.find('\n'));
}

} // namespace corla
