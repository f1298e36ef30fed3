#pragma once

#include "text/DisplayCase.h"
#include "text/TextTypes.h"

#include <string>
#include <string_view>
#include <vector>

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

/// One stretch of a selection that a case command rewrites: `length` characters from `pos`,
/// to be replaced by as many characters of the converted text from `offset`.
struct CCaseStretch
{
    CTextPos pos;
    int length = 0;
    size_t offset = 0;
    friend bool operator==(const CCaseStretch&, const CCaseStretch&) = default;
};

/// The stretches in which `converted` differs from `text` (the selection's text, which begins
/// at `start`; lines joined by "\r\n"), each from a changed letter to the last changed letter
/// before a line break or a "?". No stretch crosses a "?": in a document of another code page
/// it may stand for a character the display code page lacks, which a rewrite would turn into a
/// real question mark. The conversion keeps every length and line break, so positions found
/// in the old text hold in the new one.
std::vector<CCaseStretch> CaseStretches(
    std::string_view text, std::string_view converted, CTextPos start);

} // namespace corla
