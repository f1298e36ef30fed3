// Timing program for syntax colouring: bench_syntax [--lines N] [--repaints N [--plain]]
// Prints microseconds per operation and each figure's ratio to the same operation without a
// scheme, measured in the same run.

#include "bench/BenchTiming.h"
#include "syntax/LineParser.h"
#include "syntax/SyntaxScheme.h"
#include "text/CorlaTextBuffer.h"
#include "view/CorlaTextView.h"
#include "view/RowPainter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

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
const char* const kLines[] = {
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

std::string MakeText(int lines)
{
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
    // --repaints N repaints the middle N times, coloured or with --plain not, and ends: for perf
    // (the difference of the instructions counted for two N is the cost of a repaint).
    int profileRepaints = 0;
    bool profilePlain = false;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--lines") == 0) {
            lines = std::max(1000, std::atoi(argv[i + 1]));
        } else if (std::strcmp(argv[i], "--repaints") == 0) {
            profileRepaints = std::max(1, std::atoi(argv[i + 1]));
        }
    }
    for (int i = 1; i < argc; ++i) {
        profilePlain = profilePlain || std::strcmp(argv[i], "--plain") == 0;
    }
    QApplication app(argc, argv);
    const std::string schemePath = std::string(CORLA_SOURCE_SYNTAX) + "C-C++.csx";

    CCorlaTextBuffer buffer {CBufferTuning {}};
    buffer.InitNew(0);
    buffer.InsertText(nullptr, {0, 0}, MakeText(lines), UndoAction::Typing);
    buffer.ResetUndo();
    // Two views of the buffer, one without a scheme and one with it, timed in turns so that a
    // change of the machine's load meets both sides of a ratio alike.
    CCorlaTextView view;
    CCorlaTextView coloured;
    for (CCorlaTextView* v : {&view, &coloured}) {
        v->AttachBuffer(&buffer);
        v->show();
        for (int round = 0; round < 3; ++round) {
            const QSize viewport = v->viewport()->size();
            const QSize outer = v->size();
            v->resize(
                outer.width() + v->GutterWidth() + kColumns * v->CharWidth() - viewport.width(),
                outer.height() + kRows * v->LineHeight() - viewport.height());
            QApplication::processEvents();
        }
    }
    QImage image;
    const int middle = lines / 2;
    std::printf("%d lines, %d rows of %d columns\n", lines, kRows, kColumns);

    // Repaint of the rows at the top and in the middle, states already cached; nine rounds of
    // fifty repaints each side, the ratio of each round's pair.
    auto repaint = [&](CCorlaTextView& v, int top) {
        v.ScrollToTopLine(top, true, true);
        v.RenderRows(image);
    };
    // Until the worker has computed every state.
    auto settle = [](CCorlaTextView& v) {
        QElapsedTimer clock;
        clock.start();
        while (v.IsComputingStatesAhead() && clock.elapsed() < 60000) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    };
    view.SelectSyntaxScheme(20460);
    view.LoadSyntaxScheme(std::string());
    coloured.LoadSyntaxScheme(schemePath);
    settle(coloured);
    repaint(view, middle);
    repaint(coloured, middle);
    if (profileRepaints > 0) {
        for (int i = 0; i < profileRepaints; ++i) {
            repaint(profilePlain ? view : coloured, middle);
        }
        return 0;
    }
    for (const int top : {0, middle}) {
        std::vector<double> plain;
        std::vector<double> scheme;
        std::vector<double> ratios;
        for (int round = 0; round < 9; ++round) {
            plain.push_back(Time(1, 50, [&] { repaint(view, top); }));
            scheme.push_back(Time(1, 50, [&] { repaint(coloured, top); }));
            ratios.push_back(scheme.back() / plain.back());
        }
        std::sort(plain.begin(), plain.end());
        std::sort(scheme.begin(), scheme.end());
        std::sort(ratios.begin(), ratios.end());
        const std::string where = top == 0 ? "at the top" : "in the middle";
        Report(("full repaint " + where + ", no scheme (baseline)").c_str(),
            plain[plain.size() / 2], plain[plain.size() / 2]);
        std::printf("%-62s %10.3f us   x%.2f (rounds x%.2f to x%.2f)\n",
            ("full repaint " + where + ", C/C++ scheme").c_str(), scheme[scheme.size() / 2],
            ratios[ratios.size() / 2], ratios.front(), ratios.back());
    }

    // The first paint in the middle after the states were dropped: without the worker the lines
    // above are parsed for their states alone; with it the rows wait for it, uncoloured.
    const double plainCold = Time(5, 3, [&] {
        view.LoadSyntaxScheme(std::string());
        repaint(view, middle);
    });
    coloured.SetStatesWorkerAllowed(false);
    const double schemeCold = Time(5, 3, [&] {
        coloured.LoadSyntaxScheme(schemePath);
        repaint(coloured, middle);
    });
    coloured.SetStatesWorkerAllowed(true);
    const double workerCold = Time(5, 3, [&] {
        coloured.LoadSyntaxScheme(schemePath);
        repaint(coloured, middle);
    });
    Report("first repaint in the middle, no scheme (baseline)", plainCold, plainCold);
    Report("first repaint in the middle, states of the lines above parsed", schemeCold, plainCold);
    Report("first repaint in the middle, rows waiting for the worker", workerCold, plainCold);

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

    // The row painter alone on 60 rows of the text, drawing run after run (as it must when a
    // glyph reaches out of its cell) and with one call per colour, without runs and with the
    // runs of the scheme; the parse of those rows with runs beside them.
    CFontDescription description;
    description.height = coloured.LineHeight();
    const CScreenFont font(description);
    description.weight = 700;
    const CScreenFont bold(description);
    CClassColourTable classColours {};
    for (int i = 0; i < kClassColourCount; ++i) {
        classColours[static_cast<size_t>(i)] = {
            QColor(40 * (i % 3), 30 * (i % 5), 60 * (i % 4)), QColor(255, 255, 255)};
    }
    CRowStyle style;
    style.charWidth = font.CharWidth();
    style.font = &font;
    style.boldFont = &bold;
    style.classColours = &classColours;
    style.ui.fill(QColor(255, 255, 255));
    style.ui[static_cast<size_t>(UiColour::Gutter)] = QColor(240, 240, 240);
    const int lineCount = static_cast<int>(std::size(kLines));
    std::vector<std::vector<CColourRun>> rowRuns(kRows);
    unsigned state = 0;
    for (int i = 0; i < kRows; ++i) {
        const std::string_view text = kLines[i % lineCount];
        rowRuns[static_cast<size_t>(i)].resize(3 * text.size() + 3);
        std::vector<CColourRun>& r = rowRuns[static_cast<size_t>(i)];
        state = ParseSchemeLine(scheme, text, state, r.data(), static_cast<int>(r.size()), count);
        r.resize(static_cast<size_t>(count));
    }
    const double parseRows = Time(7, 200, [&] {
        unsigned s = 0;
        for (int i = 0; i < kRows; ++i) {
            s = ParseSchemeLine(scheme, kLines[i % lineCount], s, runs.data(),
                static_cast<int>(runs.size()), count);
        }
        sink = sink + s;
    });
    const int gutter = 40;
    QImage rowImage(gutter + kColumns * style.charWidth, font.Height(), QImage::Format_RGB32);
    QPainter dc(&rowImage);
    CRowPainter painter;
    auto paintRows = [&](bool oneCall, bool schemeRuns) {
        style.oneCallPerColour = oneCall;
        for (int i = 0; i < kRows; ++i) {
            CRowContent row;
            row.line = i;
            row.text = kLines[i % lineCount];
            if (schemeRuns) {
                row.runs = rowRuns[static_cast<size_t>(i)];
            }
            painter.PaintGutter(dc, QRect(0, 0, gutter, font.Height()), style, i, false);
            painter.PaintLine(
                dc, QRect(gutter, 0, rowImage.width() - gutter, font.Height()), style, row);
        }
    };
    std::vector<double> figures[4];
    for (int round = 0; round < 9; ++round) {
        for (int k = 0; k < 4; ++k) {
            figures[k].push_back(Time(1, 50, [&] { paintRows(k % 2 == 1, k >= 2); }));
        }
    }
    for (std::vector<double>& f : figures) {
        std::sort(f.begin(), f.end());
    }
    const double painterBase = figures[0][figures[0].size() / 2];
    const char* const painterNames[] = {
        "row painter, 60 rows without runs, run after run (baseline)",
        "row painter, 60 rows without runs, one call per colour",
        "row painter, 60 rows with runs, run after run",
        "row painter, 60 rows with runs, one call per colour",
    };
    for (int k = 0; k < 4; ++k) {
        Report(painterNames[k], figures[k][figures[k].size() / 2], painterBase);
    }
    Report("parse of those 60 rows with runs", parseRows, painterBase);
    return 0;
}
