#include "syntax/SyntaxScheme.h"

#include "platform/FolderList.h"
#include "platform/Profile.h"
#include "text/CodePage.h"
#include "text/DisplayCase.h"

#include <algorithm>

namespace corla {

namespace {

// Indexed by colour index; slot 0 has no key and is never read from a file. The spellings are the
// keys looked up in scheme files, so changing one loses that colour in existing files.
constexpr std::string_view kColourKeys[kSchemeColourCount] = {"", "NormalText", "String",
    "KeywordLimitation", "Keyword1", "Keyword2", "Keyword3", "Keyword4", "Parametr", "Comment",
    "Number", "Preprocessor", "Somethink"};

constexpr SchemeColourValue kWhite = 16777215;

// Scheme files are UTF-8; the text they are matched against is Windows-1251.
std::string ToDisplay(std::string text)
{
    // ASCII bytes are the same in both encodings, so such text needs no conversion.
    const bool ascii = std::all_of(
        text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return ascii ? text : ConvertText(65001, 1251, text);
}

std::string ReadText(const std::string& path, std::string_view key)
{
    return ToDisplay(GetIniString(path, "Main", key, ""));
}

std::vector<std::string> ReadWords(const std::string& path, std::string_view section)
{
    std::vector<std::string> words = GetIniSection(path, section);
    for (std::string& word : words) {
        word = ToDisplay(std::move(word));
    }
    return words;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
        return up(x) == up(y);
    });
}

// Orders words by length, then by their bytes, folded or not.
int CompareWords(std::string_view a, std::string_view b, bool fold)
{
    // Length decides first, so "zz" sorts before "aaa". Sorting in UpdateLookups and searching in
    // HoldsWord must share this order, or the binary search misses words.
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    const unsigned char* lower = DisplayLowerTable();
    for (size_t i = 0; i < a.size(); ++i) {
        // Unsigned bytes keep the table index non-negative and put Cyrillic letters after ASCII
        // ones.
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (fold) {
            x = lower[x];
            y = lower[y];
        }
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return 0;
}

std::string_view First64(std::string_view value)
{
    return value.substr(0, std::min<size_t>(value.size(), 64));
}

} // namespace

// Row i belongs to colour index i, in the order of kColourKeys.
std::array<CSchemeColours, kSchemeColourCount> DefaultSchemeColours()
{
    return {{
        {0, 0},
        {3947580, kWhite},
        {0, kWhite},
        {16083971, kWhite},
        {16711680, kWhite},
        {9830400, kWhite},
        {8192000, kWhite},
        {3276800, kWhite},
        {16081763, kWhite},
        {32768, kWhite},
        {17920, kWhite},
        {13107200, kWhite},
        {0, kWhite},
    }};
}

std::string_view SchemeColourKey(int index)
{
    // An index out of range gives the same empty key as index 0.
    return index >= 0 && index < kSchemeColourCount ? kColourKeys[index] : std::string_view();
}

CCharSet::CCharSet(std::string_view chars)
{
    for (char c : chars) {
        // Without the cast a byte from 0x80 up could become a negative index where char is signed.
        // The count is of distinct characters: "aab" gives 2.
        bool& has = m_has[static_cast<unsigned char>(c)];
        m_count += has ? 0 : 1;
        has = true;
    }
}

void CSyntaxScheme::Clear()
{
    // The assignment below resets every member, so the colours are set aside and put back. Loading
    // with an empty path relies on this to keep most of the current colours.
    const auto table = colours;
    *this = CSyntaxScheme();
    colours = table;
}

void CSyntaxScheme::UpdateLookups()
{
    prekeywordSet = CCharSet(prekeywordChars);
    keywordSet = CCharSet(keywordChars);
    highlightSet = CCharSet(highlightChars);
    std::string starts;
    openerMask.fill(0);
    unsigned bit = 1;
    for (const std::string* opener : {&singleComment, &altSingleComment, &commentStart,
             &altCommentStart, &stringStart, &altStringStart, &somethinkStart}) {
        if (!opener->empty()) {
            starts += opener->front();
            openerMask[static_cast<unsigned char>(opener->front())] |=
                static_cast<std::uint8_t>(bit);
        }
        bit <<= 1;
    }
    // Stays true only if stored UTF-8 bytes can stand in for display text when markers are
    // matched. Every byte of a multi-byte UTF-8 character is 0x80 or more, so an ASCII marker
    // cannot match inside one. '?' is ruled out as well, being the usual substitute for a
    // character that a code page lacks.
    asciiStateMarkers = true;
    for (const std::string* marker : {&singleComment, &altSingleComment, &commentStart,
             &altCommentStart, &stringStart, &altStringStart, &somethinkStart, &singleCommentEnd,
             &commentEnd, &altCommentEnd, &stringEnd, &altStringEnd, &somethinkEnd, &stringContinue,
             &preprocessor, &singleCommentExt}) {
        for (char c : *marker) {
            if (static_cast<unsigned char>(c) >= 0x80 || c == '?') {
                asciiStateMarkers = false;
            }
        }
    }
    openerStarts = CCharSet(starts);
    openerStartChars.clear();
    for (char c : starts) {
        if (openerStartChars.find(c) == std::string::npos) {
            openerStartChars += c;
        }
    }
    // Each entry is one start character repeated. Spare entries repeat the first character, so
    // comparing against all of them adds no false hits; with no openers they hold zero bytes.
    for (size_t k = 0; k < openerScanBytes.size(); ++k) {
        const char c = k < openerStartChars.size() ? openerStartChars[k]
            : openerStartChars.empty()             ? '\0'
                                                   : openerStartChars[0];
        openerScanBytes[k].fill(c);
    }
    // Lists 0 to 3 are the keyword groups and 4 is the parametrs; HoldsWord uses the same
    // numbering.
    for (size_t list = 0; list < wordLengths.size(); ++list) {
        const std::vector<std::string>& words = list < 4 ? keywords[list] : parametrs;
        wordLengths[list] = 0;
        for (const std::string& word : words) {
            // Bit n says that some word has length n, so "if" and "for" give 4 | 8 = 12. Lengths
            // of 63 and more share the top bit, which keeps the shift within 64 bits.
            wordLengths[list] |= std::uint64_t {1} << std::min<size_t>(word.size(), 63);
        }
        std::vector<std::uint32_t>& order = wordOrder[list];
        // Indexes are sorted instead of the words, leaving the lists in file order.
        order.resize(words.size());
        for (size_t i = 0; i < order.size(); ++i) {
            order[i] = static_cast<std::uint32_t>(i);
        }
        const bool fold = !matchCase;
        wordOrderFolded = fold;
        std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            return CompareWords(words[a], words[b], fold) < 0;
        });
    }
}

bool CSyntaxScheme::HoldsWord(int list, std::string_view word) const
{
    const size_t index = static_cast<size_t>(list);
    // A negative list becomes a huge index and fails the first test, before MayHoldWord is asked.
    // The word's length alone can then rule it out without a search.
    if (index >= wordOrder.size() || !MayHoldWord(list, word.size())) {
        return false;
    }
    const std::vector<std::string>& words = index < 4 ? keywords[index] : parametrs;
    const std::vector<std::uint32_t>& order = wordOrder[index];
    const bool fold = !matchCase;
    // A shrunken list would leave indexes past its end, and a changed case rule would make the
    // sort order wrong for the search. Replacing words without changing their number is not
    // noticed here, so UpdateLookups must follow such an edit.
    if (order.size() != words.size() || wordOrderFolded != fold) {
        // The lists or the letter case rule changed after the lookups were made: scan.
        for (const std::string& entry : words) {
            if (CompareWords(entry, word, fold) == 0) {
                return true;
            }
        }
        return false;
    }
    const auto it = std::lower_bound(
        order.begin(), order.end(), word, [&](std::uint32_t entry, std::string_view w) {
            return CompareWords(words[entry], w, fold) < 0;
        });
    // The search yields the first entry not below the word, which may be a different one: looking
    // for "do" among "if" and "for" lands on "if".
    return it != order.end() && CompareWords(words[*it], word, fold) == 0;
}

// The default serves only an empty value. Otherwise "true" and "yes" in any letter case count as
// true, as does a leading run of digits with a non-zero one: "010" is true, while "0x1" and "on"
// are false.
bool ReadSchemeBool(std::string_view value, bool def)
{
    value = First64(value);
    if (value.empty()) {
        return def;
    }
    if (EqualsNoCase(value, "true") || EqualsNoCase(value, "yes")) {
        return true;
    }
    for (char c : value) {
        if (c < '0' || c > '9') {
            break;
        }
        if (c != '0') {
            return true;
        }
    }
    return false;
}

// Reads leading decimal digits: "12ab" gives 12. Text that starts with no digit gives 0, not the
// default, which is kept for an empty value.
SchemeColourValue ReadSchemeColour(std::string_view value, SchemeColourValue def)
{
    value = First64(value);
    if (value.empty()) {
        return def;
    }
    SchemeColourValue result = 0;
    for (char c : value) {
        if (c < '0' || c > '9') {
            break;
        }
        result = result * 10u + static_cast<SchemeColourValue>(c - '0');
    }
    return result;
}

void LoadSyntaxSchemeFile(const std::string& path, CSyntaxScheme& scheme)
{
    scheme.Clear();
    if (path.empty()) {
        // Clear kept the previous colours, so without a scheme only normal text returns to its
        // default.
        scheme.colours[SC_NORMAL_TEXT] = DefaultSchemeColours()[SC_NORMAL_TEXT];
        return;
    }
    scheme.path = path;
    scheme.matchCase = ReadSchemeBool(GetIniString(path, "Main", "MatchCase", ""), true);
    scheme.exponential = ReadSchemeBool(GetIniString(path, "Main", "Exponential", ""), true);
    scheme.singleComment = ReadText(path, "SingleComment");
    scheme.altSingleComment = ReadText(path, "AltSingleComment");
    scheme.singleCommentEnd = ReadText(path, "SingleCommentEnd");
    scheme.singleCommentExt = ReadText(path, "SingleCommentExt");
    scheme.commentStart = ReadText(path, "CommentStart");
    scheme.commentEnd = ReadText(path, "CommentEnd");
    scheme.altCommentStart = ReadText(path, "AltCommentStart");
    scheme.altCommentEnd = ReadText(path, "AltCommentEnd");
    scheme.stringStart = ReadText(path, "StringStart");
    scheme.stringEnd = ReadText(path, "StringEnd");
    scheme.altStringStart = ReadText(path, "AltStringStart");
    scheme.altStringEnd = ReadText(path, "AltStringEnd");
    scheme.stringContinue = ReadText(path, "StringContinue");
    scheme.keywordStart = ReadText(path, "KeywordStart");
    scheme.keywordEnd = ReadText(path, "KeywordEnd");
    scheme.prekeywordChars = ReadText(path, "PrekeywordChars");
    scheme.keywordChars = ReadText(path, "KeywordChars");
    scheme.highlightChars = ReadText(path, "HighlightChars");
    scheme.hexPrefix = ReadText(path, "HexPrefix");
    scheme.preprocessor = ReadText(path, "Preprocessor");
    scheme.somethinkStart = ReadText(path, "SomethinkStart");
    scheme.somethinkEnd = ReadText(path, "SomethinkEnd");
    scheme.keywords[0] = ReadWords(path, "Keywords 1");
    scheme.keywords[1] = ReadWords(path, "Keywords 2");
    scheme.keywords[2] = ReadWords(path, "Keywords 3");
    scheme.keywords[3] = ReadWords(path, "Keywords 4");
    scheme.parametrs = ReadWords(path, "Parametrs");
    // Must come after the lists and matchCase are read, since the word order depends on both.
    scheme.UpdateLookups();

    const auto defaults = DefaultSchemeColours();
    scheme.colours[0] = {0, 0};
    for (int i = 1; i < kSchemeColourCount; ++i) {
        const std::string_view key = kColourKeys[i];
        CSchemeColours& entry = scheme.colours[static_cast<size_t>(i)];
        // Text and background fall back separately, so a file may give just one of them.
        entry.text = ReadSchemeColour(
            GetIniString(path, "TextColours", key, ""), defaults[static_cast<size_t>(i)].text);
        entry.background = ReadSchemeColour(GetIniString(path, "BackgroundColours", key, ""),
            defaults[static_cast<size_t>(i)].background);
    }
}

// "src/main.cpp" gives ";CPP;". A path without a dot is used whole, so "Makefile" gives
// ";MAKEFILE;". Only ASCII letters are raised.
std::string SchemeSearchKey(std::string_view path)
{
    const size_t dot = path.rfind('.');
    std::string key = ";";
    key += dot == std::string_view::npos ? path : path.substr(dot + 1);
    key += ';';
    for (char& c : key) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 32);
        }
    }
    return key;
}

// The key must already be upper case, as SchemeSearchKey makes it. Its semicolons prevent partial
// hits, so the list needs them at both ends too: ";c;h;" matches ";H;", but "c;h" does not.
bool SupportedFilesMatch(std::string_view supportedFiles, std::string_view searchKey)
{
    if (supportedFiles.empty() || supportedFiles.size() < searchKey.size()) {
        return false;
    }
    std::string upper(supportedFiles);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 32);
        }
    }
    return upper.find(searchKey) != std::string::npos;
}

int CSchemeCatalog::FindForDocument(std::string_view documentPath) const
{
    if (documentPath.empty()) {
        return -1;
    }
    const std::string key = SchemeSearchKey(documentPath);
    for (int i = 0; i < static_cast<int>(Names().size()); ++i) {
        if (SupportedFilesMatch(GetIniString(SchemePath(i), "Main", "SupportedFiles", ""), key)) {
            return i;
        }
    }
    return -1;
}

CSchemeCatalog& CSchemeCatalog::Program()
{
    static CSchemeCatalog catalog;
    // The folder is listed on first use; later calls reuse that list, so files added meanwhile
    // appear only after another Discover.
    if (!catalog.IsDiscovered()) {
        catalog.Discover(ExecutableFolder() + "Syntax/");
    }
    return catalog;
}

} // namespace corla
