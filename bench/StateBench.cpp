// Timing program for the line states of a big file: bench_states [--mb N ...]
// For each size (default 20 and 200 MB of C++), in one run: a plain memchr line count of the
// bytes (the baseline), the state-only parse of every line through the parser alone, and the
// view's first GetLineEndState of the last line, which is what the first Ctrl+End costs.

#include "bench/BenchTiming.h"
#include "syntax/LineParser.h"
#include "syntax/SyntaxScheme.h"
#include "text/CorlaTextBuffer.h"
#include "view/CorlaTextView.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace corla;

namespace {

// C++ with the constructs whose states carry: block comments over lines, strings with escapes,
// line comments, preprocessor lines.
std::string MakeText(size_t bytes)
{
    static const char* const kLines[] = {
        "#include <vector>",
        "namespace demo {",
        "/* A block comment",
        "   over two lines */",
        "static const int kLimit = 42 ; // the limit",
        "int Compute(const std::vector<int>& values, double scale)",
        "{",
        "    int total = 0;",
        "    for (int v : values) { total += v * 3 ; }",
        "    const char* text = \"a \\\"quoted\\\" string\";",
        "    if (total > kLimit && scale != 1.5e+3) { return total - 1 ; }",
        "    char c = '\\'';",
        "    return static_cast<int>(total * scale);",
        "}",
        "} // namespace demo",
    };
    std::string text;
    text.reserve(bytes + 128);
    size_t i = 0;
    while (text.size() < bytes) {
        text += kLines[i++ % std::size(kLines)];
        text += "\r\n";
    }
    return text;
}

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

template <typename F> double Best(int repeats, F&& f)
{
    double best = 1e30;
    for (int i = 0; i < repeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f();
        best = std::min(best, Seconds(std::chrono::steady_clock::now() - start));
    }
    return best;
}

void Report(const char* what, double seconds, double baseline)
{
    std::printf("  %-56s %9.1f ms   x%.2f\n", what, seconds * 1000, seconds / baseline);
}

int SchemeIndex(const std::string& name)
{
    const std::vector<std::string>& names = CSchemeCatalog::Program().Names();
    return static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin());
}

} // namespace

int main(int argc, char** argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    std::vector<int> sizes;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--mb") == 0) {
            sizes.push_back(std::max(1, std::atoi(argv[i + 1])));
        }
    }
    if (sizes.empty()) {
        sizes = {20, 200};
    }
    QApplication app(argc, argv);
    CSchemeCatalog::Program().Discover(CORLA_SOURCE_SYNTAX);
    const std::string schemePath = std::string(CORLA_SOURCE_SYNTAX) + "C-C++.csx";
    CSyntaxScheme scheme;
    LoadSyntaxSchemeFile(schemePath, scheme);

    for (int mb : sizes) {
        const std::string text = MakeText(static_cast<size_t>(mb) << 20);
        CCorlaTextBuffer buffer {CBufferTuning {}};
        buffer.InitNew(0);
        buffer.InsertText(nullptr, {0, 0}, text, UndoAction::Typing);
        buffer.ResetUndo();
        const int lines = buffer.GetLineCount();
        std::printf("%d MB of C++, %d lines (best of 5)\n", mb, lines);

        volatile long long sink = 0;
        const double count = Best(5, [&] {
            long long n = 0;
            const char* p = text.data();
            const char* end = p + text.size();
            while ((p = static_cast<const char*>(std::memchr(p, '\n', end - p))) != nullptr) {
                ++n;
                ++p;
            }
            sink = sink + n;
        });
        const double parser = Best(5, [&] {
            unsigned state = 0;
            for (int i = 0; i < lines; ++i) {
                state = ParseSchemeLineState(scheme, buffer.GetLineChars(i), state);
            }
            sink = sink + state;
        });
        const double fullScan = Best(5, [&] {
            unsigned state = 0;
            int none = 0;
            for (int i = 0; i < lines; ++i) {
                state = ParseSchemeLine(scheme, buffer.GetLineChars(i), state, nullptr, 0, none);
            }
            sink = sink + state;
        });
        CCorlaTextView view;
        view.AttachBuffer(&buffer);
        const int cpp = 20462 + SchemeIndex("C-C++");
        const double cache = Best(5, [&] {
            view.SelectSyntaxScheme(20460); // choosing the scheme again drops the states
            view.SelectSyntaxScheme(cpp);
            sink = sink + view.GetLineEndState(lines - 1);
        });
        Report("memchr line count (baseline)", count, count);
        Report("state-only parse of every line, stepping every character", fullScan, count);
        Report("state-only parse of every line", parser, count);
        Report("first GetLineEndState of the last line (Ctrl+End)", cache, count);
    }
    return 0;
}
