#include "spell/Speller.h"

#include "spell/SpellText.h"
#include "spell/UserWords.h"
#include "text/CodePage.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <hunspell.hxx>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corla {

namespace {

const iconv_t kNoIconv = reinterpret_cast<iconv_t>(-1);

// Opening is enough: the library reads the file itself, but a FIFO or a folder handed to it
// would block or fail inside it.
bool IsReadableFile(const std::string& path)
{
    // Without O_NONBLOCK this open would itself wait for a writer when the path is a FIFO; the
    // fstat below then turns it down.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    struct stat info;
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    return regular;
}

// The library reads nothing of a .dic whose first line (after a byte order mark) is not a
// positive number; such a speller would know no words without a word about why.
bool BeginsWithWordCount(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    char head[64] = {};
    in.read(head, sizeof(head) - 1);
    std::string_view line(head, static_cast<size_t>(in.gcount()));
    if (line.starts_with("\xEF\xBB\xBF")) {
        line.remove_prefix(3);
    }
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
        line.remove_prefix(1);
    }
    long count = 0;
    size_t digits = 0;
    for (; digits < line.size() && digits < 10 && line[digits] >= '0' && line[digits] <= '9';
         ++digits) {
        count = count * 10 + (line[digits] - '0');
    }
    return count > 0;
}

std::string Upper(std::string_view text)
{
    std::string upper(text);
    for (char& ch : upper) {
        if (ch >= 'a' && ch <= 'z') {
            ch = static_cast<char>(ch - 32);
        }
    }
    return upper;
}

// The library's names for encodings, as iconv knows them.
std::string IconvNameOfDictionary(std::string_view encoding)
{
    std::string name = Upper(encoding);
    // "microsoft-cp1251" becomes "CP1251" here, which IsDisplayEncoding recognises.
    if (name.starts_with("MICROSOFT-")) {
        name.erase(0, 10);
    }
    if (name == "TIS620-2533") {
        name = "TIS-620";
    }
    return name;
}

bool IsDisplayEncoding(const std::string& iconvName)
{
    return iconvName == "CP1251" || iconvName == "WINDOWS-1251";
}

// Whole text through iconv; false on a character the target lacks or broken input.
bool Convert(iconv_t cd, std::string_view text, std::string& out)
{
    out.clear();
    if (cd == kNoIconv) {
        return false;
    }
    // The descriptor is used again for one text after another, so it is put back to its initial
    // state; a conversion that failed midway could otherwise affect this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char buffer[256];
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof(buffer);
        const size_t done = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, sizeof(buffer) - outLeft);
        // E2BIG only means the buffer is full: its bytes are already appended and the loop goes on
        // with an empty one. After any other error `out` may hold the part converted so far.
        if (done == static_cast<size_t>(-1) && errno != E2BIG) {
            return false;
        }
    }
    // An encoding with shift states may need closing bytes, which this call writes. Empty text
    // skips the loop and succeeds with empty `out`.
    char* outPtr = buffer;
    size_t outLeft = sizeof(buffer);
    if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
        return false;
    }
    out.append(buffer, sizeof(buffer) - outLeft);
    return true;
}

// Every character survives the way into the document's code page and back.
bool CanStoreDisplayText(int codePage, std::string_view text)
{
    const CCodePage& page = CCodePage::Get(codePage);
    // Only single-byte pages go through the table test; text for any other kind passes.
    if (page.GetKind() != CCodePage::Kind::SingleByte) {
        return true;
    }
    const unsigned char* from = page.FromDisplayTable();
    const unsigned char* to = page.ToDisplayTable();
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        // A character the page lacks ends up as some other byte, so the way back does not return
        // the byte it started from.
        if (to[from[byte]] != byte) {
            return false;
        }
    }
    return true;
}

} // namespace

CSpeller::CSpeller(const std::string& basePath, CUserWords* userWords)
{
    const std::string aff = basePath + ".aff";
    const std::string dic = basePath + ".dic";
    if (basePath.empty() || !IsReadableFile(aff) || !IsReadableFile(dic)) {
        m_state = DictionaryState::Unreadable;
    } else if (!BeginsWithWordCount(dic)) {
        m_state = DictionaryState::Damaged;
    } else {
        try {
            m_hunspell = std::make_unique<Hunspell>(aff.c_str(), dic.c_str());
            m_encoding = m_hunspell->get_dict_encoding();
            SetUpEncoding();
            m_state = DictionaryState::Loaded;
        } catch (const std::bad_alloc&) {
            // An .aff can ask for any amount ("REP 2000000000"); what the library had
            // taken before it threw is lost, the program goes on.
            m_hunspell.reset();
            m_encoding.clear();
            m_state = DictionaryState::OutOfMemory;
        }
    }
    AttachUserWords(userWords);
}

CSpeller::~CSpeller()
{
    DetachUserWords();
    if (m_fromDictionary != nullptr) {
        iconv_close(static_cast<iconv_t>(m_fromDictionary));
    }
}

void CSpeller::AttachUserWords(CUserWords* userWords, size_t firstWord)
{
    DetachUserWords();
    m_userWords = userWords;
    if (m_userWords != nullptr) {
        m_userWords->Attach(this, firstWord);
    }
}

void CSpeller::DetachUserWords()
{
    if (m_userWords != nullptr) {
        m_userWords->Detach(this);
        m_userWords = nullptr;
    }
}

void CSpeller::SetUpEncoding()
{
    const std::string name = IconvNameOfDictionary(m_encoding);
    // m_identity is still true from its initial value, so words pass unconverted in both
    // directions.
    if (IsDisplayEncoding(name)) {
        return;
    }
    // iconv_open takes the target first: `to` leads from display text to the dictionary, `from`
    // back.
    const iconv_t to = iconv_open(name.c_str(), "CP1251");
    const iconv_t from = iconv_open("CP1251", name.c_str());
    if (to == kNoIconv || from == kNoIconv) {
        // An encoding iconv does not know: the words go to the library as they are.
        if (to != kNoIconv) {
            iconv_close(to);
        }
        if (from != kNoIconv) {
            iconv_close(from);
        }
        return;
    }
    std::string form;
    // Each byte is converted once here, so checking a word needs table look-ups only. For a UTF-8
    // dictionary byte 0xC0 gets the two bytes D0 90; a byte that fails to convert keeps size 0,
    // which makes ToDictionary refuse the word.
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        CByteForm& entry = m_toDictionary[static_cast<size_t>(b)];
        if (Convert(to, std::string_view(&byte, 1), form) && !form.empty()
            && form.size() <= entry.bytes.size()) {
            std::memcpy(entry.bytes.data(), form.data(), form.size());
            entry.size = static_cast<unsigned char>(form.size());
        }
    }
    iconv_close(to);
    m_fromDictionary = from;
    // Cleared only when the table and the way back are both ready, since FromDictionary then uses
    // m_fromDictionary without a test.
    m_identity = false;
}

bool CSpeller::ToDictionary(std::string_view word, std::string& out) const
{
    out.clear();
    if (m_identity) {
        out.assign(word);
        return true;
    }
    for (const char ch : word) {
        const CByteForm& form = m_toDictionary[static_cast<unsigned char>(ch)];
        if (form.size == 0) {
            return false;
        }
        out.append(form.bytes.data(), form.size);
    }
    return true;
}

bool CSpeller::FromDictionary(std::string_view text, std::string& out) const
{
    if (m_identity) {
        out.assign(text);
        return true;
    }
    return Convert(static_cast<iconv_t>(m_fromDictionary), text, out);
}

bool CSpeller::Spell(std::string_view word) const
{
    // Asked before the length and the dictionary, so an ignored word is right even at 100 bytes or
    // more.
    if (m_userWords != nullptr && m_userWords->IsIgnored(word)) {
        return true;
    }
    if (word.size() >= static_cast<size_t>(kMaxSpellWord)) {
        return false;
    }
    if (m_hunspell == nullptr) {
        // The exact form counts: after adding "Word", both "Word" and "word" are right, but "WORD"
        // is wrong.
        return m_added.contains(std::string(word));
    }
    // The buffer is a member so that its memory serves the next word too; its content means
    // nothing between calls.
    if (!ToDictionary(word, m_scratch)) {
        return false;
    }
    return m_hunspell->spell(m_scratch);
}

std::vector<std::string> CSpeller::Suggest(
    std::string_view word, int max, int documentCodePage) const
{
    std::vector<std::string> result;
    if (m_hunspell == nullptr || max <= 0 || word.empty()
        || word.size() >= static_cast<size_t>(kMaxSpellWord)) {
        return result;
    }
    std::string dictionaryWord;
    if (!ToDictionary(word, dictionaryWord)) {
        return result;
    }
    const std::vector<std::string> found = m_hunspell->suggest(dictionaryWord);
    std::string display;
    for (const std::string& suggestion : found) {
        // Only corrections that were kept count: with max 2 and three found, of which the first
        // cannot be stored, the second and third are returned.
        if (static_cast<int>(result.size()) >= max) {
            break;
        }
        if (FromDictionary(suggestion, display) && !display.empty()
            && CanStoreDisplayText(documentCodePage, display)) {
            result.push_back(display);
        }
    }
    return result;
}

void CSpeller::AddWord(std::string_view word)
{
    if (word.empty()) {
        return;
    }
    const std::string lower = SpellToLower(word);
    // For a word already in small letters both forms are the same.
    for (const std::string& form : {std::string(word), lower}) {
        if (m_hunspell == nullptr) {
            // Words are kept as display text here, since without a dictionary there is no encoding
            // to convert to.
            m_added.insert(form);
        } else if (std::string dictionaryWord; ToDictionary(form, dictionaryWord)) {
            m_hunspell->add(dictionaryWord);
        }
    }
    ++m_generation;
}

unsigned CSpeller::Generation() const
{
    // Ignoring a word moves only the counter of CUserWords, a direct AddWord only this one. Both
    // only count up, so the sum shows a change in either.
    return m_generation + (m_userWords != nullptr ? m_userWords->Generation() : 0);
}

} // namespace corla
