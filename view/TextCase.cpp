#include "view/TextCase.h"

namespace corla {

namespace {

// Blanks and line breaks end a word.
bool IsWordBreak(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n';
}

bool IsWhitespace(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\v' || ch == '\f';
}

} // namespace

std::string ConvertCase(std::string_view text, CaseConversion conversion)
{
    std::string out(text);
    switch (conversion) {
    case CaseConversion::Lower:
        for (char& ch : out) {
            ch = DisplayToLower(ch);
        }
        break;
    case CaseConversion::Upper:
        for (char& ch : out) {
            ch = DisplayToUpper(ch);
        }
        break;
    case CaseConversion::Invert:
        for (char& ch : out) {
            ch = IsDisplayLowerCase(ch) ? DisplayToUpper(ch) : DisplayToLower(ch);
        }
        break;
    case CaseConversion::Capitalize: {
        // The underscore counts as a letter so that "_name" is one word; characters other
        // than letters and word breaks (digits, brackets, quotes) neither start nor end a word.
        bool wordStart = true;
        for (char& ch : out) {
            if (IsWordBreak(ch)) {
                wordStart = true;
            } else if (IsDisplayLetter(ch) || ch == '_') {
                ch = wordStart ? DisplayToUpper(ch) : DisplayToLower(ch);
                wordStart = false;
            }
        }
        break;
    }
    case CaseConversion::Sentence: {
        // A full stop between digits is a decimal point, not the end of a sentence.
        bool sentenceStart = true;
        for (size_t i = 0; i < out.size(); ++i) {
            const char ch = out[i];
            if (IsWhitespace(ch)) {
                continue;
            }
            if (ch == '.') {
                if (i + 1 < out.size() && !(out[i + 1] >= '0' && out[i + 1] <= '9')) {
                    sentenceStart = true;
                }
            } else if (IsDisplayLetter(ch)) {
                out[i] = sentenceStart ? DisplayToUpper(ch) : DisplayToLower(ch);
                sentenceStart = false;
            }
        }
        break;
    }
    }
    return out;
}

} // namespace corla
