// The recovery journal's reader over any bytes: it never reads past the sound records it
// reports, and replaying them on a text either fits or is refused, never crashes. With the first
// byte odd the checksums are made right first, so that the payloads and the replay get fuzzed
// too, not only the checksum test.
#include "tests/fuzz/FuzzInput.h"
#include "text/CorlaTextBuffer.h"
#include "text/JournalFormat.h"

#include <string>

using namespace corla;

namespace {

std::uint32_t U32At(const std::string& s, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= std::uint32_t(static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]))
            << (8 * i);
    return v;
}

void FixChecksums(std::string& s)
{
    std::size_t at = kJournalMagic.size();
    while (at + 9 <= s.size()) {
        const std::uint32_t length = U32At(s, at);
        if (s.size() - at - 9 < length)
            return;
        const std::uint32_t crc = Crc32(std::string_view(s).substr(at, 5 + length));
        for (int i = 0; i < 4; ++i)
            s[at + 5 + length + static_cast<std::size_t>(i)] =
                static_cast<char>((crc >> (8 * i)) & 0xFF);
        at += 9 + length;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    if ((data[0] & 1) != 0)
        FixChecksums(input);
    const std::string_view bytes(input);
    const CJournalScan scan = ReadJournal(bytes, nullptr);
    fuzz::Check(scan.goodBytes <= bytes.size(), "sound records past the end");
    fuzz::Check(scan.status != JournalStatus::Whole || scan.goodBytes == bytes.size(),
        "a whole journal with bytes after its records");
    const std::string_view good = bytes.substr(0, scan.goodBytes);
    const CJournalScan again = ReadJournal(good, nullptr);
    fuzz::Check(again.edits == scan.edits, "the sound records read otherwise on their own");
    CBufferTuning tuning;
    tuning.growthStep = 16;
    CCorlaTextBuffer buffer(tuning);
    buffer.InitNew(kLineEndDos);
    ReplayJournal(good, buffer);
    fuzz::Check(buffer.GetLineCount() >= 1, "a replay left no line");
    return 0;
}
