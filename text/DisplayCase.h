#pragma once

namespace corla {

/// Case pairs of the display code page (Windows-1251): ASCII letters, the Russian alphabet
/// and the other Cyrillic letters of the code page. A byte without a pair comes back unchanged.
char DisplayToUpper(char ch);
char DisplayToLower(char ch);
/// A letter with two cases in the display code page.
bool IsDisplayLetter(char ch);
bool IsDisplayLowerCase(char ch);

/// The same rules as tables indexed by the byte, for loops over whole lines.
const unsigned char* DisplayUpperTable();
const unsigned char* DisplayLowerTable();

} // namespace corla
