#pragma once

#include "../platform/TempFolder.h"
#include "text/CodePage.h"

#include <string>
#include <string_view>

namespace corla::test {

/// Whether the sanitizer's allocator is in: it ends the program on an allocation it cannot
/// serve where the standard one throws std::bad_alloc.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitizedAllocator = true;
#else
inline constexpr bool kSanitizedAllocator = false;
#endif

/// Windows-1251 bytes of UTF-8 text (the display form tests write words in).
inline std::string Cp1251(std::string_view utf8)
{
    return ConvertText(65001, 1251, utf8);
}

/// A small dictionary written by the test: `base` + ".aff" declaring `encoding`, and `base` +
/// ".dic" holding `words` (one a line, already in that encoding).
inline std::string WriteDictionary(const CTempFolder& folder, std::string_view name,
    std::string_view encoding, std::string_view tryLetters, std::string_view words)
{
    const std::string base = folder / name;
    int count = 0;
    for (char ch : words) {
        count += ch == '\n';
    }
    WriteFile(
        base + ".aff", "SET " + std::string(encoding) + "\nTRY " + std::string(tryLetters) + "\n");
    WriteFile(base + ".dic", std::to_string(count) + "\n" + std::string(words));
    return base;
}

/// An English dictionary of a few words, UTF-8, with two Russian words.
inline std::string WriteSmallDictionary(const CTempFolder& folder)
{
    return WriteDictionary(folder, "small", "UTF-8", "esiarntolcdugmhbyfvkwпривеtмоя",
        "hello\nworld\nwrong\nNASA\nmail\nпривет\nмир\nword\n");
}

} // namespace corla::test
