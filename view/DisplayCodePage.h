#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace corla {

/// The Unicode character of a display byte (Windows-1251), from the code-page table
/// (text/CodePage.h). The one byte the code page leaves unassigned, 0x98, gives U+0098, so that
/// it survives the clipboard.
char16_t DisplayCharToUnicode(unsigned char byte);

/// The display byte of a Unicode character, or -1 when Windows-1251 has none for it.
int UnicodeToDisplayChar(char16_t ch);

/// Display bytes as a QString, one character per byte.
QString DisplayToQString(std::string_view text);

/// A QString as display bytes; characters without a display byte become `missing`.
std::string QStringToDisplay(const QString& text, char missing = '?');

} // namespace corla
