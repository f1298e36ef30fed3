// The recovery journal's cost, offscreen: keys typed into a document of the real main window,
// key event to repainted view, with the document's journal on and off in turns within one run;
// then 1,000,000 edits in a row on a buffer with a journal and on one without, and the growth of
// the resident memory of each.
//
//   bench_journal [--rounds N] [--keys N] [--edits N]

#include "app/CorlaApp.h"
#include "app/CorlaDoc.h"
#include "app/MainFrame.h"
#include "framework/MDIChildWnd.h"
#include "text/CorlaTextBuffer.h"
#include "text/DocumentJournal.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace corla;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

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

} // namespace

int main(int argc, char** argv)
{
    int rounds = 7;
    int keys = 300;
    int edits = 1000000;
    for (int i = 1; i + 1 < argc; ++i) {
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
    app.ExitInstance();
    return 0;
}
