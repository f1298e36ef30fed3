/*
 * Runs the plain-text search over in-memory lines: a table of whole-document searches first, then
 * single tests for block limits, wrapping, the number of line reads and the small position
 * helpers. Positions are written as column, then line, and the end of a match is the position just
 * after its last character. Each table row becomes a test of its own, which builds a fresh target,
 * searches once with wrapping on and compares both ends of the match.
 */
#include "search/SearchEngine.h"
#include "tests/search/FakeSearchTarget.h"

#include <gtest/gtest.h>

#include <ostream>

namespace corla {

// Lies outside the unnamed namespace because RegexTest.cpp declares the same operator and links to
// this definition. gtest finds it through the namespace of CTextPos and prints positions in
// failure messages in the order they are written here, column first.
std::ostream& operator<<(std::ostream& os, CTextPos pos)
{
    return os << "(" << pos.index << ", " << pos.line << ")";
}

namespace {

using test::CFakeSearchTarget;

// No real position has a negative column or line, so this value can stand for "not found" in the
// table.
constexpr CTextPos kNone {-1, -1};

struct FindCase
{
    const char* name;
    std::vector<std::string> lines;
    const char* what;
    unsigned flags;
    CTextPos from;
    CTextPos start; // kNone: not found
    CTextPos end;
};

const FindCase kDocumentCases[] = {
    {"TwoLinesMatchAcrossTheBreak", {"xx abc", "def yy"}, "abc\r\ndef", 0, {0, 0}, {3, 0}, {3, 1}},
    {"FirstLineMustEndTheLine", {"abcx", "def"}, "abc\r\ndef", 0, {0, 0}, kNone, {}},
    {"LastLineMustBeginTheLine", {"abc", "xdef"}, "abc\r\ndef", 0, {0, 0}, kNone, {}},
    {"IgnoredWhitespaceAtBothLineEnds", {"xx abc  ", "\tdef"}, "abc\r\ndef", SF_IGNORE_WHITESPACE,
        {0, 0}, {3, 0}, {4, 1}},
    {"WhitespaceCountsWhenNotIgnored", {"xx abc  ", "\tdef"}, "abc\r\ndef", 0, {0, 0}, kNone, {}},
    {"IgnoredWhitespaceOfThePatternLines", {"abc", "def"}, "abc \r\n  def", SF_IGNORE_WHITESPACE,
        {0, 0}, {0, 0}, {3, 1}},
    {"MiddleLinesMatchWhole", {"a", "mid", "b"}, "a\r\nmid\r\nb", 0, {0, 0}, {0, 0}, {1, 2}},
    {"MiddleLineLongerFails", {"a", "mid!", "b"}, "a\r\nmid\r\nb", 0, {0, 0}, kNone, {}},
    {"MiddleLineTrimmedWhenIgnoring", {"a", "  mid\t", "b"}, "a\r\nmid\r\nb", SF_IGNORE_WHITESPACE,
        {0, 0}, {0, 0}, {1, 2}},
    {"EmptyFirstLineMatchesAtTheLineEnd", {"xyz", "def"}, "\r\ndef", 0, {0, 0}, {3, 0}, {3, 1}},
    {"TrailingBreakEndsAtNextLineStart", {"abc", "q"}, "abc\r\n", 0, {0, 0}, {0, 0}, {0, 1}},
    {"LineFeedAloneIsACharacter", {"a\nb"}, "a\nb", 0, {0, 0}, {0, 0}, {3, 0}},
    {"CarriageReturnAloneBreaksThePattern", {"ab", "cd"}, "ab\rcd", 0, {0, 0}, {0, 0}, {2, 1}},
    {"WholeWordFound", {"a cat."}, "cat", SF_WHOLE_WORD, {0, 0}, {2, 0}, {5, 0}},
    {"WholeWordNotInCats", {"cats"}, "cat", SF_WHOLE_WORD, {0, 0}, kNone, {}},
    {"WholeWordNotInConcat", {"concat"}, "cat", SF_WHOLE_WORD, {0, 0}, kNone, {}},
    {"ApostropheIsAWordCharacter", {"cat's"}, "cat", SF_WHOLE_WORD, {0, 0}, kNone, {}},
    {"UnderscoreIsAWordCharacter", {"_cat"}, "cat", SF_WHOLE_WORD, {0, 0}, kNone, {}},
    {"WholeWordSkipsToALaterOccurrence", {"concat cat"}, "cat", SF_WHOLE_WORD, {0, 0}, {7, 0},
        {10, 0}},
    {"WholeWordCyrillic", {"\xEA\xEE\xF2\xE8\xEA \xEA\xEE\xF2."}, "\xEA\xEE\xF2", SF_WHOLE_WORD,
        {0, 0}, {6, 0}, {9, 0}},
    {"WholeWordOfTwoLinesChecksBothEnds", {"x abc", "defs", "abc", "def"}, "abc\r\ndef",
        SF_WHOLE_WORD, {0, 0}, {0, 2}, {3, 3}},
    {"CaseIgnoredFindsSmall", {"xabc"}, "ABC", 0, {0, 0}, {1, 0}, {4, 0}},
    {"CaseIgnoredFindsMixed", {"aBc"}, "ABC", 0, {0, 0}, {0, 0}, {3, 0}},
    {"MatchCaseSkipsOtherCases", {"abc aBc ABC"}, "ABC", SF_MATCH_CASE, {0, 0}, {8, 0}, {11, 0}},
    {"CaseIgnoredCyrillic", {"\xEF\xF0\xE8\xE2\xE5\xF2"}, "\xCF\xD0\xC8\xC2\xC5\xD2", 0, {0, 0},
        {0, 0}, {6, 0}},
    {"CaseIgnoredIoAndUkrainianLetters", {"\xB8\xBA\xB3\xBF\xB4"}, "\xA8\xAA\xB2\xAF\xA5", 0,
        {0, 0}, {0, 0}, {5, 0}},
    {"FromColumnSkipsEarlier", {"ab ab"}, "ab", 0, {1, 0}, {3, 0}, {5, 0}},
    {"WrapsToTheStart", {"ab", "xx"}, "ab", 0, {1, 1}, {0, 0}, {2, 0}},
    {"MatchAtTheStartPositionIsFound", {"ab"}, "ab", 0, {0, 0}, {0, 0}, {2, 0}},
    {"PositionPastTheEndIsClamped", {"ab"}, "ab", 0, {9, 9}, {0, 0}, {2, 0}},
    {"EmptySearchTextFindsNothing", {"ab"}, "", 0, {0, 0}, kNone, {}},
    {"WhitespaceOnlyTextIgnoredFindsNothing", {"a  b"}, "  ", SF_IGNORE_WHITESPACE, {0, 0}, kNone,
        {}},
    {"SpacesFoundWhenNotIgnored", {"a  b"}, "  ", 0, {0, 0}, {1, 0}, {3, 0}},
};

class FindInDocumentCases : public ::testing::TestWithParam<FindCase>
{ };

// The unmatched rows return early, since the contents of start and end mean nothing to them.
// ASSERT_TRUE stops a matching row before the positions of a failed search are compared.
TEST_P(FindInDocumentCases, FindsWhatTheRulesSay)
{
    const FindCase& c = GetParam();
    CFakeSearchTarget text(c.lines);
    CTextPos start = kNone;
    CTextPos end = kNone;
    const bool found = FindInDocument(text, c.what, c.from, c.flags, true, start, end);
    if (c.start == kNone) {
        EXPECT_FALSE(found) << start << " " << end;
        return;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(end, c.end);
}

// The row's name becomes part of the test name, so names must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, FindInDocumentCases, ::testing::ValuesIn(kDocumentCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(FindInBlock, MatchPastTheBlockEndFailsAtOnceWithoutWrapping)
{
    // "cat" at the block's start would be found by a wrap; the one crossing the block end
    // ends the search first.
    CFakeSearchTarget text({"cat xx cat"});
    CTextPos start;
    CTextPos end;
    // The second "cat" covers columns 7 to 10, end excluded. A block ending at column 9 cuts off
    // its last letter, and one ending at 10 holds it whole.
    EXPECT_FALSE(FindInBlock(text, "cat", {1, 0}, {0, 0}, {9, 0}, 0, true, start, end));
    EXPECT_TRUE(FindInBlock(text, "cat", {1, 0}, {0, 0}, {10, 0}, 0, true, start, end));
    EXPECT_EQ(start, (CTextPos {7, 0}));
}

TEST(FindInBlock, PatternLongerThanTheBlockIsNotFound)
{
    CFakeSearchTarget text({"abc", "def", "ghi"});
    CTextPos start;
    CTextPos end;
    EXPECT_FALSE(FindInBlock(text, "def\r\nghi", {0, 0}, {0, 0}, {3, 1}, 0, true, start, end));
    EXPECT_TRUE(FindInBlock(text, "def\r\nghi", {0, 0}, {0, 0}, {3, 2}, 0, true, start, end));
    EXPECT_EQ(start, (CTextPos {0, 1}));
    EXPECT_EQ(end, (CTextPos {3, 2}));
}

// The empty block sits exactly at the "b" in column 1, so a search that looked past its end would
// find it. The second call gives the block's ends in reverse, 3 before 0, and must behave as for 0
// to 3.
TEST(FindInBlock, EmptyBlockFindsNothingAndReversedEndsAreOrdered)
{
    CFakeSearchTarget text({"abc"});
    CTextPos start;
    CTextPos end;
    EXPECT_FALSE(FindInBlock(text, "b", {0, 0}, {1, 0}, {1, 0}, 0, true, start, end));
    EXPECT_TRUE(FindInBlock(text, "b", {0, 0}, {3, 0}, {0, 0}, 0, true, start, end));
    EXPECT_EQ(start, (CTextPos {1, 0}));
}

TEST(FindInBlock, NoWrapStopsAtTheBlockEnd)
{
    CFakeSearchTarget text({"ab", "cd"});
    CTextPos start;
    CTextPos end;
    // The one "ab" starts at column 0, before the search position, so it can be reached only by
    // wrapping.
    EXPECT_FALSE(FindInDocument(text, "ab", {1, 0}, 0, false, start, end));
    EXPECT_TRUE(FindInDocument(text, "ab", {1, 0}, 0, true, start, end));
}

TEST(FindInBlock, WholeDocumentIsReadAtMostTwice)
{
    std::vector<std::string> lines(1000, "nothing to see here");
    CFakeSearchTarget text(lines);
    CTextPos start;
    CTextPos end;
    EXPECT_FALSE(FindInDocument(text, "needle", {5, 500}, 0, true, start, end));
    EXPECT_LE(text.reads, 2 * 1000 + 10);
}

TEST(FindFrom, GivesTheStartOrMinusOne)
{
    CFakeSearchTarget text({"if (a) {", "  b; }", "}"});
    EXPECT_EQ(FindFrom(text, "{", {0, 0}, {8, 0}), (CTextPos {7, 0}));
    EXPECT_EQ(FindFrom(text, "}", {0, 0}, {5, 1}), (CTextPos {-1, -1}));
    EXPECT_EQ(FindFrom(text, "}", {0, 1}, {1, 2}), (CTextPos {5, 1}));
}

// The column after the last character is a position too, so "ab" has columns 0 to 2 and the step
// to the next line comes from column 2. An empty last line has just column 0, and the step from
// there returns to the start, as does a position outside the text.
TEST(NextSearchPosition, StepsByOneAndWrapsAfterTheLastLine)
{
    CFakeSearchTarget text({"ab", ""});
    EXPECT_EQ(NextSearchPosition(text, {0, 0}), (CTextPos {1, 0}));
    EXPECT_EQ(NextSearchPosition(text, {2, 0}), (CTextPos {0, 1}));
    EXPECT_EQ(NextSearchPosition(text, {0, 1}), (CTextPos {0, 0}));
    EXPECT_EQ(NextSearchPosition(text, {7, 5}), (CTextPos {0, 0}));
}

} // namespace
} // namespace corla
