/*
 * Follows a correction from a click to the changed text: the word under a column is found, the
 * speller decides whether it is wrong and offers suggestions, and a chosen one is written into the
 * text buffer. The word found first carries its line, columns and text through the later steps, so
 * applying it has to cope with a buffer that has changed or refuses the edit.
 */
#include "spell/SpellCorrection.h"

#include "SpellFixture.h"
#include "spell/Speller.h"
#include "text/CorlaTextBuffer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corla {
namespace {

using test::Cp1251;
using test::CTempFolder;
using testing::Contains;

class SpellCorrectionTest : public testing::Test
{
protected:
    // Resetting the undo history keeps this insertion out of it, so a test can expect that nothing
    // is left to undo after its own single step.
    void SetText(std::string_view text)
    {
        buffer.InitNew();
        buffer.InsertText(nullptr, {0, 0}, text, UndoAction::Typing);
        buffer.ResetUndo();
    }

    // The folder comes first because the speller's initializer writes its dictionary there.
    CTempFolder folder;
    CSpeller speller {test::WriteSmallDictionary(folder)};
    CCorlaTextBuffer buffer {CBufferTuning {}};
};

// The segment 4 to 11 is what gets underlined, "(helo),", and the word 5 to 9 is what gets
// replaced. There is no word on a space, in a segment of dots alone, or at the column after the
// last character.
TEST_F(SpellCorrectionTest, TheWordUnderAClick)
{
    const auto word = SpellWordAt("say (helo), then", 7, 5);
    ASSERT_TRUE(word);
    EXPECT_EQ(word->line, 7);
    EXPECT_EQ(word->segment, (CSpellSegment {4, 11}));
    EXPECT_EQ(word->word, (CSpellSegment {5, 9}));
    EXPECT_EQ(word->text, "helo");
    EXPECT_FALSE(SpellWordAt("say (helo), then", 7, 3)); // the space
    EXPECT_FALSE(SpellWordAt("say ... then", 7, 5));
    EXPECT_FALSE(SpellWordAt("say", 7, 3));
}

// Marks are made on small letters, so "NASA" can be underlined and yet be right; the offer tests
// the word as written. Suggestions must be present exactly when the word is wrong.
TEST_F(SpellCorrectionTest, OffersOnlyForWordsWrongAsWritten)
{
    struct Case
    {
        const char* text;
        bool wrong;
    } cases[] = {
        {"hello,", false}, // the comma does not make it wrong
        {"NASA", false}, // underlined as "nasa", right as written
        {"Hello", false},
        {"nasa", true},
        {"helo.", true},
    };
    for (const Case& c : cases) {
        const auto word = SpellWordAt(c.text, 0, 0);
        ASSERT_TRUE(word) << c.text;
        const CSpellOffer offer = OfferCorrections(speller, *word, 5, 1251);
        EXPECT_EQ(offer.wrong, c.wrong) << c.text;
        EXPECT_EQ(offer.suggestions.empty(), !c.wrong) << c.text;
    }
    const auto helo = SpellWordAt("helo.", 0, 0);
    EXPECT_THAT(OfferCorrections(speller, *helo, 5, 1251).suggestions, Contains("hello"));
}

TEST_F(SpellCorrectionTest, CorrectionKeepsThePunctuationAndUndoesInOneStep)
{
    SetText("say helo, then\r\nmore");
    const auto word = SpellWordAt(buffer.GetLineChars(0), 0, 5);
    ASSERT_TRUE(word);
    const auto caret = ApplySuggestion(buffer, nullptr, *word, "hello");
    ASSERT_TRUE(caret);
    // "helo" starts at column 4 and the five letters of "hello" end at 9, so the caret lands
    // before the comma that was kept.
    EXPECT_EQ(*caret, (CTextPos {9, 0}));
    EXPECT_EQ(buffer.GetLineChars(0), "say hello, then");
    EXPECT_EQ(buffer.GetUndoAction(), UndoAction::Spelling);
    buffer.Undo();
    EXPECT_EQ(buffer.GetLineChars(0), "say helo, then");
    // Deleting the old word and inserting the new one must form one undo step; a second step would
    // still be waiting here.
    EXPECT_FALSE(buffer.CanUndo());
}

TEST_F(SpellCorrectionTest, RussianSuggestionAppliedToAWindows1251Line)
{
    SetText(Cp1251("Он сказал: превет!"));
    const auto word = SpellWordAt(buffer.GetLineChars(0), 0, 12);
    ASSERT_TRUE(word);
    // The dictionary is in UTF-8 and the line in Windows-1251; the code page passed here makes the
    // suggestions come back in the bytes of the line.
    const CSpellOffer offer = OfferCorrections(speller, *word, 5, 1251);
    ASSERT_THAT(offer.suggestions, Contains(Cp1251("привет")));
    ASSERT_TRUE(ApplySuggestion(buffer, nullptr, *word, Cp1251("привет")));
    EXPECT_EQ(buffer.GetLineChars(0), Cp1251("Он сказал: привет!"));
}

TEST_F(SpellCorrectionTest, RefusedWhenTheTextCannotChange)
{
    SetText("say helo, then");
    const auto word = SpellWordAt(buffer.GetLineChars(0), 0, 5);
    ASSERT_TRUE(word);
    buffer.SetReadOnly(true);
    EXPECT_FALSE(ApplySuggestion(buffer, nullptr, *word, "hello"));
    buffer.SetReadOnly(false);
    // The line changed since the menu opened.
    buffer.InsertText(nullptr, {0, 0}, "x", UndoAction::Typing);
    // The inserted "x" moved the word one column to the right, so columns 4 to 8 now hold " hel"
    // and no longer the remembered "helo".
    EXPECT_FALSE(ApplySuggestion(buffer, nullptr, *word, "hello"));
    EXPECT_EQ(buffer.GetLineChars(0), "xsay helo, then");
}

// The line has 14 characters, and exchanging 4 for 10 would make 20, above the limit of 16. The
// refusal must come without the old word having been removed.
TEST_F(SpellCorrectionTest, ACorrectionTooLongForTheLineLosesNoText)
{
    CBufferTuning tuning;
    tuning.maxLineLength = 16;
    buffer.SetTuning(tuning);
    SetText("say helo, then");
    const auto word = SpellWordAt(buffer.GetLineChars(0), 0, 5);
    ASSERT_TRUE(word);
    EXPECT_FALSE(ApplySuggestion(buffer, nullptr, *word, "hellohello"));
    EXPECT_EQ(buffer.GetLineChars(0), "say helo, then");
}

} // namespace
} // namespace corla
