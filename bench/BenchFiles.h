#pragma once

// Text files of the benchmarks: deterministic Cyrillic prose in Windows-1251 or UTF-8.

#include <cstdint>
#include <cstdio>
#include <string>

namespace corla::bench {

// Deterministic text: a linear congruential generator, no library randomness.
class CGenerator
{
public:
    std::uint32_t Next()
    {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(m_state >> 33);
    }
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }

private:
    std::uint64_t m_state = 0x5eed;
};

// One Windows-1251 Cyrillic word (small letters 0xE0..0xFF, a capital now and then).
inline void AppendWord1251(CGenerator& gen, std::string& out)
{
    const int letters = 2 + gen.Below(9);
    for (int i = 0; i < letters; ++i) {
        const int letter = gen.Below(32);
        const bool capital = i == 0 && gen.Below(8) == 0;
        out += static_cast<char>((capital ? 0xC0 : 0xE0) + letter);
    }
}

// The same letters in UTF-8: U+0410 + letter for capitals, U+0430 + letter for small ones.
inline void AppendWordUtf8(CGenerator& gen, std::string& out)
{
    const int letters = 2 + gen.Below(9);
    for (int i = 0; i < letters; ++i) {
        const int letter = gen.Below(32);
        const bool capital = i == 0 && gen.Below(8) == 0;
        const unsigned code = (capital ? 0x410u : 0x430u) + static_cast<unsigned>(letter);
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

inline void AppendPunctuation(CGenerator& gen, std::string& out)
{
    static const char* const kMarks[] = {" ", " ", " ", " ", ", ", ". ", " - ", " 42 "};
    out += kMarks[gen.Below(8)];
}

// Lines of about 80 bytes (60 to 100) until `bytes` are written.
inline bool WriteTextFile(
    const std::string& path, std::uint64_t bytes, bool utf8, const char* lineEnd)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    CGenerator gen;
    std::string line;
    std::uint64_t written = 0;
    while (written < bytes) {
        line.clear();
        const std::size_t target = 60 + static_cast<std::size_t>(gen.Below(41));
        while (line.size() < target) {
            if (utf8)
                AppendWordUtf8(gen, line);
            else
                AppendWord1251(gen, line);
            AppendPunctuation(gen, line);
        }
        line += lineEnd;
        std::fwrite(line.data(), 1, line.size(), file);
        written += line.size();
    }
    return std::fclose(file) == 0;
}

} // namespace corla::bench
