#include "ViewFixture.h"
#include "view/DisplayCodePage.h"
#include "view/ViewSettings.h"

#include <QFontDatabase>
#include <QFontInfo>

#include <iconv.h>

namespace corla::test {
namespace {

class TextViewSettings : public ViewFixture
{ };

TEST_F(TextViewSettings, MissingKeysGiveTheirDefaults)
{
    // The fixture has already written an empty file, so no key exists here. The literal values
    // below pin the defaults themselves, which the comparison with a default object cannot do.
    const CViewSettings read = ReadViewSettings();
    EXPECT_EQ(read, CViewSettings {});
    EXPECT_TRUE(read.invertColorsOnSelection);
    EXPECT_TRUE(read.smoothScroll);
    EXPECT_FALSE(read.dragDisabled);
    EXPECT_EQ(read.tabSize, 4);
    EXPECT_EQ(read.fontSize, 15);
    EXPECT_EQ(read.cacheGrowthStep, 10000);
    EXPECT_EQ(read.scrollbarsAppearance, 1);
}

TEST_F(TextViewSettings, EveryKeyIsReadFromItsSection)
{
    WriteSettings("[Editor]\nInvertColorsOnSelection=0\nSmoothScroll=0\nDragAndDrog=1\n"
                  "DrawWhitespaces=0\nMargin=0\nAutoindent=0\nShowInactiveSelection=0\n"
                  "DrawExtraChar=0\nTabSize=8\nFontSize=20\nFontName=Liberation Mono\n"
                  "[FileWorks]\nAverageStringsCount=500\nSyntaxHighlightOnOpening=0\n"
                  "[PageSetup]\nPrintHeader=0\nPrintFooter=0\n"
                  "[Appearance]\nScrollbarsAppearance=2\n");
    CViewSettings expected;
    expected.invertColorsOnSelection = false;
    expected.smoothScroll = false;
    expected.dragDisabled = true;
    expected.drawWhitespaces = false;
    expected.showGutter = false;
    expected.autoIndent = false;
    expected.showInactiveSelection = false;
    expected.bracketHighlighting = false;
    expected.tabSize = 8;
    expected.fontSize = 20;
    expected.fontName = "Liberation Mono";
    expected.cacheGrowthStep = 500;
    expected.syntaxHighlightOnOpening = false;
    expected.printHeader = false;
    expected.printFooter = false;
    expected.scrollbarsAppearance = 2;
    EXPECT_EQ(ReadViewSettings(), expected);
}

TEST_F(TextViewSettings, WithoutAFaceInTheSettingsTheViewTakesTheDesktopsFixedFont)
{
    const QFont desktop = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    CCorlaTextView& view = Open({"x"});
    const QFont& font = view.GetFont(false, false).Font();
    EXPECT_EQ(font.family(), desktop.family());
    EXPECT_EQ(QFontInfo(font).family(), QFontInfo(desktop).family());
    EXPECT_EQ(view.LineHeight(), 15); // at the configured height
    EXPECT_EQ(view.GetFont(false, true).Font().family(), desktop.family());
}

TEST_F(TextViewSettings, AFaceWrittenInTheSettingsIsTakenAsWritten)
{
    for (const char* face : {"Courier", "DejaVu Sans Mono"}) {
        WriteSettings(std::string("[Editor]\nFontName=") + face + "\nFontSize=20\n");
        CCorlaTextView& view = Open({"x"});
        EXPECT_EQ(view.GetFont(false, false).Font().family(), face);
        EXPECT_EQ(view.GetFont(false, true).Font().family(), face);
        EXPECT_EQ(view.LineHeight(), 20) << face;
    }
}

TEST_F(TextViewSettings, ValuesTheViewCannotUseAreBroughtIntoRange)
{
    struct Case
    {
        const char* ini;
        int tabSize;
        int fontSize;
        int growth;
        int appearance;
    };
    // The limits exercised are 1 to 64 for the tab, 3 to 50 for the font, 1 to 1000000 for the
    // growth step and at most 2 for the appearance. A key left out keeps its default, and so does
    // an empty one: "FontSize=" gives 15.
    const Case cases[] = {
        {"[Editor]\nTabSize=0\nFontSize=0\n[FileWorks]\nAverageStringsCount=0\n", 1, 3, 1, 1},
        {"[Editor]\nTabSize=-3\nFontSize=900\n[Appearance]\nScrollbarsAppearance=7\n", 1, 50, 10000,
            2},
        {"[Editor]\nTabSize=1000000\n[FileWorks]\nAverageStringsCount=2000000000\n", 64, 15,
            1000000, 1},
        {"[Editor]\nTabSize=junk\nFontSize=\n", 1, 15, 10000, 1}, // junk reads as 0
    };
    for (const Case& c : cases) {
        // The whole file is replaced, so no key of the case before can leak into this one.
        WriteSettings(c.ini);
        const CViewSettings read = ReadViewSettings();
        EXPECT_EQ(read.tabSize, c.tabSize) << c.ini;
        EXPECT_EQ(read.fontSize, c.fontSize) << c.ini;
        EXPECT_EQ(read.cacheGrowthStep, c.growth) << c.ini;
        EXPECT_EQ(read.scrollbarsAppearance, c.appearance) << c.ini;
    }
}

TEST_F(TextViewSettings, SetFontSizeClampsAppliesAndWritesTheKey)
{
    WriteSettings("[Editor]\nFontSize=15\n");
    CCorlaTextView& view = Open({"text"});
    struct Case
    {
        int asked;
        int size;
    };
    // The order matters: 21 comes last and is the size the unchanged-size check below asks for
    // again.
    for (const Case c : {Case {60, 50}, Case {2, 3}, Case {-7, 3}, Case {21, 21}}) {
        view.SetFontSize(c.asked);
        EXPECT_EQ(view.Settings().fontSize, c.size) << c.asked;
        // The fallback of 0 lies below the smallest size of 3, so a key that was not written
        // cannot pass.
        EXPECT_EQ(GetProfileInt("Editor", "FontSize", 0), c.size) << c.asked;
        EXPECT_LE(view.LineHeight(), c.size) << c.asked;
        EXPECT_GE(view.LineHeight(), c.size - 2) << c.asked;
        EXPECT_GE(view.GetFont(false, true).Height(), view.LineHeight()) << c.asked;
    }
    // The same size again changes nothing, not even the file.
    WriteSettings("[Editor]\nFontSize=99\n");
    // The 99 in the file differs from the view's 21 and is out of range, so a write of any kind
    // would show.
    view.SetFontSize(21);
    EXPECT_EQ(ReadSettings(), "[Editor]\nFontSize=99\n");
}

TEST_F(TextViewSettings, ANewFontSizeInTheFileWaitsForTheNextReset)
{
    CCorlaTextView& view = Open({"text"});
    EXPECT_EQ(view.LineHeight(), 15);
    WriteSettings("[Editor]\nFontSize=30\nTabSize=8\n");
    // The tab size is taken over at once, while the rows keep the height of the old font until
    // ResetState.
    view.LoadSettings();
    EXPECT_EQ(view.LineHeight(), 15);
    EXPECT_EQ(view.Settings().tabSize, 8);
    view.ResetState();
    EXPECT_GT(view.LineHeight(), 25);
}

TEST(DisplayCodePage, TableAgreesWithIconvAndRoundTrips)
{
    iconv_t cd = iconv_open("UTF-16LE", "CP1251");
    // iconv_open reports failure as -1, not as null, and the loop cannot run without a descriptor.
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    for (int byte = 0; byte < 256; ++byte) {
        char in = static_cast<char>(byte);
        char16_t out = 0;
        char* inPtr = &in;
        size_t inLeft = 1;
        char* outPtr = reinterpret_cast<char*>(&out);
        size_t outLeft = sizeof(out);
        const size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        if (done == static_cast<size_t>(-1)) {
            EXPECT_EQ(byte, 0x98); // the one unassigned byte
            // Puts the descriptor back into its initial state after the failed conversion, before
            // the next byte.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        } else {
            EXPECT_EQ(static_cast<int>(DisplayCharToUnicode(static_cast<unsigned char>(byte))),
                static_cast<int>(out))
                << byte;
        }
        // This covers 0x98 as well, so the table must give even that byte a character that leads
        // back to it.
        EXPECT_EQ(
            UnicodeToDisplayChar(DisplayCharToUnicode(static_cast<unsigned char>(byte))), byte);
    }
    iconv_close(cd);
    EXPECT_EQ(UnicodeToDisplayChar(u'\u4E2D'), -1);
    // Ж becomes 0xC6, x stays as it is, and the character without a byte becomes a question mark.
    EXPECT_EQ(QStringToDisplay(QStringLiteral("Жx中")), std::string("\xC6x?"));
}

} // namespace
} // namespace corla::test
