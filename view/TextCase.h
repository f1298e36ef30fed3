#pragma once

#include "text/DisplayCase.h"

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

/// `text` (display bytes, lines joined by "\r\n") with `conversion` applied; never changes
/// the length and touches nothing but letters.
std::string ConvertCase(std::string_view text, CaseConversion conversion);

} // namespace corla
