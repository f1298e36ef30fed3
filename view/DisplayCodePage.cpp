/*
 * Converts between single display bytes and UTF-16 units, with the string functions built on the
 * two character functions. Bytes below 0x80 map to themselves, the middle range goes through a
 * table and the top 64 bytes are computed.
 */
#include "view/DisplayCodePage.h"

#include <array>

namespace corla {

namespace {

// 0x80 to 0xBF; 0xC0 to 0xFF are U+0410 to U+044F in order.
constexpr char16_t kHigh[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 0x80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 0x88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 0x90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 0x98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // 0xA0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // 0xA8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // 0xB0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // 0xB8
};

} // namespace

char16_t DisplayCharToUnicode(unsigned char byte)
{
    if (byte < 0x80) {
        return byte;
    }
    if (byte < 0xC0) {
        return kHigh[byte - 0x80];
    }
    // For example, 0xE0 gives 0x0410 + 0x20 = U+0430.
    return static_cast<char16_t>(0x0410 + (byte - 0xC0));
}

int UnicodeToDisplayChar(char16_t ch)
{
    if (ch < 0x80) {
        return ch;
    }
    if (ch >= 0x0410 && ch <= 0x044F) {
        return 0xC0 + (ch - 0x0410);
    }
    // The reverse lookup scans the same table, so both directions agree: U+20AC is found at i = 8
    // and gives 0x88.
    for (int i = 0; i < 64; ++i) {
        if (kHigh[i] == ch) {
            return 0x80 + i;
        }
    }
    return -1;
}

QString DisplayToQString(std::string_view text)
{
    // The buffer starts uninitialised, which is fine because the loop writes each of its
    // characters.
    QString out(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
    QChar* data = out.data();
    for (size_t i = 0; i < text.size(); ++i) {
        data[i] = QChar(DisplayCharToUnicode(static_cast<unsigned char>(text[i])));
    }
    return out;
}

std::string QStringToDisplay(const QString& text, char missing)
{
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    // The loop walks UTF-16 units, so a character stored as a surrogate pair yields two missing
    // bytes.
    for (QChar ch : text) {
        const int byte = UnicodeToDisplayChar(ch.unicode());
        out.push_back(byte < 0 ? missing : static_cast<char>(byte));
    }
    return out;
}

} // namespace corla
