// A file larger than the program holds in memory, offscreen in the real main window: the file
// is generated (lines of about 100 bytes with their numbers, some Cyrillic), in a UTF-8 variant
// with LF ends and a Windows-1251 one with CR LF ends, opened in huge-file mode and timed
// beside plain tools on the same file in the same round:
//   first text painted; the index done beside a plain read() with a memchr line count; the
//   peak resident memory (VmHWM) over the program's with an empty document; Go to a line 80 %
//   down and Ctrl+End; an edit in the middle and Save beside cp of the file, the saved file
//   compared byte for byte with a reference made here by a plain copy with the edit spliced
//   in; F3 for a string near the end beside memmem over a plain read; the longest stall of
//   the UI thread during the index and the save; in the last round a Replace All on every
//   seventh line with the longest stall during it, its undo and a Mark All. Each figure is the
//   median over the rounds with its lowest and highest.
//
//   bench_huge [--gib N] [--rounds N] [--folder PATH] [--keep] [--utf8-only]

#include "app/CorlaApp.h"
#include "app/CorlaDoc.h"
#include "app/MainFrame.h"
#include "bench/BenchFigures.h"
#include "bench/BenchWindow.h"
#include "framework/MDIChildWnd.h"
#include "search/SearchEngine.h"
#include "text/CorlaTextBuffer.h"
#include "view/CorlaTextView.h"
#include "view/CorlaView.h"
#include "view/SearchRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace corla;
using namespace corla::bench;

struct CVariant
{
    const char* name;
    bool utf8; // else Windows-1251
    const char* lineEnd;
};

const CVariant kVariants[] = {
    {"UTF-8, LF", true, "\n"},
    {"Windows-1251, CR LF", false, "\r\n"},
};

// Lines "<number> <text>" of about 100 bytes, every seventh with Cyrillic in the variant's code
// page, with the variant's line ends.
bool WriteHugeFile(
    const std::string& path, std::uint64_t bytes, const CVariant& variant, std::uint64_t& lines)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    std::string chunk;
    chunk.reserve(std::size_t(8) << 20);
    std::uint64_t written = 0;
    lines = 0;
    const char* latin =
        "the quick brown fox jumps over the lazy dog; a server log line with fields";
    const char* cyrillic = variant.utf8
        ? "\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 \xd0\xbc\xd0\xb8\xd1\x80"
        : "\xef\xf0\xe8\xe2\xe5\xf2 \xec\xe8\xf0";
    bool ok = true;
    while (written < bytes && ok) {
        chunk.clear();
        while (chunk.size() < (std::size_t(8) << 20) && written + chunk.size() < bytes) {
            chunk += std::to_string(lines);
            chunk += ' ';
            chunk += latin;
            if (lines % 7 == 0) {
                chunk += ' ';
                chunk += cyrillic;
            }
            chunk += variant.lineEnd;
            ++lines;
        }
        ok = ::write(fd, chunk.data(), chunk.size()) == static_cast<ssize_t>(chunk.size());
        written += chunk.size();
    }
    return ::close(fd) == 0 && ok;
}

// A plain read() with a memchr line count: the baseline of the index.
double PlainCount(const std::string& path, std::uint64_t& lines)
{
    QElapsedTimer timer;
    timer.start();
    const int fd = ::open(path.c_str(), O_RDONLY);
    std::vector<char> block(std::size_t(1) << 20);
    lines = 0;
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
    return Seconds(timer);
}

// A plain read() with memmem for `needle`: the baseline of F3.
double PlainFind(const std::string& path, const std::string& needle)
{
    QElapsedTimer timer;
    timer.start();
    const int fd = ::open(path.c_str(), O_RDONLY);
    std::vector<char> block((std::size_t(1) << 20) + needle.size());
    std::size_t keep = 0;
    for (;;) {
        const ssize_t got = ::read(fd, block.data() + keep, block.size() - keep);
        if (got <= 0)
            break;
        const std::size_t have = keep + static_cast<std::size_t>(got);
        if (::memmem(block.data(), have, needle.data(), needle.size()))
            break;
        keep = std::min(needle.size() - 1, have);
        std::memmove(block.data(), block.data() + have - keep, keep);
    }
    ::close(fd);
    return Seconds(timer);
}

// The reference of the saved file: the file with `insert` put before byte `at`.
bool WriteReference(
    const std::string& from, const std::string& to, std::uint64_t at, const std::string& insert)
{
    const int in = ::open(from.c_str(), O_RDONLY);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    bool ok = in >= 0 && out >= 0;
    std::vector<char> block(std::size_t(1) << 20);
    std::uint64_t done = 0;
    while (ok) {
        std::size_t want = block.size();
        if (done < at)
            want = static_cast<std::size_t>(std::min<std::uint64_t>(want, at - done));
        const ssize_t got = ::read(in, block.data(), want);
        if (got < 0)
            ok = false;
        if (got <= 0)
            break;
        ok = ::write(out, block.data(), static_cast<std::size_t>(got)) == got;
        done += static_cast<std::uint64_t>(got);
        if (done == at)
            ok = ok
                && ::write(out, insert.data(), insert.size())
                    == static_cast<ssize_t>(insert.size());
    }
    if (in >= 0)
        ::close(in);
    return out >= 0 && ::close(out) == 0 && ok;
}

bool SameBytes(const std::string& a, const std::string& b)
{
    const int fa = ::open(a.c_str(), O_RDONLY);
    const int fb = ::open(b.c_str(), O_RDONLY);
    bool same = fa >= 0 && fb >= 0;
    std::vector<char> x(std::size_t(1) << 20);
    std::vector<char> y(x.size());
    while (same) {
        const ssize_t n = ::read(fa, x.data(), x.size());
        ssize_t m = 0;
        while (m < n) {
            const ssize_t got = ::read(fb, y.data() + m, static_cast<std::size_t>(n - m));
            if (got <= 0)
                break;
            m += got;
        }
        same = n == m && std::memcmp(x.data(), y.data(), static_cast<std::size_t>(n)) == 0;
        if (n <= 0)
            break;
    }
    char extra = 0;
    same = same && ::read(fb, &extra, 1) == 0;
    ::close(fa);
    ::close(fb);
    return same;
}

// Starts VmHWM again from the present resident size, so that each round has its own peak.
void ResetPeakRss()
{
    QFile file("/proc/self/clear_refs");
    if (file.open(QIODevice::WriteOnly))
        file.write("5");
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir runtimeDir;
    UseOffscreenRuntime(runtimeDir);
    double gib = 4;
    int rounds = 3;
    bool keep = false;
    bool utf8Only = false;
    std::string folder = QDir::tempPath().toStdString();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gib") == 0 && i + 1 < argc)
            gib = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--folder") == 0 && i + 1 < argc)
            folder = argv[++i];
        else if (std::strcmp(argv[i], "--keep") == 0)
            keep = true;
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--utf8-only") == 0)
            utf8Only = true;
        else {
            // A run writes files of gigabytes: a word it does not know starts none.
            std::fprintf(stderr,
                "usage: bench_huge [--gib N] [--rounds N] [--folder PATH] [--keep] "
                "[--utf8-only]\n");
            return std::strcmp(argv[i], "--help") == 0 ? 0 : 2;
        }
    }
    const auto bytes = static_cast<std::uint64_t>(gib * static_cast<double>(1ull << 30));

    CCorlaApp app(argc, argv);
    // The program runs from a folder of its own; its settings open every file of 64 MB or more
    // in huge-file mode, whatever the machine's memory.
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
    QCoreApplication::processEvents();

    const std::string path = folder + "/corla_huge_bench.txt";
    const std::string saved = folder + "/corla_huge_bench_saved.txt";
    const std::string copied = folder + "/corla_huge_bench_cp.txt";
    const std::string reference = folder + "/corla_huge_bench_reference.txt";
    bool allEqual = true;
    for (const CVariant& variant : kVariants) {
        if (utf8Only && !variant.utf8)
            continue;
        std::uint64_t generated = 0;
        if (!WriteHugeFile(path, bytes, variant, generated)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s: %.2f GiB, %llu lines, in the page cache (just written), %d rounds. "
                    "Load average: %s\n",
            variant.name, static_cast<double>(bytes) / (1ull << 30),
            static_cast<unsigned long long>(generated), rounds, LoadAverage().c_str());
        std::vector<double> plainCounts, indexes, indexRatios, firstTexts, rssOver, empties, goTos,
            ctrlEnds, saves, cps, saveRatios, indexStalls, saveStalls, finds, plainFinds,
            findRatios, findStalls, peaks, replaces, replaceStalls, undoStalls, markStalls;
        bool replacedAll = true;
        bool sameLines = true;
        bool found = true;
        bool equal = true;
        for (int round = 0; round < rounds; ++round) {
            std::uint64_t counted = 0;
            plainCounts.push_back(PlainCount(path, counted));
            ResetPeakRss();
            const long emptyRss = StatusKb("VmRSS:");
            CStallWatch stalls;

            QElapsedTimer timer;
            timer.start();
            auto* document =
                dynamic_cast<CCorlaDoc*>(app.OpenDocumentFile(QFile::decodeName(path.c_str())));
            if (document == nullptr) {
                std::fprintf(stderr, "the file did not open\n");
                return 1;
            }
            CCorlaTextBuffer& buffer = document->DocumentBuffer();
            double firstText = -1;
            while (document->IsLoadEndPending()) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                if (firstText < 0 && buffer.GetLineCount() > 1) {
                    if (CCorlaTextView* view = ActiveView<CCorlaTextView>(app)) {
                        view->viewport()->repaint();
                        firstText = Seconds(timer);
                    }
                }
            }
            indexes.push_back(Seconds(timer));
            indexRatios.push_back(indexes.back() / plainCounts.back());
            firstTexts.push_back(firstText);
            indexStalls.push_back(stalls.Longest());
            sameLines = sameLines && counted == static_cast<std::uint64_t>(buffer.GetLineCount());
            CCorlaTextView* view = ActiveView<CCorlaTextView>(app);
            if (view == nullptr || !buffer.IsHuge()) {
                std::fprintf(stderr, "no huge-file view\n");
                return 1;
            }
            QCoreApplication::processEvents();

            QElapsedTimer go;
            go.start();
            const int target = static_cast<int>(static_cast<double>(buffer.GetLineCount()) * 0.8);
            view->GoToLine(target); // Edit > Go to Line's own call
            view->viewport()->repaint();
            goTos.push_back(static_cast<double>(go.nsecsElapsed()) / 1e6);
            ctrlEnds.push_back(KeyToPaint(view, Qt::Key_End, Qt::ControlModifier));

            // F3 from the top for a text on the tenth line from the end, beside memmem.
            if (auto* corlaView = dynamic_cast<CCorlaView*>(view)) {
                const std::string needle = std::to_string(generated - 10) + " the quick";
                plainFinds.push_back(PlainFind(path, needle));
                CLastSearch& search = corlaView->LastSearch();
                search.searchText = needle;
                search.flags = 0;
                search.defined = true;
                KeyToPaint(view, Qt::Key_Home, Qt::ControlModifier);
                stalls.Reset();
                finds.push_back(KeyToPaint(view, Qt::Key_F3, Qt::NoModifier) / 1000);
                QCoreApplication::processEvents();
                findStalls.push_back(stalls.Longest());
                findRatios.push_back(finds.back() / plainFinds.back());
                found = found && view->GetCaret().line == static_cast<int>(generated - 10);
            }

            // An edit in the middle, then Save under another name (the file itself stays the
            // source).
            const int middle = buffer.GetLineCount() / 2;
            const std::uint64_t middleAt = buffer.GetLinesSize(0, middle - 1);
            const std::string edit = std::string("edited in the middle") + variant.lineEnd;
            view->CollapseTo({0, middle});
            for (const char c : std::string("edited in the middle")) {
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(c)));
                QCoreApplication::sendEvent(view, &press);
            }
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            QCoreApplication::sendEvent(view, &enter);
            QCoreApplication::processEvents();
            stalls.Reset();
            QElapsedTimer save;
            save.start();
            const bool savedOk = document->OnSaveDocument(QFile::decodeName(saved.c_str()));
            saves.push_back(Seconds(save));
            QCoreApplication::processEvents();
            saveStalls.push_back(stalls.Longest());
            peaks.push_back(static_cast<double>(StatusKb("VmHWM:")) / 1024);
            rssOver.push_back(peaks.back() - static_cast<double>(emptyRss) / 1024);
            empties.push_back(static_cast<double>(emptyRss) / 1024);
            // Replace All on every seventh line (the ones with Cyrillic after "fields "), in
            // slices with the window served between them; then its undo, in one go. In the last
            // round only: the memory of its lines stays in the process and would be counted in
            // the next round's empty document.
            if (round == rounds - 1) {
                CSearchEngine engine;
                engine.SetRunner(&CSearchRunner::Instance());
                engine.SetTarget(&view->SearchTarget());
                engine.State().searchText = "fields ";
                engine.State().replaceText = "fields: ";
                engine.State().flags = SF_MATCH_CASE;
                stalls.Reset();
                QElapsedTimer replace;
                replace.start();
                const CReplaceAllResult result = engine.DialogReplaceAll();
                replaces.push_back(Seconds(replace));
                QCoreApplication::processEvents();
                replaceStalls.push_back(stalls.Longest());
                replacedAll = replacedAll
                    && result.replaced == static_cast<int>((generated + 6) / 7)
                    && buffer.GetLineChars(7).find("fields: ") != std::string_view::npos;
                engine.SetTarget(nullptr);
                stalls.Reset();
                replacedAll = replacedAll && buffer.Undo().has_value();
                QCoreApplication::processEvents();
                undoStalls.push_back(stalls.Longest());
                engine.SetTarget(&view->SearchTarget());
                stalls.Reset();
                engine.DialogMarkAll();
                QCoreApplication::processEvents();
                markStalls.push_back(stalls.Longest());
                replacedAll = replacedAll && buffer.GetLineMark(7) != 0;
                engine.SetTarget(nullptr);
            }
            buffer.SetModified(false);
            app.CloseAllDocuments();
            QCoreApplication::processEvents();

            QElapsedTimer cp;
            cp.start();
            const int cpStatus = std::system(("cp '" + path + "' '" + copied + "'").c_str());
            cps.push_back(Seconds(cp));
            saveRatios.push_back(saves.back() / cps.back());
            ::unlink(copied.c_str()); // room on the disk for the reference
            if (cpStatus != 0)
                std::printf("  (cp failed in round %d)\n", round + 1);
            WriteReference(path, reference, middleAt, edit);
            equal = equal && savedOk && SameBytes(saved, reference);
            if (equal || !keep) {
                ::unlink(saved.c_str());
                ::unlink(reference.c_str());
            }
        }
        allEqual = allEqual && equal;
        std::printf("  plain read()+memchr    %s s (baseline of the index)\n",
            Spread(plainCounts, "%.2f").c_str());
        std::printf("  first text painted     %s s from the open (target < 0.5 s)\n",
            Spread(firstTexts, "%.3f").c_str());
        std::printf("  index done             %s s, %sx the plain count (target <= 1.5x; %s "
                    "lines)\n",
            Spread(indexes, "%.2f").c_str(), Spread(indexRatios, "%.2f").c_str(),
            sameLines ? "same" : "DIFFERENT");
        // Memory an earlier round or variant freed may stay in the process and be used again,
        // so the peak itself is printed too.
        std::printf("  peak RSS (VmHWM)       %s MiB over the empty document's %s MiB, %s MiB in "
                    "all (target < 256 MiB over)\n",
            Spread(rssOver, "%.1f").c_str(), Spread(empties, "%.1f").c_str(),
            Spread(peaks, "%.1f").c_str());
        std::printf(
            "  Go to line 80%%         %s ms (target < 50 ms)\n", Spread(goTos, "%.1f").c_str());
        std::printf(
            "  Ctrl+End               %s ms (target < 50 ms)\n", Spread(ctrlEnds, "%.1f").c_str());
        std::printf("  edit + Save            %s s, %sx cp's %s s (target <= 2x); the saved "
                    "file %s the reference in every round\n",
            Spread(saves, "%.2f").c_str(), Spread(saveRatios, "%.2f").c_str(),
            Spread(cps, "%.2f").c_str(), equal ? "equals" : "DIFFERS FROM");
        std::printf("  F3 near the end        %s s, %sx memmem over a plain read of %s s "
                    "(target <= 2x); %s\n",
            Spread(finds, "%.2f").c_str(), Spread(findRatios, "%.2f").c_str(),
            Spread(plainFinds, "%.2f").c_str(),
            found ? "the caret on the line found" : "NOT FOUND where it is");
        std::printf("  longest UI stall       %s ms during the index, %s ms during the save, %s ms "
                    "during F3 (target 100 ms)\n",
            Spread(indexStalls, "%.0f").c_str(), Spread(saveStalls, "%.0f").c_str(),
            Spread(findStalls, "%.0f").c_str());
        std::printf(
            "  Replace All (1/7)      %s s (last round); longest UI stall %s ms during it, %s "
            "ms during its undo, %s ms during a Mark All of the same lines; %s\n",
            Spread(replaces, "%.2f").c_str(), Spread(replaceStalls, "%.0f").c_str(),
            Spread(undoStalls, "%.0f").c_str(), Spread(markStalls, "%.0f").c_str(),
            replacedAll ? "every line replaced" : "NOT EVERY LINE REPLACED");
        if (!keep)
            ::unlink(path.c_str());
    }
    std::printf("Load average at the end: %s\n", LoadAverage().c_str());

    app.ExitInstance();
    return allEqual ? 0 : 2;
}
