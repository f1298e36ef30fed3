/*
 * Checks code page handling at two levels: free functions that parse the encoding list, guess a
 * file's code page and line end style and convert bytes, and then the same conversions inside a
 * buffer that is being edited. Buffer tests store bytes in one code page, pass Windows-1251 text
 * to the edits and compare the stored bytes, which undo must bring back exactly. UTF-8 and UTF-7
 * have tests of their own because a displayed character there takes a varying number of bytes, so
 * an index has to be translated into a byte offset.
 */
#include "text/CodePage.h"

#include "tests/text/BufferTestUtil.h"
#include "text/CorlaTextBuffer.h"

#include <gtest/gtest.h>

#include <iconv.h>
#include <string>
#include <vector>

namespace corla {
namespace {

using test::CTempDir;
using test::DisplayLines;
using test::MakeBuffer;
using test::StoredLines;
using test::TestTuning;
using Lines = std::vector<std::string>;

/// The system's own conversion, so that samples do not come from the code under test.
std::string Iconv(const char* to, const char* from, std::string_view text, bool mustConvert = true)
{
    iconv_t cd = iconv_open(to, from);
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << from << " -> " << to;
    // The output is sized once, at eight bytes for each input byte plus 16, because iconv is not
    // called again with more room.
    std::string out(text.size() * 8 + 16, '\0');
    std::string in(text);
    char* inPtr = in.data();
    char* outPtr = out.data();
    std::size_t inLeft = in.size();
    std::size_t outLeft = out.size();
    const std::size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    // With mustConvert false a character the target lacks is no test failure: iconv stops there,
    // and the caller recognizes it by the shorter output.
    if (mustConvert) {
        EXPECT_NE(done, static_cast<std::size_t>(-1));
    }
    // A call without input writes what a stateful encoding still owes, such as the end of an open
    // UTF-7 run. It must come before the unused room is cut off.
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

const char kRussian[] = "Съешь же ещё этих мягких французских булок, да выпей чаю. "
                        "Широкая электрификация южных губерний даст мощный толчок подъёму "
                        "сельского хозяйства.";

TEST(CodePage, EncodingListParsing)
{
    struct ListCase
    {
        const char* name;
        const char* text;
        std::vector<int> codePages;
    };
    // Only '>' ends a name, so "a;b>2;" is one entry with code page 2. An entry counts once its
    // ';' is found, so "a>1;b>2" gives just 1.
    const ListCase cases[] = {
        {"Default", kDefaultEncodings.data(), {1251, 866, 21866, 20866, 65000, 65001}},
        {"LastEntryWithoutSemicolonIsDropped", "a>1;b>2", {1}},
        {"NoGreaterThanStops", "a>1;broken", {1}},
        {"NameRunsToTheFirstGreaterThan", "a;b>2;", {2}},
        {"NotANumberIsZero", "a>x;b>2;", {0, 2}},
        {"AtMostTen", "a>1;a>2;a>3;a>4;a>5;a>6;a>7;a>8;a>9;a>10;a>11;",
            {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"Empty", "", {}},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> got;
        for (const CEncodingEntry& e : ParseEncodingList(c.text))
            got.push_back(e.codePage);
        EXPECT_EQ(got, c.codePages);
    }
    const auto entries = ParseEncodingList(kDefaultEncodings);
    // Index 4 is the entry of code page 65000, which shows that names and numbers stay paired.
    EXPECT_EQ(entries[4].name, "Unicode (UTF-7)");
}

TEST(CodePage, TableEntriesGiveTheirCodePages)
{
    EXPECT_EQ(CodePageAt(0), 1251);
    EXPECT_EQ(CodePageAt(1), 866);
    EXPECT_EQ(CodePageAt(5), 65001);
    // The default list has six entries, so 5 is the last index. Index 6 is still below the limit
    // of ten entries while -1 and 10 are not, and all three give 0.
    EXPECT_EQ(CodePageAt(6), 0);
    EXPECT_EQ(CodePageAt(-1), 0);
    EXPECT_EQ(CodePageAt(10), 0);
}

TEST(CodePage, DetectsRussianSamplesAndKeepsTheDefaultForAscii)
{
    struct DetectCase
    {
        const char* name;
        std::string sample;
        int def;
        int expected;
    };
    // Where a sample can be recognized, the default passed in is a different code page, so merely
    // returning the default would fail. The last two cases pass defaults other than 1251, so a
    // fixed answer of 1251 would fail as well.
    const DetectCase cases[] = {
        {"Windows1251", Iconv("CP1251", "UTF-8", kRussian), 866, 1251},
        {"Dos866", Iconv("CP866", "UTF-8", kRussian), 1251, 866},
        // Russian text reads the same in both KOI8 variants: the earlier entry wins.
        {"Koi8", Iconv("KOI8-R", "UTF-8", kRussian), 1251, 21866},
        {"Utf8", kRussian, 1251, 65001},
        {"AsciiKeepsDefault", "plain ASCII text, nothing else\r\n", 866, 866},
        {"EmptyKeepsDefault", "", 20866, 20866},
    };
    const auto entries = ParseEncodingList(kDefaultEncodings);
    for (const DetectCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DetectCodePageInSample(c.sample, c.def, entries), c.expected);
    }

    CTempDir dir;
    EXPECT_EQ(DetectCodePage(dir.Write("dos.txt", Iconv("CP866", "UTF-8", kRussian)), 1251), 866);
    // An unreadable file gives 0 and not the default, so a caller can tell it from a sample that
    // decided nothing.
    EXPECT_EQ(DetectCodePage(dir.Path() + "/missing.txt", 1251), 0);
    // Only the first 2,048 bytes count.
    const std::string late = std::string(2048, 'a') + Iconv("CP866", "UTF-8", kRussian);
    EXPECT_EQ(DetectCodePage(dir.Write("late.txt", late), 1251), 1251);
}

TEST(CodePage, LineEndStyleFromTheFirstLineFeed)
{
    struct StyleCase
    {
        const char* name;
        std::string sample;
        int style;
    };
    // The neighbours of the first line feed decide: a carriage return before it gives kLineEndDos,
    // one after it kLineEndUnix, neither kLineEndMac. Later line ends do not count, so
    // "abc\ndef\r\n" is kLineEndMac. Without a line feed the answer is kLineEndDos, even if there
    // are carriage returns.
    const StyleCase cases[] = {
        {"CrLf", "abc\r\ndef\n", kLineEndDos},
        {"LfCr", "abc\n\rdef", kLineEndUnix},
        {"LfOnly", "abc\ndef\r\n", kLineEndMac},
        {"LfAsLastByte", "abc\n", kLineEndMac},
        {"LfCrAtStart", "\n\rabc", kLineEndUnix},
        {"CarriageReturnsOnly", "abc\rdef\r", kLineEndDos},
        {"NoLineEnd", "abc", kLineEndDos},
        {"Empty", "", kLineEndDos},
    };
    for (const StyleCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DetectLineEndStyleInSample(c.sample), c.style);
    }
    CTempDir dir;
    EXPECT_EQ(DetectLineEndStyle(dir.Write("unix.txt", "a\n\rb")), kLineEndUnix);
    // The line feed is byte 2,049, just past the sample, so the text counts as having none.
    EXPECT_EQ(
        DetectLineEndStyle(dir.Write("late.txt", std::string(2048, 'x') + "\n")), kLineEndDos);
    EXPECT_EQ(DetectLineEndStyle(dir.Path() + "/missing.txt"), kLineEndDos);
    // Go by these bytes and not by the names: kLineEndUnix is a line feed followed by a carriage
    // return, and kLineEndMac is a lone line feed.
    EXPECT_EQ(LineEndBytes(kLineEndDos), "\r\n");
    EXPECT_EQ(LineEndBytes(kLineEndUnix), "\n\r");
    EXPECT_EQ(LineEndBytes(kLineEndMac), "\n");
}

TEST(CodePage, UkrainianLettersBecomeLatinWhereTheCodePageLacksThem)
{
    struct UkrainianCase
    {
        const char* name;
        int codePage;
        std::string expected; // of "і І Ї ї" in Windows-1251
    };
    // Code page 866 has Ї and ї (F4 and F5) but not І and і, so only the latter pair turns Latin.
    // KOI8-R has none of the four, and 21866 has them all.
    const UkrainianCase cases[] = {
        {"Dos866", 866, "i I \xF4 \xF5"},
        {"KoiR", 20866, "i I I i"},
        {"KoiUKeepsThem", 21866, "\xA6 \xB6 \xB7 \xA7"},
    };
    const std::string letters = "\xB3 \xB2 \xAF \xBF";
    for (const UkrainianCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out(letters.size(), '\0');
        ConvertCodePage(
            1251, c.codePage, letters.data(), out.data(), static_cast<int>(letters.size()));
        EXPECT_EQ(out, c.expected);
    }
    // Text typed into a buffer goes through the same substitution before it is stored.
    auto buffer = MakeBuffer({""}, 866);
    buffer->InsertText(nullptr, {0, 0}, "\xB3", UndoAction::Typing);
    EXPECT_EQ(buffer->GetLineBytes(0), "i");
}

TEST(CodePage, ConvertCodePageEdges)
{
    char target[8] = "xxxxxxx";
    // A count of zero succeeds and writes nothing, not even a terminator.
    EXPECT_TRUE(ConvertCodePage(866, 1251, "abc", target, 0));
    EXPECT_EQ(std::string(target), "xxxxxxx");
    EXPECT_TRUE(ConvertCodePage(866, 866, "\x80\xB0", target, 2));
    EXPECT_EQ(std::string(target, 2), "\x80\xB0");
    // The replacement by '?' is not a failure: the call still returns true.
    EXPECT_TRUE(ConvertCodePage(866, 1251, "\x80\xB0", target, 2)); // А and a box character
    EXPECT_EQ(std::string(target, 2), "\xC0?");
    // The result is false, yet the input is copied unconverted, so the target is filled either
    // way.
    EXPECT_FALSE(ConvertCodePage(1251, 4242, "ab", target, 2)); // no such code page
    EXPECT_EQ(std::string(target, 2), "ab");
    // A multi-byte target writes no more than the room it has.
    char small[3] = {'.', '.', '.'};
    // Each letter needs two bytes in UTF-8, so the room of two takes the first letter whole, and
    // the lost second one makes the result false. The dot in the third byte proves that nothing
    // was written past the room.
    EXPECT_FALSE(ConvertCodePage(1251, 65001, "\xC0\xC1", small, 2));
    EXPECT_EQ(std::string(small, 3), "\xD0\x90.");
}

/// Every byte but the line breaks, as one stored line.
std::string AllBytes()
{
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        if (b != '\r' && b != '\n')
            bytes += static_cast<char>(b);
    return bytes;
}

TEST(CodePage, StoredBytesSurviveEditsUndoAndRedoInEveryCodePage)
{
    const std::string all = AllBytes();
    const int codePages[] = {1251, 866, 21866, 20866, 65001, 65000, 1252};
    for (const int cp : codePages) {
        SCOPED_TRACE(cp);
        auto buffer = MakeBuffer({"first", all, "last"}, cp);
        const Lines original = StoredLines(*buffer);
        // Deleting and undoing a part of the line restores its exact bytes, also for
        // characters the display code page lacks.
        const int length = buffer->GetLineLength(1);
        ASSERT_TRUE(buffer->DeleteText(nullptr, {1, 1}, {length - 1, 1}, UndoAction::Delete));
        ASSERT_TRUE(buffer->InsertText(nullptr, {2, 0}, "\xC6\r\n", UndoAction::Typing));
        ASSERT_TRUE(buffer->DeleteText(nullptr, {0, 1}, {0, 2}, UndoAction::Delete));
        while (buffer->CanUndo())
            buffer->Undo();
        EXPECT_EQ(StoredLines(*buffer), original);
        // The second round of undo works on what redo has rebuilt, so a redo that stored other
        // bytes would show up in the last comparison.
        while (buffer->CanRedo())
            buffer->Redo();
        while (buffer->CanUndo())
            buffer->Undo();
        EXPECT_EQ(StoredLines(*buffer), original);
    }
}

TEST(CodePage, SingleByteDisplayRoundTripsEveryMappedByte)
{
    const int codePages[] = {866, 21866, 20866};
    for (const int cp : codePages) {
        SCOPED_TRACE(cp);
        const CCodePage& page = CCodePage::Get(cp);
        ASSERT_EQ(page.GetKind(), CCodePage::Kind::SingleByte);
        for (int b = 0; b < 256; ++b) {
            const std::string stored(1, static_cast<char>(b));
            std::string display;
            page.ToDisplay(stored, display);
            ASSERT_EQ(display.size(), 1u);
            const std::string viaIconv = Iconv("CP1251", IconvName(cp).c_str(), stored, false);
            // Anything but exactly one byte from iconv means that the character has no
            // Windows-1251 form. The '?' shown for it cannot lead back to the stored byte, so the
            // way back is tested for mapped bytes only.
            if (viaIconv.size() != 1) {
                EXPECT_EQ(display, "?") << b; // a character Windows-1251 lacks
                continue;
            }
            EXPECT_EQ(display, viaIconv) << b;
            std::string back;
            page.FromDisplay(display, back);
            EXPECT_EQ(back, stored) << b;
        }
    }
}

TEST(CodePage, ChoosingAnotherCodePageChangesOnlyHowBytesRead)
{
    const std::string koi = Iconv("KOI8-R", "UTF-8", "привет");
    auto buffer = MakeBuffer({koi});
    // In the display code page a line is shown as its bytes, so the KOI8-R text comes out
    // unchanged here and becomes Russian only after the switch below.
    EXPECT_EQ(buffer->GetLineChars(0), koi);
    buffer->SetCodePage(20866);
    EXPECT_EQ(buffer->GetLineChars(0), Iconv("CP1251", "UTF-8", "привет"));
    EXPECT_EQ(buffer->GetLineBytes(0), koi);
    EXPECT_EQ(buffer->GetTextRange({0, 0}, {3, 0}), Iconv("CP1251", "UTF-8", "при"));
}

TEST(CodePage, Utf8LinesReadOneDisplayCharacterPerCharacter)
{
    // a, é (not in 1251), € (0x88 in 1251), an emoji, b, an invalid byte, c
    const std::string line = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"
                             "b\xFF"
                             "c";
    auto buffer = MakeBuffer({line}, 65001);
    // The 13 bytes show as 7 characters: é and the emoji take one '?' each, and so does the
    // invalid FF.
    EXPECT_EQ(buffer->GetLineLength(0), 7);
    EXPECT_EQ(buffer->GetLineChars(0), "a?\x88?b?c");
    EXPECT_EQ(buffer->GetTextRange({1, 0}, {4, 0}), "?\x88?");
}

// The length of Cyrillic prose is counted 16 bytes at a time; whatever breaks the two-byte
// pattern, on either side of a 16-byte boundary, is counted by the decoder as before.
TEST(CodePage, Utf8LengthOfTwoByteTextAndOfWhatBreaksIt)
{
    const std::string zhe = "\xD0\xB6"; // one Cyrillic letter
    std::string prose;
    // Each round adds four bytes and three characters, so the 80 bytes of prose count as 60.
    for (int i = 0; i < 20; ++i)
        prose += zhe + "ab";
    struct LengthCase
    {
        const char* name;
        std::string bytes;
        int length;
    };
    // A byte that belongs to no valid character counts as one character by itself: the overlong
    // pair C1 81 adds 2, giving 10 + 2 + 10 = 22. In LetterAcrossABoundary the lead is byte 15 and
    // its continuation byte 16, so 18 bytes give 17 characters.
    const LengthCase cases[] = {
        {"Ascii", std::string(40, 'a'), 40},
        {"CyrillicProse", prose, 60},
        {"LetterAcrossABoundary", std::string(15, 'a') + zhe + "b", 17},
        {"LeadEndsTheText", std::string(15, 'a') + "\xD0", 16},
        {"StrayContinuation", std::string(16, 'a') + "\xB6" + zhe, 18},
        {"ThreeByteCharacter", prose + "\xE2\x82\xAC", 61},
        {"OverlongLead", std::string(10, 'a') + "\xC1\x81" + std::string(10, 'a'), 22},
        {"LeadWithoutContinuation", zhe + "\xD0" + "a" + std::string(20, 'b'), 23},
        {"TabsCountAsCharacters", "\t" + zhe + "\t", 3},
        // The last bytes are counted in a chunk that overlaps the one before.
        {"LetterBeforeTheLastBytes", std::string(15, 'a') + zhe + "bbb", 19},
        {"LetterInTheLastBytes", std::string(17, 'a') + zhe + "b", 19},
        {"StrayContinuationInTheLastBytes", std::string(20, 'a') + "\xB6" + "b", 22},
        {"LeadEndsALongerText", std::string(16, 'a') + "\xD0", 17},
        {"ProseLongerThan255Chunks",
            [&] {
                std::string many;
                // 1,500 rounds make 6,000 bytes or 375 chunks of 16, more than a counter held in a
                // single byte can reach.
                for (int i = 0; i < 1500; ++i)
                    many += zhe + "ab";
                return many;
            }(),
            4500},
    };
    const CCodePage& utf8 = CCodePage::Get(65001);
    for (const LengthCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8.DisplayLength(c.bytes), c.length);
        // The decoder confirms the count in a second way. It is asked for five characters too many
        // and must stop at the end of the text.
        EXPECT_EQ(static_cast<int>(utf8.CodePoints(c.bytes, 0, c.length + 5).size()), c.length);
    }
    // With stops every 4 columns the first tab ends at 4, the letter at 5, the second tab at 8 and
    // "x" at 9. Below, "ab" ends at 2, the tab at 8 and "c" at 9.
    EXPECT_EQ(DisplayColumns(utf8, "\t" + zhe + "\tx", 4), 9);
    EXPECT_EQ(DisplayColumns(CCodePage::Get(1251), "ab\tc", 8), 9);
}

TEST(CodePage, Utf8EditingKeepsUntouchedCharactersBytes)
{
    const std::string line = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"
                             "b\xFF"
                             "c";
    struct Utf8EditCase
    {
        const char* name;
        bool insert;
        CTextPos a;
        CTextPos b;
        const char* text;
        Lines stored;
    };
    // Index 4 lies just after the emoji, ten bytes into the line. Deleting é takes out two bytes
    // and deleting the invalid byte one. Encoding the whole line anew from its displayed form
    // would instead turn é, the emoji and FF into question marks.
    const Utf8EditCase cases[] = {
        {"InsertCyrillicBeforeB", true, {4, 0}, {}, "\xC6",
            {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xD0\x96"
             "b\xFF"
             "c"}},
        {"InsertBreakAfterEmoji", true, {4, 0}, {}, "\r\n",
            {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
                "b\xFF"
                "c"}},
        {"DeleteAccentedLetter", false, {1, 0}, {2, 0}, "",
            {"a\xE2\x82\xAC\xF0\x9F\x98\x80"
             "b\xFF"
             "c"}},
        {"DeleteInvalidByte", false, {5, 0}, {6, 0}, "",
            {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"
             "bc"}},
    };
    for (const Utf8EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto buffer = MakeBuffer({line}, 65001);
        if (c.insert)
            ASSERT_TRUE(buffer->InsertText(nullptr, c.a, c.text, UndoAction::Typing));
        else
            ASSERT_TRUE(buffer->DeleteText(nullptr, c.a, c.b, UndoAction::Delete));
        EXPECT_EQ(StoredLines(*buffer), c.stored);
        buffer->Undo();
        EXPECT_EQ(StoredLines(*buffer), (Lines {line}));
    }
}

TEST(CodePage, Utf8InsertionIsCutAtACharacterBoundary)
{
    // Five letters take 10 of the 11 bytes. A sixth would need a twelfth byte, so the last byte of
    // room stays unused instead of holding half a letter.
    auto buffer = MakeBuffer({""}, 65001, TestTuning(11));
    CTextPos end;
    buffer->InsertText(nullptr, {0, 0}, "\xC6\xC6\xC6\xC6\xC6\xC6\xC6", UndoAction::Paste, &end);
    EXPECT_EQ(buffer->GetLineBytes(0), "\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96");
    EXPECT_EQ(end, (CTextPos {5, 0}));
}

// A UTF-7 line's length is counted without decoding it; it must be the number of characters
// the decoder shows, for runs cut anywhere, surrogate halves alone or in pairs, "+-", "+" at
// the end and bytes that are no UTF-7 at all.
TEST(CodePage, Utf7LengthIsTheLengthOfWhatIsShown)
{
    const CCodePage& cp = CCodePage::Get(65000);
    const std::string pair = Iconv("UTF-7", "UTF-8", "\xF0\x9F\x98\x80"); // +2D3eAA-
    const std::string cyrillic = Iconv("UTF-7", "UTF-8", "\xD0\x96\xD0\xB8\xD1\x82");
    std::string word; // a run long enough to be counted eight characters at a time
    for (int i = 0; i < 7; ++i)
        word += "\xD0\xB6\xD0\xB8";
    const std::string longRun = Iconv("UTF-7", "UTF-8", word);
    // Joined at random, these pieces give base64 runs that open, break off, run into each other or
    // stop in the middle of a character.
    const char* const pieces[] = {"a", " ", "\t", "+", "-", "+-", "A", "/", "9", "2D3", "2D", "eAA",
        "3eA", "AAA", "BBQ", "\xD0", "\x80", ".", pair.c_str(), cyrillic.c_str()};
    // The fixed seed and unsigned 32-bit arithmetic give the same lines on each run, so a failure
    // can be repeated. The low bits of such a generator repeat after short periods, hence the
    // shift.
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (int round = 0; round < 20000; ++round) {
        std::string line;
        const int n = static_cast<int>(next() % 12);
        for (int i = 0; i < n; ++i)
            line += pieces[next() % std::size(pieces)];
        std::string shown;
        cp.ToDisplay(line, shown);
        ASSERT_EQ(cp.DisplayLength(line), static_cast<int>(shown.size())) << line;
    }
    // The emoji is a surrogate pair, two UTF-16 units that show as one character. In the last line
    // "+-" is a single plus and the "+" at the end counts too, which with "a" and "b" makes 4.
    EXPECT_EQ(cp.DisplayLength(pair), 1);
    EXPECT_EQ(cp.DisplayLength(cyrillic), 3);
    EXPECT_EQ(cp.DisplayLength(longRun), 14);
    EXPECT_EQ(cp.DisplayLength("a+-b+"), 4);
}

TEST(CodePage, Utf7EditsReencodeOnlyTheTouchedRun)
{
    // "x" before a run of two characters Windows-1251 lacks, then "yz".
    const std::string run = Iconv("UTF-7", "UTF-8", "\xE6\x97\xA5\xE6\x9C\xAC");
    const std::string line = "x " + run + " yz";
    auto buffer = MakeBuffer({line}, 65000);
    // Two characters before the run, two in it and three after it.
    ASSERT_EQ(buffer->GetLineLength(0), 7);
    EXPECT_EQ(buffer->GetLineChars(0), "x ?? yz");

    // Inside the run: the run is re-encoded, the text around keeps its bytes.
    ASSERT_TRUE(buffer->InsertText(nullptr, {3, 0}, "\xC6", UndoAction::Typing));
    const std::string edited(buffer->GetLineBytes(0));
    // The run is decoded and compared as text, since its exact encoding is not what matters. The
    // text around it is compared byte for byte.
    EXPECT_EQ(Iconv("UTF-8", "UTF-7", edited), "x \xE6\x97\xA5\xD0\x96\xE6\x9C\xAC yz");
    EXPECT_EQ(edited.substr(0, 2), "x ");
    EXPECT_EQ(edited.substr(edited.size() - 3), " yz");
    EXPECT_EQ(buffer->GetLineChars(0), "x ?\xC6? yz");

    // Outside the run nothing else changes.
    ASSERT_TRUE(buffer->InsertText(nullptr, {8, 0}, "+", UndoAction::Typing));
    // A plus opens a run in UTF-7, so a typed one has to be stored as "+-".
    EXPECT_EQ(std::string(buffer->GetLineBytes(0)), edited + "+-");
    ASSERT_TRUE(buffer->DeleteText(nullptr, {0, 0}, {1, 0}, UndoAction::Delete));
    EXPECT_EQ(std::string(buffer->GetLineBytes(0)), edited.substr(1) + "+-");

    while (buffer->CanUndo())
        buffer->Undo();
    EXPECT_EQ(buffer->GetLineBytes(0), line);
    while (buffer->CanRedo())
        buffer->Redo();
    EXPECT_EQ(std::string(buffer->GetLineBytes(0)), edited.substr(1) + "+-");
}

TEST(CodePage, Utf7DeletionAcrossLinesJoinsRuns)
{
    const std::string a = Iconv("UTF-7", "UTF-8", "a\xE6\x97\xA5");
    const std::string b = Iconv("UTF-7", "UTF-8",
        "\xE6\x9C\xAC"
        "b");
    auto buffer = MakeBuffer({a, b}, 65000);
    // The first line shows two characters, so this range is the line break alone, and the run that
    // ends one line meets the run that starts the next. Decoding the result tests the text without
    // fixing how the two runs are joined.
    ASSERT_TRUE(buffer->DeleteText(nullptr, {2, 0}, {0, 1}, UndoAction::Delete));
    EXPECT_EQ(Iconv("UTF-8", "UTF-7", std::string(buffer->GetLineBytes(0))),
        "a\xE6\x97\xA5\xE6\x9C\xAC"
        "b");
    buffer->Undo();
    EXPECT_EQ(StoredLines(*buffer), (Lines {a, b}));
}

} // namespace
} // namespace corla
