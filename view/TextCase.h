#pragma once

#include <string>
#include <string_view>

namespace corla {

/// The case commands of the text view, by the way they convert a selection.
enum class CaseConversion
{
    Lower, // every letter to lower case
    Upper, // every letter to upper case
    Capitalize, // the first letter of every word upper, the others lower
    Sentence, // the first letter of every sentence upper, the others lower
    Invert, // every letter to the other case
};

/// Case pairs of the display code page (Windows-1251): ASCII letters, the Russian alphabet
/// and the other Cyrillic letters of the code page. A byte without a pair comes back unchanged.
char DisplayToUpper(char ch);
char DisplayToLower(char ch);
/// A letter with two cases in the display code page.
bool IsDisplayLetter(char ch);
bool IsDisplayLowerCase(char ch);

/// `text` (display bytes, lines joined by "\r\n") with `conversion` applied; never changes
/// the length and touches nothing but letters.
std::string ConvertCase(std::string_view text, CaseConversion conversion);

} // namespace corla
