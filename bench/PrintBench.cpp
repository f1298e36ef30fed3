// Timing program for printing: bench_print [--lines N]
// Times a print job of the first page of an N-line document into a PDF file (the pages of the
// whole document are laid out for it) beside the baseline of reading every line through the
// view once, and prints their ratio, so that figures from different machines compare.

#include "bench/BenchTiming.h"
#include "text/CorlaTextBuffer.h"
#include "view/CorlaTextView.h"
#include "view/ViewPrinting.h"

#include <QApplication>
#include <QPrinter>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

using namespace corla;

int main(int argc, char** argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    int lines = 200000;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--lines") == 0) {
            lines = std::max(1, std::atoi(argv[i + 1]));
        }
    }

    std::string text;
    char line[128];
    for (int i = 0; i < lines; ++i) {
        std::snprintf(line, sizeof line,
            "\tint value_%d = compute(alpha, beta) + other; // note %d%s", i, i % 977,
            i + 1 < lines ? "\r\n" : "");
        text += line;
    }
    CCorlaTextBuffer buffer {CBufferTuning {}};
    buffer.InitNew(0);
    buffer.InsertText(nullptr, {0, 0}, text, UndoAction::Typing);
    CCorlaTextView view;
    view.AttachBuffer(&buffer);

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("bench.pdf"));
    long long sink = 0;
    const double read = bench::Time(5, 1, [&] {
        for (int l = 0; l < view.LineCount(); ++l) {
            sink += static_cast<long long>(view.LineText(l).size());
        }
    });
    bool ok = true;
    const double job = bench::Time(5, 1, [&] {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(1, 1);
        ok = PrintTextView(view, printer) && ok;
    });
    std::printf("lines %d (%lld characters)\n", lines, sink / 5);
    std::printf("reading every line once  %10.0f us\n", read);
    std::printf("print job, page 1 of all %10.0f us  (%.1f x reading)%s\n", job, job / read,
        ok ? "" : "  FAILED");
    return ok ? 0 : 1;
}
