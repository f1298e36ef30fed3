#include "search/BufferSearchText.h"
#include "search/SearchEngine.h"
#include "tests/platform/TempFolder.h"
#include "tests/search/FakeSearchTarget.h"
#include "tests/text/LoadTestUtil.h"
#include "text/CorlaTextBuffer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace corla {

std::ostream& operator<<(std::ostream& os, CTextPos pos);

namespace {

using test::CFakeSearchTarget;
using Lines = std::vector<std::string>;

constexpr unsigned kRegex = SF_REGULAR_EXPRESSION;

// A line on which `(a+)+$` backtracks without end.
const std::string kRunaway = std::string(28, 'a') + "!";

// Limits that give up on a runaway line within a millisecond or so.
CRegexLimits QuickLimits()
{
    CRegexLimits limits;
    limits.firstMatchLimit = 1000;
    limits.matchLimit = 20000;
    limits.lineSeconds = 0.001;
    return limits;
}

TEST(LongSearch, RunawayLinesAreCountedAsSkippedAndALaterOrdinaryLineIsFound)
{
    CSearchPattern pattern("(a+)+$", kRegex);
    pattern.SetRegexLimits(QuickLimits());
    const CFakeSearchTarget runaway(Lines(2000, kRunaway));
    CTextPos start;
    CTextPos end;
    CSearchStats stats;
    // Wrapping passes the first line twice; it counts once.
    EXPECT_FALSE(FindInDocument(runaway, pattern, {3, 0}, true, start, end, &stats));
    EXPECT_EQ(stats.skippedLines, 2000);
    EXPECT_FALSE(stats.cancelled);

    const CFakeSearchTarget mixed(Lines {kRunaway, "xaaa", kRunaway});
    EXPECT_TRUE(FindInDocument(mixed, pattern, {0, 0}, true, start, end, &stats));
    EXPECT_EQ(start, (CTextPos {1, 1}));
    EXPECT_EQ(end, (CTextPos {4, 1}));
    EXPECT_EQ(stats.skippedLines, 1);
}

TEST(LongSearch, TheTimeBudgetStopsALineBeforeItsMatchLimit)
{
    // The match at "aab" comes after about 2^17 steps of backtracking before it.
    const std::string line = std::string(16, 'a') + "!aab";
    CSearchPattern pattern("(?:(a+)+$|aab)", kRegex);
    CLineMatch match;
    ASSERT_TRUE(pattern.FindInLine(line, 0, match));
    EXPECT_EQ(match.start, 17);
    EXPECT_FALSE(pattern.GaveUp());

    CRegexLimits noTime;
    noTime.firstMatchLimit = 1000;
    noTime.lineSeconds = 0;
    pattern.SetRegexLimits(noTime);
    EXPECT_FALSE(pattern.FindInLine(line, 0, match));
    EXPECT_TRUE(pattern.GaveUp());
    EXPECT_FALSE(pattern.MatchError().empty());
}

struct LiteralCase
{
    const char* name;
    int length; // characters between the quotes
    const char* prefix; // before the expression
};

const LiteralCase kLiteralCases[] = {
    {"FiveThousandWithTheJit", 5000, ""},
    {"TwoHundredThousandPastTheJitStack", 200000, ""},
    {"FiveThousandInTheInterpreter", 5000, "(*NO_JIT)"},
};

class LongLiteral : public ::testing::TestWithParam<LiteralCase>
{ };

TEST_P(LongLiteral, IsFoundWhole)
{
    const LiteralCase& c = GetParam();
    std::string body;
    while (static_cast<int>(body.size()) < c.length)
        body += body.size() % 100 == 50 ? "\\\"" : "x";
    const std::string line = "s = \"" + body + "\";";
    const CSearchPattern pattern(std::string(c.prefix) + "\"(?:[^\"\\\\]|\\\\.)*\"", kRegex);
    ASSERT_TRUE(pattern.IsValid()) << pattern.ErrorMessage();
    CLineMatch match;
    ASSERT_TRUE(pattern.FindInLine(line, 0, match)) << pattern.MatchError();
    EXPECT_EQ(match.start, 4);
    EXPECT_EQ(match.end, static_cast<int>(line.size()) - 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, LongLiteral, ::testing::ValuesIn(kLiteralCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(LongSearch, CancelStopsASearchSoonAndItReportsNothing)
{
    const CSearchPattern pattern("(a+)+$", kRegex); // the program's limits
    const CFakeSearchTarget text(Lines(2000, kRunaway));
    CSearchControl control;
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        control.cancel = true;
    });
    const auto began = std::chrono::steady_clock::now();
    CTextPos start;
    CTextPos end;
    CSearchStats stats;
    const bool found = FindInDocument(text, pattern, {0, 0}, true, start, end, &stats, &control);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    canceller.join();
    EXPECT_FALSE(found);
    EXPECT_TRUE(stats.cancelled);
    // Whole, the search takes about 2,000 times the line budget.
    EXPECT_LT(seconds, 10.0);
}

// Lines kept in one string with bytes between them, read as one block, as a load leaves them
// in the line slabs.
class CBlockText final : public ISearchText
{
public:
    CBlockText(const Lines& lines, const std::string& gap)
    {
        std::vector<std::size_t> starts;
        for (const std::string& line : lines) {
            m_store += gap;
            starts.push_back(m_store.size());
            m_store += line;
        }
        m_store += gap;
        for (std::size_t i = 0; i < lines.size(); ++i)
            m_lines.emplace_back(m_store.data() + starts[i], lines[i].size());
    }
    int LineCount() const override { return static_cast<int>(m_lines.size()); }
    std::string_view LineText(int line) const override
    {
        return line >= 0 && line < LineCount() ? m_lines[static_cast<size_t>(line)]
                                               : std::string_view();
    }
    int ReadLines(int first, int count, std::string_view* out, bool& oneBlock) const override
    {
        // Short batches, so that a match meets the edge of one.
        const int n = std::min({count, LineCount() - first, 7});
        for (int i = 0; i < n; ++i)
            out[i] = m_lines[static_cast<size_t>(first + i)];
        oneBlock = true;
        return n;
    }

private:
    std::string m_store;
    std::vector<std::string_view> m_lines;
};

TEST(LongSearch, OneScanOrMatchOverABlockOfLinesFindsWhatTheLineByLineSearchFinds)
{
    // The bytes between the lines spell the text, so that any match across a line's end or in
    // a gap shows.
    std::mt19937 random(1251);
    Lines lines;
    const std::string letters = "abcAB C\xE0\xC0";
    for (int i = 0; i < 300; ++i) {
        std::string line;
        const int length = static_cast<int>(random() % 12);
        for (int k = 0; k < length; ++k)
            line += letters[random() % letters.size()];
        lines.push_back(line);
    }
    const CBlockText block(lines, "abc\xE0");
    const CFakeSearchTarget byLine(lines);
    const std::pair<const char*, unsigned> patterns[] = {{"abc", SF_MATCH_CASE}, {"abc", 0},
        {"c\xE0", 0}, {"a", SF_MATCH_CASE}, {"B C", SF_WHOLE_WORD}, {"ca", kRegex},
        {"\xC0"
         "a",
            kRegex | SF_MATCH_CASE},
        {"a[bc]", kRegex}, {"^c", kRegex}, {"B$", kRegex | SF_MATCH_CASE}, {"\\bab", kRegex},
        {"a*", kRegex}, {"[^a]+", kRegex}, {"(a)\\1", kRegex}, {"c\\s*a", kRegex}, {"^$", kRegex},
        {"\xE0.*\\Kb", kRegex}};
    // What looks past the line's ends is matched line by line.
    EXPECT_FALSE(CSearchPattern("a(?=b)", kRegex).MatchesBlocks());
    EXPECT_FALSE(CSearchPattern("\\Aa", kRegex).MatchesBlocks());
    for (const auto& [what, flags] : patterns) {
        const CSearchPattern pattern(what, flags);
        ASSERT_TRUE(pattern.ScansBlocks() || pattern.MatchesBlocks()) << what;
        for (int from = 0; from < 300; from += 13) {
            for (const int index : {0, 1, 5}) {
                CTextPos s1;
                CTextPos e1;
                CTextPos s2;
                CTextPos e2;
                const bool inBlock =
                    FindInBlock(block, pattern, {index, from}, {0, 20}, {3, 280}, true, s1, e1);
                const bool lineByLine =
                    FindInBlock(byLine, pattern, {index, from}, {0, 20}, {3, 280}, true, s2, e2);
                ASSERT_EQ(inBlock, lineByLine) << what << " from " << from << ", " << index;
                if (inBlock) {
                    EXPECT_EQ(s1, s2) << what;
                    EXPECT_EQ(e1, e2) << what;
                }
            }
        }
    }
}

TEST(LongSearch, ABufferHeldForASearchRefusesChangesAndReleasesTheHoldBeforeItsLinesGo)
{
    test::CTempFolder folder;
    const std::string path = folder / "f.txt";
    std::ofstream(path, std::ios::binary) << "one cat\r\ntwo\r\nthree cat\r\n";
    auto buffer = test::MakeLoadBuffer(test::Unthreaded());
    ASSERT_TRUE(buffer->StartLoad(path, kLineEndDos));
    const CBufferSearchText text(*buffer);
    std::string_view lines[3];
    bool oneBlock = false;
    ASSERT_EQ(text.ReadLines(0, 3, lines, oneBlock), 3);
    EXPECT_TRUE(oneBlock); // the load put them in its slabs
    EXPECT_EQ(lines[2], "three cat");

    struct CHold final : ILinesHold
    {
        void ReleaseLines() noexcept override { ++released; }
        int released = 0;
    } hold;
    ASSERT_TRUE(buffer->HoldLines(&hold));
    EXPECT_FALSE(buffer->InsertText(nullptr, {0, 0}, "x", UndoAction::Typing));
    EXPECT_FALSE(buffer->SetLineMark(1, 1));
    buffer->DropLinesHold(&hold);
    EXPECT_TRUE(buffer->InsertText(nullptr, {0, 1}, std::string(20, 'x'), UndoAction::Typing));
    // The line grown past its room left the slab: the lines read one by one, with the same result.
    ASSERT_EQ(text.ReadLines(0, 3, lines, oneBlock), 3);
    EXPECT_FALSE(oneBlock);
    CTextPos start;
    CTextPos end;
    EXPECT_TRUE(FindInDocument(text, "cat", {0, 1}, 0, true, start, end));
    EXPECT_EQ(start, (CTextPos {6, 2}));

    ASSERT_TRUE(buffer->HoldLines(&hold));
    buffer->FreeAll();
    EXPECT_EQ(hold.released, 1);
    EXPECT_FALSE(buffer->IsHeld());
}

} // namespace
} // namespace corla
