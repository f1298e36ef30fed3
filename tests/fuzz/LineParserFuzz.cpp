// The line colouring parser over every shipped scheme: any line, from any state, gives runs in
// order within the line and the same result each time.
#include "syntax/LineParser.h"
#include "syntax/SyntaxScheme.h"
#include "tests/fuzz/FuzzInput.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace corla;

namespace {

// The schemes are loaded on the first call and kept for the whole run, so later inputs share them
// and pay no file access.
std::vector<CSyntaxScheme>& Schemes()
{
    // Every shipped scheme, in a fixed order so that an input always picks the same one.
    static std::vector<CSyntaxScheme> schemes = [] {
        std::vector<std::string> paths;
        for (const auto& entry : std::filesystem::directory_iterator(CORLA_SYNTAX_DIR))
            if (entry.path().extension() == ".csx")
                paths.push_back(entry.path().string());
        // directory_iterator gives no set order; without sorting, a saved input could pick another
        // scheme on another machine.
        std::sort(paths.begin(), paths.end());
        std::vector<CSyntaxScheme> all(paths.size());
        for (std::size_t i = 0; i < paths.size(); ++i)
            LoadSyntaxSchemeFile(paths[i], all[i]);
        // An empty list would also make the choice by remainder below divide by zero.
        if (all.empty())
            fuzz::Broken("no shipped schemes in " CORLA_SYNTAX_DIR);
        return all;
    }();
    return schemes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::CFuzzInput input(data, size);
    const CSyntaxScheme& scheme = Schemes()[input.Byte() % Schemes().size()];
    // 0 to 39, less than the 48 places of the arrays. With 0 the parser gets a null pointer and
    // must report no runs.
    const int capacity = input.Byte() % 40; // a small room drops runs, never writes past it
    unsigned state = input.Byte() & 0x7FF;
    std::string_view text = input.Rest();
    std::array<CColourRun, 48> runs {};
    std::array<CColourRun, 48> again {};
    // At most 64 lines are parsed per input, which bounds the time one input can take.
    for (int guard = 0; guard < 64; ++guard) {
        const std::size_t br = text.find('\n');
        const std::string_view line = text.substr(0, br);
        int count = 0;
        const unsigned end =
            ParseSchemeLine(scheme, line, state, capacity ? runs.data() : nullptr, capacity, count);
        fuzz::Check(count >= 0 && count <= capacity, "more runs than room");
        for (int i = 0; i < count; ++i) {
            const CColourRun& run = runs[static_cast<std::size_t>(i)];
            fuzz::Check(run.position >= 0 && static_cast<std::size_t>(run.position) <= line.size(),
                "a run outside its line");
            // Two runs may share a position; going backwards is what fails.
            fuzz::Check(i == 0 || run.position >= runs[static_cast<std::size_t>(i - 1)].position,
                "runs out of order");
            fuzz::Check(run.colour >= 0 && run.colour < kSchemeColourCount,
                "a colour index outside the table");
        }
        // Starts from the same state as the first call, not from its end state, and writes to its
        // own array.
        int countAgain = 0;
        const unsigned endAgain = ParseSchemeLine(
            scheme, line, state, capacity ? again.data() : nullptr, capacity, countAgain);
        // The comparison stops at count, since entries behind it may be left over from an earlier
        // line.
        fuzz::Check(end == endAgain && count == countAgain
                && std::memcmp(runs.data(), again.data(),
                       sizeof(CColourRun) * static_cast<std::size_t>(count))
                    == 0,
            "the same line and state gave other runs");
        // The next line begins in the state this one ended in, so later lines run from states the
        // parser itself produced.
        state = end;
        if (br == std::string_view::npos)
            break;
        text.remove_prefix(br + 1);
    }
    return 0;
}
