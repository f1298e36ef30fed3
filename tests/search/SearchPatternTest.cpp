/*
 * Tests the search pattern without a view or an engine. The main test compares the single-line
 * search with a slow, obvious implementation on thousands of generated lines, and the others pin
 * down what random text seldom reaches: a match at the end of a long line, the splitting and
 * trimming of the pattern, and the exact set of word characters.
 */
#include "search/SearchPattern.h"

#include "text/DisplayCase.h"

#include <gtest/gtest.h>

#include <random>

namespace corla {
namespace {

// The rule written plainly: every start from `from` on, compared byte by byte after the
// capital conversion, with the whole-word test at both ends.
int NaiveFind(std::string_view line, std::string_view what, int from, unsigned flags)
{
    const bool fold = (flags & SF_MATCH_CASE) == 0;
    auto same = [&](char a, char b) {
        return fold ? DisplayToUpper(a) == DisplayToUpper(b) : a == b;
    };
    const int n = static_cast<int>(what.size());
    // The last start tried is the one where the text ends exactly at the line's end; a line
    // shorter than the text gives no round at all.
    for (int s = from; s + n <= static_cast<int>(line.size()); ++s) {
        bool equal = true;
        for (int i = 0; i < n && equal; ++i)
            equal = same(line[static_cast<size_t>(s + i)], what[static_cast<size_t>(i)]);
        if (!equal)
            continue;
        // A word character on either side rejects this start but not the line: in "concat cat" the
        // search goes on from column 3 to column 7. The two ends of the line count as word breaks.
        if ((flags & SF_WHOLE_WORD) != 0
            && ((s > 0 && IsSearchWordChar(line[static_cast<size_t>(s - 1)]))
                || (s + n < static_cast<int>(line.size())
                    && IsSearchWordChar(line[static_cast<size_t>(s + n)]))))
            continue;
        return s;
    }
    return -1;
}

TEST(CSearchPattern, SingleLineSearchAgreesWithThePlainRuleOnRandomLines)
{
    // A small alphabet with both cases, Cyrillic pairs and word breaks, so that matches, near
    // misses and boundaries are frequent; lines cross the 16-byte steps of the scanner.
    const std::string alphabet = "aAbB \xE0\xC0\xB8\xA8.z_";
    // The seed is fixed, so a failing round comes back with the same line on the next run.
    std::mt19937 random(1251);
    auto pick = [&](int length) {
        std::string s;
        for (int i = 0; i < length; ++i)
            s.push_back(alphabet[random() % alphabet.size()]);
        return s;
    };
    for (int round = 0; round < 4000; ++round) {
        const std::string line = pick(static_cast<int>(random() % 70));
        const std::string what = pick(1 + static_cast<int>(random() % 4));
        const unsigned flags = random() % 4; // match case, whole word
        // The start may equal the line's length, where no text is left and nothing can be found.
        const int from = line.empty() ? 0 : static_cast<int>(random() % (line.size() + 1));
        const CSearchPattern pattern(what, flags);
        CLineMatch match;
        const bool found = pattern.FindInLine(line, from, match);
        const int expected = NaiveFind(line, what, from, flags);
        ASSERT_EQ(found ? match.start : -1, expected)
            << "line '" << line << "' what '" << what << "' from " << from << " flags " << flags;
        if (found) {
            ASSERT_EQ(match.end, match.start + static_cast<int>(what.size()));
        }
    }
}

// The match starts at column 4099, three bytes past a multiple of 16, and ends with the line at
// 4105. Starting at 4100 skips its first letter, so nothing may be found.
TEST(CSearchPattern, OccurrenceAtTheVeryEndOfALongLine)
{
    std::string line(4099, 'x');
    line += "Needle";
    for (unsigned flags : {0u, SF_MATCH_CASE}) {
        CLineMatch match;
        ASSERT_TRUE(CSearchPattern("Needle", flags).FindInLine(line, 0, match)) << flags;
        EXPECT_EQ(match.start, 4099);
        EXPECT_FALSE(CSearchPattern("Needle", flags).FindInLine(line, 4100, match));
    }
    CLineMatch match;
    EXPECT_FALSE(CSearchPattern("NEEDLE", SF_MATCH_CASE).FindInLine(line, 0, match));
    EXPECT_TRUE(CSearchPattern("NEEDLE", 0).FindInLine(line, 0, match));
}

// "\r\n" is one break and a lone "\r" is another, which makes three lines of the first pattern.
// Trimming " \r\n " leaves two empty lines, but the break between them can still be searched for,
// unlike the empty text left of " \t".
TEST(CSearchPattern, SplitsAtCarriageReturnsAndTrimsWhenIgnoringWhitespace)
{
    EXPECT_EQ(CSearchPattern("a\r\nb\rc", 0).PatternLineCount(), 3);
    EXPECT_EQ(CSearchPattern("a\nb", 0).PatternLineCount(), 1);
    EXPECT_TRUE(CSearchPattern(" \t", SF_IGNORE_WHITESPACE).FindsNothing());
    EXPECT_FALSE(CSearchPattern(" \t", 0).FindsNothing());
    EXPECT_FALSE(CSearchPattern(" \r\n ", SF_IGNORE_WHITESPACE).FindsNothing());
    EXPECT_TRUE(CSearchPattern("", 0).FindsNothing());
}

// These rules serve the whole-word test and differ from the regular-expression word class: byte B8
// is refused here, while RegexTest.cpp expects "\w" to take it.
TEST(CSearchPattern, WordCharactersAreTheListedOnes)
{
    const std::string words = "09azAZ_'`\xA1\xA2\xA5\xAF\xB2\xB3\xB4\xBF\xC0\xFF";
    for (char ch : words)
        EXPECT_TRUE(IsSearchWordChar(ch)) << static_cast<int>(static_cast<unsigned char>(ch));
    const std::string others = " .-\t\x80\xA0\xA8\xB8\xBE";
    for (char ch : others)
        EXPECT_FALSE(IsSearchWordChar(ch)) << static_cast<int>(static_cast<unsigned char>(ch));
}

} // namespace
} // namespace corla
