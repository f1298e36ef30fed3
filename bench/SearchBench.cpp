// Search benchmark. In one run, side by side:
//   - Find Next (F3) of a text that occurs once near the end of a Windows-1251 file (200 MB by
//     default), case-sensitive and not, against memmem over the same bytes (the limit) and
//     QTextDocument::find on the same text;
//   - Replace All of 100,000 occurrences in 1,000,000 lines, over the buffer alone and through a
//     text view, against one memmem pass that builds the replaced text, and its undo and redo
//     against the Replace All;
//   - Mark All of 100,000 lines, the same two ways;
//   - Replace All of (\d+) by <\1> over 500,000 lines through a text view, and its undo and redo.
// Figures are medians of the rounds, with their spread, and ratios against the baseline.
//
//   bench_search [--mb N] [--rounds N] [--no-qt] [--replace-only]
//
// --replace-only runs only the Replace All and Mark All of the 1,000,000 lines (for perf).

#include "search/BufferSearchText.h"
#include "search/SearchEngine.h"
#include "text/CorlaTextBuffer.h"
#include "text/LoadSaveSettings.h"
#include "view/CorlaTextView.h"

#include <QApplication>
#include <QString>
#include <QStringDecoder>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace corla;
using Clock = std::chrono::steady_clock;

// Times in seconds: the middle, the fastest and the slowest round.
struct CFigure
{
    double median = 0;
    double low = 0;
    double high = 0;
};

CFigure Median(std::vector<double> seconds)
{
    std::sort(seconds.begin(), seconds.end());
    return {seconds[seconds.size() / 2], seconds.front(), seconds.back()};
}

CFigure Measure(
    int rounds, const std::function<void()>& work, const std::function<void()>& prepare = {})
{
    std::vector<double> seconds;
    for (int i = 0; i < rounds; ++i) {
        if (prepare)
            prepare();
        const auto start = Clock::now();
        work();
        seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    return Median(std::move(seconds));
}

// The ratio compares medians, so a baseline passed as both figures prints 1.00x.
void Print(const char* what, const CFigure& f, const CFigure& baseline)
{
    std::printf("  %-44s %9.4f s  (%.4f .. %.4f)  %6.2fx\n", what, f.median, f.low, f.high,
        f.median / baseline.median);
}

// Deterministic text: a linear congruential generator.
class CGenerator
{
public:
    int Below(int n)
    {
        // The low bits of such a generator repeat after short periods, so the upper 31 are used,
        // which also fit an int. `n` must be positive. The state starts at a fixed value, so a new
        // generator repeats the same text in every run.
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<int>((m_state >> 33) % static_cast<std::uint64_t>(n));
    }

private:
    std::uint64_t m_state = 0x1251;
};

// Lines of Cyrillic words (Windows-1251, a capital now and then) and punctuation, about 80
// bytes each, CRLF.
std::string CyrillicLine(CGenerator& gen)
{
    std::string line;
    // A threshold of 60 to 100 bytes, checked only between words. The last word can add 10 letters
    // and a mark of 4 bytes, so a line is at most 99 + 14 = 113 bytes long.
    const size_t length = 60 + static_cast<size_t>(gen.Below(41));
    while (line.size() < length) {
        const int letters = 2 + gen.Below(9);
        // In Windows-1251 the 32 capitals from 0xC0 stand 0x20 below their small letters from
        // 0xE0. The first letter of a word is a capital one time in eight. Repeating the blank in
        // the table of marks makes it the choice in three cases of seven.
        for (int i = 0; i < letters; ++i)
            line += static_cast<char>((i == 0 && gen.Below(8) == 0 ? 0xC0 : 0xE0) + gen.Below(32));
        static const char* const kMarks[] = {" ", " ", " ", ", ", ". ", " - ", " 42 "};
        line += kMarks[gen.Below(7)];
    }
    return line;
}

bool WriteFile(const std::string& path, const std::string& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first so that the file is closed even after a short write. It also flushes the
    // remaining bytes, so its result counts towards success.
    return std::fclose(file) == 0 && ok;
}

bool LoadBuffer(CCorlaTextBuffer& buffer, const std::string& path)
{
    CLoadSaveSettings settings;
    settings.createOpenThread = false;
    settings.autodetectCodePage = false;
    settings.autosaveAfter = 0;
    settings.progressBar = false;
    buffer.SetLoadSaveSettings(settings);
    return buffer.StartLoad(path, kLineEndDos) && !buffer.LoadFailed();
}

// A view reduced to what the search asks: the buffer's lines, a selection, undo steps.
class CBufferTarget final : public ISearchTarget
{
public:
    explicit CBufferTarget(CCorlaTextBuffer& buffer)
        : m_buffer(buffer)
    { }
    int LineCount() const override { return m_buffer.GetLineCount(); }
    std::string_view LineText(int line) const override { return m_buffer.GetLineChars(line); }
    int ReadLines(int first, int count, std::string_view* out, bool& oneBlock) const override
    {
        return m_lines.ReadLines(first, count, out, oneBlock);
    }
    CTextPos GetCaret() const override { return m_end; }
    void GetSelection(CTextPos& start, CTextPos& end) const override
    {
        start = m_start;
        end = m_end;
    }
    void Select(CTextPos start, CTextPos end, bool) override
    {
        m_start = start;
        m_end = end;
    }
    bool ReplaceSelection(std::string_view text) override
    {
        if (!m_group)
            m_buffer.BeginEditStep();
        CTextPos end = m_start;
        const bool ok =
            m_buffer.ReplaceText(nullptr, m_start, m_end, text, UndoAction::Replace, &end);
        m_end = end;
        if (!m_group)
            m_buffer.EndEditStep(nullptr);
        return ok;
    }
    bool ReplaceMatch(
        CTextPos start, CTextPos end, std::string_view text, CTextPos& insertedEnd) override
    {
        m_start = start;
        m_end = end;
        if (!ReplaceSelection(text))
            return false;
        insertedEnd = m_end;
        return true;
    }
    void SetBookmark(int line) override { m_buffer.SetLineMark(line, 1); }
    void BeginUndoGroup() override
    {
        m_buffer.BeginEditStep();
        m_group = true;
    }
    void EndUndoGroup() override
    {
        m_group = false;
        m_buffer.EndEditStep(nullptr);
    }

private:
    CCorlaTextBuffer& m_buffer;
    CBufferSearchText m_lines {m_buffer}; // as a search on a worker reads them
    CTextPos m_start;
    CTextPos m_end;
    bool m_group = false;
};

// Line breaks go between lines and not after the last, matching how ReplaceAllFigures builds its
// file, so the result can be compared with that text byte for byte.
std::string BufferText(const CCorlaTextBuffer& buffer)
{
    std::string text;
    for (int i = 0; i < buffer.GetLineCount(); ++i) {
        if (i > 0)
            text += "\r\n";
        text += buffer.GetLineChars(i);
    }
    return text;
}

void FindNextFigures(const std::string& folder, std::size_t bytes, int rounds, bool withQt)
{
    // The needle is a Cyrillic word whose letters are as common as any in the text, with a
    // capital so that the case matters.
    const std::string needle = "\xCF\xE5\xF0\xE5\xEA\xEB\xFE\xF7\xE0\xF2\xE5\xEB\xFC\xED\xFB\xE9";
    std::string upper = needle;
    for (char& ch : upper)
        ch = static_cast<char>(static_cast<unsigned char>(ch) >= 0xE0 ? ch - 0x20 : ch);
    CGenerator gen;
    std::string text;
    text.reserve(bytes + 200);
    bool placed = false;
    while (text.size() < bytes) {
        std::string line = CyrillicLine(gen);
        if (!placed && text.size() > bytes - bytes / 50) {
            line.insert(line.size() / 2, " " + needle + " ");
            placed = true;
        }
        text += line;
        text += "\r\n";
    }
    const std::string path = folder + "/find.txt";
    if (!WriteFile(path, text)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return;
    }
    CCorlaTextBuffer buffer;
    if (!LoadBuffer(buffer, path)) {
        std::fprintf(stderr, "cannot load %s\n", path.c_str());
        return;
    }
    CBufferTarget target(buffer);
    std::printf("Find Next (F3) in %.0f MB, %d lines, from the start to one occurrence near "
                "the end\n",
        static_cast<double>(text.size()) / 1e6, buffer.GetLineCount());

    const void* hit = nullptr;
    const CFigure plain = Measure(
        rounds, [&] { hit = ::memmem(text.data(), text.size(), needle.data(), needle.size()); });
    if (hit == nullptr)
        std::fprintf(stderr, "memmem found nothing\n");
    Print("memmem over the bytes (the limit)", plain, plain);

    auto f3 = [&](const std::string& what, unsigned flags) {
        const CSearchPattern pattern(what, flags);
        return Measure(rounds, [&] {
            target.Select({0, 0}, {0, 0}, false);
            if (!RepeatSearch(target, pattern))
                std::fprintf(stderr, "F3 found nothing\n");
        });
    };
    Print("F3, match case", f3(needle, SF_MATCH_CASE), plain);
    Print("F3, case ignored (searching the capitals)", f3(upper, 0), plain);
    Print("F3, case ignored, ignore whitespace", f3(upper, SF_IGNORE_WHITESPACE), plain);
    Print("F3, regular expression", f3(needle, SF_REGULAR_EXPRESSION | SF_MATCH_CASE), plain);
    Print("F3, regular expression, case ignored", f3(upper, SF_REGULAR_EXPRESSION), plain);
    // A class keeps the expression from being found as text: it is matched line by line.
    std::string withClass = needle;
    withClass.replace(6, 1, "[\xFE\xDE]");
    Print("F3, regular expression with a class", f3(withClass, SF_REGULAR_EXPRESSION), plain);

    if (withQt) {
        QTextDocument document;
        auto decoder = QStringDecoder("windows-1251");
        document.setPlainText(
            decoder.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size()))));
        const QString what =
            decoder.decode(QByteArrayView(needle.data(), static_cast<qsizetype>(needle.size())));
        auto qtFind = [&](QTextDocument::FindFlags flags) {
            return Measure(rounds, [&] {
                if (document.find(what, QTextCursor(&document), flags).isNull())
                    std::fprintf(stderr, "QTextDocument found nothing\n");
            });
        };
        Print("QTextDocument::find, match case", qtFind(QTextDocument::FindCaseSensitively), plain);
        Print("QTextDocument::find, case ignored", qtFind({}), plain);
    }
    ::unlink(path.c_str());
}

void ReplaceAllFigures(const std::string& folder, int rounds)
{
    constexpr int kLines = 1'000'000;
    constexpr int kEvery = 10;
    CGenerator gen;
    std::string text;
    for (int i = 0; i < kLines; ++i) {
        std::string line = CyrillicLine(gen);
        if (i % kEvery == 0)
            line.insert(line.size() / 2, " target ");
        text += line;
        if (i + 1 < kLines)
            text += "\r\n";
    }
    const std::string path = folder + "/replace.txt";
    if (!WriteFile(path, text)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return;
    }
    std::printf("\nReplace All of %d occurrences and Mark All of %d lines in %d lines\n",
        kLines / kEvery, kLines / kEvery, kLines);

    std::string replaced;
    const CFigure plain = Measure(rounds, [&] {
        replaced.clear();
        const char* p = text.data();
        const char* end = p + text.size();
        while (const void* hit = ::memmem(p, static_cast<size_t>(end - p), "target", 6)) {
            const char* at = static_cast<const char*>(hit);
            replaced.append(p, at);
            replaced += "result";
            p = at + 6;
        }
        replaced.append(p, end);
    });
    Print("memmem pass building the replaced text", plain, plain);

    // The bare buffer and the text view take turns within each round (the order alternating),
    // so that the ratio of the two is taken at the same moment of a busy machine.
    struct CSide
    {
        CCorlaTextBuffer buffer;
        std::unique_ptr<CBufferTarget> bufferTarget;
        std::unique_ptr<CCorlaTextView> view;
        CSearchEngine engine;
        std::vector<double> replaceSeconds;
        std::vector<double> undoSeconds;
        std::vector<double> redoSeconds;
        bool allReplaced = true;
        bool allUndone = true;
        bool allRedone = true;
    };
    std::unique_ptr<CSide> sides[2];
    for (const bool throughView : {false, true}) {
        auto side = std::make_unique<CSide>();
        if (!LoadBuffer(side->buffer, path)) {
            std::fprintf(stderr, "cannot load %s\n", path.c_str());
            return;
        }
        ISearchTarget* target = nullptr;
        if (throughView) {
            side->view = std::make_unique<CCorlaTextView>();
            side->view->resize(800, 600);
            side->view->show();
            side->view->AttachBuffer(&side->buffer);
            QCoreApplication::processEvents();
            target = &side->view->SearchTarget();
        } else {
            side->bufferTarget = std::make_unique<CBufferTarget>(side->buffer);
            target = side->bufferTarget.get();
        }
        side->engine.SetTarget(target);
        side->engine.State().searchText = "target";
        side->engine.State().replaceText = "result";
        side->engine.State().flags = SF_MATCH_CASE;
        sides[throughView ? 1 : 0] = std::move(side);
    }
    auto timed = [](std::vector<double>& seconds, const std::function<void()>& work) {
        const auto start = Clock::now();
        work();
        seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    };
    std::vector<double> viewAgainstBare;
    for (int round = 0; round < rounds; ++round) {
        for (const int turn : {0, 1}) {
            CSide& side = *sides[round % 2 == 0 ? turn : 1 - turn];
            CCorlaTextBuffer& buffer = side.buffer;
            timed(side.replaceSeconds, [&] { side.engine.DialogReplaceAll(); });
            side.allReplaced = side.allReplaced && BufferText(buffer) == replaced;
            timed(side.undoSeconds, [&] { buffer.Undo(); });
            side.allUndone = side.allUndone && !buffer.CanUndo() && BufferText(buffer) == text;
            timed(side.redoSeconds, [&] { buffer.Redo(); });
            side.allRedone = side.allRedone && BufferText(buffer) == replaced;
            buffer.Undo();
        }
        viewAgainstBare.push_back(
            sides[1]->replaceSeconds.back() / sides[0]->replaceSeconds.back());
    }
    for (const bool throughView : {false, true}) {
        CSide& side = *sides[throughView ? 1 : 0];
        CCorlaTextBuffer& buffer = side.buffer;
        const std::string over = throughView ? "the text view" : "the buffer";
        const CFigure replaceAll = Median(side.replaceSeconds);
        const CFigure undo = Median(side.undoSeconds);
        const CFigure redo = Median(side.redoSeconds);
        Print(("Replace All over " + over).c_str(), replaceAll, plain);
        if (throughView) {
            const CFigure ratio = Median(viewAgainstBare);
            std::printf("  %-44s %5.2fx  (%.2f .. %.2f in the rounds)\n",
                "  against the bare buffer, round by round", ratio.median, ratio.low, ratio.high);
        }
        Print("  its undo, one step, against the Replace All", undo, replaceAll);
        Print("  its redo, against the Replace All", redo, replaceAll);
        std::printf("  replaced as expected: %s; undo restored the file: %s; redo again: %s\n",
            side.allReplaced ? "yes" : "NO", side.allUndone ? "yes" : "NO",
            side.allRedone ? "yes" : "NO");

        auto clearMarks = [&] {
            for (int i = 0; i < buffer.GetLineCount(); ++i) {
                if (buffer.GetLineMark(i) != 0)
                    buffer.SetLineMark(i, 0);
            }
        };
        const CFigure markAll = Measure(
            rounds,
            [&] {
                side.engine.State().currentPos = {0, 0};
                side.engine.DialogMarkAll();
            },
            clearMarks);
        int marked = 0;
        for (int i = 0; i < buffer.GetLineCount(); ++i)
            marked += buffer.GetLineMark(i) != 0 ? 1 : 0;
        Print(("Mark All over " + over).c_str(), markAll, plain);
        std::printf("  marked lines: %d\n", marked);
    }
    sides[1]->view->DetachBuffer();
    ::unlink(path.c_str());
}

// A regular expression that replaces every number of 500,000 lines by itself in brackets,
// through a text view: its undo and redo against the Replace All.
void RegexReplaceAllFigures(const std::string& folder, int rounds)
{
    constexpr int kLines = 500'000;
    CGenerator gen;
    std::string text;
    for (int i = 0; i < kLines; ++i) {
        std::string line = CyrillicLine(gen);
        line.insert(line.size() / 2, " " + std::to_string(i) + " ");
        text += line;
        if (i + 1 < kLines)
            text += "\r\n";
    }
    const std::string path = folder + "/numbers.txt";
    CCorlaTextBuffer buffer;
    if (!WriteFile(path, text) || !LoadBuffer(buffer, path)) {
        std::fprintf(stderr, "cannot write or load %s\n", path.c_str());
        return;
    }
    CCorlaTextView view;
    view.resize(800, 600);
    view.show();
    view.AttachBuffer(&buffer);
    QCoreApplication::processEvents();
    CSearchEngine engine;
    engine.SetTarget(&view.SearchTarget());
    engine.State().searchText = "(\\d+)";
    engine.State().replaceText = "<\\1>";
    engine.State().flags = SF_REGULAR_EXPRESSION | SF_MATCH_CASE;
    std::vector<double> replaceSeconds;
    std::vector<double> undoSeconds;
    std::vector<double> redoSeconds;
    bool restored = true;
    auto timed = [](std::vector<double>& seconds, const std::function<void()>& work) {
        const auto start = Clock::now();
        work();
        seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    };
    std::size_t brackets = 0;
    for (int round = 0; round < rounds; ++round) {
        timed(replaceSeconds, [&] { engine.DialogReplaceAll(); });
        brackets = 0;
        for (int i = 0; i < buffer.GetLineCount(); ++i)
            brackets += static_cast<std::size_t>(
                std::count(buffer.GetLineChars(i).begin(), buffer.GetLineChars(i).end(), '<'));
        timed(undoSeconds, [&] { buffer.Undo(); });
        restored = restored && BufferText(buffer) == text;
        timed(redoSeconds, [&] { buffer.Redo(); });
        buffer.Undo();
    }
    const CFigure replaceAll = Median(replaceSeconds);
    std::printf("\nReplace All of (\\d+) by <\\1> through a text view: %zu matches in %d lines\n",
        brackets, kLines);
    Print("Replace All", replaceAll, replaceAll);
    Print("  its undo, one step, against the Replace All", Median(undoSeconds), replaceAll);
    Print("  its redo, against the Replace All", Median(redoSeconds), replaceAll);
    std::printf("  undo restored the file: %s\n", restored ? "yes" : "NO");
    view.DetachBuffer();
    ::unlink(path.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    std::size_t megabytes = 200;
    int rounds = 5;
    bool withQt = true;
    bool replaceOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--mb" && i + 1 < argc) {
            megabytes = std::max<std::size_t>(1, std::strtoull(argv[++i], nullptr, 10));
        } else if (arg == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--no-qt") {
            withQt = false;
        } else if (arg == "--replace-only") {
            replaceOnly = true;
        } else {
            std::fprintf(
                stderr, "usage: %s [--mb N] [--rounds N] [--no-qt] [--replace-only]\n", argv[0]);
            return 2;
        }
    }
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const std::string folder = (std::filesystem::temp_directory_path()
        / ("corla-searchbench-" + std::to_string(::getpid())))
                                   .string();
    std::filesystem::create_directories(folder);
    if (!replaceOnly)
        FindNextFigures(folder, megabytes * 1000 * 1000, rounds, withQt);
    ReplaceAllFigures(folder, rounds);
    if (!replaceOnly)
        RegexReplaceAllFigures(folder, rounds);
    std::filesystem::remove_all(folder);
    return 0;
}
