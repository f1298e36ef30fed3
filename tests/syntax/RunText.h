#pragma once

#include "syntax/LineParser.h"

#include <string>
#include <string_view>
#include <vector>

namespace corla::test {

/// A line with its runs written in: "{9}// note{1} x" (each run's colour before its first
/// character; runs at the line's end come last).
inline std::string RenderRuns(std::string_view text, const CColourRun* runs, int count)
{
    std::string out;
    int next = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        while (next < count && runs[next].position <= static_cast<int>(i)) {
            out += '{' + std::to_string(runs[next].colour) + '}';
            ++next;
        }
        if (i < text.size()) {
            out += text[i];
        }
    }
    while (next < count) { // positions past the end, should any appear
        out += '{' + std::to_string(runs[next].colour) + "}";
        ++next;
    }
    return out;
}

struct CParsed
{
    std::string rendered;
    unsigned state = 0;
};

inline CParsed ParseRendered(const CSyntaxScheme& scheme, std::string_view text, unsigned start)
{
    std::vector<CColourRun> runs(3 * text.size() + 1);
    int count = 0;
    const unsigned state =
        ParseSchemeLine(scheme, text, start, runs.data(), static_cast<int>(runs.size()), count);
    return {RenderRuns(text, runs.data(), count), state};
}

} // namespace corla::test
