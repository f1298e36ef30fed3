#pragma once

// Text files of the benchmarks: deterministic Cyrillic prose in Windows-1251 or UTF-8, and the
// plain read the loads are measured against.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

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

// C++ source of usual look (functions, comments, strings, preprocessor lines, indentation by
// spaces and tabs), lines ending in LF, until `bytes` are written.
inline bool WriteCppFile(const std::string& path, std::uint64_t bytes)
{
    static const char* const kLines[] = {
        "#include <vector>",
        "#include \"demo/Widget.h\"",
        "",
        "namespace demo {",
        "",
        "/* The widget's totals, over",
        "   every value it was given. */",
        "static const int kLimit = 42; // the limit",
        "",
        "int Widget::Compute(const std::vector<int>& values, double scale) const",
        "{",
        "    int total = 0;",
        "    for (int v : values) {",
        "\ttotal += v * 3; // weighted",
        "    }",
        "    const char* text = \"a \\\"quoted\\\" string\";",
        "    if (total > kLimit && scale != 1.5e+3) {",
        "        return total - 1;",
        "    }",
        "    char c = '\\'';",
        "    return static_cast<int>(total * scale) + (c == 'x' ? 1 : 0);",
        "}",
        "",
        "} // namespace demo",
    };
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    std::uint64_t written = 0;
    for (std::size_t i = 0; written < bytes; ++i) {
        const char* line = kLines[i % (sizeof kLines / sizeof kLines[0])];
        const std::size_t n = std::strlen(line);
        std::fwrite(line, 1, n, file);
        std::fputc('\n', file);
        written += n + 1;
    }
    return std::fclose(file) == 0;
}

/// The whole file read by one read() loop into one buffer of its size (not zeroed first: the
/// pages are touched only by the read itself); false when it cannot be opened.
inline bool ReadWhole(const std::string& path, std::unique_ptr<char[]>& data, std::size_t& done)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    struct stat st
    { };
    ::fstat(fd, &st);
    const auto size = static_cast<std::size_t>(st.st_size);
    data.reset(new char[size + 1]);
    done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, data.get() + done, size - done);
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    return true;
}

// The plain limit, in seconds: the file read whole (ReadWhole); -1 when it cannot be opened.
inline double PlainRead(const std::string& path)
{
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<char[]> data;
    std::size_t done = 0;
    if (!ReadWhole(path, data, done))
        return -1;
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    volatile char sink = done ? data[done / 2] : 0;
    (void)sink;
    return seconds.count();
}

// The limit of a load, in seconds: the plain read with its lines counted (memchr over the
// bytes read, as a loader has to look at each line end); `lines` gets the count.
inline double ReadAndCountLines(const std::string& path, std::uint64_t* lines = nullptr)
{
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<char[]> data;
    std::size_t done = 0;
    if (!ReadWhole(path, data, done))
        return -1;
    std::uint64_t count = 0;
    for (const char* p = data.get(); p < data.get() + done;) {
        const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(data.get() + done - p));
        if (lf == nullptr)
            break;
        ++count;
        p = static_cast<const char*>(lf) + 1;
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    if (lines)
        *lines = count;
    return seconds.count();
}

} // namespace corla::bench
