#include "text/CodePageTables.h"

#include "text/TextTypes.h"
#include "text/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace corla {

namespace {

/// One code point of a byte through iconv; false with `incomplete` set when the byte only
/// starts a longer sequence (a multi-byte code page).
bool ByteToUnicode(iconv_t cd, unsigned char byte, char32_t& u, bool& incomplete)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char in[1] = {static_cast<char>(byte)};
    unsigned char out[16] = {};
    char* inPtr = in;
    char* outPtr = reinterpret_cast<char*>(out);
    std::size_t inLeft = 1;
    std::size_t outLeft = sizeof(out);
    incomplete = false;
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
        incomplete = errno == EINVAL;
        return false;
    }
    if (sizeof(out) - outLeft < 4)
        return false;
    u = static_cast<char32_t>(out[0]) | static_cast<char32_t>(out[1]) << 8
        | static_cast<char32_t>(out[2]) << 16 | static_cast<char32_t>(out[3]) << 24;
    return true;
}

} // namespace

CDisplayMap::CDisplayMap()
    : fromBmp(std::make_unique<unsigned char[]>(0x10000))
{
    iconv_t cd = iconv_open("UTF-32LE", "CP1251");
    for (int b = 0; b < 256; ++b) {
        char32_t u = kReplacementChar;
        bool incomplete = false;
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            u = b < 0x80 ? static_cast<char32_t>(b) : kReplacementChar;
        } else if (!ByteToUnicode(cd, static_cast<unsigned char>(b), u, incomplete)) {
            u = kReplacementChar;
        }
        toUnicode[b] = u;
        if (u != kReplacementChar && u < 0x10000 && b != 0 && fromBmp[u] == 0)
            fromBmp[u] = static_cast<unsigned char>(b);
    }
    if (cd != reinterpret_cast<iconv_t>(-1))
        iconv_close(cd);
}

const CDisplayMap& DisplayMap()
{
    static const CDisplayMap map;
    return map;
}

char32_t DisplayToUnicode(unsigned char byte)
{
    return DisplayMap().toUnicode[byte];
}

int UnicodeToDisplay(char32_t u)
{
    if (u == 0)
        return 0;
    const CDisplayMap& display = DisplayMap();
    return u < 0x10000 && display.fromBmp[u] != 0 ? display.fromBmp[u] : -1;
}

std::unique_ptr<CCodePage> CCodePageBuilder::Build(int id)
{
    const CDisplayMap& display = DisplayMap();
    auto identity = [&] {
        auto page = std::make_unique<CCodePage>(id, CCodePage::Kind::Identity);
        std::copy(std::begin(display.toUnicode), std::end(display.toUnicode), page->m_unicode);
        return page;
    };
    if (id == kDisplayCodePage)
        return identity();
    if (id == 65001)
        return std::make_unique<CCodePage>(id, CCodePage::Kind::Utf8);
    if (id == 65000)
        return std::make_unique<CCodePage>(id, CCodePage::Kind::Utf7);
    const std::string name = IconvName(id);
    if (name.empty())
        return identity();
    iconv_t cd = iconv_open("UTF-32LE", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return identity();
    auto page = std::make_unique<CCodePage>(id, CCodePage::Kind::SingleByte);
    bool multiByte = false;
    for (int b = 0; b < 256 && !multiByte; ++b) {
        char32_t u = kReplacementChar;
        bool incomplete = false;
        if (!ByteToUnicode(cd, static_cast<unsigned char>(b), u, incomplete)) {
            multiByte = incomplete;
            u = kReplacementChar;
        }
        page->m_unicode[b] = u;
        page->m_toDisplay[b] = u == kReplacementChar ? '?' : display.FromUnicode(u);
    }
    iconv_close(cd);
    // Code pages with lead bytes keep their bytes as they are (shown as Windows-1251).
    if (multiByte)
        return identity();
    for (int d = 0; d < 256; ++d) {
        const char32_t u = display.toUnicode[d];
        unsigned char to = '?';
        if (u != kReplacementChar) {
            for (int b = 0; b < 256; ++b) {
                if (page->m_unicode[b] == u) {
                    to = static_cast<unsigned char>(b);
                    break;
                }
            }
        }
        page->m_fromDisplay[d] = to;
    }
    // Code pages without the Ukrainian letters store their Latin look-alikes.
    if (id == 866 || id == 20866) {
        page->m_fromDisplay[0xB3] = 'i';
        page->m_fromDisplay[0xB2] = 'I';
    }
    if (id == 20866) {
        page->m_fromDisplay[0xAF] = 'I';
        page->m_fromDisplay[0xBF] = 'i';
    }
    return page;
}

std::string IconvName(int codePage)
{
    switch (codePage) {
    case 65001:
        return "UTF-8";
    case 65000:
        return "UTF-7";
    case 20866:
        return "KOI8-R";
    case 21866:
        return "KOI8-U";
    case 20127:
        return "ASCII";
    case 10000:
        return "MACINTOSH";
    case 10007:
        return "MAC-CYRILLIC";
    case 10017:
        return "MACUKRAINIAN";
    case 1200:
        return "UTF-16LE";
    case 1201:
        return "UTF-16BE";
    case 28603:
        return "ISO-8859-13";
    case 28605:
        return "ISO-8859-15";
    default:
        break;
    }
    if (codePage >= 28591 && codePage <= 28599)
        return "ISO-8859-" + std::to_string(codePage - 28590);
    if (codePage > 0)
        return "CP" + std::to_string(codePage);
    return {};
}

} // namespace corla
