#include "platform/Profile.h"
#include "text/CodePage.h"
#include "text/TextTypes.h"

#include <algorithm>
#include <cstdio>

namespace corla {

namespace {

constexpr int kSampleSize = 2048;
constexpr int kMaxEncodings = 10;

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
    ok = !std::ferror(file);
    std::fclose(file);
    sample.resize(got);
    return sample;
}

} // namespace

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
    static const std::vector<CEncodingEntry> table =
        ParseEncodingList(GetProfileString("Editor", "Encodings", kDefaultEncodings));
    return table;
}

int CodePageAt(int index)
{
    const std::vector<CEncodingEntry>& table = CodePageTable();
    if (index < 0 || static_cast<std::size_t>(index) >= table.size())
        return 0;
    return table[static_cast<std::size_t>(index)].codePage;
}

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
    if (!ok)
        return 0;
    return DetectCodePageInSample(sample, def, CodePageTable());
}

int DetectLineEndStyleInSample(std::string_view sample)
{
    const std::size_t lf = sample.find('\n');
    if (lf == std::string_view::npos)
        return kLineEndDos;
    if (lf > 0 && sample[lf - 1] == '\r')
        return kLineEndDos;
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

} // namespace corla
