#include "search/SearchEngine.h"
#include "tests/search/FakeSearchTarget.h"
#include "text/DisplayCase.h"

#include <gtest/gtest.h>

namespace corla {

// Defined in FindInBlockTest.cpp, so the two files must be linked into the same test program.
std::ostream& operator<<(std::ostream& os, CTextPos pos);

namespace {

using test::CFakeSearchTarget;

constexpr unsigned kRegex = SF_REGULAR_EXPRESSION;

struct RegexCase
{
    const char* name;
    const char* line;
    const char* pattern;
    unsigned flags;
    int start; // -1: no match
    int end;
};

// Columns count bytes from 0 and the end is exclusive: in "abc 123 x" the digits cover 4 to 7. The
// last row finds a match of no length at column 0, which is a success and differs from the -1 of
// no match.
const RegexCase kRegexCases[] = {
    {"Digits", "abc 123 x", "\\d+", kRegex, 4, 7},
    {"CaseIgnoredByDefault", "Hello", "hello", kRegex, 0, 5},
    {"MatchCase", "Hello hello", "hello", kRegex | SF_MATCH_CASE, 6, 11},
    {"CyrillicCaseIgnored", "\xCF\xD0\xC8\xC2\xC5\xD2", "\xEF\xF0\xE8\xE2\xE5\xF2", kRegex, 0, 6},
    {"CyrillicCaseMatters", "\xCF\xD0\xC8\xC2\xC5\xD2", "\xEF\xF0\xE8\xE2\xE5\xF2",
        kRegex | SF_MATCH_CASE, -1, -1},
    {"WordClassTakesCyrillic", "-- \xF1\xEB\xEE\xE2\xEE\xB8 --", "\\w+", kRegex, 3, 9},
    {"WordBoundaryBetweenCyrillicLetters", "\xEA\xEE\xF2\xE8\xEA \xEA\xEE\xF2",
        "\\b\xEA\xEE\xF2\\b", kRegex, 6, 9},
    {"UkrainianLettersFoldCase", "\xA5\xAA\xB2\xAF", "\xB4\xBA\xB3\xBF", kRegex, 0, 4},
    {"ClassRangeCaseIgnored", "\xC0\xC1\xC2", "[\xE0-\xFF]+", kRegex, 0, 3},
    {"AnchoredAtTheLineStart", "abab", "^ab", kRegex, 0, 2},
    {"DollarAtTheLineEnd", "abab", "ab$", kRegex, 2, 4},
    {"WholeWordAndWhitespaceFlagsDoNotApply", "cats", "cat ",
        kRegex | SF_WHOLE_WORD | SF_IGNORE_WHITESPACE, -1, -1},
    {"EmptyMatch", "abc", "x*", kRegex, 0, 0},
};

class RegexCases : public ::testing::TestWithParam<RegexCase>
{ };

TEST_P(RegexCases, MatchWithinTheLine)
{
    const RegexCase& c = GetParam();
    // The pattern must be valid before it is searched with; otherwise a mistyped expression would
    // pass the rows that expect no match.
    const CSearchPattern pattern(c.pattern, c.flags);
    ASSERT_TRUE(pattern.IsValid()) << pattern.ErrorMessage();
    CLineMatch match;
    const bool found = pattern.FindInLine(c.line, 0, match);
    // A failed search is turned into -1, so one comparison covers both the wrong position and the
    // wrong outcome.
    EXPECT_EQ(found ? match.start : -1, c.start);
    if (found) {
        EXPECT_EQ(match.end, c.end);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RegexCases, ::testing::ValuesIn(kRegexCases),
    [](const auto& row) { return std::string(row.param.name); });

// Goes through the upper half of the byte range, where the non-ASCII letters are, and searches
// each letter's other case with the letter as the pattern. The word class is tried with case
// matching on, so that folding cannot help a letter into it.
TEST(Regex, EveryCasePairOfTheCodePageFoldsAndIsAWordCharacter)
{
    for (int b = 0x80; b < 0x100; ++b) {
        const char ch = static_cast<char>(b);
        if (!IsDisplayLetter(ch))
            continue;
        const char other = IsDisplayLowerCase(ch) ? DisplayToUpper(ch) : DisplayToLower(ch);
        CLineMatch match;
        EXPECT_TRUE(
            CSearchPattern(std::string(1, ch), kRegex).FindInLine(std::string(1, other), 0, match))
            << b;
        EXPECT_TRUE(
            CSearchPattern("\\w", kRegex | SF_MATCH_CASE).FindInLine(std::string(1, ch), 0, match))
            << b;
    }
    CLineMatch match;
    // The search may match at any of the four bytes, so a single one wrongly taken as a word
    // character fails the test.
    EXPECT_FALSE(CSearchPattern("\\w", kRegex).FindInLine("\xAB\xBB\xB9\xA0", 0, match));
}

// The error offset 4 is the length of "ab(c", the point where the closing parenthesis is missed.
// The view holds the same four characters, so falling back to a plain search would find them and
// show up here. No undo group may be opened for a pattern that cannot be used.
TEST(Regex, InvalidPatternGivesPcreMessageAndFindsNothing)
{
    const CSearchPattern pattern("ab(c", kRegex);
    EXPECT_FALSE(pattern.IsValid());
    EXPECT_NE(pattern.ErrorMessage().find("parenthesis"), std::string::npos)
        << pattern.ErrorMessage();
    EXPECT_EQ(pattern.ErrorOffset(), 4);
    EXPECT_TRUE(pattern.FindsNothing());
    CFakeSearchTarget view({"ab(c"});
    CSearchEngine engine;
    engine.SetTarget(&view);
    engine.State().searchText = "ab(c";
    engine.State().flags = kRegex;
    EXPECT_FALSE(engine.DialogFindNext(true));
    engine.DialogReplaceAll();
    engine.DialogMarkAll();
    EXPECT_EQ(view.Text(), "ab(c");
    EXPECT_EQ(view.groups, 0);
}

// A run of 40 letters can be divided among the nested repeats in 2 to the power 39 ways, and the
// "!" makes each of them fail at the end. The error text is what tells a search that gave up from
// one that found nothing.
TEST(Regex, RunawayBacktrackingGivesUpWithAMessage)
{
    const CSearchPattern pattern("(a+)+$", kRegex);
    CLineMatch match;
    EXPECT_FALSE(pattern.FindInLine(std::string(40, 'a') + "!", 0, match));
    EXPECT_FALSE(pattern.MatchError().empty());
}

// In "set key=42;" the whole match is "key=42", group 1 is "key" and group 2 is "42". A doubled
// backslash yields one backslash and leaves the digit after it as text, the absent group 9 yields
// nothing, and "\x" is copied unchanged.
TEST(Regex, ReplacementTakesGroupsAndEscapedBackslash)
{
    const CSearchPattern pattern("(\\w+)=(\\d+)?", kRegex);
    CLineMatch match;
    const std::string line = "set key=42;";
    ASSERT_TRUE(pattern.FindInLine(line, 0, match));
    EXPECT_EQ(pattern.ExpandReplacement("\\2:\\1 [\\0] \\\\1 \\9 \\x", line, match),
        "42:key [key=42] \\1  \\x");
    // The optional group 2 takes no part in this match and expands to empty text.
    const std::string unset = "key=;";
    ASSERT_TRUE(pattern.FindInLine(unset, 0, match));
    EXPECT_EQ(pattern.ExpandReplacement("<\\2>", unset, match), "<>");
    // Without the regular-expression flag the replacement is literal, so "\0" stays as it is.
    EXPECT_EQ(CSearchPattern("a", 0).ExpandReplacement("\\0", "a", match), "\\0");
}

struct RegexReplaceAllCase
{
    const char* name;
    std::vector<std::string> lines;
    const char* pattern;
    const char* with;
    const char* after;
};

// On "abc" the pattern "x*" matches emptily at columns 0, 1, 2 and 3, which gives four dashes. In
// the row that turns "a" into "aa" the search has to go on behind the inserted text; three letters
// become six, and searching the new text again would never finish.
const RegexReplaceAllCase kRegexReplaceAllCases[] = {
    {"EmptyMatchesAdvanceByOne", {"abc"}, "x*", "-", "-a-b-c-"},
    {"LineStarts", {"a", "b", ""}, "^", "> ", "> a\n> b\n> "},
    {"LineEnds", {"a", "b"}, "$", ";", "a;\nb;"},
    {"SwapGroups", {"x=1, y=2"}, "(\\w)=(\\d)", "\\2=\\1", "1=x, 2=y"},
    {"ReplacementMatchesAgain", {"aaa"}, "a", "aa", "aaaaaa"},
    {"WholeLine", {"keep", "drop me", "keep"}, "^drop.*$", "", "keep\n\nkeep"},
};

class RegexReplaceAllCases : public ::testing::TestWithParam<RegexReplaceAllCase>
{ };

TEST_P(RegexReplaceAllCases, EndsAndReplacesEveryMatch)
{
    const RegexReplaceAllCase& c = GetParam();
    // Searching as it goes, and with the lines that hold a match found first on a worker.
    for (const bool worker : {false, true}) {
        CFakeSearchTarget view(c.lines);
        view.holdsForSearch = worker;
        test::CThreadRunner runner;
        CSearchEngine engine;
        engine.SetRunner(&runner);
        engine.SetTarget(&view);
        engine.State().searchText = c.pattern;
        engine.State().replaceText = c.with;
        engine.State().flags = kRegex;
        engine.DialogReplaceAll();
        EXPECT_EQ(view.Text(), c.after) << (worker ? "worker" : "here");
        EXPECT_EQ(view.groups, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RegexReplaceAllCases, ::testing::ValuesIn(kRegexReplaceAllCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Regex, MarkAllOfAnEmptyMatchMarksEveryLineAndEnds)
{
    CFakeSearchTarget view({"a", "", "b"});
    CSearchEngine engine;
    engine.SetTarget(&view);
    engine.State().searchText = "^";
    engine.State().flags = kRegex;
    engine.DialogMarkAll();
    EXPECT_EQ(view.bookmarks, (std::set<int> {0, 1, 2}));
}

TEST(Regex, ReplaceOfAnEmptyMatchAtTheCaret)
{
    CFakeSearchTarget view({"ab"});
    CSearchEngine engine;
    engine.SetTarget(&view);
    engine.State().searchText = "^";
    engine.State().replaceText = "#";
    engine.State().flags = kRegex;
    // The match has no characters, so an empty selection at the caret has to be accepted as the
    // match to replace.
    engine.DialogReplace();
    EXPECT_EQ(view.Text(), "#ab");
}

TEST(Regex, RepeatSearchPassesAnEmptyMatchAtTheCaret)
{
    CFakeSearchTarget view({"ab", "cd"});
    const CSearchPattern pattern("^", kRegex);
    EXPECT_TRUE(RepeatSearch(view, pattern));
    EXPECT_EQ(view.caret, (CTextPos {0, 1}));
    EXPECT_TRUE(RepeatSearch(view, pattern));
    EXPECT_EQ(view.caret, (CTextPos {0, 0}));
}

} // namespace
} // namespace corla
