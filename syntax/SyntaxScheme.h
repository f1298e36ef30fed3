#pragma once

#include "platform/FolderList.h"
#include "resources/ResourceIds.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corla {

/// Colour indexes of a scheme's colour table, as the parser writes them into its runs.
enum SchemeColour : int
{
    SC_NONE = 0,
    SC_NORMAL_TEXT = 1,
    SC_STRING = 2,
    SC_KEYWORD_LIMITATION = 3,
    SC_KEYWORD1 = 4,
    SC_KEYWORD2 = 5,
    SC_KEYWORD3 = 6,
    SC_KEYWORD4 = 7,
    SC_PARAMETR = 8,
    SC_COMMENT = 9,
    SC_NUMBER = 10,
    SC_PREPROCESSOR = 11,
    SC_SOMETHINK = 12,
};

inline constexpr int kSchemeColourCount = 13;

/// A Windows colour value: red in the low byte, then green, then blue.
using SchemeColourValue = std::uint32_t;

struct CSchemeColours
{
    SchemeColourValue text = 0;
    SchemeColourValue background = 0;
    friend bool operator==(const CSchemeColours&, const CSchemeColours&) = default;
};

/// The colour table as it stands before any scheme is read.
std::array<CSchemeColours, kSchemeColourCount> DefaultSchemeColours();

/// The key of colour `index` in sections TextColours and BackgroundColours; empty for 0.
std::string_view SchemeColourKey(int index);

/// A set of display characters, looked up in one step on the paint path.
class CCharSet
{
public:
    CCharSet() = default;
    explicit CCharSet(std::string_view chars);
    bool Has(char ch) const { return m_has[static_cast<unsigned char>(ch)]; }
    bool Empty() const { return m_count == 0; }

private:
    std::array<bool, 256> m_has {}; // a byte a character: one load, no shift, on the paint path
    int m_count = 0;
};

/// One loaded scheme: every text in the display code page (Windows-1251), converted from the
/// UTF-8 of the file. An empty text means that the construct does not exist. The object owns
/// all its texts; it is plain data and may be copied.
struct CSyntaxScheme
{
    /// Full path of the loaded file; empty: no scheme is loaded and nothing is coloured.
    std::string path;
    bool matchCase = true;
    bool exponential = true;
    std::string singleComment;
    std::string altSingleComment;
    std::string singleCommentEnd;
    std::string singleCommentExt;
    std::string commentStart;
    std::string commentEnd;
    std::string altCommentStart;
    std::string altCommentEnd;
    std::string stringStart;
    std::string stringEnd;
    std::string altStringStart;
    std::string altStringEnd;
    std::string stringContinue;
    std::string keywordStart;
    std::string keywordEnd;
    std::string prekeywordChars;
    std::string keywordChars;
    std::string highlightChars;
    std::string hexPrefix;
    std::string preprocessor;
    std::string somethinkStart;
    std::string somethinkEnd;
    std::array<std::vector<std::string>, 4> keywords; // sections "Keywords 1" to "Keywords 4"
    std::vector<std::string> parametrs; // section "Parametrs"
    std::array<CSchemeColours, kSchemeColourCount> colours = DefaultSchemeColours();

    // Lookup tables made from the character texts above by UpdateLookups.
    CCharSet prekeywordSet;
    CCharSet keywordSet;
    CCharSet highlightSet;
    CCharSet openerStarts; // first characters of the comment, string and Somethink openers
    std::string openerStartChars; // the same characters, each once
    // The first four of them, each repeated sixteen times (fewer repeat the first), for the
    // state pass's scan of sixteen characters at once; unused with more than four.
    alignas(16) std::array<std::array<char, 16>, 4> openerScanBytes {};
    // Per character, bit i set when opener i begins with it, in the parser's order: single
    // comment, alternative single comment, comment, alternative comment, string, alternative
    // string, Somethink.
    std::array<std::uint8_t, 256> openerMask {};
    // Every marker the state pass reads (openers, closers, StringContinue, Preprocessor,
    // SingleCommentExt) is ASCII other than "?": then a UTF-8 line gives the same state read
    // as its bytes as read converted, since its ASCII characters stay as they are and every
    // other character is bytes outside ASCII or a "?" of the conversion.
    bool asciiStateMarkers = false;
    // Per word list (Keywords 1 to 4, then Parametrs): bit min(length, 63) for each entry, so
    // that a word of a length no entry has skips the list.
    std::array<std::uint64_t, 5> wordLengths {};
    bool MayHoldWord(int list, size_t length) const
    {
        return (wordLengths[static_cast<size_t>(list)] >> std::min<size_t>(length, 63)) & 1u;
    }
    // Per word list: the indexes of its entries ordered by length, then by their bytes (folded
    // when matchCase is off), so that a lookup in a list of any size is a binary search.
    std::array<std::vector<std::uint32_t>, 5> wordOrder;
    bool wordOrderFolded = false; // whether wordOrder was made without letter case
    /// Whether word list `list` (0 to 3: Keywords 1 to 4; 4: Parametrs) holds `word`, with
    /// letter case when matchCase is set: the answer of a scan of the list in its order.
    bool HoldsWord(int list, std::string_view word) const;

    bool IsLoaded() const { return !path.empty(); }
    /// Releases every text and word list and the path; the colour table stays.
    void Clear();
    /// Makes the character sets again after the character texts changed.
    void UpdateLookups();
};

/// Reads the scheme file at `path` into `scheme` (released first). A missing or unreadable
/// file still gives a loaded scheme whose keys all take their defaults. An empty path gives
/// no scheme and sets colour 1 back to its default.
void LoadSyntaxSchemeFile(const std::string& path, CSyntaxScheme& scheme);

/// Boolean values: empty gives `def`; "true" or "yes" in any letter case give true; else the
/// leading decimal digits, non-zero being true. Only the first 64 characters count.
bool ReadSchemeBool(std::string_view value, bool def);
/// Colour values: empty gives `def`; else the leading decimal digits as an unsigned 32-bit
/// number (wrapping), so a hexadecimal form reads as 0. Only the first 64 characters count.
SchemeColourValue ReadSchemeColour(std::string_view value, SchemeColourValue def);

/// The key the automatic choice looks for: ";" + the text after the last "." of `path` (the
/// whole path when it holds none) in ASCII capitals + ";".
std::string SchemeSearchKey(std::string_view path);
/// Whether a SupportedFiles value lists the search key (letter case does not matter).
bool SupportedFilesMatch(std::string_view supportedFiles, std::string_view searchKey);

/// The schemes offered to the user: the files "*.csx" of one folder, one for each command id
/// from ID_SYNTAX_FIRST.
class CSchemeCatalog final : public CFileCatalog
{
public:
    static constexpr int kMaxSchemes = ID_SYNTAX_LAST - ID_SYNTAX_FIRST + 1;

    CSchemeCatalog()
        : CFileCatalog(".csx", kMaxSchemes)
    { }

    /// The path of scheme `index` (folder + name + ".csx"); empty outside the list.
    std::string SchemePath(int index) const { return Path(index); }
    /// The first scheme in list order whose SupportedFiles holds the extension of
    /// `documentPath`, or -1. An empty document path gives -1.
    int FindForDocument(std::string_view documentPath) const;

    /// The catalog of the running program: the folder "Syntax/" beside the executable,
    /// discovered on first use (tests may Discover() another folder first).
    static CSchemeCatalog& Program();
};

} // namespace corla
