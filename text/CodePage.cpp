#include "text/CodePage.h"

#include "text/CodePageTables.h"
#include "text/TextTypes.h"
#include "text/Utf7.h"
#include "text/Utf8.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace corla {

namespace {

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

} // namespace

CCodePage::CCodePage(int id, Kind kind)
    : m_id(id)
    , m_kind(kind)
{
    for (int i = 0; i < 256; ++i) {
        m_toDisplay[i] = static_cast<unsigned char>(i);
        m_fromDisplay[i] = static_cast<unsigned char>(i);
        m_unicode[i] = i < 0x80 ? static_cast<char32_t>(i) : kReplacementChar;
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
            p += Utf8Next(p, end, u);
            *o++ = static_cast<char>(u == kReplacementChar ? '?' : display.FromUnicode(u));
        }
        return static_cast<int>(o - out);
    }
    case Kind::Utf7: {
        const CDisplayMap& display = DisplayMap();
        CUtf7Line& line = Utf7Scratch();
        DecodeUtf7(bytes, line);
        char* o = out;
        for (const CUtf7Unit& unit : line.units)
            *o++ =
                static_cast<char>(unit.cp == kReplacementChar ? '?' : display.FromUnicode(unit.cp));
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
            if (d < 0x80)
                out += c;
            else if (display.toUnicode[d] == kReplacementChar)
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
            if (u != kReplacementChar && m_unicode[viaDisplay] == u) {
                out += static_cast<char>(viaDisplay);
                continue;
            }
            char c = '?';
            for (int b = 0; b < 256; ++b) {
                if (m_unicode[b] == u && u != kReplacementChar) {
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
