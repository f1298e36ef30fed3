#include "view/DisplayCodePage.h"

#include "text/CodePage.h"

namespace corla {

namespace {

// The byte Windows-1251 leaves unassigned (0x98) stands for the C1 control of its own value on
// the screen and the clipboard, so that it comes back as the same byte.
constexpr unsigned char kUnassigned = 0x98;

} // namespace

char16_t DisplayCharToUnicode(unsigned char byte)
{
    if (byte == kUnassigned)
        return kUnassigned;
    return static_cast<char16_t>(DisplayToUnicode(byte));
}

int UnicodeToDisplayChar(char16_t ch)
{
    if (ch == kUnassigned)
        return kUnassigned;
    return UnicodeToDisplay(ch);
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
