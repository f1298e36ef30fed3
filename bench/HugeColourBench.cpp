// Colouring a huge file, offscreen in the real main window: a generated C++-like file (comments,
// strings and continued lines over several lines) opens in huge-file mode; then, in turns in
// processes of their own (so that each has its own peak memory):
//   none      no scheme: Ctrl+End to the last screen painted;
//   worker    the C/C++ scheme chosen: Ctrl+End to the last screen painted (at once, without
//             colours where the states are not known yet) and to it painted coloured (the
//             worker has passed), the longest stall of the UI thread meanwhile;
//   here      the same with the worker off: this thread parses up to the end at Ctrl+End.
// Each prints the peak resident memory (VmHWM) over the program's with an empty document, and
// the parent puts the times beside a plain read()+memchr line count of the file taken in the
// same round, with medians and spread over the rounds.
//
//   bench_huge_colour [--gib N] [--rounds N] [--folder PATH] [--keep]

#include "app/CorlaApp.h"
#include "app/CorlaDoc.h"
#include "bench/BenchFigures.h"
#include "bench/BenchWindow.h"
#include "resources/ResourceIds.h"
#include "syntax/SyntaxScheme.h"
#include "text/CorlaTextBuffer.h"
#include "view/CorlaTextView.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace corla;
using namespace corla::bench;

double Ms(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// C++-like lines with their numbers; comments and strings run over line ends.
bool WriteCppFile(const std::string& path, std::uint64_t bytes)
{
    static const char* const kLines[] = {"int value_%llu = compute(%llu); /* a comment that",
        "   goes on over the next lines, %llu of them", "   and ends here */ return value;",
        "const char* text = \"a string %llu \\\"quoted\\\" and \\", "continued\"; // a note \\",
        "   carried on %llu", "#define NAME_%llu \"macro\" /* short */", "}  // %llu",
        "for (int i = 0; i < %llu; ++i) { total += i * 'x'; }"};
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    std::string chunk;
    char line[256];
    std::uint64_t written = 0;
    unsigned long long n = 0;
    bool ok = true;
    while (written < bytes && ok) {
        chunk.clear();
        while (chunk.size() < (std::size_t(8) << 20) && written + chunk.size() < bytes) {
            const int length =
                std::snprintf(line, sizeof line, kLines[n % std::size(kLines)], n, n);
            chunk.append(line, static_cast<std::size_t>(length));
            chunk += '\n';
            ++n;
        }
        ok = ::write(fd, chunk.data(), chunk.size()) == static_cast<ssize_t>(chunk.size());
        written += chunk.size();
    }
    return ::close(fd) == 0 && ok;
}

double PlainCount(const std::string& path)
{
    QElapsedTimer timer;
    timer.start();
    const int fd = ::open(path.c_str(), O_RDONLY);
    std::vector<char> block(std::size_t(1) << 20);
    std::uint64_t lines = 0;
    for (;;) {
        const ssize_t got = ::read(fd, block.data(), block.size());
        if (got <= 0)
            break;
        const char* p = block.data();
        const char* end = p + got;
        while ((p = static_cast<const char*>(
                    std::memchr(p, '\n', static_cast<std::size_t>(end - p))))) {
            ++lines;
            ++p;
        }
    }
    ::close(fd);
    return lines > 0 ? Ms(timer) : 0;
}

// One way in a process of its own; prints "RESULT paint coloured stall peakMiB".
int Child(int argc, char** argv, const std::string& path, const std::string& mode)
{
    CCorlaApp app(argc, argv);
    QTemporaryDir programDir;
    {
        QFile ini(programDir.path() + "/Corla.ini");
        if (ini.open(QIODevice::WriteOnly))
            ini.write("[FileWorks]\nHugeFileMB=64\nAutosaveAfter=0\n");
    }
    if (!app.InitInstance((programDir.path() + "/Corla").toStdString(), {})) {
        std::fprintf(stderr, "the program did not start\n");
        return 1;
    }
    CSchemeCatalog::Program().Discover(CORLA_SOURCE_SYNTAX);
    QCoreApplication::processEvents();
    const long emptyRss = StatusKb("VmRSS:");
    auto* document =
        dynamic_cast<CCorlaDoc*>(app.OpenDocumentFile(QFile::decodeName(path.c_str())));
    if (document == nullptr) {
        std::fprintf(stderr, "the file did not open\n");
        return 1;
    }
    while (document->IsLoadEndPending())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    auto* view = ActiveView<CCorlaTextView>(app);
    if (view == nullptr || !document->DocumentBuffer().IsHuge()) {
        std::fprintf(stderr, "no huge-file view\n");
        return 1;
    }
    if (mode != "none") {
        const auto& names = CSchemeCatalog::Program().Names();
        const auto it = std::find(names.begin(), names.end(), "C-C++");
        if (it == names.end()) {
            std::fprintf(stderr, "no C/C++ scheme\n");
            return 1;
        }
        view->SetStatesWorkerAllowed(mode == "worker");
        view->SelectSyntaxScheme(ID_SYNTAX_FIRST + static_cast<int>(it - names.begin()));
    }
    CStallWatch stalls;
    QCoreApplication::processEvents();
    stalls.Reset();
    QElapsedTimer timer;
    timer.start();
    const double paint = KeyToPaint(view, Qt::Key_End, Qt::ControlModifier);
    while (mode != "none" && view->KnownStatesEnd() < view->LineCount() && timer.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    view->viewport()->repaint();
    const double coloured = Ms(timer);
    QCoreApplication::processEvents();
    const double stall = std::max(stalls.Longest(), paint);
    const double peak = static_cast<double>(StatusKb("VmHWM:") - emptyRss) / 1024;
    std::printf(
        "RESULT %.3f %.3f %.3f %.2f %zu\n", paint, coloured, stall, peak, view->StatesHeldBytes());
    document->DocumentBuffer().SetModified(false);
    app.CloseAllDocuments();
    QCoreApplication::processEvents();
    app.ExitInstance();
    return 0;
}

struct CFigures
{
    std::vector<double> paint, coloured, stall, peak, count;
    std::size_t held = 0;
};

std::string Spread(const std::vector<double>& v, double scale = 1)
{
    char text[96];
    std::snprintf(text, sizeof text, "%.2f (%.2f to %.2f)", Median(v) * scale,
        *std::min_element(v.begin(), v.end()) * scale,
        *std::max_element(v.begin(), v.end()) * scale);
    return text;
}

std::vector<double> Ratio(const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> r;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        r.push_back(b[i] > 0 ? a[i] / b[i] : 0);
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir runtimeDir;
    UseOffscreenRuntime(runtimeDir);
    double gib = 1.5;
    int rounds = 3;
    bool keep = false;
    std::string folder = QDir::tempPath().toStdString();
    std::string childPath;
    std::string childMode;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gib") == 0 && i + 1 < argc)
            gib = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--folder") == 0 && i + 1 < argc)
            folder = argv[++i];
        else if (std::strcmp(argv[i], "--keep") == 0)
            keep = true;
        else if (std::strcmp(argv[i], "--child") == 0 && i + 2 < argc) {
            childPath = argv[++i];
            childMode = argv[++i];
        }
    }
    if (!childPath.empty())
        return Child(argc, argv, childPath, childMode);

    const std::string path = folder + "/corla_huge_colour_bench.cpp";
    const auto bytes = static_cast<std::uint64_t>(gib * static_cast<double>(1ull << 30));
    if (!WriteCppFile(path, bytes)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("%.2f GiB of C++-like lines, %d rounds. Load average: %s\n",
        static_cast<double>(bytes) / (1ull << 30), rounds, LoadAverage().c_str());
    const char* const kModes[] = {"none", "worker", "here"};
    std::map<std::string, CFigures> figures;
    bool ok = true;
    for (int round = 0; round < rounds && ok; ++round) {
        for (const char* mode : kModes) {
            const double count = PlainCount(path);
            const std::string command =
                "'" + std::string(argv[0]) + "' --child '" + path + "' " + mode;
            FILE* child = ::popen(command.c_str(), "r");
            char line[512];
            bool got = false;
            while (child != nullptr && std::fgets(line, sizeof line, child) != nullptr) {
                double paint = 0, coloured = 0, stall = 0, peak = 0;
                std::size_t held = 0;
                if (std::sscanf(
                        line, "RESULT %lf %lf %lf %lf %zu", &paint, &coloured, &stall, &peak, &held)
                    == 5) {
                    CFigures& f = figures[mode];
                    f.paint.push_back(paint);
                    f.coloured.push_back(coloured);
                    f.stall.push_back(stall);
                    f.peak.push_back(peak);
                    f.count.push_back(count);
                    f.held = held;
                    got = true;
                }
            }
            ok = child != nullptr && ::pclose(child) == 0 && got;
            if (!ok)
                std::fprintf(stderr, "the %s round failed\n", mode);
        }
    }
    if (ok) {
        const CFigures& none = figures["none"];
        std::printf("  plain read()+memchr count: %s ms\n", Spread(none.count).c_str());
        for (const char* mode : kModes) {
            const CFigures& f = figures[mode];
            std::printf("%s\n",
                std::strcmp(mode, "none") == 0 ? "no scheme"
                    : std::strcmp(mode, "worker") == 0
                    ? "C/C++ chosen, states on the worker"
                    : "C/C++ chosen, worker off (states parsed on the UI thread)");
            std::printf("  Ctrl+End to the last screen painted   %s ms\n", Spread(f.paint).c_str());
            std::printf("  ... painted coloured                  %s ms, x%s the plain count\n",
                Spread(f.coloured).c_str(), Spread(Ratio(f.coloured, f.count)).c_str());
            std::printf("  longest UI stall from Ctrl+End        %s ms, x%s no scheme's\n",
                Spread(f.stall).c_str(), Spread(Ratio(f.stall, none.stall)).c_str());
            std::printf("  peak RSS over the empty document      %s MiB, x%s no scheme's; "
                        "states %zu bytes\n",
                Spread(f.peak).c_str(), Spread(Ratio(f.peak, none.peak)).c_str(), f.held);
        }
    }
    std::printf("Load average at the end: %s\n", LoadAverage().c_str());
    if (!keep)
        ::unlink(path.c_str());
    return ok ? 0 : 1;
}
