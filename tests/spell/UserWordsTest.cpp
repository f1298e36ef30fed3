/*
 * Checks the user's word list, which several spellers share and which is kept as a UTF-8 text file
 * with one word per line. In memory the words are Windows-1251. Adding a word reaches every
 * attached speller and rewrites the file, taking in lines that others wrote since it was loaded.
 * Ignored words reach the spellers too but never touch the file.
 */
#include "spell/UserWords.h"

#include "SpellFixture.h"
#include "spell/Speller.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace corla {
namespace {

using test::Cp1251;
using test::CTempFolder;
using test::ReadFile;
using test::WriteFile;

TEST(CUserWords, AddedWordsReachEverySpellerAndSurviveARestart)
{
    CTempFolder folder;
    const std::string dictionary = test::WriteSmallDictionary(folder);
    const std::string path = folder / "UserWords.txt";
    {
        // The inner block ends the list and its spellers before the file is read again, which
        // stands for closing the program.
        CUserWords words(path);
        words.Load();
        CSpeller first(dictionary, &words);
        // This speller finds no dictionary, so the words it accepts can only come from the shared
        // list.
        CSpeller second(folder / "missing", &words);
        EXPECT_TRUE(words.Add("Corla"));
        EXPECT_TRUE(words.Add(Cp1251("Корла")));
        // A repeated word is still reported as success, while the file below holds it once.
        EXPECT_TRUE(words.Add("Corla")); // once only
        for (const CSpeller* speller : {&first, &second}) {
            EXPECT_TRUE(speller->Spell("corla"));
            EXPECT_TRUE(speller->Spell(Cp1251("корла")));
        }
    }
    EXPECT_EQ(ReadFile(path), "Corla\nКорла\n");

    CUserWords again(path);
    again.Load();
    EXPECT_EQ(again.Words(), (std::vector<std::string> {"Corla", Cp1251("Корла")}));
    const CSpeller later(dictionary, &again);
    EXPECT_TRUE(later.Spell("Corla"));
    EXPECT_TRUE(later.Spell(Cp1251("корла")));
}

TEST(CUserWords, LinesWrittenMeanwhileAndForeignWordsStay)
{
    CTempFolder folder;
    const std::string path = folder / "UserWords.txt";
    // The input has a byte order mark, a CRLF, an empty line, blanks around a word, and a word
    // that Windows-1251 cannot hold.
    WriteFile(path,
        "\xEF\xBB\xBF"
        "alpha\r\n\n  beta \n日本\n");
    CUserWords words(path);
    words.Load();
    EXPECT_EQ(words.Words(), (std::vector<std::string> {"alpha", "beta"}));
    // The file grows behind the object's back; Add has to read it again before writing, or "gamma"
    // would be lost.
    WriteFile(path, ReadFile(path) + "gamma\n");
    EXPECT_TRUE(words.Add("delta"));
    EXPECT_EQ(ReadFile(path), "alpha\nbeta\n日本\ngamma\ndelta\n");
    // "gamma" was picked up along with "delta". The word outside Windows-1251 stays in the file
    // but is not counted here.
    EXPECT_EQ(words.Words().size(), 4u);
}

TEST(CUserWords, AnUnwritableFileFailsButTheWordCountsForTheRun)
{
    CTempFolder folder;
    const std::string dictionary = test::WriteSmallDictionary(folder);
    // A folder where the file should be: it cannot be read, so it is not replaced.
    const std::string path = folder / "UserWords.txt";
    ::mkdir(path.c_str(), 0700);
    CUserWords words(path);
    words.Load();
    CSpeller speller(dictionary, &words);
    // False reports only that saving failed; the word is in the list all the same.
    EXPECT_FALSE(words.Add("corla"));
    EXPECT_TRUE(speller.Spell("corla"));
    EXPECT_TRUE(std::filesystem::is_directory(path));

    // Without a path there is nothing to write, so Add succeeds.
    CUserWords sessionOnly;
    EXPECT_TRUE(sessionOnly.Add("corla"));
}

TEST(CUserWords, IgnoredWordsCountInAnyCaseForTheRunOnly)
{
    CTempFolder folder;
    const std::string path = folder / "UserWords.txt";
    CUserWords words(path);
    CSpeller speller(test::WriteSmallDictionary(folder), &words);
    const unsigned before = speller.Generation();
    words.Ignore(Cp1251("Зорла"));
    // The change was made on the list, not on the speller, yet the speller's number must show it.
    EXPECT_NE(speller.Generation(), before);
    EXPECT_TRUE(speller.Spell(Cp1251("зорла")));
    EXPECT_TRUE(speller.Spell(Cp1251("ЗОРЛА")));
    EXPECT_FALSE(std::filesystem::exists(path));
}

} // namespace
} // namespace corla
