#pragma once

// The byte tables under CCodePage (text/CodePage.h), built once from iconv; used by the
// code-page files only.

#include "text/CodePage.h"

#include <memory>

namespace corla {

/// Windows-1251 and Unicode, both ways.
struct CDisplayMap
{
    char32_t toUnicode[256] = {}; // kReplacementChar for the unassigned 0x98
    std::unique_ptr<unsigned char[]> fromBmp; // 0 means no byte (U+0000 is handled apart)

    CDisplayMap();
    /// The display byte of `u`, "?" when there is none.
    unsigned char FromUnicode(char32_t u) const
    {
        if (u == 0)
            return 0;
        if (u < 0x10000 && fromBmp[u] != 0)
            return fromBmp[u];
        return '?';
    }
};

const CDisplayMap& DisplayMap();

/// Builds the converter of one code page from iconv's tables.
struct CCodePageBuilder
{
    static std::unique_ptr<CCodePage> Build(int id);
};

} // namespace corla
