#include "text/DisplayCase.h"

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

const unsigned char* DisplayUpperTable()
{
    return kCase.upper.data();
}

const unsigned char* DisplayLowerTable()
{
    return kCase.lower.data();
}

} // namespace corla
