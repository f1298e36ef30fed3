// Code-page detection and conversion: every offered code page reads any bytes, and the
// positions and lengths it reports agree with each other.
#include "tests/fuzz/FuzzInput.h"
#include "text/CodePage.h"

#include <string>

using namespace corla;

namespace {

constexpr int kCodePages[] = {1251, 866, 21866, 20866, 65000, 65001, 1252, 437};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::CFuzzInput input(data, size);
    const std::uint8_t choice = input.Byte();
    const int from = kCodePages[choice % std::size(kCodePages)];
    const int to = kCodePages[(choice / 8) % std::size(kCodePages)];
    const std::string_view bytes = input.Rest();
    const int n = static_cast<int>(bytes.size());

    (void)DetectLineEndStyleInSample(bytes.substr(0, 2048));
    const auto entries = ParseEncodingList(bytes);
    fuzz::Check(entries.size() <= 10, "more than ten encodings");
    (void)DetectCodePageInSample(bytes.substr(0, 2048), 1251, ParseEncodingList(kDefaultEncodings));

    const CCodePage& cp = CCodePage::Get(from);
    std::string display;
    cp.ToDisplay(bytes, display);
    const int length = cp.DisplayLength(bytes);
    fuzz::Check(static_cast<int>(display.size()) == length, "display length differs from the text");
    fuzz::Check(length <= n, "display text longer than its bytes");
    if (cp.KeepsLength())
        fuzz::Check(length == n, "a single-byte code page changed the length");

    // Positions: every display index maps to a character's first byte and back.
    const int step = length > 64 ? length / 64 : 1;
    for (int index = 0; index <= length; index += step) {
        const int offset = cp.ByteOffset(bytes, index);
        fuzz::Check(offset >= 0 && offset <= n, "a byte offset outside the bytes");
        // UTF-7 characters of one base64 run share bytes, so there a byte belongs to two.
        if (cp.GetKind() != CCodePage::Kind::Utf7)
            fuzz::Check(cp.DisplayIndex(bytes, offset) == index, "index and offset do not agree");
        const int fit = cp.FitPrefix(bytes, offset);
        fuzz::Check(fit >= 0 && fit <= offset, "FitPrefix beyond its limit");
        const int start = cp.SafeStart(bytes, index);
        const int end = cp.SafeEnd(bytes, index);
        fuzz::Check(start >= 0 && start <= index && end >= index && end <= length,
            "a safe edit range outside the text");
    }
    fuzz::Check(cp.CodePoints(bytes, 0, length).size() == static_cast<std::size_t>(length),
        "code points differ from the display length");

    // Display text back to stored bytes and on to another code page.
    std::string stored;
    cp.FromDisplay(display, stored);
    std::string again;
    cp.ToDisplay(stored, again);
    if (from != 65000 && from != 65001)
        fuzz::Check(stored.size() == display.size(), "a single-byte code page changed the length");
    (void)ConvertText(from, to, bytes);
    std::string target(bytes.size(), '\0');
    (void)ConvertCodePage(from, to, bytes.data(), target.data(), n);
    return 0;
}
