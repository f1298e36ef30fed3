// The recovery journal's cost, offscreen: keys typed into a document of the real main window,
// key event to repainted view, with the document's journal on and off in turns within one run;
// then 1,000,000 edits in a row on a buffer with a journal and on one without, and the growth of
// the resident memory of each; then Replace All of 110,000 matches in a 19 MB file opened in the
// main window, from the command to the repainted view, with the journal and without in turns,
// and with --vim the same :%s in vim's ex mode (timed by vim itself) on the same file.
//
//   bench_journal [--rounds N] [--keys N] [--edits N] [--vim]

#include "app/CorlaApp.h"
#include "app/CorlaDoc.h"
#include "app/MainFrame.h"
#include "bench/BenchFigures.h"
#include "framework/MDIChildWnd.h"
#include "search/SearchEngine.h"
#include "text/CorlaTextBuffer.h"
#include "text/DocumentJournal.h"
#include "view/CorlaView.h"
#include "view/SearchRunner.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace corla;
using corla::bench::Median;

long ResidentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

double KeyToPaint(QAbstractScrollArea* view, int key, const QString& text)
{
    QElapsedTimer timer;
    timer.start();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(view, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(view, &release);
    view->viewport()->repaint();
    return static_cast<double>(timer.nsecsElapsed()) / 1e3;
}

/// Microseconds per key for `keys` keys: letters, a line break now and then.
std::vector<double> Type(QAbstractScrollArea* view, int keys)
{
    std::vector<double> times;
    for (int i = 0; i < keys; ++i) {
        if (i % 60 == 59) {
            times.push_back(KeyToPaint(view, Qt::Key_Return, QStringLiteral("\r")));
        } else {
            const char c = static_cast<char>('a' + i % 26);
            times.push_back(KeyToPaint(view, Qt::Key_A + i % 26, QString(QChar(c))));
        }
    }
    return times;
}

/// Growth of the resident memory over `edits` one-letter insertions and removals (kilobytes),
/// at half of them in `half`, and the seconds they took in `seconds`; the undo limit keeps the
/// history's share small.
long EditGrowth(
    int edits, const std::string& folder, bool journal, long& halfGrowth, double& seconds)
{
    CBufferTuning tuning;
    tuning.undoLimit = 1000;
    CCorlaTextBuffer buffer(tuning);
    buffer.InitNew(kLineEndDos);
    CDocumentJournal sink(buffer, folder, journal ? "mem-on" : "mem-off");
    if (journal)
        buffer.SetEditSink(&sink);
    // Warm: the first journal, the thread and their buffers.
    for (int i = 0; i < 1000; ++i)
        buffer.InsertText(nullptr, {0, 0}, "x", UndoAction::Typing);
    long before = ResidentKb();
    long half = 0;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < edits; ++i) {
        if (i == edits / 2) {
            sink.Writer().Flush();
            half = ResidentKb() - before;
        }
        // Typing and deleting in turn, so that the text itself stays small.
        if (i % 2 == 0)
            buffer.InsertText(nullptr, {0, 0}, "x", UndoAction::Typing);
        else
            buffer.DeleteText(nullptr, {0, 0}, {1, 0}, UndoAction::Delete);
    }
    seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    sink.Writer().Flush();
    const long after = ResidentKb();
    halfGrowth = half;
    buffer.SetEditSink(nullptr);
    sink.End();
    return after - before;
}

double Spread(std::vector<double> v, double& low, double& high)
{
    std::sort(v.begin(), v.end());
    low = v.empty() ? 0 : v.front();
    high = v.empty() ? 0 : v.back();
    return Median(v);
}

void PrintFigure(const char* what, const std::vector<double>& v, const char* unit)
{
    double low = 0;
    double high = 0;
    const double median = Spread(v, low, high);
    std::printf("  %-44s %8.3f %s (%.3f .. %.3f)\n", what, median, unit, low, high);
}

// 240,000 lines of about 80 bytes, 110,000 of them with one "target" in the middle.
bool WriteReplaceFile(const QString& path, int& matches)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    static const char* const kWords[] = {"alpha", "beta", "gamma", "delta", "value", "count",
        "total", "index", "line", "text", "word", "of", "the", "and", "to", "in"};
    std::uint32_t state = 12345;
    matches = 0;
    QByteArray line;
    for (int i = 0; i < 240000; ++i) {
        line.clear();
        while (line.size() < 76) {
            state = state * 1103515245u + 12345u;
            line += kWords[(state >> 16) % 16];
            line += ' ';
        }
        if (i * 7 % 24 < 11) {
            line.insert(line.size() / 2, "target ");
            ++matches;
        }
        line += "\r\n";
        f.write(line);
    }
    return f.error() == QFile::NoError;
}

// Seconds of vim's own :%s in ex mode on `path`, or -1 when vim cannot be run.
double VimSubstitute(const QString& path, const QString& folder)
{
    const QString vim = QStandardPaths::findExecutable("vim");
    if (vim.isEmpty())
        return -1;
    const QString out = folder + "/vim-time.txt";
    QFile::remove(out);
    QProcess process;
    process.start(vim,
        {"-u", "NONE", "-i", "NONE", "-n", "-es", "-c", "let t = reltime()", "-c",
            "%s/target/result/g", "-c", "let e = reltimestr(reltime(t))", "-c",
            "call writefile([e], '" + out + "')", "-c", "qa!", path});
    if (!process.waitForFinished(120000))
        return -1;
    QFile f(out);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    return f.readAll().trimmed().toDouble();
}

// Replace All in the window: the file opened as a document each time, so that the journal
// begins with this step as it does for a user's first change after opening a file.
void ReplaceAllInWindow(CCorlaApp& app, const QString& folder, int rounds, bool vim)
{
    const QString path = folder + "/replace.txt";
    int matches = 0;
    if (!WriteReplaceFile(path, matches)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return;
    }
    std::printf("\nReplace All of %d matches in a %.1f MB file in the main window\n", matches,
        static_cast<double>(QFile(path).size()) / 1e6);
    std::vector<double> on, off, ratios, flushed, vims;
    bool allReplaced = true;
    for (int r = 0; r < rounds; ++r) {
        double seconds[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            const bool journal = (r + k) % 2 == 0;
            auto* document = dynamic_cast<CCorlaDoc*>(app.OpenDocumentFile(path));
            if (document == nullptr) {
                std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
                return;
            }
            while (document->IsLoadEndPending())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QCoreApplication::processEvents();
            CMDIChildWnd* child = app.MainWindow()->MDIGetActive();
            auto* view =
                child != nullptr ? dynamic_cast<CCorlaView*>(child->ViewWidget()) : nullptr;
            if (view == nullptr || (journal && document->Journal() == nullptr)) {
                std::fprintf(stderr, "no view, or no journal\n");
                return;
            }
            CCorlaTextBuffer& buffer = document->DocumentBuffer();
            buffer.SetEditSink(journal ? document->Journal() : nullptr);
            CSearchEngine engine;
            engine.SetRunner(&CSearchRunner::Instance());
            engine.SetTarget(&view->SearchTarget());
            engine.State().searchText = "target";
            engine.State().replaceText = "result";
            engine.State().flags = SF_MATCH_CASE;
            QElapsedTimer timer;
            timer.start();
            const CReplaceAllResult result = engine.DialogReplaceAll();
            view->viewport()->repaint();
            seconds[journal ? 0 : 1] = static_cast<double>(timer.nsecsElapsed()) / 1e9;
            if (journal) {
                document->Journal()->Writer().Flush();
                flushed.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e9);
            }
            allReplaced = allReplaced && result.replaced == matches;
            (journal ? on : off).push_back(seconds[journal ? 0 : 1]);
            buffer.SetModified(false);
            document->SetModifiedFlag(false);
            app.CloseAllDocuments();
            QCoreApplication::processEvents();
        }
        ratios.push_back(seconds[0] / seconds[1]);
        if (vim) {
            const double v = VimSubstitute(path, folder);
            if (v > 0)
                vims.push_back(v);
        }
    }
    PrintFigure("command to repainted view, journal on", on, "s");
    PrintFigure("  until the journal is written and synced", flushed, "s");
    PrintFigure("command to repainted view, journal off", off, "s");
    PrintFigure("on / off, round by round", ratios, "x");
    std::printf("  every match replaced: %s\n", allReplaced ? "yes" : "NO");
    if (!vims.empty()) {
        PrintFigure("vim -es, :%s timed by vim's reltime()", vims, "s");
        std::printf("  Corla with the journal / vim: %.2fx (medians)\n", Median(on) / Median(vims));
    } else if (vim) {
        std::printf("  vim could not be run\n");
    }
    QFile::remove(path);
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = 7;
    int keys = 300;
    int edits = 1000000;
    bool vim = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--vim") == 0)
            vim = true;
        if (i + 1 >= argc)
            continue;
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--keys") == 0)
            keys = std::max(10, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--edits") == 0)
            edits = std::max(1, std::atoi(argv[++i]));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    qputenv("XDG_STATE_HOME", QFile::encodeName(dir.path() + "/state"));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    const QString file = dir.path() + "/typed.txt";
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        for (int i = 0; i < 2000; ++i)
            f.write(
                "int line" + QByteArray::number(i) + " = " + QByteArray::number(i * 7) + ";\r\n");
    }
    CCorlaApp app(argc, argv);
    if (!app.InitInstance((dir.path() + "/Corla").toStdString(), {file}))
        return 1;
    app.WaitForFileWork();
    QCoreApplication::processEvents();
    CMDIChildWnd* child = app.MainWindow()->MDIGetActive();
    auto* document =
        child != nullptr ? dynamic_cast<CCorlaDoc*>(child->GetActiveDocument()) : nullptr;
    auto* view =
        child != nullptr ? qobject_cast<QAbstractScrollArea*>(child->ViewWidget()) : nullptr;
    if (document == nullptr || view == nullptr || document->Journal() == nullptr) {
        std::fprintf(stderr, "no document with a journal\n");
        return 1;
    }
    CCorlaTextBuffer& buffer = document->DocumentBuffer();
    Type(view, 100); // warm: fonts, caches, the journal's first text
    std::vector<double> ratios, on, off;
    for (int r = 0; r < rounds; ++r) {
        // On and off in turns, the order changing every round.
        double medians[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            const bool journal = (r + k) % 2 == 0;
            buffer.SetEditSink(journal ? document->Journal() : nullptr);
            const double m = Median(Type(view, keys));
            medians[journal ? 0 : 1] = m;
            (journal ? on : off).push_back(m);
        }
        ratios.push_back(medians[0] / medians[1]);
    }
    buffer.SetEditSink(document->Journal());
    std::sort(ratios.begin(), ratios.end());
    std::printf("key to repaint, %d keys x %d rounds: journal on %.1f us, off %.1f us (medians)\n",
        keys, rounds, Median(on), Median(off));
    std::printf("  on / off: median %.3f, spread %.3f .. %.3f\n", Median(ratios), ratios.front(),
        ratios.back());

    const std::string folder = (dir.path() + "/state/corla/recovery").toStdString();
    long withoutHalf = 0;
    long withHalf = 0;
    double withoutSeconds = 0;
    double withSeconds = 0;
    const long without = EditGrowth(edits, folder, false, withoutHalf, withoutSeconds);
    const long with = EditGrowth(edits, folder, true, withHalf, withSeconds);
    std::printf("%d edits in a row: resident memory grew %ld kB with the journal (%ld kB at half "
                "of them), %ld kB without (%ld kB)\n",
        edits, with, withHalf, without, withoutHalf);
    std::printf("  their time: %.3f s with the journal, %.3f s without (%.2fx)\n", withSeconds,
        withoutSeconds, withSeconds / std::max(withoutSeconds, 1e-9));
    buffer.SetModified(false);
    document->SetModifiedFlag(false);
    app.CloseAllDocuments();
    QCoreApplication::processEvents();
    ReplaceAllInWindow(app, dir.path(), rounds, vim);
    app.ExitInstance();
    return 0;
}
