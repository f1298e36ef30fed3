#include "spell/SpellCache.h"

#include "SpellFixture.h"
#include "spell/Speller.h"
#include "spell/UserWords.h"

#include <gtest/gtest.h>

namespace corla {
namespace {

using test::Cp1251;
using test::CTempFolder;
using Marks = std::vector<CSpellSegment>;

class SpellCacheTest : public testing::Test
{
protected:
    // Copies the result into a vector, which gtest can compare and print. A caret of -1 means that
    // the caret is not on this line.
    Marks MarksOf(std::string_view text, int caret = -1, int line = 0)
    {
        const auto marks = cache.Marks(speller, line, text, caret);
        return Marks(marks.begin(), marks.end());
    }

    // The order of these members matters: the speller's initializer writes the dictionary into the
    // folder and takes the address of the user words, so both must be constructed before it.
    CTempFolder folder;
    CUserWords userWords;
    CSpeller speller {test::WriteSmallDictionary(folder), &userWords};
    CSpellLineCache cache;
};

struct MarkCase
{
    const char* name;
    std::string_view text;
    int caret;
    Marks marks;
};

// Segments are split at spaces, not at tabs, and a mark covers the whole segment: "(helo)." is
// underlined from 20 to 27, although the word inside is shorter. "NASA" is marked because "nasa"
// is not in the dictionary.
const MarkCase kMarkCases[] = {
    {"AllRight", "hello world", -1, {}},
    {"OneWrong", "hello wrld word", -1, {{6, 10}}},
    // Tested without the comma and the full stop, underlined with them.
    {"CommaAndStopUnderlinedButNotTested", "hello, world. wrld, (helo).", -1, {{14, 19}, {20, 27}}},
    {"QuestionMarkIsTested", "hello? world", -1, {{0, 6}}},
    {"TabJoinsOneSegment", "hello\tworld mail", -1, {{0, 11}}},
    {"CapitalsTestedInSmallLetters", "Hello WORLD NASA", -1, {{12, 16}}},
    {"EmptyWordsAreRight", "... -- hello", -1, {}},
    {"LeadingAndDoubleSpaces", "  helo  world ", -1, {{2, 6}}},
    {"CaretInTheWordSkipsIt", "hello wrld", 8, {}},
    {"CaretJustAfterTheWordSkipsIt", "hello wrld", 10, {}},
    {"CaretAtTheWordsStartDoesNot", "hello wrld", 6, {{6, 10}}},
    {"CaretInAnotherWord", "helo wrld", 2, {{5, 9}}},
};

// A word is skipped when the caret is after its start and not beyond its end: for "wrld" at 6 to
// 10, carets 8 and 10 hide the mark and caret 6 does not.
class MarkTest : public SpellCacheTest, public testing::WithParamInterface<MarkCase>
{ };

TEST_P(MarkTest, MarksTheMisspeltSegments)
{
    EXPECT_EQ(MarksOf(GetParam().text, GetParam().caret), GetParam().marks);
}

INSTANTIATE_TEST_SUITE_P(CSpellLineCache, MarkTest, testing::ValuesIn(kMarkCases),
    [](const auto& row) { return std::string(row.param.name); });

// Both words are added to the speller, so length alone makes the difference: 100 characters are
// marked, comma included, and 99 are accepted.
TEST_F(SpellCacheTest, AHundredCharacterWordIsAlwaysMarked)
{
    const std::string word(100, 'a');
    speller.AddWord(word);
    speller.AddWord(word.substr(1));
    EXPECT_EQ(MarksOf(word + ", hello"), (Marks {{0, 101}}));
    EXPECT_EQ(MarksOf(word.substr(1) + ", hello"), Marks {});
}

TEST_F(SpellCacheTest, RussianWordsOfAWindows1251Line)
{
    // Columns count Windows-1251 bytes, one per letter, so the last word covers 13 to 19.
    EXPECT_EQ(MarksOf(Cp1251("Привет, мир! Превет")), (Marks {{13, 19}}));
}

TEST_F(SpellCacheTest, EntriesFollowTheLineTheCaretAndTheWords)
{
    EXPECT_EQ(MarksOf("hello wrld", -1, 3), (Marks {{6, 10}}));
    // The same line number with other text.
    EXPECT_EQ(MarksOf("hello world", -1, 3), Marks {});
    // The caret comes to the line and types in the wrong word, then leaves.
    EXPECT_EQ(MarksOf("hello wrld", 10, 3), Marks {});
    EXPECT_EQ(MarksOf("hello wrld", 9, 3), Marks {});
    EXPECT_EQ(MarksOf("hello wrld", 3, 3), (Marks {{6, 10}}));
    // Ignored and added words take effect on the cached line.
    userWords.Ignore("WRLD");
    EXPECT_EQ(MarksOf("hello wrld", 3, 3), Marks {});
    EXPECT_EQ(MarksOf("hello corla", 3, 3), (Marks {{6, 11}}));
    userWords.Add("Corla");
    EXPECT_EQ(MarksOf("hello corla", 3, 3), Marks {});
    EXPECT_EQ(cache.Size(), 1);
    cache.Clear();
    EXPECT_EQ(cache.Size(), 0);
}

// The text repeats every 11 characters, which puts "wrld" at 6 to 10 and 17 to 21. Both touch the
// range 8 to 20 and are returned whole, though they extend beyond it. A line over the length limit
// is not stored.
TEST_F(SpellCacheTest, LongLinesAreCheckedWhereShown)
{
    std::string text;
    while (text.size() <= static_cast<size_t>(CSpellLineCache::kMaxCachedLength)) {
        text += "hello wrld ";
    }
    // Characters 8 to 20: the segment "wrld" that reaches into them, and the next one.
    const auto marks = cache.Marks(speller, 0, text, -1, 8, 20);
    EXPECT_EQ(Marks(marks.begin(), marks.end()), (Marks {{6, 10}, {17, 21}}));
    EXPECT_EQ(cache.Size(), 0);
}

// What a row shows while the speller is busy elsewhere: the last marks of the same text,
// whatever was added since, without the segment the caret types in now.
TEST_F(SpellCacheTest, PeekGivesTheLastMarksOfTheSameText)
{
    const std::string_view text = "wrld hello zorla";
    EXPECT_FALSE(cache.Peek(0, text, -1)); // never painted
    ASSERT_EQ(MarksOf(text), (Marks {{0, 4}, {11, 16}}));
    userWords.Add("zorla");
    auto peeked = [&](std::string_view line, int caret) -> std::optional<Marks> {
        const auto marks = cache.Peek(0, line, caret);
        if (!marks) {
            return std::nullopt;
        }
        return Marks(marks->begin(), marks->end());
    };
    EXPECT_EQ(peeked(text, -1), (Marks {{0, 4}, {11, 16}}));
    EXPECT_EQ(peeked(text, 2), (Marks {{11, 16}})); // the caret in "wrld"
    EXPECT_EQ(peeked("wrld hello zorlb", -1), std::nullopt);
    EXPECT_EQ(MarksOf(text), (Marks {{0, 4}})); // asked again, the added word counts
}

} // namespace
} // namespace corla
