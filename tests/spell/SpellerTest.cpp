#include "spell/Speller.h"

#include "SpellFixture.h"
#include "spell/UserWords.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corla {
namespace {

using test::Cp1251;
using test::CTempFolder;
using testing::Contains;
using testing::Not;

constexpr int kWindows1251 = 1251;
constexpr int kKoi8r = 20866;

TEST(CSpeller, UtfEightDictionaryChecksWindows1251Words)
{
    CTempFolder folder;
    const CSpeller speller(test::WriteSmallDictionary(folder));
    ASSERT_TRUE(speller.HasDictionary());
    EXPECT_EQ(speller.Encoding(), "UTF-8");
    EXPECT_TRUE(speller.Spell("hello"));
    EXPECT_FALSE(speller.Spell("helo"));
    EXPECT_TRUE(speller.Spell(Cp1251("привет")));
    EXPECT_FALSE(speller.Spell(Cp1251("превет")));
    // The raw bytes would be no UTF-8 at all; the conversion is what makes this pass.
    EXPECT_NE(Cp1251("привет"), "привет");
}

TEST(CSpeller, SuggestionsComeBackInDisplayText)
{
    CTempFolder folder;
    const CSpeller speller(test::WriteSmallDictionary(folder));
    EXPECT_THAT(speller.Suggest("helo", 5, kWindows1251), Contains("hello"));
    EXPECT_THAT(speller.Suggest(Cp1251("превет"), 5, kWindows1251), Contains(Cp1251("привет")));
    // A limit of zero is valid and gives an empty list, although "helo" has suggestions.
    EXPECT_EQ(speller.Suggest("helo", 0, kWindows1251).size(), 0u);
}

TEST(CSpeller, SuggestionsTheDocumentCannotStoreAreLeftOut)
{
    CTempFolder folder;
    // "віт" holds the Ukrainian i, which KOI8-R lacks; "café" holds a letter Windows-1251 lacks.
    const CSpeller speller(
        test::WriteDictionary(folder, "uk", "UTF-8", "іиéeтвcaf", "віт\ncafé\n"));
    EXPECT_THAT(speller.Suggest(Cp1251("вит"), 5, kWindows1251), Contains(Cp1251("віт")));
    EXPECT_THAT(speller.Suggest(Cp1251("вит"), 5, kKoi8r), Not(Contains(Cp1251("віт"))));
    // "café" is the near word here, and it is dropped rather than returned with a substitute
    // letter, so the list is empty.
    EXPECT_TRUE(speller.Suggest("cafe", 5, kWindows1251).empty());
}

TEST(CSpeller, EightBitDictionariesGetTheirOwnBytes)
{
    CTempFolder folder;
    // The dictionary's bytes are KOI8-R while the words asked about are Windows-1251, so both
    // Spell and Suggest depend on the conversion, each in its own direction.
    const CSpeller koi(test::WriteDictionary(folder, "koi", "KOI8-R",
        ConvertText(65001, 20866, "мира"), ConvertText(65001, 20866, "мир\n")));
    EXPECT_TRUE(koi.Spell(Cp1251("мир")));
    EXPECT_THAT(koi.Suggest(Cp1251("миа"), 5, kWindows1251), Contains(Cp1251("мир")));

    // A dictionary in the display code page: the words pass unchanged.
    const CSpeller cp(
        test::WriteDictionary(folder, "cp", "microsoft-cp1251", Cp1251("мира"), Cp1251("мир\n")));
    // The converted word is looked at directly, because a correct Spell alone would not show that
    // the bytes stayed the same.
    std::string out;
    ASSERT_TRUE(cp.ToDictionary(Cp1251("мир"), out));
    EXPECT_EQ(out, Cp1251("мир"));
    EXPECT_TRUE(cp.Spell(Cp1251("мир")));
    EXPECT_FALSE(cp.Spell(Cp1251("мор")));
}

TEST(CSpeller, MissingOrUnreadableFilesKnowNoWords)
{
    CTempFolder folder;
    const std::string base = test::WriteSmallDictionary(folder);
    std::filesystem::remove(base + ".aff");
    std::filesystem::create_directory(folder / "dir.aff");
    test::WriteFile(folder / "dir.dic", "1\nhello\n");
    for (const std::string& path : {base, folder / "dir", folder / "none", std::string()}) {
        CSpeller speller(path);
        EXPECT_FALSE(speller.HasDictionary()) << path;
        EXPECT_EQ(speller.State(), DictionaryState::Unreadable) << path;
        EXPECT_FALSE(speller.Spell("hello")) << path;
        EXPECT_TRUE(speller.Suggest("hello", 5, kWindows1251).empty());
        // Words the user added still count.
        speller.AddWord("Corla");
        EXPECT_TRUE(speller.Spell("corla"));
    }
}

// Files the library would read without a word of complaint, leaving a speller that knows
// nothing; an .aff that asks for more memory than there is makes it throw.
TEST(CSpeller, ADamagedDictionarySaysWhy)
{
    struct Case
    {
        const char* name;
        const char* aff;
        const char* dic;
        DictionaryState state;
    };
    const Case cases[] = {
        {"Loaded", "SET UTF-8\n", "2\nhello\nworld\n", DictionaryState::Loaded},
        {"ByteOrderMarkBeforeTheCount", "SET UTF-8\n",
            "\xEF\xBB\xBF"
            "1\nhello\n",
            DictionaryState::Loaded},
        {"NoWordCount", "SET UTF-8\n", "hello\nworld\n", DictionaryState::Damaged},
        {"ZeroWords", "SET UTF-8\n", "0\nhello\n", DictionaryState::Damaged},
        {"EmptyDic", "SET UTF-8\n", "", DictionaryState::Damaged},
        {"BinaryDic", "SET UTF-8\n",
            "\x7F"
            "ELF\x02\x01",
            DictionaryState::Damaged},
        {"ReplacementTableBeyondMemory", "SET UTF-8\nREP 2000000000\n", "1\nhello\n",
            DictionaryState::OutOfMemory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.state == DictionaryState::OutOfMemory && test::kSanitizedAllocator) {
            continue; // the sanitizer's allocator ends the program instead of throwing
        }
        CTempFolder folder;
        test::WriteFile(folder / "d.aff", c.aff);
        test::WriteFile(folder / "d.dic", c.dic);
        const CSpeller speller(folder / "d");
        EXPECT_EQ(speller.State(), c.state);
        EXPECT_EQ(speller.HasDictionary(), c.state == DictionaryState::Loaded);
        EXPECT_EQ(speller.Spell("hello"), c.state == DictionaryState::Loaded);
    }
}

TEST(CSpeller, WordsOfAHundredBytesAreWrong)
{
    CTempFolder folder;
    CSpeller speller(test::WriteSmallDictionary(folder));
    // Both words are added first, so only their length can decide: 100 bytes are refused even
    // though the user added them, 99 are accepted.
    const std::string longWord(100, 'a');
    speller.AddWord(longWord);
    speller.AddWord(longWord.substr(1));
    EXPECT_FALSE(speller.Spell(longWord));
    EXPECT_TRUE(speller.Spell(longWord.substr(1)));
}

TEST(CSpeller, AddedWordsCountInTheirSmallLetterFormToo)
{
    CTempFolder folder;
    CSpeller speller(test::WriteSmallDictionary(folder));
    const unsigned before = speller.Generation();
    speller.AddWord(Cp1251("Корла"));
    // Only a change of the number is promised, not its direction or step, so a holder of an old
    // value should compare for inequality.
    EXPECT_NE(speller.Generation(), before);
    // The word was added with a capital, yet its small form passes as well as the form that was
    // typed.
    EXPECT_TRUE(speller.Spell(Cp1251("корла")));
    EXPECT_TRUE(speller.Spell(Cp1251("Корла")));
}

TEST(CSpeller, RussianDictionaryOfTheSystem)
{
    const std::string base = std::string(CORLA_SYSTEM_DICTIONARIES) + "ru_RU";
    const CSpeller speller(base);
    // The system dictionary is optional, so its absence skips the test instead of failing it.
    if (!speller.HasDictionary()) {
        GTEST_SKIP() << "no " << base << ".dic (package hunspell-ru)";
    }
    EXPECT_TRUE(speller.Spell(Cp1251("привет")));
    // In Windows-1251 "ё" is 0xB8, outside the run 0xE0 to 0xFF that holds the other small Russian
    // letters.
    EXPECT_TRUE(speller.Spell(Cp1251("ёлка")));
    EXPECT_FALSE(speller.Spell(Cp1251("превет")));
    EXPECT_THAT(speller.Suggest(Cp1251("превет"), 5, kWindows1251), Contains(Cp1251("привет")));
}

} // namespace
} // namespace corla
