/*
 * Checks how text is wrapped into rows and rows are broken into pages, with fake metrics and an
 * in-memory document so that every expected coordinate can be worked out by hand. A test fills the
 * lines first, then lays them out, then asks for page starts, rows or extents. Page numbers count
 * from 1, while line indexes and page starts count from 0. The last two tests cover the footer
 * text and the unit conversions, which need no layout.
 */
#include "print/PageLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corla {
namespace {

// Every character 10 units wide, "X" 20 units tall: the page below holds 80 characters a row.
class CFixedMetrics final : public IPrintTextMetrics
{
public:
    int TextHeight() override { return 20; }
    int TextWidth(std::string_view run) override
    {
        ++calls;
        return static_cast<int>(run.size()) * 10;
    }
    // Counts the TextWidth calls, so that a test can put a bound on how often text is measured.
    int calls = 0;
};

class CVectorLines final : public IPrintLines
{
public:
    int PrintLineCount() override { return lines.empty() ? 1 : static_cast<int>(lines.size()); }
    std::string_view PrintLineText(int line) override
    {
        // The view points into the stored string and is good only until lines changes.
        return lines.empty() ? std::string_view() : lines[static_cast<std::size_t>(line)];
    }
    std::vector<std::string> lines;
};

// A page of 1000 x 1400 units with margins of 100: 800 wide, 80 characters. With both bands
// (30 each) the text area runs from 130 to 1270: 57 rows of 20.
const CPrintRect kPage {0, 0, 1000, 1400};
const CPageMargins kMargins {100, 100, 100, 100};
constexpr int kRowsPerPage = 57;

class PageLayoutTest : public ::testing::Test
{
protected:
    // Call it after the lines are in place, and again after changing them. The 4 is the tab width
    // in characters, which the tab case in kWrapCases relies on.
    void Lay(bool header = true, bool footer = true)
    {
        layout.Layout(kPage, kMargins, header, footer, 4);
    }
    void AddLines(int count, const std::string& text = "line")
    {
        for (int i = 0; i < count; ++i) {
            lines.lines.push_back(text);
        }
    }
    // The spans count in the tab-expanded text that WrapLine puts into expanded, so the rows are
    // cut from there and not from text. Needs a layout first, because the row width comes from it.
    std::vector<std::string> Wrap(const std::string& text)
    {
        std::string expanded;
        std::vector<std::string> rows;
        for (const CPrintRowSpan& row : layout.WrapLine(text, expanded)) {
            rows.push_back(expanded.substr(
                static_cast<std::size_t>(row.start), static_cast<std::size_t>(row.length)));
        }
        return rows;
    }

    // metrics and lines stand before layout because members are constructed in order of
    // declaration, and layout is built on both.
    CFixedMetrics metrics;
    CVectorLines lines;
    CPageLayout layout {metrics, lines};
};

TEST_F(PageLayoutTest, DefaultSettingsGiveBandsAndAThreePageDocumentNumberedOneToThree)
{
    AddLines(2 * kRowsPerPage + 10);
    Lay();
    EXPECT_EQ(layout.LineHeight(), 20);
    EXPECT_EQ(layout.TextArea(), (CPrintRect {100, 130, 900, 1270}));
    EXPECT_EQ(layout.HeaderBand(), (CPrintRect {100, 100, 900, 130}));
    EXPECT_EQ(layout.FooterBand(), (CPrintRect {100, 1270, 900, 1300}));
    ASSERT_EQ(layout.PageCount(), 3);
    EXPECT_EQ(layout.PageStarts(), (std::vector<int> {0, kRowsPerPage, 2 * kRowsPerPage}));
    EXPECT_EQ(PageFooterText("Page %d/%d", 1, layout.PageCount()), "Page 1/3");
    EXPECT_EQ(PageFooterText("Page %d/%d", 3, layout.PageCount()), "Page 3/3");

    const std::vector<CPrintedRow> second = layout.PageRows(2);
    ASSERT_EQ(second.size(), static_cast<std::size_t>(kRowsPerPage));
    EXPECT_EQ(second.front().line, kRowsPerPage);
    EXPECT_EQ(second.front().x, 100);
    EXPECT_EQ(second.front().y, 130);
    // The top of the 57th row: 130 + 56 * 20.
    EXPECT_EQ(second.back().y, 1250);
    EXPECT_EQ(layout.PageRows(3).size(), 10u);
}

TEST_F(PageLayoutTest, WithoutHeaderAndFooterTheTextAreaIsTheDrawingRectangleLessTheMargins)
{
    AddLines(60);
    // The framework may hand the rectangle over upside down.
    layout.Layout({1000, 1400, 0, 0}, kMargins, false, false, 4);
    EXPECT_EQ(layout.TextArea(), (CPrintRect {100, 100, 900, 1300}));
    EXPECT_EQ(layout.HeaderBand(), CPrintRect {});
    EXPECT_EQ(layout.FooterBand(), CPrintRect {});
    // 1200 units hold the 60 rows exactly; with the bands they would take two pages.
    EXPECT_EQ(layout.PageStarts(), (std::vector<int> {0}));
    Lay();
    EXPECT_EQ(layout.PageCount(), 2);
}

TEST_F(PageLayoutTest, EmptyDocumentIsOnePageWithOneEmptyRow)
{
    Lay();
    ASSERT_EQ(layout.PageCount(), 1);
    const std::vector<CPrintedRow> rows = layout.PageRows(1);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text, "");
    EXPECT_EQ(PageFooterText("Page %d/%d", 1, layout.PageCount()), "Page 1/1");
}

TEST_F(PageLayoutTest, LongLineWrapsAtBlanksAndThePageBreakFollowsItsWrappedHeight)
{
    std::string longLine;
    for (int i = 0; i < 100; ++i) {
        longLine += "word" + std::to_string(i % 10) + " ";
    }
    // 600 characters of six-character words: 13 words (77 characters) a row, 8 rows.
    AddLines(50);
    lines.lines.push_back(longLine);
    AddLines(3);
    Lay();
    EXPECT_EQ(layout.LineExtent(50), 8 * 20);
    // 50 rows plus 8 pass 57: the long line opens page 2, with the rest after it.
    EXPECT_EQ(layout.PageStarts(), (std::vector<int> {0, 50}));

    const std::vector<CPrintedRow> rows = layout.PageRows(2);
    ASSERT_EQ(rows.size(), 8u + 3u);
    std::string joined;
    for (int i = 0; i < 8; ++i) {
        const std::string& text = rows[static_cast<std::size_t>(i)].text;
        EXPECT_LE(text.size(), 80u);
        EXPECT_NE(text.front(), ' ') << "row " << i;
        EXPECT_EQ(rows[static_cast<std::size_t>(i)].y, 130 + 20 * i);
        // The blank at each break belongs to no row, so it is put back between rows. The last row
        // keeps its own trailing blank and gets none.
        joined += text + (i < 7 ? " " : "");
    }
    EXPECT_EQ(joined, longLine);
    EXPECT_EQ(rows[8].line, 51);
}

TEST_F(PageLayoutTest, LineEndingExactlyOnTheBottomStillFits)
{
    // 55 rows and a line of two rows end exactly on the text area's bottom.
    AddLines(55);
    lines.lines.push_back(std::string(150, 'x'));
    AddLines(1);
    Lay();
    EXPECT_EQ(layout.PageStarts(), (std::vector<int> {0, 56}));
    EXPECT_EQ(layout.PageRows(1).back().y + 20, layout.TextArea().bottom);
}

TEST_F(PageLayoutTest, LineTallerThanAPageStandsAloneAndIsCutOff)
{
    AddLines(1);
    lines.lines.push_back(std::string(80 * 100, 'y')); // 100 rows
    AddLines(2);
    Lay();
    // The tall line does not start in the 56 rows left on page 1, and the line after it does not
    // share its page.
    EXPECT_EQ(layout.PageStarts(), (std::vector<int> {0, 1, 2}));
    const std::vector<CPrintedRow> rows = layout.PageRows(2);
    // Only 57 of the 100 rows are given out; the other 43 do not run on to page 3.
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kRowsPerPage));
    EXPECT_EQ(rows.front().text, std::string(80, 'y'));
    EXPECT_LT(rows.back().y, layout.TextArea().bottom);
    EXPECT_EQ(layout.PageRows(3).size(), 2u);

    // As the first line of the document as well.
    lines.lines.erase(lines.lines.begin());
    // With the tall line now first, no empty page may be put before it.
    Lay();
    EXPECT_EQ(layout.PageStarts(), (std::vector<int> {0, 1}));
}

struct WrapCase
{
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    const char* text;
    std::vector<std::string> rows;
};

// The text area is 80 characters wide.
const std::string k78(78, 'a');
const std::string k80(80, 'b');

// k78 and k80 must stay defined above this table: it copies them during static initialization,
// which runs in order of definition within a file. In the first case with k78, 78 + 1 + 2
// characters make 81, one too many for the row.
const WrapCase kWrapCases[] = {
    {"ShortLineIsOneRow", "hello world", {"hello world"}},
    {"EmptyLineIsOneEmptyRow", "", {""}},
    {"IndentationIsKept", "    indented", {"    indented"}},
    {"TabsReachTheScreensStops", "a\tbc\td", {"a   bc  d"}},
    {"WordThatDoesNotFitGoesToTheNextRow",
        "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa zz",
        {k78, "zz"}},
    {"BlanksAtTheBreakAreLeftOut",
        "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa     zz",
        {k78, "zz"}},
    {"WordAsWideAsTheRowFits",
        "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", {k80}},
    {"WordWiderThanARowIsCut",
        "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbccc",
        {k80, "ccc"}},
    {"TrailingBlanksStayOnTheLastRow", "end   ", {"end   "}},
};

class WrapLineTest : public PageLayoutTest, public ::testing::WithParamInterface<WrapCase>
{ };

TEST_P(WrapLineTest, Rows)
{
    // The document is empty here; the call only sets the width and tab stops that Wrap works with.
    Lay();
    EXPECT_EQ(Wrap(GetParam().text), GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(PageLayout, WrapLineTest, ::testing::ValuesIn(kWrapCases),
    [](const ::testing::TestParamInfo<WrapCase>& row) { return std::string(row.param.name); });

TEST_F(PageLayoutTest, HugeWordIsMeasuredOncePerCharacterValue)
{
    lines.lines.push_back(std::string(1'000'000, 'q'));
    Lay();
    // 1,000,000 characters at 80 a row make 12,500 rows.
    EXPECT_EQ(layout.LineExtent(0), 12'500LL * 20);
    // Holds only if widths are remembered per character; measuring each one would take a million
    // calls.
    EXPECT_LT(metrics.calls, 100);
}

TEST_F(PageLayoutTest, MarginsWiderThanThePageLeaveAnEmptyAreaAndEveryLineItsOwnPage)
{
    AddLines(3);
    // The side margins add up to 1800 on a page 1000 wide, and likewise exceed its height, so the
    // area has to stop at zero instead of turning negative. Each page must still take one line, or
    // paging would never reach the end, although no row fits to be drawn.
    layout.Layout(kPage, {900, 900, 900, 900}, true, true, 4);
    const CPrintRect area = layout.TextArea();
    EXPECT_GE(area.Width(), 0);
    EXPECT_GE(area.Height(), 0);
    EXPECT_EQ(layout.PageCount(), 3);
    EXPECT_TRUE(layout.PageRows(1).empty());
}

TEST_F(PageLayoutTest, ClearForgetsThePages)
{
    AddLines(3);
    Lay();
    layout.Clear();
    EXPECT_FALSE(layout.IsLaidOut());
    EXPECT_EQ(layout.PageCount(), 0);
    EXPECT_EQ(layout.LineHeight(), 0);
    // Asking for a page that no longer exists gives no rows.
    EXPECT_TRUE(layout.PageRows(1).empty());
}

TEST(PageFooterText, FillsOnlyTwoNumbers)
{
    EXPECT_EQ(PageFooterText("Page %d/%d", 2, 7), "Page 2/7");
    EXPECT_EQ(PageFooterText("Стр. %d из %d", 2, 7), "Стр. 2 из 7");
    // "%%" becomes a single percent sign, "%s" is copied unchanged, and the third "%d" stays
    // because both numbers are used up.
    EXPECT_EQ(PageFooterText("%d%% %s %d %d", 1, 2), "1% %s 2 %d");
    EXPECT_EQ(PageFooterText("trailing %", 1, 2), "trailing %");
}

TEST(PrintUnits, MulDivRoundsAndHimetricConvertsAtTheDeviceResolution)
{
    EXPECT_EQ(MulDiv(15, 600, 2 * 96), 47); // 46.875
    EXPECT_EQ(MulDiv(-15, 600, 2 * 96), -47);
    EXPECT_EQ(MulDiv(5, 1, 2), 3); // halves away from zero
    // A zero divisor gives -1.
    EXPECT_EQ(MulDiv(1, 2, 0), -1);
    // The product is far beyond an int, and the result is held at the largest int.
    EXPECT_EQ(MulDiv(2'000'000'000, 2'000'000'000, 1), 2'147'483'647);
    // Himetric units are hundredths of a millimetre, 2540 to the inch: 1000 * 600 / 2540 is 236.2.
    EXPECT_EQ(HimetricToDevice(1000, 600), 236);
    EXPECT_EQ(HimetricToDevice(2540, 1200), 1200);
    EXPECT_EQ(HimetricToDevice(1000, 72), 28);
}

} // namespace
} // namespace corla
