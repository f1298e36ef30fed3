#include "text/Utf8.h"

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corla {

int Utf8Next(const unsigned char* p, const unsigned char* end, char32_t& u)
{
    const unsigned char c = p[0];
    if (c < 0x80) {
        u = c;
        return 1;
    }
    int need = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
        u = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 2;
        u = c & 0x0F;
        if (c == 0xE0)
            lo = 0xA0;
        else if (c == 0xED)
            hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3;
        u = c & 0x07;
        if (c == 0xF0)
            lo = 0x90;
        else if (c == 0xF4)
            hi = 0x8F;
    } else {
        u = kReplacementChar;
        return 1;
    }
    if (end - p <= need || p[1] < lo || p[1] > hi) {
        u = kReplacementChar;
        return 1;
    }
    for (int k = 1; k <= need; ++k) {
        if (k > 1 && (p[k] < 0x80 || p[k] > 0xBF)) {
            u = kReplacementChar;
            return 1;
        }
        u = (u << 6) | (p[k] & 0x3F);
    }
    return need + 1;
}

void AppendUtf8(char32_t u, std::string& out)
{
    if (u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF))
        u = kReplacementChar;
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (u >> 18));
        out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

namespace {
#if defined(__SSE2__)
// The 16 bytes from kTailKeep + k keep the last k bytes of a chunk.
constexpr unsigned char kTailKeep[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

int SumOfBytes(__m128i v)
{
    const __m128i sums = _mm_sad_epu8(v, _mm_setzero_si128());
    return _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
}
#endif

} // namespace

int TwoByteUtf8Length(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    int continuations = 0;
    unsigned carry = 0; // a lead byte ended the last chunk: the next byte must continue it
#if defined(__SSE2__)
    if (n >= 16) {
        const __m128i contBelow = _mm_set1_epi8(-64); // 0x80..0xBF are -128..-65
        const __m128i leadAbove = _mm_set1_epi8(-63); // 0xC2..0xDF are -62..-33
        const __m128i leadBelow = _mm_set1_epi8(-32);
        // Continuations are counted per byte lane (subtracting the all-ones compare), summed
        // before a lane can overflow: no population count, which plain x86-64 lacks.
        __m128i counts = _mm_setzero_si128();
        int chunks = 0;
        // One chunk, of which the bytes in `keep` (bits `keepBits`) are new; false when it
        // holds anything but ASCII and whole two-byte characters.
        const auto chunk = [&](__m128i b, __m128i keep, unsigned keepBits, unsigned carryIn) {
            const auto high = static_cast<unsigned>(_mm_movemask_epi8(b)) & keepBits;
            if (high == 0 && carryIn == 0) {
                carry = 0;
                return true;
            }
            const __m128i contBytes = _mm_and_si128(_mm_cmplt_epi8(b, contBelow), keep);
            const auto cont = static_cast<unsigned>(_mm_movemask_epi8(contBytes));
            const auto lead = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(
                                  _mm_cmpgt_epi8(b, leadAbove), _mm_cmplt_epi8(b, leadBelow))))
                & keepBits;
            // Every high byte is a lead or a continuation, and the continuations are exactly
            // the bytes after the leads.
            if ((high & ~(cont | lead)) != 0 || cont != (((lead << 1) | carryIn) & keepBits))
                return false;
            carry = lead >> 15;
            counts = _mm_sub_epi8(counts, contBytes);
            if (++chunks == 255) {
                continuations += SumOfBytes(counts);
                counts = _mm_setzero_si128();
                chunks = 0;
            }
            return true;
        };
        const __m128i all = _mm_set1_epi8(-1);
        for (; i + 16 <= n; i += 16) {
            if (!chunk(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), all, 0xFFFFu, carry))
                return -1;
        }
        if (i < n) {
            // The last bytes as the end of a chunk that overlaps the one before, whose bytes are
            // masked off: no byte-by-byte tail.
            const std::size_t old = 16 - (n - i);
            const __m128i keep =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(kTailKeep + 16 - old));
            if (!chunk(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16)), keep,
                    (0xFFFFu << old) & 0xFFFFu, carry << old))
                return -1;
            i = n;
        }
        continuations += SumOfBytes(counts);
    }
#endif
    for (; i < n; ++i) {
        const unsigned char c = p[i];
        const bool isCont = c >= 0x80 && c <= 0xBF;
        if (isCont != (carry != 0))
            return -1;
        if (isCont) {
            ++continuations;
            carry = 0;
        } else if (c >= 0xC2 && c <= 0xDF) {
            carry = 1;
        } else if (c >= 0x80) {
            return -1;
        }
    }
    if (carry != 0)
        return -1; // a lead byte at the very end
    return static_cast<int>(n) - continuations;
}

} // namespace corla
