#include "view/TextCase.h"

#include <array>

namespace corla {

namespace {

// Capital and small letter of every pair outside ASCII and the run 0xC0-0xFF, whose small
// letters simply lie 0x20 above their capitals.
constexpr unsigned char kPairs[][2] = {
    {0x80, 0x90}, // Dje
    {0x81, 0x83}, // Gje
    {0x8A, 0x9A}, // Lje
    {0x8C, 0x9C}, // Nje
    {0x8D, 0x9D}, // Kje
    {0x8E, 0x9E}, // Tshe
    {0x8F, 0x9F}, // Dzhe
    {0xA1, 0xA2}, // short U
    {0xA3, 0xBC}, // Je
    {0xA5, 0xB4}, // Ghe with upturn
    {0xA8, 0xB8}, // Io
    {0xAA, 0xBA}, // Ukrainian Ie
    {0xAF, 0xBF}, // Yi
    {0xB2, 0xB3}, // Byelorussian-Ukrainian I
    {0xBD, 0xBE}, // Dze
};

struct CCaseTables
{
    std::array<unsigned char, 256> upper {};
    std::array<unsigned char, 256> lower {};
    std::array<bool, 256> isLower {};
    std::array<bool, 256> isLetter {};

    constexpr CCaseTables()
    {
        for (int i = 0; i < 256; ++i) {
            upper[i] = static_cast<unsigned char>(i);
            lower[i] = static_cast<unsigned char>(i);
        }
        auto pair = [this](int capital, int small) {
            upper[small] = static_cast<unsigned char>(capital);
            lower[capital] = static_cast<unsigned char>(small);
            isLower[small] = true;
            isLetter[small] = true;
            isLetter[capital] = true;
        };
        for (int c = 'A'; c <= 'Z'; ++c) {
            pair(c, c + 0x20);
        }
        for (int c = 0xC0; c <= 0xDF; ++c) {
            pair(c, c + 0x20);
        }
        for (const auto& p : kPairs) {
            pair(p[0], p[1]);
        }
    }
};

constexpr CCaseTables kCase;

unsigned char Byte(char ch)
{
    return static_cast<unsigned char>(ch);
}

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

char DisplayToUpper(char ch)
{
    return static_cast<char>(kCase.upper[Byte(ch)]);
}

char DisplayToLower(char ch)
{
    return static_cast<char>(kCase.lower[Byte(ch)]);
}

bool IsDisplayLetter(char ch)
{
    return kCase.isLetter[Byte(ch)];
}

bool IsDisplayLowerCase(char ch)
{
    return kCase.isLower[Byte(ch)];
}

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
