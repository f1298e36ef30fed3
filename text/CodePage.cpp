#include "text/CodePage.h"

#include <algorithm>
#include <cstring>

namespace corla {

CCodePage::CCodePage(int id, Kind kind)
    : m_id(id)
    , m_kind(kind)
{
    for (int i = 0; i < 256; ++i) {
        m_toDisplay[i] = static_cast<unsigned char>(i);
        m_fromDisplay[i] = static_cast<unsigned char>(i);
    }
}

const CCodePage& CCodePage::Get(int codePage)
{
    static const CCodePage identity(1251, Kind::Identity);
    (void)codePage;
    return identity;
}

void CCodePage::ToDisplay(std::string_view bytes, std::string& out) const
{
    out.append(bytes);
}

void CCodePage::FromDisplay(std::string_view text, std::string& out) const
{
    out.append(text);
}

int CCodePage::DisplayLength(std::string_view bytes) const
{
    return static_cast<int>(bytes.size());
}

int CCodePage::ByteOffset(std::string_view bytes, int index) const
{
    return index < 0 ? 0 : std::min(index, static_cast<int>(bytes.size()));
}

int CCodePage::DisplayIndex(std::string_view bytes, int offset) const
{
    return ByteOffset(bytes, offset);
}

int CCodePage::FitPrefix(std::string_view bytes, int limit) const
{
    return ByteOffset(bytes, limit);
}

int CCodePage::SafeStart(std::string_view, int index) const
{
    return index;
}

int CCodePage::SafeEnd(std::string_view, int index) const
{
    return index;
}

std::vector<CEncodingEntry> ParseEncodingList(std::string_view)
{
    return {};
}

const std::vector<CEncodingEntry>& CodePageTable()
{
    static const std::vector<CEncodingEntry> table;
    return table;
}

int CodePageFromId(int)
{
    return 0;
}

bool ConvertCodePage(int, int, const char* source, char* target, int n)
{
    if (n > 0)
        std::memcpy(target, source, static_cast<std::size_t>(n));
    return true;
}

std::string ConvertText(int, int, std::string_view text)
{
    return std::string(text);
}

int DetectCodePage(const std::string&, int def)
{
    return def;
}

int DetectCodePageInSample(std::string_view, int def, const std::vector<CEncodingEntry>&)
{
    return def;
}

int DetectLineEndStyle(const std::string&)
{
    return 0;
}

int DetectLineEndStyleInSample(std::string_view)
{
    return 0;
}

std::string_view LineEndBytes(int style)
{
    return style == 1 ? "\n\r" : style == 2 ? "\n" : "\r\n";
}

std::string IconvName(int)
{
    return {};
}

} // namespace corla
