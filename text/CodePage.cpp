/*
 * Converts text between its stored code page and the one-byte Windows-1251 form used for display,
 * and guesses a file's code page and line ends from its first bytes. CCodePage::Get builds a page
 * on first use, choosing one of four kinds, and hands out the same object afterwards; the methods
 * then switch on that kind. Lengths, offsets and cut positions are all counted in the characters
 * that ToDisplay produces, so a change to how bytes are split into characters must be made in each
 * of those methods alike. UTF-7 is decoded into a scratch line per thread, which the next decode
 * on that thread overwrites.
 */
#include "text/CodePage.h"

#include "platform/Profile.h"
#include "text/TextTypes.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iconv.h>
#include <map>
#include <memory>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corla {

namespace {

// Serves both as the replacement character and as the mark for "no character", so a genuine U+FFFD
// in a text is also displayed as a question mark.
constexpr char32_t kInvalid = 0xFFFD;
constexpr int kSampleSize = 2048;
// Bounds both the entries taken from the setting and the entries tried in detection.
constexpr int kMaxEncodings = 10;

/// One code point of a byte through iconv; false with `incomplete` set when the byte only
/// starts a longer sequence (a multi-byte code page).
bool ByteToUnicode(iconv_t cd, unsigned char byte, char32_t& u, bool& incomplete)
{
    // Clears what an earlier byte may have left in the descriptor; otherwise a lead byte could
    // join with this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char in[1] = {static_cast<char>(byte)};
    unsigned char out[16] = {};
    char* inPtr = in;
    char* outPtr = reinterpret_cast<char*>(out);
    std::size_t inLeft = 1;
    std::size_t outLeft = sizeof(out);
    incomplete = false;
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
        // EINVAL means that the input ended inside a sequence. Other errors, such as EILSEQ for an
        // unassigned byte, leave the page a candidate for the single-byte kind.
        incomplete = errno == EINVAL;
        return false;
    }
    // The call can succeed without writing a whole UTF-32 unit, and then there is no character to
    // return.
    if (sizeof(out) - outLeft < 4)
        return false;
    // The output is asked for as little-endian and put together by shifts, so the byte order of
    // the machine plays no part.
    u = static_cast<char32_t>(out[0]) | static_cast<char32_t>(out[1]) << 8
        | static_cast<char32_t>(out[2]) << 16 | static_cast<char32_t>(out[3]) << 24;
    return true;
}

/// Windows-1251 and Unicode, both ways; built once from iconv.
struct CDisplayMap
{
    char32_t toUnicode[256] = {};
    std::unique_ptr<unsigned char[]> fromBmp; // 0 means no byte (U+0000 is handled apart)

    CDisplayMap()
        : fromBmp(std::make_unique<unsigned char[]>(0x10000))
    {
        iconv_t cd = iconv_open("UTF-32LE", "CP1251");
        for (int b = 0; b < 256; ++b) {
            char32_t u = kInvalid;
            bool incomplete = false;
            // Without a converter only ASCII is mapped; the upper half becomes invalid and is
            // displayed as question marks.
            if (cd == reinterpret_cast<iconv_t>(-1)) {
                u = b < 0x80 ? static_cast<char32_t>(b) : kInvalid;
            } else if (!ByteToUnicode(cd, static_cast<unsigned char>(b), u, incomplete)) {
                u = kInvalid;
            }
            toUnicode[b] = u;
            // The lowest byte wins when two bytes share a character. Byte 0 is left out because 0
            // in this table means "none".
            if (u != kInvalid && u < 0x10000 && b != 0 && fromBmp[u] == 0)
                fromBmp[u] = static_cast<unsigned char>(b);
        }
        if (cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(cd);
    }

    // A question mark returned here may be a real one or stand for a missing character; a caller
    // that must know the difference has to map the byte back, as Encode does. U+0416 gives 0xC6.
    unsigned char FromUnicode(char32_t u) const
    {
        if (u == 0)
            return 0;
        if (u < 0x10000 && fromBmp[u] != 0)
            return fromBmp[u];
        return '?';
    }
};

const CDisplayMap& DisplayMap()
{
    // Built by the first caller, with the language guarding against two threads doing it at once,
    // and only read after that.
    static const CDisplayMap map;
    return map;
}

/// Length of the UTF-8 character at p (at least 1); `u` is kInvalid for an invalid byte, which
/// then counts as a character of its own.
int Utf8Next(const unsigned char* p, const unsigned char* end, char32_t& u)
{
    // The caller must make sure that p is before end, as this byte is read unchecked.
    const unsigned char c = p[0];
    if (c < 0x80) {
        u = c;
        return 1;
    }
    int need = 0;
    // The range allowed for the second byte. It is narrowed below for four lead bytes: E0 and F0
    // would otherwise admit overlong forms, ED surrogates, and F4 values above U+10FFFF.
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    // C0 and C1 could only start overlong forms, so they fall through to the invalid case together
    // with stray continuation bytes and F5 to FF.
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
        u = kInvalid;
        return 1;
    }
    // Checks the length before p[1] is read. A cut-off sequence costs one character per byte: E2
    // 82 at the end of the text counts as two invalid characters, not one.
    if (end - p <= need || p[1] < lo || p[1] > hi) {
        u = kInvalid;
        return 1;
    }
    // The second byte has already passed its own range, so the plain continuation test starts with
    // the third.
    for (int k = 1; k <= need; ++k) {
        if (k > 1 && (p[k] < 0x80 || p[k] > 0xBF)) {
            u = kInvalid;
            return 1;
        }
        // For D0 96 the lead leaves 0x10, and 0x10 shifted by six with 0x16 added gives 0x416.
        u = (u << 6) | (p[k] & 0x3F);
    }
    return need + 1;
}

void AppendUtf8(char32_t u, std::string& out)
{
    // Surrogates and values past the Unicode range have no UTF-8 form; writing the replacement
    // character keeps the output well formed.
    if (u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF))
        u = kInvalid;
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

#if defined(__SSE2__)
// The 16 bytes from kTailKeep + k keep the last k bytes of a chunk.
constexpr unsigned char kTailKeep[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

int SumOfBytes(__m128i v)
{
    // The sum of absolute differences against zero adds up the eight bytes of each half. A half is
    // at most 8 * 255 = 2040, so reading 16 bits of the upper one is enough.
    const __m128i sums = _mm_sad_epu8(v, _mm_setzero_si128());
    return _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
}
#endif

// The display length of UTF-8 text made of ASCII and two-byte characters only (Cyrillic prose),
// 16 bytes at a time; -1 when the text holds anything else (three- and four-byte characters,
// invalid bytes), which the full decoder then counts.
int TwoByteUtf8Length(std::string_view bytes)
{
    // Each two-byte character has exactly one continuation byte, so the length is the byte count
    // less the continuations: D0 96 78 is 3 - 1 = 2 characters.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    int continuations = 0;
    unsigned carry = 0; // a lead byte ended the last chunk: the next byte must continue it
#if defined(__SSE2__)
    if (n >= 16) {
        // SSE2 compares bytes only as signed numbers, which is why the limits are negative.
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
            // One bit for each byte of 0x80 and above, with the bytes already counted masked off.
            const auto high = static_cast<unsigned>(_mm_movemask_epi8(b)) & keepBits;
            // A chunk of pure ASCII needs no more work, unless the chunk before ended in a lead
            // byte: then the missing continuation has to be found by the full test below.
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
            // Bit 15 is the last byte of the chunk; a lead there makes the next chunk begin with a
            // continuation.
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
            // With n = 20, 16 bytes are done and old is 12. Loading from kTailKeep + 4 gives
            // twelve zero bytes and four of 0xFF, and the matching bit mask is 0xF000.
            const __m128i keep =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(kTailKeep + 16 - old));
            // The pending lead is shifted to the first new byte, where its continuation is due.
            // Reading from p + n - 16 stays inside the text because this branch requires at least
            // 16 bytes.
            if (!chunk(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16)), keep,
                    (0xFFFFu << old) & 0xFFFFu, carry << old))
                return -1;
            i = n;
        }
        continuations += SumOfBytes(counts);
    }
#endif
    // Handles texts under 16 bytes, and the whole text where SSE2 is not available. After the
    // vector path i equals n and the loop does not run.
    for (; i < n; ++i) {
        const unsigned char c = p[i];
        const bool isCont = c >= 0x80 && c <= 0xBF;
        // Fails both for a continuation without a lead and for a lead without its continuation.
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

// UTF-7: characters of a base64 run share bits, so each decoded character knows whether the
// stored bytes may be cut before it (leftSafe: everything before decodes the same whatever
// follows) and whether the bytes from it on decode the same after any terminated text
// (rightSafe).
struct CUtf7Unit
{
    // The bytes from start up to but not including end. Neighbours in a base64 run may overlap by
    // one byte, since one base64 digit can carry bits of both.
    int start = 0;
    int end = 0;
    char32_t cp = 0;
    bool leftSafe = true;
    bool rightSafe = true;
};

struct CUtf7Line
{
    std::vector<CUtf7Unit> units;
    // The same promise as leftSafe, but for a cut at the very end of the line, where there is no
    // unit to hold it.
    bool endLeftSafe = true;
};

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

// Splits a line into units that together cover all its bytes. "+BBYEFg-" holds U+0416 twice: the
// first unit is bytes 0 to 4 and the second 3 to 8, both sharing the digit Y.
void DecodeUtf7(std::string_view s, CUtf7Line& line)
{
    line.units.clear();
    const int n = static_cast<int>(s.size());
    // False after a base64 run that ended without "-". Text put in at that point could be read as
    // more digits of the run, so a cut there is not leftSafe.
    bool terminated = true;
    int i = 0;
    while (i < n) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c != '+') {
            // A direct character is one byte. UTF-7 has no bytes of 0x80 and above, so each of
            // those is one invalid character.
            line.units.push_back({i, i + 1, c < 0x80 ? c : kInvalid, terminated, true});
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
        // Units inside a run start out unsafe on both sides; the first one is corrected once the
        // run has been read.
        auto emit = [&](char32_t u, int from, int to) {
            line.units.push_back({from, to, u, false, false});
        };
        for (; j < n; ++j) {
            const int v = Base64Value(static_cast<unsigned char>(s[j]));
            if (v < 0)
                break;
            // At most 14 bits wait here before six more are added, so the mask drops only bits
            // that have been used.
            bits = ((bits << 6) | static_cast<std::uint32_t>(v)) & 0x3FFFFF;
            nbits += 6;
            if (nbits < 16)
                continue;
            nbits -= 16;
            const char32_t w = (bits >> nbits) & 0xFFFF;
            const int from = unitStart;
            // If bits are left over, the next unit begins inside this same digit; otherwise it
            // begins with the following one.
            unitStart = nbits > 0 ? j : j + 1;
            // A high surrogate is held back until the next unit shows whether it is half of a
            // pair. If no low half follows, it becomes an invalid character of its own.
            if (w >= 0xD800 && w <= 0xDBFF) {
                if (haveHigh)
                    emit(kInvalid, highStart, from);
                haveHigh = true;
                high = w;
                highStart = from;
            } else if (w >= 0xDC00 && w <= 0xDFFF) {
                if (haveHigh)
                    emit(0x10000 + ((high - 0xD800) << 10) + (w - 0xDC00), highStart, j + 1);
                else
                    emit(kInvalid, from, j + 1);
                haveHigh = false;
            } else {
                if (haveHigh)
                    emit(kInvalid, highStart, from);
                haveHigh = false;
                emit(w, from, j + 1);
            }
        }
        if (haveHigh)
            emit(kInvalid, highStart, j);
        // The closing "-" belongs to the run and gives no character. Any other byte that ends the
        // run is left for the next round of the outer loop.
        const bool explicitEnd = j < n && s[j] == '-';
        const int runEnd = explicitEnd ? j + 1 : j;
        if (line.units.size() == first) {
            // "+" with no character after it: one invalid character.
            line.units.push_back({i, runEnd > i + 1 ? runEnd : i + 1, kInvalid, terminated, true});
        } else {
            // The first unit takes in the "+" and the last one any padding digits and the "-", so
            // no byte is left without a unit. Decoding can begin at the "+", which makes the first
            // unit rightSafe.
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

// The number of characters DecodeUtf7 gives, without building them: a load measures every
// line of a UTF-7 file this way.
constexpr std::array<signed char, 256> kBase64Values = [] {
    std::array<signed char, 256> t {};
    for (int c = 0; c < 256; ++c)
        t[static_cast<std::size_t>(c)] =
            static_cast<signed char>(Base64Value(static_cast<unsigned char>(c)));
    return t;
}();

// Must give exactly the number of units DecodeUtf7 would build; a change to the rules of one has
// to be repeated in the other.
int Utf7Length(std::string_view s)
{
    const char* p = s.data();
    const char* const end = p + s.size();
    int count = 0;
    while (p < end) {
        // Outside a run each byte is one character, so everything up to the next "+" is counted in
        // one step.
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
                // Eight digits of six bits are 48 bits, or three units of 16. The sign bit of any
                // -1 survives in bad, so one test afterwards covers all eight.
                for (int k = 0; k < 8; ++k) {
                    const int v = kBase64Values[static_cast<unsigned char>(p[k])];
                    bad |= v;
                    group = (group << 6) | static_cast<std::uint64_t>(v & 63);
                }
                const auto half = [](std::uint64_t u) { return (u & 0xF800) == 0xD800; };
                // Nothing has been consumed at this point, so the single steps below read the same
                // digits again and deal with the surrogate or the end of the run.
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
            // Used bits are not masked off here; they move out at the top, and only the bits below
            // nbits + 16 are looked at.
            bits = (bits << 6) | static_cast<std::uint32_t>(v);
            nbits += 6;
            if (nbits < 16)
                continue;
            nbits -= 16;
            const std::uint32_t w = (bits >> nbits) & 0xFFFF;
            if (w >= 0xD800 && w <= 0xDBFF) {
                // A second high surrogate turns the one before it into an invalid character and
                // then waits in its place.
                units += haveHigh ? 1 : 0;
                haveHigh = true;
            } else if (w >= 0xDC00 && w <= 0xDFFF) {
                ++units; // a pair, or a lone low half
                haveHigh = false;
            } else {
                // Two when a lone high surrogate was waiting: the invalid character for it and
                // this one.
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

// The reference is good only until the next decode on the same thread. Callers finish with the
// units before they call anything that decodes UTF-7 again, and the vector keeps its capacity
// between lines.
CUtf7Line& Utf7Scratch()
{
    thread_local CUtf7Line line;
    return line;
}

bool Utf7Direct(char32_t c)
{
    // Anything else goes into a base64 run, a carriage return included. The plus is handled by the
    // encoder, which has a short form for it.
    return c == U'\t' || c == U'\n'
        || (c >= 0x20 && c < 0x7F && c != U'+' && c != U'\\' && c != U'~');
}

// Closes each run with "-", even where it could be left out, so that its output can be cut or
// joined at the run's edges. U+0416 becomes "+BBY-".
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
        // At most four bits are waiting when 16 new ones arrive. For 0x0416 the digits B and B go
        // out and the bits 0110 stay behind.
        auto put16 = [&](std::uint32_t w) {
            bits = (bits << 16) | w;
            nbits += 16;
            while (nbits >= 6) {
                nbits -= 6;
                out += kBase64[(bits >> nbits) & 0x3F];
            }
            bits &= (1u << nbits) - 1;
        };
        // The run goes on as long as characters need it, so neighbours share one "+" and "-". The
        // character that led here needs it too, hence the loop takes at least one and the outer
        // loop moves on.
        for (; i < cps.size() && !Utf7Direct(cps[i]) && cps[i] != U'+'; ++i) {
            char32_t u = cps[i];
            if (u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF))
                u = kInvalid;
            if (u >= 0x10000) {
                // Characters beyond 16 bits are stored as a surrogate pair: U+1F600 is written as
                // D83D and DE00.
                put16(0xD800 + ((u - 0x10000) >> 10));
                put16(0xDC00 + ((u - 0x10000) & 0x3FF));
            } else {
                put16(u);
            }
        }
        // Fills the last digit with zero bits: the 0110 left from 0x0416 becomes 011000, the digit
        // Y.
        if (nbits > 0)
            out += kBase64[(bits << (6 - nbits)) & 0x3F];
        out += '-';
    }
}

struct CCodePageRegistry
{
    std::mutex lock;
    // Held by pointer, and no entry is removed, so a reference returned by Get stays good after
    // the lock is released.
    std::map<int, std::unique_ptr<CCodePage>> pages;
};

CCodePageRegistry& Registry()
{
    static CCodePageRegistry registry;
    return registry;
}

// Skips leading blanks and stops at the first character that is not a digit. No digits, a minus
// sign or a number above 2147483647 all give 0.
int ParseDecimal(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    long value = 0;
    bool any = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        any = true;
        value = value * 10 + (text[i] - '0');
        if (value > 0x7fffffff)
            return 0;
    }
    return any ? static_cast<int>(value) : 0;
}

std::string ReadSample(const std::string& path, bool& ok)
{
    std::string sample;
    ok = false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return sample;
    sample.resize(kSampleSize);
    const std::size_t got = std::fread(sample.data(), 1, sample.size(), file);
    // An empty file is a success with an empty sample; only a failed open or read leaves ok false.
    ok = !std::ferror(file);
    std::fclose(file);
    sample.resize(got);
    return sample;
}

} // namespace

struct CCodePageBuilder
{
    // Does not fail: an id that iconv cannot serve, or whose characters take several bytes,
    // becomes an identity page, and its bytes pass through unchanged.
    static std::unique_ptr<CCodePage> Build(int id)
    {
        const CDisplayMap& display = DisplayMap();
        auto identity = [&] {
            auto page = std::make_unique<CCodePage>(id, CCodePage::Kind::Identity);
            // The constructor fills in only the ASCII half; an identity page shows its bytes as
            // Windows-1251, so it needs those characters for the upper half too.
            std::copy(std::begin(display.toUnicode), std::end(display.toUnicode), page->m_unicode);
            return page;
        };
        if (id == kDisplayCodePage)
            return identity();
        if (id == 65001)
            return std::make_unique<CCodePage>(id, CCodePage::Kind::Utf8);
        if (id == 65000)
            return std::make_unique<CCodePage>(id, CCodePage::Kind::Utf7);
        const std::string name = IconvName(id);
        if (name.empty())
            return identity();
        iconv_t cd = iconv_open("UTF-32LE", name.c_str());
        if (cd == reinterpret_cast<iconv_t>(-1))
            return identity();
        auto page = std::make_unique<CCodePage>(id, CCodePage::Kind::SingleByte);
        bool multiByte = false;
        for (int b = 0; b < 256 && !multiByte; ++b) {
            char32_t u = kInvalid;
            bool incomplete = false;
            if (!ByteToUnicode(cd, static_cast<unsigned char>(b), u, incomplete)) {
                // Ends the loop at the first byte that only starts a character. UTF-16 is caught
                // here with its very first byte, while an unassigned byte just becomes invalid.
                multiByte = incomplete;
                u = kInvalid;
            }
            page->m_unicode[b] = u;
            page->m_toDisplay[b] = u == kInvalid ? '?' : display.FromUnicode(u);
        }
        iconv_close(cd);
        // Code pages with lead bytes keep their bytes as they are (shown as Windows-1251).
        if (multiByte)
            return identity();
        // The way back is derived by search: for each display byte, the lowest stored byte with
        // the same character, or a question mark when the page has none.
        for (int d = 0; d < 256; ++d) {
            const char32_t u = display.toUnicode[d];
            unsigned char to = '?';
            if (u != kInvalid) {
                for (int b = 0; b < 256; ++b) {
                    if (page->m_unicode[b] == u) {
                        to = static_cast<unsigned char>(b);
                        break;
                    }
                }
            }
            page->m_fromDisplay[d] = to;
        }
        // Code pages without the Ukrainian letters store their Latin look-alikes.
        if (id == 866 || id == 20866) {
            // Display bytes B3 and B2 are the small and capital Ukrainian i. The replacement is
            // one-way, as the stored byte reads back as the Latin letter.
            page->m_fromDisplay[0xB3] = 'i';
            page->m_fromDisplay[0xB2] = 'I';
        }
        if (id == 20866) {
            // AF and BF are the letters with two dots, which code page 866 does have, so only
            // 20866 needs this.
            page->m_fromDisplay[0xAF] = 'I';
            page->m_fromDisplay[0xBF] = 'i';
        }
        return page;
    }
};

CCodePage::CCodePage(int id, Kind kind)
    : m_id(id)
    , m_kind(kind)
{
    // Every kind starts with tables that change nothing and with ASCII only in m_unicode. The
    // UTF-8 and UTF-7 kinds leave it at that, since they decode without the tables.
    for (int i = 0; i < 256; ++i) {
        m_toDisplay[i] = static_cast<unsigned char>(i);
        m_fromDisplay[i] = static_cast<unsigned char>(i);
        m_unicode[i] = i < 0x80 ? static_cast<char32_t>(i) : kInvalid;
    }
}

const CCodePage& CCodePage::Get(int codePage)
{
    CCodePageRegistry& registry = Registry();
    // Held while the page is built, so two threads asking for the same id get one object. Build
    // must therefore not call Get, which would lock the same mutex again.
    std::lock_guard guard(registry.lock);
    auto& slot = registry.pages[codePage];
    if (!slot)
        slot = CCodePageBuilder::Build(codePage);
    return *slot;
}

void CCodePage::ToDisplay(std::string_view bytes, std::string& out) const
{
    // Every kind gives at most one display character per stored byte.
    const std::size_t at = out.size();
    out.resize(at + bytes.size());
    out.resize(at + static_cast<std::size_t>(ToDisplay(bytes, out.data() + at)));
}

// The buffer must have room for bytes.size() characters, the most any kind can give. No
// terminating zero is written; the result is the number of characters.
int CCodePage::ToDisplay(std::string_view bytes, char* out) const
{
    switch (m_kind) {
    case Kind::Identity:
        if (!bytes.empty())
            std::memcpy(out, bytes.data(), bytes.size());
        return static_cast<int>(bytes.size());
    case Kind::SingleByte:
        for (std::size_t i = 0; i < bytes.size(); ++i)
            out[i] = static_cast<char>(m_toDisplay[static_cast<unsigned char>(bytes[i])]);
        return static_cast<int>(bytes.size());
    case Kind::Utf8: {
        const CDisplayMap& display = DisplayMap();
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        const auto* end = p + bytes.size();
        char* o = out;
        while (p < end) {
            if (*p < 0x80) {
                *o++ = static_cast<char>(*p++);
                continue;
            }
            char32_t u = 0;
            // Moves on by at least one byte even for invalid input, so the loop ends and each
            // invalid byte shows as one question mark.
            p += Utf8Next(p, end, u);
            *o++ = static_cast<char>(u == kInvalid ? '?' : display.FromUnicode(u));
        }
        return static_cast<int>(o - out);
    }
    case Kind::Utf7: {
        const CDisplayMap& display = DisplayMap();
        CUtf7Line& line = Utf7Scratch();
        DecodeUtf7(bytes, line);
        char* o = out;
        for (const CUtf7Unit& unit : line.units)
            *o++ = static_cast<char>(unit.cp == kInvalid ? '?' : display.FromUnicode(unit.cp));
        return static_cast<int>(o - out);
    }
    }
    return 0;
}

void CCodePage::FromDisplay(std::string_view text, std::string& out) const
{
    switch (m_kind) {
    case Kind::Identity:
        out.append(text);
        return;
    case Kind::SingleByte: {
        const std::size_t at = out.size();
        out.resize(at + text.size());
        for (std::size_t i = 0; i < text.size(); ++i)
            out[at + i] = static_cast<char>(m_fromDisplay[static_cast<unsigned char>(text[i])]);
        return;
    }
    case Kind::Utf8: {
        const CDisplayMap& display = DisplayMap();
        for (const char c : text) {
            const auto d = static_cast<unsigned char>(c);
            // ASCII is the same byte in both forms. A display byte without a character is stored
            // as a question mark, not as an encoded U+FFFD.
            if (d < 0x80)
                out += c;
            else if (display.toUnicode[d] == kInvalid)
                out += '?';
            else
                AppendUtf8(display.toUnicode[d], out);
        }
        return;
    }
    case Kind::Utf7:
        EncodeUtf7(DisplayCodePoints(text), out);
        return;
    }
}

// Must agree with the count ToDisplay returns for the same bytes, as it measures text without
// converting it.
int CCodePage::DisplayLength(std::string_view bytes) const
{
    switch (m_kind) {
    case Kind::Identity:
    case Kind::SingleByte:
        return static_cast<int>(bytes.size());
    case Kind::Utf8: {
        // A negative result only says that the fast count does not apply, not that the text is
        // bad; the loop below then starts again from the first byte.
        if (const int simple = TwoByteUtf8Length(bytes); simple >= 0)
            return simple;
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        const auto* end = p + bytes.size();
        int count = 0;
        char32_t u = 0;
        while (p < end) {
            const unsigned char c = *p;
            // ASCII and the two-byte characters (Cyrillic) without the full decoder; anything
            // else, invalid bytes included, goes through it.
            if (c < 0x80)
                ++p;
            else if (c >= 0xC2 && c <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80)
                p += 2;
            else
                p += Utf8Next(p, end, u);
            ++count;
        }
        return count;
    }
    case Kind::Utf7:
        return Utf7Length(bytes);
    }
    return 0;
}

// An index past the end gives the byte size. In UTF-7 the result may lie inside a base64 run:
// index 1 of "+BBYEFg-" gives 3, so a place to cut there has to come from SafeStart or SafeEnd.
int CCodePage::ByteOffset(std::string_view bytes, int index) const
{
    const int size = static_cast<int>(bytes.size());
    if (index <= 0)
        return 0;
    switch (m_kind) {
    case Kind::Identity:
    case Kind::SingleByte:
        return std::min(index, size);
    case Kind::Utf8: {
        const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
        const auto* p = begin;
        const auto* end = p + bytes.size();
        char32_t u = 0;
        for (int i = 0; i < index && p < end; ++i)
            p += *p < 0x80 ? 1 : Utf8Next(p, end, u);
        return static_cast<int>(p - begin);
    }
    case Kind::Utf7: {
        CUtf7Line& line = Utf7Scratch();
        DecodeUtf7(bytes, line);
        return index < static_cast<int>(line.units.size()) ? line.units[index].start : size;
    }
    }
    return 0;
}

// Counts the characters that end at or before the offset, so an offset inside a character rounds
// down: in D0 96 offset 1 gives 0 and offset 2 gives 1.
int CCodePage::DisplayIndex(std::string_view bytes, int offset) const
{
    if (offset <= 0)
        return 0;
    switch (m_kind) {
    case Kind::Identity:
    case Kind::SingleByte:
        return std::min(offset, static_cast<int>(bytes.size()));
    case Kind::Utf8: {
        const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
        const auto* p = begin;
        const auto* end = p + bytes.size();
        char32_t u = 0;
        int index = 0;
        while (p < end) {
            const int len = *p < 0x80 ? 1 : Utf8Next(p, end, u);
            if (p - begin + len > offset)
                break;
            p += len;
            ++index;
        }
        return index;
    }
    case Kind::Utf7: {
        CUtf7Line& line = Utf7Scratch();
        DecodeUtf7(bytes, line);
        int index = 0;
        for (const CUtf7Unit& unit : line.units) {
            if (unit.end > offset)
                break;
            ++index;
        }
        return index;
    }
    }
    return 0;
}

// The longest start of the text that fits into limit bytes and ends between characters. It can be
// 0 with text left over, as for D0 96 with a limit of 1, so a caller that loops on it has to allow
// for no progress.
int CCodePage::FitPrefix(std::string_view bytes, int limit) const
{
    const int size = static_cast<int>(bytes.size());
    if (limit <= 0)
        return 0;
    if (limit >= size)
        return size;
    switch (m_kind) {
    case Kind::Identity:
    case Kind::SingleByte:
        return limit;
    case Kind::Utf8: {
        const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
        const auto* p = begin;
        const auto* end = p + bytes.size();
        char32_t u = 0;
        while (p < end) {
            const int len = *p < 0x80 ? 1 : Utf8Next(p, end, u);
            if (p - begin + len > limit)
                break;
            p += len;
        }
        return static_cast<int>(p - begin);
    }
    case Kind::Utf7: {
        CUtf7Line& line = Utf7Scratch();
        DecodeUtf7(bytes, line);
        int fit = 0;
        for (std::size_t k = 0; k < line.units.size(); ++k) {
            if (line.units[k].end > limit)
                break;
            // A prefix may end only where the next unit can be decoded by itself. "+BBYEFg-" with
            // a limit of 5 gives 0: the first character would fit, but the second depends on its
            // run.
            const bool boundary = k + 1 == line.units.size() || line.units[k + 1].rightSafe;
            if (boundary)
                fit = line.units[k].end;
        }
        return fit;
    }
    }
    return 0;
}

// Moves a cut to the left until the text before it decodes the same whatever is put behind it.
// Index 1 in "+BBYEFg-" becomes 0. The other kinds return the index as given, without clamping.
int CCodePage::SafeStart(std::string_view bytes, int index) const
{
    if (m_kind != Kind::Utf7)
        return index;
    CUtf7Line& line = Utf7Scratch();
    DecodeUtf7(bytes, line);
    const int size = static_cast<int>(line.units.size());
    int k = std::clamp(index, 0, size);
    // Position 0 ends the search at the latest, since nothing comes before it.
    while (k > 0 && !(k == size ? line.endLeftSafe : line.units[k].leftSafe))
        --k;
    return k;
}

// The counterpart to SafeStart: moves right until the rest can be decoded by itself, so index 1 in
// "+BBYEFg-" becomes 2. Together they widen a range to whole base64 runs.
int CCodePage::SafeEnd(std::string_view bytes, int index) const
{
    if (m_kind != Kind::Utf7)
        return index;
    CUtf7Line& line = Utf7Scratch();
    DecodeUtf7(bytes, line);
    const int size = static_cast<int>(line.units.size());
    int k = std::clamp(index, 0, size);
    while (k < size && !line.units[k].rightSafe)
        ++k;
    return k;
}

// Takes the characters from `from` up to but not including `to`, counted as in the display form; a
// range past the end is cut short, and an inverted one gives nothing.
std::u32string CCodePage::CodePoints(std::string_view bytes, int from, int to) const
{
    std::u32string cps;
    from = std::max(from, 0);
    switch (m_kind) {
    case Kind::Identity:
    case Kind::SingleByte:
        to = std::min(to, static_cast<int>(bytes.size()));
        for (int i = from; i < to; ++i)
            cps += m_unicode[static_cast<unsigned char>(bytes[i])];
        return cps;
    case Kind::Utf8: {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        const auto* end = p + bytes.size();
        char32_t u = 0;
        // Characters have different lengths, so the ones before the range must be decoded as well
        // to find where it begins.
        for (int i = 0; i < to && p < end; ++i) {
            p += Utf8Next(p, end, u);
            if (i >= from)
                cps += u;
        }
        return cps;
    }
    case Kind::Utf7: {
        CUtf7Line& line = Utf7Scratch();
        DecodeUtf7(bytes, line);
        to = std::min(to, static_cast<int>(line.units.size()));
        for (int i = from; i < to; ++i)
            cps += line.units[i].cp;
        return cps;
    }
    }
    return cps;
}

void CCodePage::Encode(std::u32string_view codePoints, std::string& out) const
{
    switch (m_kind) {
    case Kind::Identity: {
        const CDisplayMap& display = DisplayMap();
        for (const char32_t u : codePoints)
            out += static_cast<char>(display.FromUnicode(u));
        return;
    }
    case Kind::SingleByte:
        for (const char32_t u : codePoints) {
            // Most characters are found through the display code page's table.
            const unsigned char viaDisplay = m_fromDisplay[DisplayMap().FromUnicode(u)];
            // Mapping back proves the match, because both tables answer with a question mark for a
            // missing character. The Latin look-alikes fail this test, so they come only from
            // FromDisplay.
            if (u != kInvalid && m_unicode[viaDisplay] == u) {
                out += static_cast<char>(viaDisplay);
                continue;
            }
            char c = '?';
            // Reached for characters the page may have but Windows-1251 lacks, such as the
            // box-drawing characters of code page 866.
            for (int b = 0; b < 256; ++b) {
                if (m_unicode[b] == u && u != kInvalid) {
                    c = static_cast<char>(b);
                    break;
                }
            }
            out += c;
        }
        return;
    case Kind::Utf8:
        for (const char32_t u : codePoints)
            AppendUtf8(u, out);
        return;
    case Kind::Utf7:
        EncodeUtf7(codePoints, out);
        return;
    }
}

std::u32string CCodePage::DisplayCodePoints(std::string_view text)
{
    const CDisplayMap& display = DisplayMap();
    std::u32string cps;
    cps.reserve(text.size());
    for (const char c : text)
        cps += display.toUnicode[static_cast<unsigned char>(c)];
    return cps;
}

int DisplayColumns(const CCodePage& cp, std::string_view bytes, int tabSize)
{
    // Keeps the remainder below from dividing by zero.
    const int tab = std::max(tabSize, 1);
    // Every code page keeps a tab a tab, and a line without one is as wide as it is long.
    if (bytes.empty() || std::memchr(bytes.data(), '\t', bytes.size()) == nullptr)
        return cp.DisplayLength(bytes);
    thread_local std::string display;
    display.clear();
    cp.ToDisplay(bytes, display);
    // A tab fills up to the next multiple of the tab size: with 4, "ab", a tab and "c" go through
    // columns 2 and 4 and end at 5.
    int column = 0;
    for (const char c : display)
        column += c == '\t' ? tab - column % tab : 1;
    return column;
}

// Gives a name to try, not a promise that iconv knows it; Build finds that out by opening it. Zero
// and negative ids give an empty name.
std::string IconvName(int codePage)
{
    switch (codePage) {
    case 65001:
        return "UTF-8";
    case 65000:
        return "UTF-7";
    case 20866:
        return "KOI8-R";
    case 21866:
        return "KOI8-U";
    case 20127:
        return "ASCII";
    case 10000:
        return "MACINTOSH";
    case 10007:
        return "MAC-CYRILLIC";
    case 10017:
        return "MACUKRAINIAN";
    case 1200:
        return "UTF-16LE";
    case 1201:
        return "UTF-16BE";
    case 28603:
        return "ISO-8859-13";
    case 28605:
        return "ISO-8859-15";
    default:
        break;
    }
    if (codePage >= 28591 && codePage <= 28599)
        return "ISO-8859-" + std::to_string(codePage - 28590);
    if (codePage > 0)
        return "CP" + std::to_string(codePage);
    return {};
}

// Reads entries of the form name>number; one after another, so "A>1251;B>866;" gives two. The
// closing semicolon is required: a last entry without it is dropped, and parsing stops at the
// first incomplete one.
std::vector<CEncodingEntry> ParseEncodingList(std::string_view text)
{
    std::vector<CEncodingEntry> entries;
    while (!text.empty() && static_cast<int>(entries.size()) < kMaxEncodings) {
        const std::size_t gt = text.find('>');
        if (gt == std::string_view::npos)
            break;
        const std::size_t sc = text.find(';', gt + 1);
        if (sc == std::string_view::npos)
            break;
        entries.push_back(
            {std::string(text.substr(0, gt)), ParseDecimal(text.substr(gt + 1, sc - gt - 1))});
        text.remove_prefix(sc + 1);
    }
    return entries;
}

const std::vector<CEncodingEntry>& CodePageTable()
{
    // The setting is read once, at the first call; later changes to the profile do not reach this
    // table while the program runs.
    static const std::vector<CEncodingEntry> table =
        ParseEncodingList(GetProfileString("Editor", "Encodings", kDefaultEncodings));
    return table;
}

int CodePageAt(int index)
{
    const std::vector<CEncodingEntry>& table = CodePageTable();
    // The 0 for an index outside the table is also what an entry with an unreadable number holds,
    // so the two look alike to the caller.
    if (index < 0 || static_cast<std::size_t>(index) >= table.size())
        return 0;
    return table[static_cast<std::size_t>(index)].codePage;
}

std::string ConvertText(int from, int to, std::string_view text)
{
    if (from == to)
        return std::string(text);
    std::string out;
    if (to == kDisplayCodePage) {
        CCodePage::Get(from).ToDisplay(text, out);
    } else if (from == kDisplayCodePage) {
        CCodePage::Get(to).FromDisplay(text, out);
    } else {
        // Between two other code pages through Unicode, so that nothing is lost on the way
        // that both of them have.
        const CCodePage& source = CCodePage::Get(from);
        // No code page gives more characters than bytes, so the byte count is large enough as the
        // upper end.
        CCodePage::Get(to).Encode(source.CodePoints(text, 0, static_cast<int>(text.size())), out);
    }
    return out;
}

bool ConvertCodePage(int from, int to, const char* source, char* target, int n)
{
    if (n <= 0)
        return true;
    const auto size = static_cast<std::size_t>(n);
    if (from == to) {
        // Source and target may overlap here, and in the path below too, where the whole result is
        // built in a string of its own before the target is written.
        std::memmove(target, source, size);
        return true;
    }
    const std::string out = ConvertText(from, to, std::string_view(source, size));
    // Writes at most n bytes. A longer result is cut off, and after a shorter one the rest of the
    // target keeps its old content.
    std::memcpy(target, out.data(), std::min(size, out.size()));
    auto known = [](int cp) { return cp == kDisplayCodePage || !CCodePage::Get(cp).IsIdentity(); };
    // False means that the result was cut or that one of the pages fell back to identity; the
    // target has been written all the same.
    return known(from) && known(to) && out.size() <= size;
}

// Tries each listed code page and keeps the one whose display text has the most bytes from E1 to
// FE, the small Cyrillic letters б to ю. The UTF-8 bytes of "привет" score 6 when read as UTF-8
// and 0 when read as Windows-1251.
int DetectCodePageInSample(
    std::string_view sample, int def, const std::vector<CEncodingEntry>& entries)
{
    int best = def;
    int bestCount = 0;
    const std::size_t limit = std::min<std::size_t>(entries.size(), kMaxEncodings);
    for (std::size_t e = 0; e < limit; ++e) {
        const std::string converted = ConvertText(entries[e].codePage, kDisplayCodePage, sample);
        const std::size_t n = std::min(converted.size(), sample.size());
        int count = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const auto c = static_cast<unsigned char>(converted[i]);
            if (c >= 0xE1 && c <= 0xFE)
                ++count;
        }
        // Strictly greater, so a tie goes to the entry listed first, and def stays when no page
        // yields such a letter.
        if (count > bestCount) {
            best = entries[e].codePage;
            bestCount = count;
        }
    }
    return best;
}

int DetectCodePage(const std::string& path, int def)
{
    bool ok = false;
    const std::string sample = ReadSample(path, ok);
    // An unreadable file gives 0 rather than def, so the caller can tell it from a sample that
    // decided nothing.
    if (!ok)
        return 0;
    return DetectCodePageInSample(sample, def, CodePageTable());
}

// Only the first line feed decides. A carriage return before it gives kLineEndDos, one after it
// kLineEndUnix, and a bare line feed kLineEndMac; a sample without any line feed counts as
// kLineEndDos.
int DetectLineEndStyleInSample(std::string_view sample)
{
    const std::size_t lf = sample.find('\n');
    if (lf == std::string_view::npos)
        return kLineEndDos;
    if (lf > 0 && sample[lf - 1] == '\r')
        return kLineEndDos;
    // A line feed that is the last byte of the sample has no successor to look at and counts as a
    // bare one.
    if (lf + 1 < sample.size() && sample[lf + 1] == '\r')
        return kLineEndUnix;
    return kLineEndMac;
}

int DetectLineEndStyle(const std::string& path)
{
    bool ok = false;
    const std::string sample = ReadSample(path, ok);
    return ok ? DetectLineEndStyleInSample(sample) : kLineEndDos;
}

// The reverse of the detection above, so a detected style writes the same bytes again. Unknown
// values give "\r\n", and the views point to literals that stay valid.
std::string_view LineEndBytes(int style)
{
    switch (style) {
    case kLineEndUnix:
        return "\n\r";
    case kLineEndMac:
        return "\n";
    default:
        return "\r\n";
    }
}

} // namespace corla
