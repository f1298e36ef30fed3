#include "view/EditRules.h"

#include "view/DisplayCodePage.h"
#include "view/TextCase.h"

#include <QString>

#include <gtest/gtest.h>

#include <vector>

namespace corla {
namespace {

// UTF-8 source text as display bytes.
std::string Cp(const char* utf8)
{
    return QStringToDisplay(QString::fromUtf8(utf8));
}

struct CaseCase
{
    const char* name;
    CaseConversion conversion;
    const char* before; // UTF-8
    const char* after;
};

// Punctuation leaves the start of a word open, so "(word)" becomes "(Word)". An underscore counts
// as a letter and uses the start up: "_name" stays, and the Y of "x_Y" is inside a word and
// becomes small. The micro sign is kept because its Unicode capital is not in the code page.
const CaseCase kCaseCases[] = {
    {"UpperRussian", CaseConversion::Upper, "абвгдеёжзийклмнопрстуфхцчшщъыьэюя",
        "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"},
    {"LowerRussian", CaseConversion::Lower, "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ",
        "абвгдеёжзийклмнопрстуфхцчшщъыьэюя"},
    {"UpperOtherCyrillic", CaseConversion::Upper, "їієґўђѓљњќћџјѕ", "ЇІЄҐЎЂЃЉЊЌЋЏЈЅ"},
    {"LowerOtherCyrillic", CaseConversion::Lower, "ЇІЄҐЎЂЃЉЊЌЋЏЈЅ", "їієґўђѓљњќћџјѕ"},
    {"UpperAsciiMixed", CaseConversion::Upper, "Hello, World 42", "HELLO, WORLD 42"},
    {"NonLettersUnchanged", CaseConversion::Upper, "1.5 №«»—µ\r\n\t", "1.5 №«»—µ\r\n\t"},
    {"InvertAsciiPair", CaseConversion::Invert, "aB", "Ab"},
    {"InvertCyrillic", CaseConversion::Invert, "Ёё Ўў Іі жЖ", "ёЁ ўЎ іІ Жж"},
    {"CapitalizeWords", CaseConversion::Capitalize, "hello  wORLD\tfoo", "Hello  World\tFoo"},
    {"CapitalizeCyrillicFirstLetter", CaseConversion::Capitalize, "ёлка єнот ЖУК", "Ёлка Єнот Жук"},
    {"CapitalizePunctuationKeepsWordStart", CaseConversion::Capitalize, "(word) \"x\"",
        "(Word) \"X\""},
    {"CapitalizeUnderscoreIsALetter", CaseConversion::Capitalize, "_name x_Y", "_name X_y"},
    {"CapitalizeEachLine", CaseConversion::Capitalize, "one\r\ntwo", "One\r\nTwo"},
    {"SentenceCase", CaseConversion::Sentence, "hello. WORLD is 3.14 wide. ok",
        "Hello. World is 3.14 wide. Ok"},
    {"SentenceAcrossLines", CaseConversion::Sentence, "  first line.\r\nsecond LINE",
        "  First line.\r\nSecond line"},
    {"SentenceCyrillic", CaseConversion::Sentence, "привет. МИР", "Привет. Мир"},
};

class ConvertCaseTest : public testing::TestWithParam<CaseCase>
{ };

TEST_P(ConvertCaseTest, Converts)
{
    const CaseCase& c = GetParam();
    EXPECT_EQ(ConvertCase(Cp(c.before), c.conversion), Cp(c.after));
}

INSTANTIATE_TEST_SUITE_P(TextCase, ConvertCaseTest, testing::ValuesIn(kCaseCases),
    [](const auto& param) { return std::string(param.param.name); });

TEST(TextCase, StretchesRunBetweenChangedLettersAndStopAtBreaksAndQuestionMarks)
{
    struct Case
    {
        const char* text;
        const char* converted;
        CTextPos start;
        std::vector<CCaseStretch> stretches;
    };
    const Case cases[] = {
        {"abc", "abc", {0, 0}, {}},
        {"ab cd", "AB CD", {2, 3}, {{{2, 3}, 5, 0}}}, // the unchanged space inside one stretch
        {"x ab y", "x AB y", {0, 0}, {{{2, 0}, 2, 2}}}, // unchanged ends left out
        {"ab\r\ncd", "AB\r\nCD", {4, 1}, {{{4, 1}, 2, 0}, {{0, 2}, 2, 4}}},
        {"a?b", "A?B", {0, 0}, {{{0, 0}, 1, 0}, {{2, 0}, 1, 2}}}, // never across a "?"
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CaseStretches(c.text, c.converted, c.start), c.stretches) << c.text;
    }
}

TEST(TextCase, PairsAreMutualAndOnlyLettersChange)
{
    for (int b = 0; b < 256; ++b) {
        const char ch = static_cast<char>(b);
        const char up = DisplayToUpper(ch);
        const char low = DisplayToLower(ch);
        if (!IsDisplayLetter(ch)) {
            EXPECT_EQ(up, ch) << b;
            EXPECT_EQ(low, ch) << b;
            continue;
        }
        // A byte counted as a letter must have two different forms, such as E6 for ж and C6 for Ж.
        // A letter without a partner in the code page would fail here.
        EXPECT_NE(up, low) << b;
        EXPECT_EQ(DisplayToLower(up), low) << b;
        EXPECT_EQ(DisplayToUpper(low), up) << b;
        EXPECT_EQ(IsDisplayLowerCase(ch), ch == low) << b;
        // A pair is a pair in Unicode too.
        EXPECT_EQ(QChar(DisplayCharToUnicode(static_cast<unsigned char>(up))),
            QChar(DisplayCharToUnicode(static_cast<unsigned char>(low))).toUpper())
            << b;
    }
}

struct IndentCase
{
    const char* name;
    const char* previousLine;
    const char* indent;
};

// The leading blanks are copied as they stand, and one tab is added when the line has more opening
// than closing braces, wherever they are: "  }{ {" has two against one and gets a single tab.
const IndentCase kIndentCases[] = {
    {"SpacesAndOpenBrace", "    if (x) {", "    \t"},
    {"MixedBlanksNoBrace", "\t  x = 1;", "\t  "},
    {"BalancedBraces", "  { }", "  "},
    {"MoreOpeningAnywhere", "  }{ {", "  \t"},
    {"BraceWithoutIndent", "{", "\t"},
    {"NoIndent", "plain", ""},
    {"EmptyLine", "", ""},
    {"OnlyBlanks", " \t ", " \t "},
};

TEST(EditRules, AutoIndentFor)
{
    for (const IndentCase& c : kIndentCases) {
        EXPECT_EQ(AutoIndentFor(c.previousLine), c.indent) << c.name;
    }
}

struct BlockCase
{
    const char* name;
    CTextPos start;
    CTextPos end;
    int first;
    int last;
    CTextPos selStart;
    CTextPos selEnd;
};

// A text of 10 lines whose last line is 7 characters long.
const BlockCase kBlockCases[] = {
    {"EndAtIndexZeroLeavesThatLine", {3, 2}, {0, 5}, 2, 4, {0, 2}, {0, 5}},
    {"ReversedEnds", {0, 5}, {3, 2}, 2, 4, {0, 2}, {0, 5}},
    {"EndInsideLineIncludesIt", {1, 2}, {1, 3}, 2, 3, {0, 2}, {0, 4}},
    {"BlockEndingOnLastLine", {0, 7}, {2, 9}, 7, 9, {0, 7}, {7, 9}},
    {"EndAtStartOfLastLine", {0, 7}, {0, 9}, 7, 8, {0, 7}, {0, 9}},
    {"TwoLinesEndAtZero", {4, 0}, {0, 1}, 0, 0, {0, 0}, {0, 1}},
};

TEST(EditRules, ComputeLineBlock)
{
    for (const BlockCase& c : kBlockCases) {
        CLineBlock block;
        ASSERT_TRUE(ComputeLineBlock(c.start, c.end, 10, 7, block)) << c.name;
        EXPECT_EQ(block.firstLine, c.first) << c.name;
        EXPECT_EQ(block.lastLine, c.last) << c.name;
        EXPECT_EQ(block.selectionStart, c.selStart) << c.name;
        EXPECT_EQ(block.selectionEnd, c.selEnd) << c.name;
    }
    CLineBlock block;
    EXPECT_FALSE(ComputeLineBlock({1, 3}, {6, 3}, 10, 7, block));
}

TEST(EditRules, UnindentLength)
{
    struct Case
    {
        const char* line;
        int tabSize;
        int length;
    };
    // Leading blanks go until they have covered one tab size in columns. With size 4, two spaces
    // and a tab reach column 4, so all three go; four spaces reach it by themselves, so a tab
    // after them stays.
    const Case cases[] = {
        {"  \tx", 4, 3},
        {"        x", 4, 4},
        {"\tx", 4, 1},
        {"    \tx", 4, 4},
        {"   ", 4, 3},
        {"x  ", 4, 0},
        {"", 4, 0},
        {"  \t", 2, 2},
        {" \t\t", 8, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UnindentLength(c.line, c.tabSize), c.length)
            << '"' << c.line << "\" tab " << c.tabSize;
    }
}

TEST(EditRules, TabStopsAndColumns)
{
    struct Case
    {
        int column;
        int tabSize;
        int stop;
    };
    // The stop lies strictly before the column, so 4 gives 0 and 5 gives 4; column 0 has none
    // before it and stays 0.
    const Case stops[] = {
        {0, 4, 0}, {1, 4, 0}, {4, 4, 0}, {5, 4, 4}, {8, 4, 4}, {9, 4, 8}, {3, 1, 2}};
    for (const Case& c : stops) {
        EXPECT_EQ(PreviousTabStop(c.column, c.tabSize), c.stop) << c.column << " tab " << c.tabSize;
    }

    // "\tab" with tab size 4: columns 0, 4, 5, 6.
    EXPECT_EQ(ColumnOfIndex("\tab", 1, 4), 4);
    EXPECT_EQ(ColumnOfIndex("a\tb", 2, 4), 4);
    EXPECT_EQ(ColumnOfIndex("\tab", 99, 4), 6);
    // The answer is the first index at or beyond the column. Columns 1 to 4 give 1, since the tab
    // fills 0 to 3 and a begins at 4; column 10 is past the text and gives its length, 3.
    const std::pair<int, int> reaching[] = {
        {0, 0}, {1, 1}, {2, 1}, {4, 1}, {5, 2}, {6, 3}, {10, 3}};
    for (auto [column, index] : reaching) {
        EXPECT_EQ(IndexReachingColumn("\tab", column, 4), index) << column;
    }
}

TEST(EditRules, OverwriteTabEnd)
{
    struct Case
    {
        const char* line;
        int index;
        int end;
    };
    // The end is exclusive. From index 1 of "abcdef" the characters b, c and d fill columns 1 to
    // 3, so 4 is returned, and a tab put in their place keeps e at column 4.
    const Case cases[] = {
        {"abcdef", 0, 4}, // a whole tab stop
        {"abcdef", 1, 4}, // up to the next stop
        {"a\tbcd", 0, 2}, // stops right after a tab
        {"ab", 0, 2}, // never past the line's end
        {"abcdefgh", 4, 8}, // from a stop, a whole stop
        {"abc", 3, 3}, // at the end nothing
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OverwriteTabEnd(c.line, c.index, 4), c.end) << c.line << " at " << c.index;
    }
}

TEST(EditRules, SelectedCharacterCount)
{
    const std::vector<int> lengths = {5, 7, 3, 0, 9};
    const auto length = [&](int line) { return lengths[static_cast<size_t>(line)]; };
    struct Case
    {
        const char* name;
        CTextPos start;
        CTextPos end;
        long long count;
    };
    const Case cases[] = {
        {"TwoWholeLines", {0, 0}, {0, 2}, 12},
        {"Empty", {2, 1}, {2, 1}, 0},
        {"OneLine", {1, 4}, {4, 4}, 3},
        {"PartsOfTwoLines", {3, 0}, {2, 1}, 4},
        {"Reversed", {2, 1}, {3, 0}, 4},
        {"OverAnEmptyLine", {1, 2}, {4, 4}, 2 + 0 + 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SelectedCharacterCount(c.start, c.end, length), c.count) << c.name;
    }
}

} // namespace
} // namespace corla
