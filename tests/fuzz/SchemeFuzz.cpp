// The scheme loader of Syntax/*.csx files: any file gives a usable scheme, and the line parser
// runs over a few lines with it.
#include "syntax/LineParser.h"
#include "syntax/SyntaxScheme.h"
#include "tests/fuzz/FuzzInput.h"

#include <cstdio>
#include <string>
#include <unistd.h>

using namespace corla;

namespace {

std::string TempPath(const char* name)
{
    const char* folder = std::getenv("TMPDIR");
    return std::string(folder && *folder ? folder : "/tmp") + "/corla-fuzz-"
        + std::to_string(::getpid()) + "-" + name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A new file each time (written beside and renamed), so that no cache keeps the last one.
    static const std::string path = TempPath("scheme.csx");
    static const std::string temp = path + ".new";
    FILE* out = std::fopen(temp.c_str(), "wb");
    if (!out)
        return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    if (std::rename(temp.c_str(), path.c_str()) != 0)
        return 0;

    CSyntaxScheme scheme;
    LoadSyntaxSchemeFile(path, scheme);
    fuzz::Check(scheme.IsLoaded(), "a scheme file gave no scheme");
    const std::string_view lines[] = {"int main() { return 0x1F; } // note", "/* open",
        "still \"open\" */ 'x' <tag attr=\"v\">", "", "\t#define X 1.5e+3"};
    unsigned state = 0;
    CColourRun runs[64];
    for (std::string_view line : lines) {
        int count = 0;
        state = ParseSchemeLine(scheme, line, state, runs, 64, count);
        fuzz::Check(count >= 0 && count <= 64, "more runs than room");
    }
    return 0;
}
