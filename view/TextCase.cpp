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

std::vector<CCaseStretch> CaseStretches(
    std::string_view text, std::string_view converted, CTextPos start)
{
    std::vector<CCaseStretch> stretches;
    CTextPos pos = start;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == converted[i]) {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                pos = {0, pos.line + 1};
                i += 2;
            } else {
                ++pos.index;
                ++i;
            }
            continue;
        }
        size_t stop = i;
        size_t lastChanged = i;
        while (stop < text.size() && text[stop] != '\r' && text[stop] != '?') {
            if (text[stop] != converted[stop]) {
                lastChanged = stop;
            }
            ++stop;
        }
        const int length = static_cast<int>(lastChanged + 1 - i);
        stretches.push_back({pos, length, i});
        pos.index += length;
        i = lastChanged + 1;
    }
    return stretches;
}

} // namespace corla
