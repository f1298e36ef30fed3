// The running program's own figures, offscreen: a file opened through the document template in
// the real main window, timed until its first text is painted and until its document has the
// load's end, beside the same file loaded by a bare buffer and a plain read(); then Ctrl+End and
// Ctrl+Home on the loaded text, and keys pressed while a load runs (key event to repainted view).
// Each file is measured --rounds times, the three loads in turn, and the ratios of each round
// are given with their median and spread.
//
//   bench_window [--mb N] [--gib] [--cpp-mb N] [--rounds N] [--end-rounds N] [--folder PATH]
//                [--keep]
//   bench_window --file PATH [--file PATH ...] [--rounds N]   (existing files, in any code page)
//
// --mb sets the size of the Windows-1251 and UTF-8 files (200 MB), --gib adds a 1 GiB UTF-8 file,
// --cpp-mb N a C++ file of N MB (coloured by the C/C++ scheme; given alone, only C++ files are
// measured). Every load is also given as a ratio to the read-and-count-lines limit.
// --keys-during-load types letters during each load instead of paging, and checks that they all
// arrive, in order, as one undo step (exit status 2 when not).
// The first text is timed from the open on: the process start and the program's own start-up
// (timed once, printed apart) are not in it.

#include "app/CorlaApp.h"
#include "app/CorlaDoc.h"
#include "app/MainFrame.h"
#include "bench/BenchFigures.h"
#include "bench/BenchFiles.h"
#include "bench/BenchWindow.h"
#include "framework/MDIChildWnd.h"
#include "framework/UiDispatcher.h"
#include "resources/ResourceIds.h"
#include "text/CorlaTextBuffer.h"
#include "text/LoadSaveSettings.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace corla;
using namespace corla::bench;

int g_endRounds = 5;

class CEndListener final : public ICorlaBufferListener
{
public:
    void OnBufferChanged(ICorlaBufferListener*, const CUpdateHint*, UpdateFlags, int) override { }
    void OnLoadFinished() override { finished = true; }
    bool finished = false;
};

// The core's load through the program's own UI dispatcher, with no view.
double BufferLoad(const std::string& path)
{
    CCorlaTextBuffer buffer;
    CLoadSaveSettings settings;
    settings.autosaveAfter = 0;
    buffer.SetLoadSaveSettings(settings);
    buffer.SetUiDispatcher(&UiDispatcher());
    CEndListener listener;
    buffer.AddView(&listener);
    QElapsedTimer timer;
    timer.start();
    if (!buffer.StartLoad(path, kLineEndDetect))
        return -1;
    while (!listener.finished)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    buffer.RemoveView(&listener);
    return seconds;
}

// Times the first paint of the view that shows text, to its end: the filter passes that paint
// event on itself and takes the time when the view has painted.
class CFirstTextWatch final : public QObject
{
public:
    CFirstTextWatch(QWidget* viewport, CCorlaDoc& document, const QElapsedTimer& since)
        : m_viewport(viewport)
        , m_document(document)
        , m_since(since)
    {
        m_viewport->installEventFilter(this);
    }
    ~CFirstTextWatch() override { m_viewport->removeEventFilter(this); }

    double seconds = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_viewport || event->type() != QEvent::Paint || seconds >= 0 || m_inside
            || m_document.DocumentBuffer().GetLineCount() == 0) {
            return false;
        }
        m_inside = true;
        QCoreApplication::sendEvent(m_viewport, event);
        m_inside = false;
        seconds = Seconds(m_since);
        return true;
    }

private:
    QWidget* m_viewport;
    CCorlaDoc& m_document;
    const QElapsedTimer& m_since;
    bool m_inside = false;
};

struct CWindowFigures
{
    double firstText = -1; // seconds from the open until the first paint with text ended
    double open = -1; // seconds until the open returned (the frame and view made, the load started)
    double total = -1; // seconds from the open until the document has the load's end
    double status = -1; // seconds from the open until the status bar no longer shows the load
    std::vector<double> keys; // milliseconds per key pressed during the load
    int typed = 0; // letters typed during the load (--keys-during-load)
    bool typedArrived = false; // they begin the first line, in order, after the load
    bool typedOneStep = false; // one undo takes them all back
    double ctrlEnd = -1;
    double ctrlHome = -1;
    std::vector<double> ctrlEndAgain;
};

// Types one letter into `view` as a key press with its text; milliseconds to the repaint.
double TypeLetter(QAbstractScrollArea* view, char letter)
{
    QElapsedTimer timer;
    timer.start();
    const QString text(QChar::fromLatin1(letter));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (letter - 'a'), Qt::NoModifier, text);
    QCoreApplication::sendEvent(view, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + (letter - 'a'), Qt::NoModifier, text);
    QCoreApplication::sendEvent(view, &release);
    view->viewport()->repaint();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

bool g_typeDuringLoad = false;

CWindowFigures WindowLoad(CCorlaApp& app, const std::string& path, bool pressKeys)
{
    CWindowFigures f;
    QElapsedTimer timer;
    timer.start();
    CDocument* opened = app.OpenDocumentFile(QFile::decodeName(path.c_str()));
    auto* document = dynamic_cast<CCorlaDoc*>(opened);
    if (document == nullptr)
        return f;
    f.open = Seconds(timer);
    std::unique_ptr<CFirstTextWatch> firstText;
    if (QAbstractScrollArea* view = ActiveView(app))
        firstText = std::make_unique<CFirstTextWatch>(view->viewport(), *document, timer);
    QElapsedTimer sinceKey;
    sinceKey.start();
    int key = 0;
    std::string typed;
    while (document->IsLoadEndPending()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (pressKeys && g_typeDuringLoad && sinceKey.elapsed() >= 20) {
            // Letters at the caret, which stays at the start: they must begin the first line.
            if (QAbstractScrollArea* view = ActiveView(app);
                view != nullptr && document->DocumentBuffer().IsLoading()) {
                const char letter = static_cast<char>('a' + typed.size() % 26);
                f.keys.push_back(TypeLetter(view, letter));
                typed += letter;
            }
            sinceKey.restart();
        } else if (pressKeys && !g_typeDuringLoad && sinceKey.elapsed() >= 40) {
            if (QAbstractScrollArea* view = ActiveView(app)) {
                // Page Down and Page Up in turn, as a user paging through the first screens.
                f.keys.push_back(KeyToPaint(
                    view, (key++ % 2 == 0) ? Qt::Key_PageDown : Qt::Key_PageUp, Qt::NoModifier));
            }
            sinceKey.restart();
        }
    }
    f.total = Seconds(timer);
    const auto loading = [&app] {
        return app.MainWindow()->GetPaneText(ID_INDICATOR_POSITION).contains("Working");
    };
    while (loading() && timer.elapsed() < 5000 + f.total * 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    f.status = Seconds(timer);
    // A text that was not painted before the load's end is painted now.
    for (int i = 0; i < 100 && firstText && firstText->seconds < 0; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (firstText)
        f.firstText = firstText->seconds;
    firstText.reset();
    QCoreApplication::processEvents();
    if (g_typeDuringLoad) {
        CCorlaTextBuffer& buffer = document->DocumentBuffer();
        f.typed = static_cast<int>(typed.size());
        f.typedArrived = buffer.GetLineChars(0).substr(0, typed.size()) == typed;
        const std::string before = buffer.GetLineCount() > 1
            ? std::string(buffer.GetLineChars(0).substr(typed.size()))
            : std::string();
        if (QAbstractScrollArea* view = ActiveView(app); view != nullptr && !typed.empty()) {
            KeyToPaint(view, Qt::Key_Z, Qt::ControlModifier);
            f.typedOneStep = std::string(buffer.GetLineChars(0)) == before && !buffer.IsModified();
        }
        // Closing asks nothing of a text that is not changed.
        document->SetModifiedFlag(false);
    }
    if (QAbstractScrollArea* view = ActiveView(app)) {
        // The first Ctrl+End reaches lines never shown; later ones come back to them.
        f.ctrlEnd = KeyToPaint(view, Qt::Key_End, Qt::ControlModifier);
        f.ctrlHome = KeyToPaint(view, Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < g_endRounds; ++i) {
            f.ctrlEndAgain.push_back(KeyToPaint(view, Qt::Key_End, Qt::ControlModifier));
            KeyToPaint(view, Qt::Key_Home, Qt::ControlModifier);
        }
    }
    app.CloseAllDocuments();
    QCoreApplication::processEvents();
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir runtimeDir;
    UseOffscreenRuntime(runtimeDir);
    std::uint64_t mb = 200;
    bool gib = false;
    bool keep = false;
    int rounds = 3;
    std::string folder = QDir::tempPath().toStdString();
    bool mbGiven = false;
    std::vector<std::uint64_t> cppMbs;
    std::vector<std::string> files; // existing files, measured instead of generated ones
    int typedFaults = 0; // rounds whose letters typed during the load did not all arrive
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--mb") == 0 && i + 1 < argc) {
            mb = std::strtoull(argv[++i], nullptr, 10);
            mbGiven = true;
        } else if (std::strcmp(argv[i], "--cpp-mb") == 0 && i + 1 < argc)
            cppMbs.push_back(std::strtoull(argv[++i], nullptr, 10));
        else if (std::strcmp(argv[i], "--gib") == 0) {
            gib = true;
            mbGiven = true;
        } else if (std::strcmp(argv[i], "--folder") == 0 && i + 1 < argc)
            folder = argv[++i];
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--end-rounds") == 0 && i + 1 < argc)
            g_endRounds = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--keep") == 0)
            keep = true;
        else if (std::strcmp(argv[i], "--keys-during-load") == 0)
            g_typeDuringLoad = true;
        else if (std::strcmp(argv[i], "--file") == 0 && i + 1 < argc)
            files.emplace_back(argv[++i]);
    }

    QElapsedTimer startTimer;
    startTimer.start();
    CCorlaApp app(argc, argv);
    // The program runs from a folder of its own, so that no settings of a user count.
    QTemporaryDir programDir;
    const bool started = app.InitInstance((programDir.path() + "/Corla").toStdString(), {});
    const double startUp = Seconds(startTimer);
    if (!started) {
        std::fprintf(stderr, "the program did not start\n");
        return 1;
    }
    QCoreApplication::processEvents();

    struct CCase
    {
        std::string name;
        std::uint64_t bytes;
        bool utf8;
        const char* lineEnd;
        std::string path; // set: an existing file, kept
        bool cpp = false;
    };
    std::vector<CCase> cases;
    if (files.empty() && (cppMbs.empty() || mbGiven)) {
        cases = {
            {"Windows-1251, CRLF", mb << 20, false, "\r\n", {}},
            {"UTF-8, LF", mb << 20, true, "\n", {}},
        };
        if (gib)
            cases.push_back({"UTF-8, LF, 1 GiB", std::uint64_t(1) << 30, true, "\n", {}});
    }
    for (const std::uint64_t cppMb : cppMbs)
        cases.push_back({"C++, LF", cppMb << 20, false, "\n", {}, true});
    for (const std::string& file : files) {
        struct stat st
        { };
        if (::stat(file.c_str(), &st) != 0) {
            std::fprintf(stderr, "cannot read %s\n", file.c_str());
            return 1;
        }
        cases.push_back({file, static_cast<std::uint64_t>(st.st_size), false, "", file});
    }

    std::printf("Files are in the page cache (just written): figures are for a warm cache.\n");
    std::printf("The program's own start-up (InitInstance): %.3f s, not in the first text below.\n",
        startUp);
    std::printf("Load average at the start: %s\n", LoadAverage().c_str());
    for (const CCase& c : cases) {
        const bool given = !c.path.empty();
        const std::string path = given
            ? c.path
            : folder + "/corla_window_bench_" + std::to_string(c.bytes >> 20)
                + (c.cpp         ? ".cpp"
                        : c.utf8 ? "_utf8.txt"
                                 : "_1251.txt");
        const bool written = given
            || (c.cpp ? WriteCppFile(path, c.bytes)
                      : WriteTextFile(path, c.bytes, c.utf8, c.lineEnd));
        if (!written) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("\n%s: %.1f MB, %d rounds\n", c.name.c_str(),
            static_cast<double>(c.bytes) / 1e6, rounds);
        std::vector<double> plains, buffers, windows, bufferRatios, windowRatios, firstTexts, opens,
            keys, ctrlEnds, ctrlEndsAgain, ctrlHomes, counts, limitRatios, statusLags, statusRatios;
        for (int round = 0; round < rounds; ++round) {
            const double plain = PlainRead(path);
            const double counted = ReadAndCountLines(path);
            const double buffer = BufferLoad(path);
            const CWindowFigures window = WindowLoad(app, path, true);
            std::printf("  round %d: plain read %.3f s, read and count lines %.3f s, buffer load "
                        "%.3f s (%.2fx), window load %.3f s (%.2fx the buffer load, %.2fx the "
                        "limit), first text %.3f s\n",
                round + 1, plain, counted, buffer, buffer / plain, window.total,
                window.total / buffer, window.total / counted, window.firstText);
            counts.push_back(counted);
            statusLags.push_back((window.status - window.total) * 1000);
            statusRatios.push_back(window.status / counted);
            limitRatios.push_back(window.total / counted);
            plains.push_back(plain);
            buffers.push_back(buffer);
            windows.push_back(window.total);
            bufferRatios.push_back(buffer / plain);
            windowRatios.push_back(window.total / buffer);
            firstTexts.push_back(window.firstText);
            opens.push_back(window.open);
            keys.insert(keys.end(), window.keys.begin(), window.keys.end());
            if (g_typeDuringLoad) {
                if (window.typed > 0)
                    std::printf("  round %d: %d letters typed during the load, %s, %s\n", round + 1,
                        window.typed,
                        window.typedArrived ? "all arrived in order" : "NOT ALL ARRIVED IN ORDER",
                        window.typedOneStep ? "one undo step" : "NOT ONE UNDO STEP");
                typedFaults +=
                    window.typed == 0 || (window.typedArrived && window.typedOneStep) ? 0 : 1;
            }
            ctrlEnds.push_back(window.ctrlEnd);
            ctrlHomes.push_back(window.ctrlHome);
            ctrlEndsAgain.push_back(Median(window.ctrlEndAgain));
        }
        std::printf(
            "  plain read()           %s s   (baseline 1.00x)\n", Spread(plains, "%.3f").c_str());
        std::printf("  buffer load            %s s\n", Spread(buffers, "%.3f").c_str());
        std::printf(
            "    the plain read's     %sx (target <= 2x)\n", Spread(bufferRatios, "%.2f").c_str());
        std::printf("  read and count lines   %s s   (the limit of a load)\n",
            Spread(counts, "%.3f").c_str());
        std::printf("  window load            %s s\n", Spread(windows, "%.3f").c_str());
        std::printf("    the limit's          %sx (target <= 4x for the 21 MB C++ file)\n",
            Spread(limitRatios, "%.2f").c_str());
        std::printf("    the buffer load's    %sx (target <= 1.3x)\n",
            Spread(windowRatios, "%.2f").c_str());
        std::printf("  status bar final       %sx the limit, %s ms after the load's end (target "
                    "one frame, 16 ms)\n",
            Spread(statusRatios, "%.2f").c_str(), Spread(statusLags, "%.1f").c_str());
        std::printf("  first text on screen   %s s from the open (target < 0.3 s)\n",
            Spread(firstTexts, "%.3f").c_str());
        std::printf("    of which the open    %s s\n", Spread(opens, "%.3f").c_str());
        if (!keys.empty()) {
            std::printf("  %s during the load %.1f ms median, %.1f ms worst of %zu "
                        "(target 16 / 50 ms)\n",
                g_typeDuringLoad ? "letter key" : "key       ", Median(keys),
                *std::max_element(keys.begin(), keys.end()), keys.size());
        }
        std::printf("  Ctrl+End               %s ms the first time, %s ms after "
                    "(target 16 ms)\n",
            Spread(ctrlEnds, "%.1f").c_str(), Spread(ctrlEndsAgain, "%.1f").c_str());
        std::printf("  Ctrl+Home              %s ms\n", Spread(ctrlHomes, "%.1f").c_str());
        if (!keep && !given)
            ::unlink(path.c_str());
    }
    std::printf("\nLoad average at the end: %s\n", LoadAverage().c_str());
    app.ExitInstance();
    return typedFaults == 0 ? 0 : 2;
}
