#include "spell/UserWords.h"

#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/Profile.h"
#include "spell/SpellText.h"
#include "spell/Speller.h"
#include "text/CodePage.h"

#include <algorithm>
#include <cerrno>

namespace corla {

namespace {

constexpr int kUtf8 = 65001;
// A words file beyond this is not ours to rewrite.
constexpr std::size_t kMaxWordsFile = 16u << 20;

std::string_view TrimLine(std::string_view line)
{
    // Dropping the carriage return makes a file with CRLF line ends give the same words.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
        line.remove_suffix(1);
    }
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
        line.remove_prefix(1);
    }
    return line;
}

// The display form of a UTF-8 word, or false when one of its characters has none.
bool Utf8ToDisplay(std::string_view utf8, std::string& display)
{
    const CCodePage& page = CCodePage::Get(kUtf8);
    display.clear();
    page.ToDisplay(utf8, display);
    std::string back;
    page.FromDisplay(display, back);
    // A character without a display form does not come back as it was, so comparing with the start
    // finds it.
    return back == utf8;
}

} // namespace

CUserWords::CUserWords(std::string path)
    : m_path(std::move(path))
{ }

bool CUserWords::ReadLines(std::vector<std::string>& lines) const
{
    lines.clear();
    if (m_path.empty()) {
        return true;
    }
    std::string text;
    const int error = ReadIniText(m_path, text, nullptr, kMaxWordsFile);
    // No file yet is an empty list, not a failure: otherwise Add could never create it.
    if (error == ENOENT) {
        return true;
    }
    if (error != 0) {
        return false;
    }
    std::string_view rest = text;
    // Left in place, the byte order mark would become part of the first word.
    if (rest.starts_with("\xEF\xBB\xBF")) {
        rest.remove_prefix(3);
    }
    while (!rest.empty()) {
        // The last line may lack its line break: find then gives npos, which is cut to the length.
        // For "ab" end is 2, and the clamp below keeps end + 1 from passing the end.
        const size_t end = std::min(rest.find('\n'), rest.size());
        const std::string_view line = TrimLine(rest.substr(0, end));
        if (!line.empty()) {
            lines.emplace_back(line);
        }
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return true;
}

void CUserWords::TakeLines(const std::vector<std::string>& lines)
{
    // The lines are replaced, while the words below are only added to.
    m_lines = lines;
    std::string display;
    for (const std::string& line : lines) {
        // The insert stands last, so only words that passed the other tests enter the set. A
        // repeated line fails it and reaches the spellers once, though m_lines keeps both.
        if (Utf8ToDisplay(line, display) && display.size() < static_cast<size_t>(kMaxSpellWord)
            && m_wordSet.insert(display).second) {
            m_words.push_back(display);
            AddToSpellers(display);
        }
    }
}

void CUserWords::Load()
{
    std::vector<std::string> lines;
    // After a failed read the list is empty. That cannot wipe the file, because Add reads again
    // and writes only if that succeeds.
    ReadLines(lines);
    TakeLines(lines);
    ++m_generation;
}

bool CUserWords::Add(std::string_view word)
{
    if (word.empty()) {
        return true;
    }
    std::vector<std::string> lines;
    bool ok = ReadLines(lines);
    if (ok) {
        TakeLines(lines); // words another hand wrote meanwhile
    }
    std::string utf8;
    CCodePage::Get(kUtf8).FromDisplay(word, utf8);
    // The reread may just have brought this very word, and then the spellers already have it.
    if (m_wordSet.insert(std::string(word)).second) {
        m_words.emplace_back(word);
        AddToSpellers(std::string(word));
    }
    ++m_generation;
    // With no path ok is true, as keeping the word in memory is all that was asked; after a failed
    // read it is false and nothing is written.
    if (!ok || m_path.empty()) {
        return ok;
    }
    // The file's lines decide, not m_wordSet: a word whose earlier write failed is known in memory
    // but still has to be written.
    if (std::find(m_lines.begin(), m_lines.end(), utf8) != m_lines.end()) {
        return true;
    }
    m_lines.push_back(utf8);
    std::string text;
    for (const std::string& line : m_lines) {
        text += line;
        text += '\n';
    }
    return WriteFileAtomically(m_path, text) == 0;
}

void CUserWords::Ignore(std::string_view word)
{
    if (!word.empty()) {
        // Stored and asked in small letters, so ignoring "Word" covers "WORD" too. Spellers get no
        // call; the counter tells them.
        m_ignored.insert(SpellToLower(word));
        ++m_generation;
    }
}

bool CUserWords::IsIgnored(std::string_view word) const
{
    // The first test spares making a small-letter copy of each checked word while nothing is
    // ignored.
    return !m_ignored.empty() && m_ignored.contains(SpellToLower(word));
}

void CUserWords::Attach(CSpeller* speller, size_t firstWord)
{
    m_spellers.push_back(speller);
    for (size_t i = firstWord <= m_words.size() ? firstWord : 0; i < m_words.size(); ++i) {
        speller->AddWord(m_words[i]);
    }
}

void CUserWords::Detach(CSpeller* speller)
{
    std::erase(m_spellers, speller);
}

void CUserWords::AddToSpellers(const std::string& word)
{
    for (CSpeller* speller : m_spellers) {
        speller->AddWord(word);
    }
}

CUserWords& CUserWords::Program()
{
    // Never destroyed: views may outlive the end of main() by a little and still detach.
    static CUserWords* words = new CUserWords;
    static bool loaded = false;
    // The settings file is set once at start-up; a test that sets another gets another file.
    const std::string& settings = GetProfilePath();
    std::string path = settings.empty() ? std::string() : FolderOfPath(settings) + "UserWords.txt";
    // On first use without a settings file both paths are empty and equal, so the flag is what
    // lets that call through.
    if (!loaded || path != words->m_path) {
        loaded = true;
        words->m_path = std::move(path);
        // TakeLines only adds, so the words of the former file must go first. Ignored words and
        // attached spellers stay.
        words->m_lines.clear();
        words->m_words.clear();
        words->m_wordSet.clear();
        words->Load();
    }
    return *words;
}

} // namespace corla
