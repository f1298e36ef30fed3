// Timing program for syntax colouring: bench_syntax [--lines N]
// Prints microseconds per operation and each figure's ratio to the same operation without a
// scheme, measured in the same run.

#include "bench/BenchTiming.h"
#include "syntax/LineParser.h"
#include "syntax/SyntaxScheme.h"
#include "text/CorlaTextBuffer.h"
#include "view/CorlaTextView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace corla;

namespace {

constexpr int kRows = 60;
constexpr int kColumns = 100;

// A C++ text with the constructs the scheme colours: keywords, numbers, strings, comments
// (also a block comment over lines) and preprocessor lines.
std::string MakeText(int lines)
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
        "    return static_cast<int>(total * scale);",
        "}",
        "} // namespace demo",
    };
    const int count = static_cast<int>(std::size(kLines));
    std::string text;
    for (int i = 0; i < lines; ++i) {
        text += kLines[i % count];
        if (i + 1 < lines) {
            text += "\r\n";
        }
    }
    return text;
}

using bench::Time;

void Report(const char* what, double us, double baseline)
{
    std::printf("%-62s %10.3f us   x%.2f\n", what, us, us / baseline);
}

} // namespace

int main(int argc, char** argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    int lines = 100000;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--lines") == 0) {
            lines = std::max(1000, std::atoi(argv[i + 1]));
        }
    }
    QApplication app(argc, argv);
    const std::string schemePath = std::string(CORLA_SOURCE_SYNTAX) + "C-C++.csx";

    CCorlaTextBuffer buffer {CBufferTuning {}};
    buffer.InitNew(0);
    buffer.InsertText(nullptr, {0, 0}, MakeText(lines), UndoAction::Typing);
    buffer.ResetUndo();
    CCorlaTextView view;
    view.AttachBuffer(&buffer);
    view.show();
    for (int round = 0; round < 3; ++round) {
        const QSize viewport = view.viewport()->size();
        const QSize outer = view.size();
        view.resize(
            outer.width() + view.GutterWidth() + kColumns * view.CharWidth() - viewport.width(),
            outer.height() + kRows * view.LineHeight() - viewport.height());
        QApplication::processEvents();
    }
    QImage image;
    const int middle = lines / 2;
    std::printf("%d lines, %d rows of %d columns\n", lines, kRows, kColumns);

    // Repaint of the rows at the top and in the middle, states already cached.
    auto repaint = [&](int top) {
        view.ScrollToTopLine(top, true, true);
        view.RenderRows(image);
    };
    view.SelectSyntaxScheme(20460);
    view.LoadSyntaxScheme(std::string());
    repaint(middle);
    const double plainTop = Time(7, 50, [&] { repaint(0); });
    const double plainMiddle = Time(7, 50, [&] { repaint(middle); });
    view.LoadSyntaxScheme(schemePath);
    repaint(middle);
    const double schemeTop = Time(7, 50, [&] { repaint(0); });
    const double schemeMiddle = Time(7, 50, [&] { repaint(middle); });
    Report("full repaint at the top, no scheme (baseline)", plainTop, plainTop);
    Report("full repaint at the top, C/C++ scheme", schemeTop, plainTop);
    Report("full repaint in the middle, no scheme (baseline)", plainMiddle, plainMiddle);
    Report("full repaint in the middle, C/C++ scheme", schemeMiddle, plainMiddle);

    // The first paint in the middle after the states were dropped: the lines above are parsed
    // for their states alone.
    const double plainCold = Time(5, 3, [&] {
        view.LoadSyntaxScheme(std::string());
        repaint(middle);
    });
    const double schemeCold = Time(5, 3, [&] {
        view.LoadSyntaxScheme(schemePath);
        repaint(middle);
    });
    Report("first repaint in the middle, no scheme (baseline)", plainCold, plainCold);
    Report("first repaint in the middle, states of the lines above parsed", schemeCold, plainCold);

    // The parser alone on one typical line, with runs and for the state only.
    CSyntaxScheme scheme;
    LoadSyntaxSchemeFile(schemePath, scheme);
    const std::string line = "    if (total > kLimit && scale != 1.5e+3) { return total - 1 ; }";
    std::vector<CColourRun> runs(3 * line.size());
    int count = 0;
    volatile unsigned sink = 0;
    const double copy = Time(7, 100000, [&] {
        std::string copied = line;
        sink = sink + static_cast<unsigned>(copied.size());
    });
    const double withRuns = Time(7, 100000, [&] {
        sink = sink
            + ParseSchemeLine(scheme, line, 0, runs.data(), static_cast<int>(runs.size()), count);
    });
    const double stateOnly =
        Time(7, 100000, [&] { sink = sink + ParseSchemeLine(scheme, line, 0, nullptr, 0, count); });
    const double statePass =
        Time(7, 100000, [&] { sink = sink + ParseSchemeLineState(scheme, line, 0); });
    Report("copy of a 66-character line (baseline)", copy, copy);
    Report("parse of that line with runs", withRuns, copy);
    Report("parse of that line for its state only, every character", stateOnly, copy);
    Report("the state pass of the line-state cache on that line", statePass, copy);
    return 0;
}
