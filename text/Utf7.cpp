#include "text/Utf7.h"

#include "text/Utf8.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace corla {

namespace {

constexpr int Base64Value(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<signed char, 256> kBase64Values = [] {
    std::array<signed char, 256> t {};
    for (int c = 0; c < 256; ++c)
        t[static_cast<std::size_t>(c)] =
            static_cast<signed char>(Base64Value(static_cast<unsigned char>(c)));
    return t;
}();

bool Utf7Direct(char32_t c)
{
    return c == U'\t' || c == U'\n'
        || (c >= 0x20 && c < 0x7F && c != U'+' && c != U'\\' && c != U'~');
}

} // namespace

void DecodeUtf7(std::string_view s, CUtf7Line& line)
{
    line.units.clear();
    const int n = static_cast<int>(s.size());
    bool terminated = true;
    int i = 0;
    while (i < n) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c != '+') {
            line.units.push_back({i, i + 1, c < 0x80 ? c : kReplacementChar, terminated, true});
            terminated = true;
            ++i;
            continue;
        }
        if (i + 1 < n && s[i + 1] == '-') {
            line.units.push_back({i, i + 2, U'+', terminated, true});
            terminated = true;
            i += 2;
            continue;
        }
        const std::size_t first = line.units.size();
        std::uint32_t bits = 0;
        int nbits = 0;
        int unitStart = i;
        bool haveHigh = false;
        char32_t high = 0;
        int highStart = 0;
        int j = i + 1;
        auto emit = [&](char32_t u, int from, int to) {
            line.units.push_back({from, to, u, false, false});
        };
        for (; j < n; ++j) {
            const int v = Base64Value(static_cast<unsigned char>(s[j]));
            if (v < 0)
                break;
            bits = ((bits << 6) | static_cast<std::uint32_t>(v)) & 0x3FFFFF;
            nbits += 6;
            if (nbits < 16)
                continue;
            nbits -= 16;
            const char32_t w = (bits >> nbits) & 0xFFFF;
            const int from = unitStart;
            unitStart = nbits > 0 ? j : j + 1;
            if (w >= 0xD800 && w <= 0xDBFF) {
                if (haveHigh)
                    emit(kReplacementChar, highStart, from);
                haveHigh = true;
                high = w;
                highStart = from;
            } else if (w >= 0xDC00 && w <= 0xDFFF) {
                if (haveHigh)
                    emit(0x10000 + ((high - 0xD800) << 10) + (w - 0xDC00), highStart, j + 1);
                else
                    emit(kReplacementChar, from, j + 1);
                haveHigh = false;
            } else {
                if (haveHigh)
                    emit(kReplacementChar, highStart, from);
                haveHigh = false;
                emit(w, from, j + 1);
            }
        }
        if (haveHigh)
            emit(kReplacementChar, highStart, j);
        const bool explicitEnd = j < n && s[j] == '-';
        const int runEnd = explicitEnd ? j + 1 : j;
        if (line.units.size() == first) {
            // "+" with no character after it: one invalid character.
            line.units.push_back(
                {i, runEnd > i + 1 ? runEnd : i + 1, kReplacementChar, terminated, true});
        } else {
            line.units[first].start = i;
            line.units[first].leftSafe = terminated;
            line.units[first].rightSafe = true;
            line.units.back().end = runEnd;
        }
        terminated = explicitEnd;
        i = std::max(runEnd, i + 1);
    }
    line.endLeftSafe = terminated;
}

int Utf7Length(std::string_view s)
{
    const char* p = s.data();
    const char* const end = p + s.size();
    int count = 0;
    while (p < end) {
        const auto* plus = static_cast<const char*>(std::memchr(p, '+', end - p));
        if (plus == nullptr)
            return count + static_cast<int>(end - p);
        count += static_cast<int>(plus - p);
        p = plus + 1;
        if (p < end && *p == '-') {
            ++count;
            ++p;
            continue;
        }
        std::uint32_t bits = 0;
        int nbits = 0;
        bool haveHigh = false;
        int units = 0;
        for (;;) {
            // Eight characters on a unit boundary are three whole units; only surrogate halves
            // need the step by step count.
            while (nbits == 0 && !haveHigh && end - p >= 8) {
                std::uint64_t group = 0;
                int bad = 0;
                for (int k = 0; k < 8; ++k) {
                    const int v = kBase64Values[static_cast<unsigned char>(p[k])];
                    bad |= v;
                    group = (group << 6) | static_cast<std::uint64_t>(v & 63);
                }
                const auto half = [](std::uint64_t u) { return (u & 0xF800) == 0xD800; };
                if (bad < 0 || half(group >> 32) || half(group >> 16) || half(group))
                    break;
                units += 3;
                p += 8;
            }
            if (p >= end)
                break;
            const int v = kBase64Values[static_cast<unsigned char>(*p)];
            if (v < 0)
                break;
            ++p;
            bits = (bits << 6) | static_cast<std::uint32_t>(v);
            nbits += 6;
            if (nbits < 16)
                continue;
            nbits -= 16;
            const std::uint32_t w = (bits >> nbits) & 0xFFFF;
            if (w >= 0xD800 && w <= 0xDBFF) {
                units += haveHigh ? 1 : 0;
                haveHigh = true;
            } else if (w >= 0xDC00 && w <= 0xDFFF) {
                ++units; // a pair, or a lone low half
                haveHigh = false;
            } else {
                units += haveHigh ? 2 : 1;
                haveHigh = false;
            }
        }
        units += haveHigh ? 1 : 0;
        count += units > 0 ? units : 1; // "+" with nothing after it is one invalid character
        if (p < end && *p == '-')
            ++p;
    }
    return count;
}

CUtf7Line& Utf7Scratch()
{
    thread_local CUtf7Line line;
    return line;
}

void EncodeUtf7(std::u32string_view cps, std::string& out)
{
    std::size_t i = 0;
    while (i < cps.size()) {
        const char32_t c = cps[i];
        if (c == U'+') {
            out += "+-";
            ++i;
            continue;
        }
        if (Utf7Direct(c)) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        out += '+';
        std::uint32_t bits = 0;
        int nbits = 0;
        auto put16 = [&](std::uint32_t w) {
            bits = (bits << 16) | w;
            nbits += 16;
            while (nbits >= 6) {
                nbits -= 6;
                out += kBase64[(bits >> nbits) & 0x3F];
            }
            bits &= (1u << nbits) - 1;
        };
        for (; i < cps.size() && !Utf7Direct(cps[i]) && cps[i] != U'+'; ++i) {
            char32_t u = cps[i];
            if (u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF))
                u = kReplacementChar;
            if (u >= 0x10000) {
                put16(0xD800 + ((u - 0x10000) >> 10));
                put16(0xDC00 + ((u - 0x10000) & 0x3FF));
            } else {
                put16(u);
            }
        }
        if (nbits > 0)
            out += kBase64[(bits << (6 - nbits)) & 0x3F];
        out += '-';
    }
}

} // namespace corla
