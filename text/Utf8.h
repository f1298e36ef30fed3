#pragma once

// The UTF-8 codec under CCodePage (text/CodePage.h); used by the code-page files only.

#include <string>
#include <string_view>

namespace corla {

/// What an invalid byte or an unknown character decodes to.
inline constexpr char32_t kReplacementChar = 0xFFFD;

/// Length of the UTF-8 character at p (at least 1); `u` is kReplacementChar for an invalid
/// byte, which then counts as a character of its own.
int Utf8Next(const unsigned char* p, const unsigned char* end, char32_t& u);

/// Appends `u` as UTF-8 (U+FFFD for a surrogate or a value beyond U+10FFFF).
void AppendUtf8(char32_t u, std::string& out);

/// The display length of UTF-8 text made of ASCII and two-byte characters only (Cyrillic prose),
/// 16 bytes at a time; -1 when the text holds anything else (three- and four-byte characters,
/// invalid bytes), which the full decoder then counts.
int TwoByteUtf8Length(std::string_view bytes);

} // namespace corla
