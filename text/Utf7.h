#pragma once

// The UTF-7 codec under CCodePage (text/CodePage.h); used by the code-page files only.

#include <string>
#include <string_view>
#include <vector>

namespace corla {

// Characters of a base64 run share bits, so each decoded character knows whether the stored
// bytes may be cut before it (leftSafe: everything before decodes the same whatever follows)
// and whether the bytes from it on decode the same after any terminated text (rightSafe).
struct CUtf7Unit
{
    int start = 0;
    int end = 0;
    char32_t cp = 0;
    bool leftSafe = true;
    bool rightSafe = true;
};

struct CUtf7Line
{
    std::vector<CUtf7Unit> units;
    bool endLeftSafe = true;
};

void DecodeUtf7(std::string_view s, CUtf7Line& line);
/// The number of characters DecodeUtf7 gives, without building them: a load measures every
/// line of a UTF-7 file this way.
int Utf7Length(std::string_view s);
/// A line to decode into, one per thread.
CUtf7Line& Utf7Scratch();
/// Appends the UTF-7 form of `cps`, ending in direct mode.
void EncodeUtf7(std::u32string_view cps, std::string& out);

} // namespace corla
