// Loading benchmark: generates its files, then measures in one run, side by side, a plain read()
// of each file into one buffer (the machine's limit), Corla's threaded load with its events
// handed to a pumping "UI" thread, saving, and the same file read into a QTextDocument. Prints
// the figures and their ratios against the plain read of the same run.
//
//   bench_load [--mb N] [--folder PATH] [--no-qt] [--keep]
//   bench_load --file PATH [--rounds N]   (an existing file: plain read and load in turn)

#include "bench/BenchFiles.h"
#include "text/CorlaTextBuffer.h"
#include "text/LoadSaveSettings.h"

#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QString>
#include <QStringDecoder>
#include <QTextDocument>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace corla::bench;
using Clock = std::chrono::steady_clock;
using corla::CCorlaTextBuffer;

double Seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// A few lines of 5 MB each, as in minified files.
bool WriteLongLineFile(const std::string& path, int lines, std::size_t lineBytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    CGenerator gen;
    std::string line;
    for (int i = 0; i < lines; ++i) {
        line.clear();
        // Whole words and marks are appended until the size is reached, so a line can run slightly
        // past `lineBytes` before its line break is added.
        while (line.size() < lineBytes) {
            AppendWord1251(gen, line);
            AppendPunctuation(gen, line);
        }
        line += "\r\n";
        std::fwrite(line.data(), 1, line.size(), file);
    }
    return std::fclose(file) == 0;
}

// Gives 0 when the file can't be examined, the same as for an empty file.
std::uint64_t FileSize(const std::string& path)
{
    struct stat st
    { };
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

// Resident and peak resident memory of this process, in bytes.
std::uint64_t StatusValue(const char* key)
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    std::uint64_t kb = 0;
    const std::size_t keyLength = std::strlen(key);
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, key, keyLength) == 0) {
            // The key includes its colon, so the number follows directly after blanks, which
            // strtoull skips, and parsing stops at the unit. A line "VmRSS:   5120 kB" gives 5120
            // and a result of 5,242,880 bytes. A key that isn't found gives 0.
            kb = std::strtoull(line + keyLength, nullptr, 10);
            break;
        }
    }
    std::fclose(status);
    return kb * 1024;
}
std::uint64_t Resident()
{
    return StatusValue("VmRSS:");
}
std::uint64_t PeakResident()
{
    return StatusValue("VmHWM:");
}
// Lets the peak start again from the present resident size.
void ResetPeak()
{
    // Writing 5 to clear_refs makes Linux reset the VmHWM mark. If the file can't be opened, the
    // old peak stays and later peak figures include it.
    if (FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", refs);
        std::fclose(refs);
    }
}

// The UI thread of the benchmark: the main thread pumps the posted events.
class CPumpDispatcher final : public corla::IUiDispatcher
{
public:
    void RunOnUiThread(const std::function<void()>& work) noexcept override
    {
        bool done = false;
        PostToUiThread([&] {
            work();
            std::lock_guard guard(m_lock);
            done = true;
            m_changed.notify_all();
        });
        std::unique_lock guard(m_lock);
        m_changed.wait(guard, [&] { return done; });
    }
    void PostToUiThread(std::function<void()> work) noexcept override
    {
        std::lock_guard guard(m_lock);
        m_queue.push_back(std::move(work));
        m_changed.notify_all();
    }
    void PumpUntil(const std::function<bool()>& done)
    {
        while (!done()) {
            std::function<void()> work;
            {
                std::unique_lock guard(m_lock);
                m_changed.wait_for(
                    guard, std::chrono::milliseconds(100), [&] { return !m_queue.empty(); });
                if (m_queue.empty())
                    continue;
                work = std::move(m_queue.front());
                m_queue.pop_front();
            }
            work();
        }
    }

private:
    std::mutex m_lock;
    // Shared by two kinds of waiter, the pump waiting for an event and RunOnUiThread waiting for
    // its work to finish. That is why notify_all is used: notify_one could wake the wrong one.
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_queue;
};

// Collects the load's progress for CorlaLoad. The fields have no lock, so this relies on the
// callbacks arriving on the thread that pumps and reads them.
class CTimingView final : public corla::ICorlaBufferListener
{
public:
    void OnBufferChanged(
        ICorlaBufferListener*, const corla::CUpdateHint*, corla::UpdateFlags, int) override
    { }
    void OnLinesAppended(int count) override
    {
        // A default-constructed time point means that no block has arrived yet, so only the first
        // call records the time while later ones just add their lines.
        if (firstBlock == Clock::time_point())
            firstBlock = Clock::now();
        lines += count;
    }
    void OnLoadFinished() override { finished = true; }

    Clock::time_point firstBlock;
    long long lines = 0;
    bool finished = false;
};

// InChild sends this struct through a pipe as raw bytes, so it must stay trivially copyable. A
// string, vector or pointer member would arrive as an address that means nothing in the parent.
struct CLoadFigures
{
    double firstBlock = 0; // seconds from StartLoad until the first block reached the view
    double total = 0;
    double save = 0;
    long long lines = 0;
    std::uint64_t heldBytes = 0; // resident growth kept by the loaded buffer
    std::uint64_t peakBytes = 0; // resident peak during the load, above the start
};

CLoadFigures CorlaLoad(const std::string& path, bool measureSave)
{
    CLoadFigures f;
    const std::uint64_t before = Resident();
    ResetPeak();
    {
        CCorlaTextBuffer buffer;
        corla::CLoadSaveSettings settings;
        settings.autosaveAfter = 0;
        buffer.SetLoadSaveSettings(settings);
        CPumpDispatcher ui;
        buffer.SetUiDispatcher(&ui);
        CTimingView view;
        buffer.AddView(&view);
        const auto start = Clock::now();
        if (!buffer.StartLoad(path, corla::kLineEndDetect)) {
            std::fprintf(stderr, "load of %s refused\n", path.c_str());
            return f;
        }
        ui.PumpUntil([&] { return view.finished; });
        const auto end = Clock::now();
        f.firstBlock = Seconds(start, view.firstBlock);
        f.total = Seconds(start, end);
        f.lines = view.lines;
        f.heldBytes = Resident() - std::min(before, Resident());
        f.peakBytes = PeakResident() - std::min(before, PeakResident());
        if (measureSave) {
            const std::string saved = path + ".saved";
            const auto saveStart = Clock::now();
            if (!buffer.SaveToFile(saved, -1, false))
                std::fprintf(stderr, "save of %s failed\n", saved.c_str());
            f.save = Seconds(saveStart, Clock::now());
            ::unlink(saved.c_str());
        }
        buffer.RemoveView(&view);
    }
    return f;
}

// Runs `measure` in a child process, so that every measurement starts from the same memory
// and its resident figures are its own.
CLoadFigures InChild(const std::function<CLoadFigures()>& measure)
{
    int fds[2];
    // If there is no pipe or no child process, the measurement runs in this process. The timings
    // still come out, but the memory figures then start from whatever the process already holds.
    if (::pipe(fds) != 0)
        return measure();
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return measure();
    }
    if (child == 0) {
        ::close(fds[0]);
        // The child leaves through _exit, which skips static destructors and doesn't flush stdio.
        // Text still buffered from the parent would otherwise be printed twice.
        const CLoadFigures f = measure();
        const ssize_t put = ::write(fds[1], &f, sizeof f);
        ::_exit(put == static_cast<ssize_t>(sizeof f) ? 0 : 1);
    }
    ::close(fds[1]);
    // The parent closes its write end first, or read would never see the end of the pipe if the
    // child died. In that case read returns 0, a message is printed and the zero figures are
    // returned. The struct is small enough for one write and one read.
    CLoadFigures f;
    if (::read(fds[0], &f, sizeof f) != static_cast<ssize_t>(sizeof f))
        std::fprintf(stderr, "measurement failed\n");
    ::close(fds[0]);
    // Waiting comes after the read and collects the child, so none is left as a zombie over the
    // many rounds.
    int status = 0;
    ::waitpid(child, &status, 0);
    return f;
}

struct CQtFigures
{
    double total = 0;
    std::uint64_t peakBytes = 0;
    bool decoderFound = true;
};

// Unlike the loads, this runs in the calling process, so `before` takes off what is already
// resident. The time covers reading, decoding and filling the document, but not destroying it.
CQtFigures QtLoad(const std::string& path, bool cp1251)
{
    CQtFigures f;
    const std::uint64_t before = Resident();
    ResetPeak();
    const auto start = Clock::now();
    {
        QFile file(QString::fromStdString(path));
        if (!file.open(QIODevice::ReadOnly))
            return f;
        const QByteArray bytes = file.readAll();
        QString text;
        if (cp1251) {
            QStringDecoder decoder("windows-1251");
            f.decoderFound = decoder.isValid();
            // Without a decoder for the code page the bytes are read as Latin-1. Both are
            // single-byte encodings, so the document still gets one character per byte and the
            // amount of work stays similar.
            text = f.decoderFound ? QString(decoder(bytes)) : QString::fromLatin1(bytes);
        } else {
            text = QString::fromUtf8(bytes);
        }
        QTextDocument document;
        document.setPlainText(text);
        f.total = Seconds(start, Clock::now());
        f.peakBytes = PeakResident() - std::min(before, PeakResident());
    }
    return f;
}

struct CFileCase
{
    std::string name;
    std::string path;
    bool cp1251 = true;
};

// Megabytes are 10^6 bytes and ratios are times divided by the plain read's. For 200 MB, a plain
// read of 0.10 s and a load of 0.15 s print as 2000 MB/s, 1333 MB/s and 1.50x.
void Report(const CFileCase& c, double plain, const CLoadFigures& load, const CQtFigures* qt)
{
    const double mb = static_cast<double>(FileSize(c.path)) / 1e6;
    std::printf("\n%s: %.1f MB, %lld lines\n", c.name.c_str(), mb, load.lines);
    std::printf(
        "  plain read()        %8.3f s  %7.0f MB/s   (baseline 1.00x)\n", plain, mb / plain);
    std::printf("  Corla load          %8.3f s  %7.0f MB/s   %.2fx the plain read (target <= 2x)\n",
        load.total, mb / load.total, load.total / plain);
    std::printf(
        "  first block         %8.1f ms                (target < 50 ms)\n", load.firstBlock * 1000);
    std::printf("  memory held         %8.2f bytes per byte of file (target < 1.6)\n",
        static_cast<double>(load.heldBytes) / (mb * 1e6));
    std::printf("  memory peak         %8.2f bytes per byte of file\n",
        static_cast<double>(load.peakBytes) / (mb * 1e6));
    if (load.save > 0)
        std::printf("  Corla save          %8.3f s  %7.0f MB/s   %.2fx the plain read\n", load.save,
            mb / load.save, load.save / plain);
    if (qt) {
        std::printf("  QTextDocument       %8.3f s  %7.0f MB/s   %.2fx the plain read, %.1fx "
                    "Corla's load (target >= 5x)%s\n",
            qt->total, mb / qt->total, qt->total / plain, qt->total / load.total,
            qt->decoderFound ? "" : " [no windows-1251 decoder: read as Latin-1]");
        std::printf("  QTextDocument peak  %8.2f bytes per byte of file\n",
            static_cast<double>(qt->peakBytes) / (mb * 1e6));
    }
}

// Plain reads and loads of one existing file in turn, each round's figures and their ratio.
int LoadOneFile(const std::string& path, int rounds)
{
    std::vector<double> ratios;
    for (int i = 0; i < rounds; ++i) {
        // Each load is divided by the plain read just before it, so a slow spell of the machine
        // tends to affect both. The summary is the median of these ratios, not a ratio of medians.
        const double plain = PlainRead(path);
        const CLoadFigures f = InChild([&] { return CorlaLoad(path, false); });
        ratios.push_back(f.total / plain);
        std::printf("round %d: plain read %.3f s, load %.3f s, %.2fx, held %.2f bytes per byte\n",
            i + 1, plain, f.total, f.total / plain,
            static_cast<double>(f.heldBytes) / static_cast<double>(FileSize(path)));
    }
    std::sort(ratios.begin(), ratios.end());
    if (!ratios.empty())
        std::printf("load / plain read: median %.2fx, %.2fx to %.2fx\n", ratios[ratios.size() / 2],
            ratios.front(), ratios.back());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::uint64_t megabytes = 200;
    std::string folder = (std::filesystem::temp_directory_path() / "corla-loadbench").string();
    bool withQt = true;
    bool keep = false;
    std::string onlyFile;
    int rounds = 5;
    // An option that takes a value is accepted only when another argument follows. "--mb" in last
    // place therefore ends in the usage message and exit code 2, as does an option meant for Qt.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--mb" && i + 1 < argc)
            megabytes = std::max<std::uint64_t>(1, std::strtoull(argv[++i], nullptr, 10));
        else if (arg == "--folder" && i + 1 < argc)
            folder = argv[++i];
        else if (arg == "--no-qt")
            withQt = false;
        else if (arg == "--keep")
            keep = true;
        else if (arg == "--file" && i + 1 < argc)
            onlyFile = argv[++i];
        else if (arg == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr,
                "usage: %s [--mb N] [--folder PATH] [--no-qt] [--keep] | --file PATH [--rounds "
                "N]\n",
                argv[0]);
            return 2;
        }
    }
    // Must be set before the application object is created, since Qt picks its platform plugin
    // there. A value already in the environment is kept.
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    if (!onlyFile.empty())
        return LoadOneFile(onlyFile, rounds);

    std::filesystem::create_directories(folder);
    const std::vector<CFileCase> files = {
        {"Windows-1251, CRLF, ~80-byte lines", folder + "/cp1251-crlf.txt", true},
        {"UTF-8, LF, ~80-byte lines", folder + "/utf8-lf.txt", false},
        {"Windows-1251, 8 lines of 5 MB", folder + "/long-lines.txt", true},
    };
    const std::uint64_t bytes = megabytes * 1000 * 1000;
    std::printf("Generating %llu MB files in %s ...\n", static_cast<unsigned long long>(megabytes),
        folder.c_str());
    if (!WriteTextFile(files[0].path, bytes, false, "\r\n")
        || !WriteTextFile(files[1].path, bytes, true, "\n")
        || !WriteLongLineFile(files[2].path, 8, 5 * 1000 * 1000)) {
        std::fprintf(stderr, "cannot write the files\n");
        return 1;
    }
    std::printf("Files are in the page cache (just written): figures are for a warm cache.\n");

    constexpr int kRounds = 3; // best of three for the fast measurements
    for (const CFileCase& c : files) {
        double plain = 1e9;
        for (int i = 0; i < kRounds; ++i)
            plain = std::min(plain, PlainRead(c.path));
        CLoadFigures best;
        for (int i = 0; i < kRounds; ++i) {
            const CLoadFigures f = InChild([&] { return CorlaLoad(c.path, i == 0); });
            // Only round 0 saves, so its save time is carried over when a later round loads
            // faster. With totals 0.30 and 0.25 s and a first save of 0.50 s, `best` ends with
            // total 0.25 and save 0.50. The memory and first block figures come from the fastest
            // round.
            if (i == 0 || f.total < best.total) {
                const double save = i == 0 ? f.save : best.save;
                best = f;
                best.save = save;
            }
        }
        if (withQt) {
            const CQtFigures qt = QtLoad(c.path, c.cp1251);
            Report(c, plain, best, &qt);
        } else {
            Report(c, plain, best, nullptr);
        }
    }
    if (!keep) {
        for (const CFileCase& c : files)
            ::unlink(c.path.c_str());
    }
    return 0;
}
