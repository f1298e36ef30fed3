// Timing program for the line states of a big file: bench_states [--mb N ...] [--no-utf8]
// For each size (default 20 and 200 MB of C++), loaded from a file as the program loads it,
// in one run: a plain memchr line count of the bytes (the baseline), the state-only parse of
// every line through the parser alone, and the view's first GetLineEndState of the last line,
// which is what the first Ctrl+End costs (also through one virtual call a line, as a view with
// its own colouring has it). The same again with Cyrillic comments in UTF-8, which the view
// reads converted to the display code page. Then the first Ctrl+End right after a threaded load
// of the file into a shown view, until its last screen is painted with colours, against its
// limit of 0.1 s + 3 times `wc -l` of the file, with the states computed on the worker and on
// this thread in turns.

#include "bench/BenchTiming.h"
#include "framework/UiDispatcher.h"
#include "resources/ResourceIds.h"
#include "syntax/LineParser.h"
#include "syntax/SyntaxScheme.h"
#include "text/CorlaTextBuffer.h"
#include "text/LoadSaveSettings.h"
#include "view/CorlaTextView.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

using namespace corla;

namespace {

// C++ with the constructs whose states carry: block comments over lines, strings with escapes,
// line comments, preprocessor lines.
std::string MakeText(size_t bytes)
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
        "    char c = '\\'';",
        "    return static_cast<int>(total * scale);",
        "}",
        "} // namespace demo",
    };
    std::string text;
    text.reserve(bytes + 128);
    size_t i = 0;
    while (text.size() < bytes) {
        text += kLines[i++ % std::size(kLines)];
        text += "\r\n";
    }
    return text;
}

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

template <typename F> double Best(int repeats, F&& f)
{
    double best = 1e30;
    for (int i = 0; i < repeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f();
        best = std::min(best, Seconds(std::chrono::steady_clock::now() - start));
    }
    return best;
}

void Report(const char* what, double seconds, double baseline)
{
    std::printf("  %-56s %9.1f ms   x%.2f\n", what, seconds * 1000, seconds / baseline);
}

// The best time against the best baseline, and the ratios to the baseline of the same round:
// median, lowest and highest.
void Report(const char* what, const std::vector<double>& times, const std::vector<double>& base)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < times.size(); ++i) {
        ratios.push_back(times[i] / base[i]);
    }
    std::sort(ratios.begin(), ratios.end());
    const double best = *std::min_element(times.begin(), times.end());
    std::printf("  %-56s %9.1f ms   x%.2f (rounds x%.2f, x%.2f to x%.2f)\n", what, best * 1000,
        best / *std::min_element(base.begin(), base.end()), ratios[ratios.size() / 2],
        ratios.front(), ratios.back());
}

// Times against their limits, round by round: the median time with the lowest and highest, and
// the median ratio to the limit of the same round with the lowest and highest (1 is the limit).
void ReportLimit(const char* what, std::vector<double> times, const std::vector<double>& limits)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < times.size(); ++i) {
        ratios.push_back(times[i] / limits[i]);
    }
    std::sort(ratios.begin(), ratios.end());
    std::sort(times.begin(), times.end());
    std::printf("  %-56s %7.1f ms (%.1f to %.1f)   x%.2f of the limit (x%.2f to x%.2f)\n", what,
        times[times.size() / 2] * 1000, times.front() * 1000, times.back() * 1000,
        ratios[ratios.size() / 2], ratios.front(), ratios.back());
}

void Report(const char* what, double seconds, double baseline, const std::vector<double>&,
    const std::vector<double>&)
{
    Report(what, seconds, baseline);
}

int SchemeIndex(const std::string& name)
{
    const std::vector<std::string>& names = CSchemeCatalog::Program().Names();
    return static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin());
}

// The view as a view with its own per-line colouring sees it: one ParseLineColours a line.
class COneByOneView : public CCorlaTextView
{
public:
    void ParseLineStates(unsigned startState, int first, int count, int* states) override
    {
        ParseLineStatesOneByOne(startState, first, count, states);
    }
};

// The view of a document named `name` that presses Ctrl+End the moment it hears of its load's
// end and notes when the last screen is first painted with every state known.
class CCtrlEndView final : public CCorlaTextView
{
public:
    std::string name;
    QElapsedTimer clock;
    qint64 endedAt = -1;
    qint64 colouredAt = -1;
    std::string DocumentPathName() const override { return name; }
    void OnLoadFinished() override
    {
        CCorlaTextView::OnLoadFinished();
        endedAt = clock.nsecsElapsed();
        RunMoveCommand(ID_EDIT_TEXT_END);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        CCorlaTextView::paintEvent(event);
        if (endedAt >= 0 && colouredAt < 0 && GetCaret().line == LineCount() - 1
            && KnownStatesEnd() >= LineCount() - 1) {
            colouredAt = clock.nsecsElapsed();
        }
    }
};

// Seconds from the load's end to the coloured last screen, or a negative number on failure.
double CtrlEndAfterLoad(const std::string& path, bool worker)
{
    CLoadSaveSettings settings;
    settings.createOpenThread = true;
    settings.autosaveAfter = 0;
    settings.progressBar = false;
    CCorlaTextBuffer buffer {CBufferTuning {}};
    buffer.SetLoadSaveSettings(settings);
    buffer.SetUiDispatcher(&UiDispatcher());
    double seconds = -1;
    {
        CCtrlEndView view;
        view.name = path;
        view.SetStatesWorkerAllowed(worker);
        view.resize(900, 700);
        view.AttachBuffer(&buffer);
        view.show();
        QApplication::processEvents();
        view.clock.start();
        if (buffer.StartLoad(path, kLineEndDetect)) {
            while (view.colouredAt < 0 && view.clock.elapsed() < 60000) {
                QApplication::processEvents(QEventLoop::AllEvents, 5);
            }
        }
        if (view.colouredAt >= 0) {
            seconds = static_cast<double>(view.colouredAt - view.endedAt) / 1e9;
        }
        view.AttachBuffer(nullptr);
    }
    return seconds;
}

double WcSeconds(const std::string& path)
{
    const std::string command = "wc -l '" + path + "' > /dev/null";
    return Best(1, [&] {
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "wc -l failed\n");
        }
    });
}

// Loads `path` as the program does (the loader's slabs, the code page detected), unthreaded.
bool LoadFile(CCorlaTextBuffer& buffer, const std::string& path)
{
    CLoadSaveSettings settings;
    settings.createOpenThread = false;
    settings.autosaveAfter = 0;
    settings.progressBar = false;
    buffer.SetLoadSaveSettings(settings);
    return buffer.StartLoad(path, kLineEndDetect) && !buffer.IsLoading();
}

void RunCase(const std::string& text, const char* what, int mb, int cpp)
{
    const std::string path = "/tmp/bench_states_" + std::to_string(getpid()) + ".cpp";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    std::fclose(file);
    CCorlaTextBuffer buffer {CBufferTuning {}};
    const bool loaded = LoadFile(buffer, path);
    if (!loaded) {
        ::unlink(path.c_str());
        std::fprintf(stderr, "load of %s failed\n", path.c_str());
        std::exit(1);
    }
    const int lines = buffer.GetLineCount();
    std::printf("%d MB of C++, %s, %d lines, code page %d (best of 7 rounds; in "
                "brackets the median, lowest and highest ratio of a round)\n",
        mb, what, lines, buffer.GetCodePage());

    CSyntaxScheme scheme;
    LoadSyntaxSchemeFile(CSchemeCatalog::Program().SchemePath(cpp - 20462), scheme);
    volatile long long sink = 0;
    auto count = [&] {
        long long n = 0;
        const char* p = text.data();
        const char* end = p + text.size();
        while ((p = static_cast<const char*>(std::memchr(p, '\n', end - p))) != nullptr) {
            ++n;
            ++p;
        }
        sink = sink + n;
    };
    const double fullScan = Best(2, [&] {
        unsigned state = 0;
        int none = 0;
        for (int i = 0; i < lines; ++i) {
            state = ParseSchemeLine(scheme, buffer.GetLineChars(i), state, nullptr, 0, none);
        }
        sink = sink + state;
    });
    auto parser = [&] {
        unsigned state = 0;
        for (int i = 0; i < lines; ++i) {
            state = ParseSchemeLineState(scheme, buffer.GetLineChars(i), state);
        }
        sink = sink + state;
    };
    auto firstEnd = [&](CCorlaTextView& view) {
        view.SelectSyntaxScheme(20460); // choosing the scheme again drops the states
        view.SelectSyntaxScheme(cpp);
        sink = sink + view.GetLineEndState(lines - 1);
    };
    // These figures are the parse on this thread: no worker.
    COneByOneView oneByOne;
    oneByOne.SetStatesWorkerAllowed(false);
    oneByOne.AttachBuffer(&buffer);
    CCorlaTextView view;
    view.SetStatesWorkerAllowed(false);
    view.AttachBuffer(&buffer);
    // Rounds of every figure with the baseline next to it: on a busy machine the ratio of a
    // round holds better than times taken minutes apart.
    constexpr int kRounds = 7;
    std::vector<double> times[4];
    for (int round = 0; round < kRounds; ++round) {
        times[0].push_back(Best(1, count));
        times[1].push_back(Best(1, parser));
        times[2].push_back(Best(1, [&] { firstEnd(oneByOne); }));
        times[3].push_back(Best(1, [&] { firstEnd(view); }));
    }
    oneByOne.AttachBuffer(nullptr);
    view.AttachBuffer(nullptr);
    const double baseline = *std::min_element(times[0].begin(), times[0].end());
    Report("memchr line count (baseline)", baseline, baseline, times[0], times[0]);
    Report("state-only parse of every line, stepping every character", fullScan, baseline);
    Report("state-only parse of every line (ParseSchemeLineState)", times[1], times[0]);
    Report("first GetLineEndState of the last line, a call a line", times[2], times[0]);
    Report("first GetLineEndState of the last line (Ctrl+End)", times[3], times[0]);
    buffer.FreeAll();

    // Rounds of both ways in turns, each against its own limit taken in the same round.
    constexpr int kLoadRounds = 5;
    std::vector<double> wc;
    std::vector<double> limit;
    std::vector<double> ahead[2]; // on the worker, on this thread
    for (int round = 0; round < kLoadRounds; ++round) {
        wc.push_back(WcSeconds(path));
        limit.push_back(0.1 + 3 * wc.back());
        for (int way = 0; way < 2; ++way) {
            const double seconds = CtrlEndAfterLoad(path, way == 0);
            if (seconds < 0) {
                std::fprintf(stderr, "the coloured last screen did not come\n");
                std::exit(1);
            }
            ahead[way].push_back(seconds);
        }
    }
    ::unlink(path.c_str());
    std::printf("  first Ctrl+End right after a threaded load, to the coloured last screen "
                "(%d rounds; wc -l best %.1f ms, limit 0.1 s + 3 x wc -l):\n",
        kLoadRounds, *std::min_element(wc.begin(), wc.end()) * 1000);
    ReportLimit("    states on the worker", ahead[0], limit);
    ReportLimit("    states on this thread (no worker)", ahead[1], limit);
}

// The same lines with Cyrillic comments in UTF-8, which the view reads converted.
std::string ToUtf8Variant(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    const std::string from = "// the limit";
    const std::string to = "// \xd0\xbf\xd1\x80\xd0\xb5\xd0\xb4\xd0\xb5\xd0\xbb";
    size_t p = 0;
    for (size_t q; (q = text.find(from, p)) != std::string::npos; p = q + from.size()) {
        out.append(text, p, q - p);
        out += to;
    }
    out.append(text, p, std::string::npos);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    std::vector<int> sizes;
    bool utf8 = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--mb") == 0 && i + 1 < argc) {
            sizes.push_back(std::max(1, std::atoi(argv[++i])));
        } else if (std::strcmp(argv[i], "--no-utf8") == 0) {
            utf8 = false;
        }
    }
    if (sizes.empty()) {
        sizes = {20, 200};
    }
    QApplication app(argc, argv);
    CSchemeCatalog::Program().Discover(CORLA_SOURCE_SYNTAX);
    const int cpp = 20462 + SchemeIndex("C-C++");
    for (int mb : sizes) {
        const std::string text = MakeText(static_cast<size_t>(mb) << 20);
        RunCase(text, "ASCII", mb, cpp);
        if (utf8) {
            RunCase(ToUtf8Variant(text), "UTF-8", mb, cpp);
        }
    }
    return 0;
}
