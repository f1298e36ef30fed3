// Text buffer costs against the plainest structure doing the same work, measured in one run:
// typing at random places, reading every line for display in three code pages, and a line
// break at the top of a very long text.
#include "text/CodePage.h"
#include "text/CorlaTextBuffer.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace corla {
namespace {

// A line of Latin and Cyrillic (Windows-1251) text, varied by its number.
std::string SampleLine(int i)
{
    static const char* const kWords[] = {"alpha", "\xEF\xF0\xE8\xE2\xE5\xF2", "beta",
        "\xEC\xE8\xF0", "gamma", "\xF2\xE5\xEA\xF1\xF2"};
    std::string line;
    for (int w = 0; w < 6; ++w) {
        line += kWords[(i + w) % 6];
        line += ' ';
    }
    line += std::to_string(i);
    return line;
}

// The settings every buffer is measured under. MakeBuffer also starts from them for the fill,
// changing only the line length limit.
CBufferTuning BenchTuning()
{
    CBufferTuning tuning;
    tuning.growthStep = 10000;
    return tuning;
}

/// A buffer of `count` lines stored in `codePage`, with an empty history.
std::unique_ptr<CCorlaTextBuffer> MakeBuffer(int count, int codePage, bool emptyLines = false)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            text += "\r\n";
        // The sample is converted before it goes in, so the buffer gets bytes already in
        // `codePage`. With `emptyLines` only the separators remain: a count of 3 gives two line
        // breaks, which make three empty lines.
        if (!emptyLines)
            text += ConvertText(kDisplayCodePage, codePage, SampleLine(i));
    }
    auto buffer = std::make_unique<CCorlaTextBuffer>(BenchTuning());
    // The whole text goes in with one insert, so the line length limit is raised to 1 << 30 for
    // that call and put back to the measured settings afterwards.
    CBufferTuning unlimited = BenchTuning();
    unlimited.maxLineLength = 1 << 30;
    buffer->SetTuning(unlimited);
    buffer->InitNew();
    buffer->InsertText(nullptr, {0, 0}, text, UndoAction::Unknown);
    buffer->ResetUndo();
    buffer->SetTuning(BenchTuning());
    buffer->SetCodePage(codePage);
    return buffer;
}

// Both typing benchmarks use the same line count and the same number of insertions, so both texts
// grow by the same amount while being timed.
constexpr int kTypingLines = 1000000;
constexpr int kTyped = 100000;

void BM_TypeAtRandomPlaces(benchmark::State& state)
{
    auto buffer = MakeBuffer(kTypingLines, kDisplayCodePage);
    // The baseline uses the same seed and the same order of draws, line first and then column.
    // Change one side and the two no longer type at matching places.
    std::mt19937 rng(7);
    for (auto _ : state) {
        const int line = static_cast<int>(rng() % kTypingLines);
        // The + 1 lets the character go after the last one, and keeps the divisor above zero on an
        // empty line. A length of 50 gives columns 0 to 50.
        const int index =
            static_cast<int>(rng() % static_cast<unsigned>(buffer->GetLineLength(line) + 1));
        // The step object lives for one pass of the loop, so its construction and destruction
        // count towards the cost of each character.
        CEditStep step(*buffer, nullptr, true);
        buffer->InsertText(nullptr, {index, line}, "x", UndoAction::Typing);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TypeAtRandomPlaces)->Iterations(kTyped)->Unit(benchmark::kNanosecond);

void BM_TypeAtRandomPlacesBaseline(benchmark::State& state)
{
    std::vector<std::string> lines(kTypingLines);
    for (int i = 0; i < kTypingLines; ++i)
        lines[static_cast<std::size_t>(i)] = SampleLine(i);
    std::mt19937 rng(7);
    for (auto _ : state) {
        std::string& line = lines[rng() % kTypingLines];
        line.insert(rng() % (line.size() + 1), 1, 'x');
        benchmark::DoNotOptimize(line.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TypeAtRandomPlacesBaseline)->Iterations(kTyped)->Unit(benchmark::kNanosecond);

constexpr int kReadLines = 1000000;

void BM_GetLineCharsAllLines(benchmark::State& state)
{
    const int codePage = static_cast<int>(state.range(0));
    auto buffer = MakeBuffer(kReadLines, codePage);
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (int i = 0; i < kReadLines; ++i) {
            const std::string_view chars = buffer->GetLineChars(i);
            bytes += chars.size();
            benchmark::DoNotOptimize(chars.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kReadLines);
    state.counters["lines/s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * kReadLines), benchmark::Counter::kIsRate);
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_GetLineCharsAllLines)->Arg(1251)->Arg(866)->Arg(65001)->Unit(benchmark::kMillisecond);

void BM_ReadAllLinesBaseline(benchmark::State& state)
{
    std::vector<std::string> lines(kReadLines);
    for (int i = 0; i < kReadLines; ++i)
        lines[static_cast<std::size_t>(i)] = SampleLine(i);
    // Kept outside the loop so that `assign` can reuse its storage and the baseline measures
    // copying rather than allocation.
    std::string copy;
    for (auto _ : state) {
        // The cheapest display conversion there is: a copy of every line.
        for (const std::string& line : lines) {
            copy.assign(line);
            benchmark::DoNotOptimize(copy.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kReadLines);
}
BENCHMARK(BM_ReadAllLinesBaseline)->Unit(benchmark::kMillisecond);

constexpr int kLongText = 10000000;

// Each pass adds one line at the top. After 200 passes the text has 10,000,200 lines, so the last
// pass works on practically the same size as the first.
void BM_EnterAtLineZero(benchmark::State& state)
{
    auto buffer = MakeBuffer(kLongText, kDisplayCodePage, true);
    for (auto _ : state)
        buffer->InsertText(nullptr, {0, 0}, "\r\n", UndoAction::Typing);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EnterAtLineZero)->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_EnterAtLineZeroBaseline(benchmark::State& state)
{
    // The pointer table alone: one slot opened at the front of ten million.
    std::vector<void*> table(kLongText, nullptr);
    // Inserting at the front moves every later pointer by one slot, about 80 MB per pass with
    // 8-byte pointers. Results are given per pass, so 50 passes here compare with 200 above.
    for (auto _ : state) {
        table.insert(table.begin(), nullptr);
        benchmark::DoNotOptimize(table.data());
    }
}
BENCHMARK(BM_EnterAtLineZeroBaseline)->Iterations(50)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace corla

BENCHMARK_MAIN();
