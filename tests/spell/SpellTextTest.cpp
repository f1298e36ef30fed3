/*
 * Pins down how a line is cut into words for spell checking. A character index picks the raw
 * segment between two spaces, and trimming then strips the delimiters from both its ends. The
 * caret lookup names the start of the segment being typed in. Positions count bytes, a segment's
 * end is exclusive, and -1 means that there is no segment.
 */
#include "spell/SpellText.h"

#include <gtest/gtest.h>

namespace corla {
namespace {

TEST(SpellText, DelimitersAreTheListedPunctuationAndBlanks)
{
    for (char ch : std::string_view(".!_#$%&()*+,-/:;<=>[]\\^`{|}~ \t\n\r\x01'\"")) {
        EXPECT_TRUE(IsSpellDelimiter(ch)) << int(ch);
    }
    // The last two bytes are negative where char is signed, so a lookup indexed by the plain char
    // would fail here.
    for (char ch : std::string_view("?@0123456789aZ\xE0\xC0")) {
        EXPECT_FALSE(IsSpellDelimiter(ch)) << int(ch);
    }
}

struct SegmentCase
{
    const char* name;
    std::string_view line;
    int index;
    CSpellSegment segment; // SegmentAt(line, index)
    CSpellSegment word; // trimmed
};

// In "say (hello), then." index 6 gives {4, 12}, the text "(hello),", which trims to {5, 10},
// "hello". A segment of delimiters alone trims to an empty one at its end, {5, 5}, not to -1.
const SegmentCase kSegmentCases[] = {
    {"FirstWord", "hello world", 2, {0, 5}, {0, 5}},
    {"LastWord", "hello world", 10, {6, 11}, {6, 11}},
    {"CommaAndStopTrimmed", "say (hello), then.", 6, {4, 12}, {5, 10}},
    {"QuestionMarkKept", "really?", 0, {0, 7}, {0, 7}},
    {"TabDoesNotCut", "one\ttwo three", 5, {0, 7}, {0, 7}},
    {"InnerDashStays", "e-mail", 3, {0, 6}, {0, 6}},
    {"SpaceBelongsToNoWord", "ab cd", 2, {-1, -1}, {-1, -1}},
    {"PastTheEnd", "ab", 2, {-1, -1}, {-1, -1}},
    {"AllDelimiters", "a ... b", 3, {2, 5}, {5, 5}},
    {"DoubleSpace", "a  b", 3, {3, 4}, {3, 4}},
};

class SegmentTest : public testing::TestWithParam<SegmentCase>
{ };

TEST_P(SegmentTest, CutsAtSpacesAndTrimsDelimiters)
{
    const SegmentCase& c = GetParam();
    const CSpellSegment segment = SegmentAt(c.line, c.index);
    EXPECT_EQ(segment, c.segment);
    // Rows without a segment have nothing to trim, so their last column is not compared.
    if (segment.start >= 0) {
        EXPECT_EQ(TrimSegment(c.line, segment), c.word);
    }
}

INSTANTIATE_TEST_SUITE_P(SpellText, SegmentTest, testing::ValuesIn(kSegmentCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(SpellText, CaretSkipsTheSegmentItTypesIn)
{
    // Caret 3 stands right before "c" with nothing typed yet, hence -1; caret 2, just after "b",
    // still belongs to the segment at 0.
    const std::string_view line = "ab cd";
    // The caret after a segment's start and up to just after its last letter.
    const int expected[] = {-1, 0, 0, -1, 3, 3};
    for (int caret = 0; caret <= 5; ++caret) {
        EXPECT_EQ(CaretSegmentStart(line, caret), expected[caret]) << caret;
    }
    EXPECT_EQ(CaretSegmentStart(line, 6), -1);
    EXPECT_EQ(CaretSegmentStart("", 0), -1);
}

TEST(SpellText, SmallLettersOfTheDisplayCodePage)
{
    // "HELLO", "ПРИВЕТ", Io, Ukrainian Ie, Yi, I, Ghe with upturn; digits and "?" stay.
    EXPECT_EQ(SpellToLower("HeLLo\xCF\xD0\xC8\xC2\xC5\xD2\xA8\xAA\xAF\xB2\xA5"
                           "9?"),
        "hello\xEF\xF0\xE8\xE2\xE5\xF2\xB8\xBA\xBF\xB3\xB4"
        "9?");
}

} // namespace
} // namespace corla
