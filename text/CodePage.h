#pragma once

// Code pages: the conversions of text between the stored bytes of a file and the display code
// page (Windows-1251), the "Encodings" list and detection. Implemented in:
//   CodePage.cpp        CCodePage, conversion between code pages, line-end bytes
//   CodePageTables.cpp  the byte tables from iconv, the Windows-1251 to Unicode table, iconv names
//   CodePageDetect.cpp  the "Encodings" list, code-page and line-end detection
//   Utf8.cpp, Utf7.cpp  the UTF-8 and UTF-7 codecs

#include <string>
#include <string_view>
#include <vector>

namespace corla {

/// One entry of the "Encodings" list: the name shown in the "Text Encoding" popup and its
/// Windows code page identifier.
struct CEncodingEntry
{
    std::string name;
    int codePage = 0;
};

/// The default of the setting "Encodings" (section "Editor").
inline constexpr std::string_view kDefaultEncodings =
    "Windows>1251;Dos>866;Koi-u>21866;Koi-r>20866;Unicode (UTF-7)>65000;Unicode (UTF-8)>65001;";

/// Parses an encoding list "name>codepage;..." into at most ten entries; stops at the first
/// entry without ">" or ";". A code page that is no decimal number gives 0.
std::vector<CEncodingEntry> ParseEncodingList(std::string_view text);

/// The program-wide code-page table, in the order of the "Text Encoding" popup. The one reader
/// of the setting "Encodings": built once (first call, or the first buffer's construction),
/// thread-safe, and it does not follow later changes of the setting. Loading takes it through
/// CLoadSaveSettings::encodings.
const std::vector<CEncodingEntry>& CodePageTable();
/// The code page of entry `index` of CodePageTable(), or 0 when there is no such entry.
int CodePageAt(int index);

/// Converts `n` bytes from code page `from` into `target`, which has room for `n` bytes.
/// Single-byte code pages keep the byte count ("?" for characters the target lacks); from 1251
/// to 866 and 20866 the Ukrainian letters become Latin i/I first. Multi-byte code pages (UTF-8,
/// UTF-7) write at most `n` bytes. Returns false when a code page is unknown (the target then
/// holds a copy of the source) or the result was cut to fit.
bool ConvertCodePage(int from, int to, const char* source, char* target, int n);
/// The same conversion with the result's own length (for multi-byte code pages).
std::string ConvertText(int from, int to, std::string_view text);

/// The code page of a file: the list entry whose reading of the first 2,048 bytes gives the
/// most Windows-1251 small letters 0xE1..0xFE (ties keep the earlier entry), else `def`.
/// 0 when the file cannot be read. Uses CodePageTable().
int DetectCodePage(const std::string& path, int def);
/// The same on a sample already read, against the given list.
int DetectCodePageInSample(
    std::string_view sample, int def, const std::vector<CEncodingEntry>& entries);

/// Line-end style (0, 1 or 2) from the first line feed in the first 2,048 bytes; 0 when the
/// file cannot be read or has no line feed there.
int DetectLineEndStyle(const std::string& path);
int DetectLineEndStyleInSample(std::string_view sample);

/// "\r\n", "\n\r" or "\n" for styles 0, 1, 2; "\r\n" for anything else.
std::string_view LineEndBytes(int style);

/// How the stored bytes of one code page read as display text (Windows-1251) and back.
/// Objects are built once per code page and live for the whole run; every method is
/// thread-safe.
///
/// Single-byte code pages map byte to byte through tables. UTF-8 and UTF-7 lines read as one
/// display character per character ("?" for one Windows-1251 lacks, and for each invalid byte),
/// and display indexes map to byte offsets of characters. An unknown code page reads its bytes
/// as they are.
class CCodePage
{
public:
    enum class Kind
    {
        Identity,
        SingleByte,
        Utf8,
        Utf7
    };

    /// The converter of `codePage`; never null.
    static const CCodePage& Get(int codePage);

    int GetId() const { return m_id; }
    Kind GetKind() const { return m_kind; }
    /// Stored bytes are the display bytes (1251, or a code page the system does not know).
    bool IsIdentity() const { return m_kind == Kind::Identity; }
    /// Same number of bytes in stored and display form.
    bool KeepsLength() const { return m_kind == Kind::Identity || m_kind == Kind::SingleByte; }

    /// Appends the display form of stored `bytes` to `out`.
    void ToDisplay(std::string_view bytes, std::string& out) const;
    /// Writes the display form into `out`, which has room for bytes.size() characters (the
    /// display form is never longer); returns its length.
    int ToDisplay(std::string_view bytes, char* out) const;
    /// Appends the stored form of display `text` to `out`. For UTF-7 the result ends in direct
    /// mode, so that it can be followed by any stored bytes.
    void FromDisplay(std::string_view text, std::string& out) const;

    /// Number of display characters of stored `bytes`.
    int DisplayLength(std::string_view bytes) const;
    /// Byte offset of display index `index` in `bytes` (clamped to 0..size).
    int ByteOffset(std::string_view bytes, int index) const;
    /// Display index of the character that starts at or contains byte `offset`.
    int DisplayIndex(std::string_view bytes, int offset) const;
    /// The largest n <= limit such that bytes[0, n) ends at a character boundary.
    int FitPrefix(std::string_view bytes, int limit) const;

    /// UTF-7 only (identity elsewhere): characters inside one base64 run share bytes, so an
    /// edit must re-encode from the start of that run. SafeStart gives the largest display
    /// index <= `index` from which the stored bytes may be re-encoded, SafeEnd the smallest
    /// display index >= `index` at which the following stored bytes decode unchanged whatever
    /// direct-mode text precedes them.
    int SafeStart(std::string_view bytes, int index) const;
    int SafeEnd(std::string_view bytes, int index) const;

    /// Code points of display characters [from, to) of stored `bytes`; U+FFFD for an invalid
    /// byte, and for a byte an identity or single-byte code page does not define.
    std::u32string CodePoints(std::string_view bytes, int from, int to) const;
    /// Appends the stored form of `codePoints` ("?" where the code page lacks a character).
    void Encode(std::u32string_view codePoints, std::string& out) const;
    /// Code points of display (Windows-1251) text; U+FFFD for the one undefined byte 0x98.
    static std::u32string DisplayCodePoints(std::string_view text);

    /// Single-byte tables (identity for the other kinds).
    const unsigned char* ToDisplayTable() const { return m_toDisplay; }
    const unsigned char* FromDisplayTable() const { return m_fromDisplay; }

    CCodePage(int id, Kind kind);

private:
    int m_id = 0;
    Kind m_kind = Kind::Identity;
    unsigned char m_toDisplay[256] = {};
    unsigned char m_fromDisplay[256] = {};
    char32_t m_unicode[256] = {}; // single-byte: the code point of each byte, 0xFFFD if none

    friend struct CCodePageBuilder;
};

/// The code point of a display (Windows-1251) byte, U+FFFD for the one unassigned byte 0x98:
/// the program's one table of the display code page. Any thread.
char32_t DisplayToUnicode(unsigned char byte);
/// The display byte of a code point, or -1 when Windows-1251 has none for it.
int UnicodeToDisplay(char32_t u);

/// Columns the display form of stored `bytes` takes, a tab reaching the next multiple of
/// `tabSize` (at least 1): the width a view gives the line. Any thread.
int DisplayColumns(const CCodePage& cp, std::string_view bytes, int tabSize);

/// iconv's name for a Windows code page identifier, or empty when there is none.
std::string IconvName(int codePage);

} // namespace corla
