// The recovery journal's reader over any bytes: it never reads past the sound records it
// reports, and replaying them on a text either fits or is refused, never crashes.
#include "tests/fuzz/FuzzInput.h"
#include "text/CorlaTextBuffer.h"
#include "text/JournalFormat.h"

using namespace corla;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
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
