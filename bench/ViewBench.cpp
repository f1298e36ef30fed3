// Timing program for the text view: bench_view [--lines N]
// Prints microseconds per operation and each figure's ratio to a baseline measured in the
// same run (the same operation on a 100-line document), so that figures from different
// machines compare.

#include "bench/BenchTiming.h"
#include "platform/Profile.h"
#include "text/CorlaTextBuffer.h"
#include "view/CorlaTextView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace corla;

namespace {

// Times one text view at the middle and at the top of a big document against a 100-line one. Open
// builds a buffer with its view and sizes the window, Time runs an operation, and Report prints
// the result beside the small document's repaint time. The settings file must be written and
// selected before the first view is made, and the order of the steps in main matters, since caret,
// selection and scroll position carry over from one measurement to the next.
constexpr int kRows = 60;
constexpr int kColumns = 100;

// Lines numbered from `first`, so that a small document can hold the same rows as the
// middle of a big one.
std::string MakeText(int first, int lines)
{
    std::string text;
    text.reserve(static_cast<size_t>(lines) * 56);
    char line[128];
    // The last line gets no line break, so the text has exactly `lines` lines and no empty one
    // after them.
    for (int n = 0; n < lines; ++n) {
        const int i = first + n;
        std::snprintf(line, sizeof line, "\tint value_%d = compute(%d) + other; // note %d%s", i,
            i % 977, i, n + 1 < lines ? "\r\n" : "");
        text += line;
    }
    return text;
}

struct CDocumentView
{
    std::unique_ptr<CCorlaTextBuffer> buffer;
    // Declared after the buffer and so destroyed before it, because the view is attached to the
    // buffer by raw pointer. Moving the struct leaves both objects at their addresses.
    std::unique_ptr<CCorlaTextView> view;
};

CDocumentView Open(int first, int lines)
{
    CDocumentView d;
    d.buffer = std::make_unique<CCorlaTextBuffer>(CBufferTuning {});
    d.buffer->InitNew(0);
    d.buffer->InsertText(nullptr, {0, 0}, MakeText(first, lines), UndoAction::Typing);
    d.buffer->ResetUndo();
    d.view = std::make_unique<CCorlaTextView>();
    d.view->AttachBuffer(d.buffer.get());
    d.view->show();
    // The outer size less the viewport size is what the window's surroundings take. With an outer
    // width of 640, a viewport of 620, a gutter of 50 and characters of 8, the new width is 640 +
    // 50 + 800 - 620 = 870. A resize can change the gutter or scroll bars, hence the repeated
    // rounds.
    for (int round = 0; round < 3; ++round) {
        const QSize viewport = d.view->viewport()->size();
        const QSize outer = d.view->size();
        d.view->resize(outer.width() + d.view->GutterWidth() + kColumns * d.view->CharWidth()
                - viewport.width(),
            outer.height() + kRows * d.view->LineHeight() - viewport.height());
        QApplication::processEvents();
    }
    d.view->activateWindow();
    d.view->setFocus();
    QApplication::processEvents();
    return d;
}

using bench::Time;

void Report(const char* what, double us, double baseline)
{
    std::printf("%-58s %9.1f us   x%.2f\n", what, us, us / baseline);
}

void TypeKey(CCorlaTextView& view)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    // sendEvent runs the key handling before it returns, so that work falls inside the timed call.
    QApplication::sendEvent(&view, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(&view, &release);
    // The rows the change invalidated are painted here.
    QApplication::processEvents();
}

} // namespace

int main(int argc, char** argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        // Qt picks its platform while QApplication is constructed, so this has to come first. A
        // value already set by the user is kept.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    int lines = 1000000;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--lines") == 0) {
            // At least 1000 lines keep every position below inside the text: the middle is then
            // 500 or more, so middle - 30 and middle + 70 both exist. A value that is not a number
            // gives 0 and ends up as 1000.
            lines = std::max(1000, std::atoi(argv[i + 1]));
        }
    }
    const std::string folder =
        (std::filesystem::temp_directory_path() / "corla-view-bench").string();
    std::filesystem::create_directories(folder);
    const std::string settings = folder + "/Corla.ini";
    // The temporary stream closes at the end of the statement, so the file is complete before its
    // path is set.
    std::ofstream(settings, std::ios::trunc) << "[Editor]\nSmoothScroll=0\n";
    SetProfilePath(settings);

    QApplication app(argc, argv);
    const int middle = lines / 2;
    CDocumentView small = Open(middle - 30, 100);
    CDocumentView big = Open(0, lines);
    std::printf("view of %d rows x %d columns; big document %d lines\n\n", kRows, kColumns, lines);

    // repaint() paints at once, while update() would only queue the painting and leave it out of
    // the time.
    const double baseline = Time(7, 200, [&] { small.view->viewport()->repaint(); });
    Report("full repaint, 100-line document, same rows (baseline)", baseline, baseline);

    big.view->ScrollToTopLine(middle, true, true);
    big.view->PlaceCaret({5, middle + 30}, false);
    big.view->SetSelectionRange(big.view->GetCaret(), big.view->GetCaret());
    const double plain = Time(7, 200, [&] { big.view->viewport()->repaint(); });
    Report("full repaint, big document at its middle", plain, baseline);

    // Runs from above the top row to below the last: rows middle to middle + 59 lie within middle
    // - 10 to middle + 70.
    big.view->SetSelectionRange({5, middle - 10}, {5, middle + 70});
    const double selected = Time(7, 200, [&] { big.view->viewport()->repaint(); });
    Report("full repaint, big document, every row selected", selected, baseline);
    big.view->SetSelectionRange(big.view->GetCaret(), big.view->GetCaret());

    big.view->ScrollToTopLine(0, true, true);
    QApplication::processEvents();
    const double page = Time(1, 1000, [&] {
        big.view->OnVScroll(ScrollCode::PageDown, 0);
        // Handling events after each page keeps queued repaints of several pages from merging into
        // one.
        QApplication::processEvents();
    });
    Report("page down by the scroll bar and repaint (1000 pages)", page, baseline);

    {
        std::ofstream(settings, std::ios::trunc) << "[Editor]\nSmoothScroll=1\n";
        big.view->LoadSettings();
        const double smooth = Time(1, 200, [&] {
            big.view->OnVScroll(ScrollCode::PageDown, 0);
            QApplication::processEvents();
        });
        Report("page down with smooth scrolling (6 painted steps)", smooth, baseline);
        // Back to plain scrolling, so that the typing figures below are taken without animation.
        std::ofstream(settings, std::ios::trunc) << "[Editor]\nSmoothScroll=0\n";
        big.view->LoadSettings();
    }

    small.view->PlaceCaret({10, 50}, true);
    small.view->SetAnchor(small.view->GetCaret());
    const double typeSmall = Time(5, 200, [&] { TypeKey(*small.view); });
    Report("typing a character at line 50 of 100 (typing baseline)", typeSmall, baseline);

    big.view->ScrollToTopLine(middle - 30, true, true);
    big.view->PlaceCaret({10, middle}, true);
    big.view->SetAnchor(big.view->GetCaret());
    QApplication::processEvents();
    const double typeBig = Time(5, 200, [&] { TypeKey(*big.view); });
    Report("typing a character at line 500,000 of the big document", typeBig, baseline);
    std::printf("%-58s %9s      x%.2f of the typing baseline\n", "", "", typeBig / typeSmall);

    // The views go while the settings file still exists; their buffers last until main returns.
    big.view.reset();
    small.view.reset();
    SetProfilePath(std::string());
    std::filesystem::remove_all(folder);
    return 0;
}
