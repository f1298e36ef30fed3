/*
 * Checks the colour parser on single lines and through the class that feeds it from a host. Table
 * rows pair a small scheme and a start state with a line, its expected runs and its end state; the
 * runs are written into the text as colour numbers in braces. The same rows are then parsed
 * without a run buffer, which must give the same state apart from the keyword zone bits. A fake
 * host supplies lines, caret and scheme to test pausing, a missing scheme, the greeting and the
 * states of whole ranges.
 */
#include "syntax/LineParser.h"

#include "RunText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace corla {
namespace {

using test::ParseRendered;
using test::RenderRuns;

const char* const kLetters = "_abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// A case-sensitive scheme without keyword zones, so its keywords are coloured anywhere in normal
// text.
CSyntaxScheme CLike()
{
    CSyntaxScheme s;
    s.path = "c-like";
    s.singleComment = "//";
    s.singleCommentExt = "\\";
    s.commentStart = "/*";
    s.commentEnd = "*/";
    s.stringStart = "\"";
    s.stringEnd = "\"";
    s.altStringStart = "'";
    s.altStringEnd = "'";
    s.stringContinue = "\\";
    s.keywordChars = kLetters;
    s.highlightChars = "{}";
    s.hexPrefix = "0x";
    s.preprocessor = "#";
    s.somethinkStart = "[[";
    s.somethinkEnd = "]]";
    s.keywords[0] = {"if", "return"};
    s.keywords[1] = {"int"};
    s.keywords[3] = {"if"}; // an earlier list decides
    // Has to follow the last change to the fields, as it prepares the lookups from them.
    s.UpdateLookups();
    return s;
}

// Setting keywordStart and keywordEnd confines keywords and parameters to the text between "<" and
// ">"; outside it the same words are plain text.
CSyntaxScheme Markup()
{
    CSyntaxScheme s;
    s.path = "markup";
    s.matchCase = false;
    s.commentStart = "<!--";
    s.commentEnd = "-->";
    s.stringStart = "\"";
    s.stringEnd = "\"";
    s.keywordStart = "<";
    s.keywordEnd = ">";
    s.prekeywordChars = "/";
    s.keywordChars = kLetters;
    s.keywords[0] = {"a", "b"};
    s.parametrs = {"href"};
    s.UpdateLookups();
    return s;
}

CSyntaxScheme Pascalish()
{
    CSyntaxScheme s;
    s.path = "pascal";
    s.matchCase = false;
    s.singleComment = "//";
    // With an end marker a single-line comment can stop before the end of the line: in "a //b!
    // end" the word "end" is a keyword again.
    s.singleCommentEnd = "!";
    s.commentStart = "{";
    s.commentEnd = "}";
    s.altCommentStart = "(*";
    s.altCommentEnd = "*)";
    s.altStringStart = "'";
    s.altStringEnd = "'";
    // Both the capital and the small Cyrillic letters have to be word characters. The keyword
    // below is listed in capitals only, and the small form in the text matches by case folding.
    s.keywordChars = std::string(kLetters) + "\xC8\xCC\xDF\xE8\xEC\xFF";
    s.keywords[0] = {"begin", "end", "\xC8\xCC\xDF"}; // "ИМЯ" in Windows-1251
    s.UpdateLookups();
    return s;
}

// The scheme is given as a function, so each row gets a freshly built one and the table itself
// stays constant.
struct LineCase
{
    const char* name;
    CSyntaxScheme (*scheme)();
    unsigned start;
    const char* text;
    const char* runs;
    unsigned end;
};

const LineCase kLineCases[] = {
    {"InsideCommentWithoutEnd", CLike, LS_COMMENT, "int a; // b", "{9}int a; // b", LS_COMMENT},
    {"BlockCommentClosesInLine", CLike, 0, "/* a */ b", "{9}/* a */{1} b", 0},
    {"CloserIsReexaminedAsText", CLike, 0, "/* a *// b", "{9}/* a */{1}/ b", 0},
    {"OpenerIsSkippedWhole", CLike, 0, "/*/ x", "{9}/*/ x", LS_COMMENT},
    {"UnclosedStringCarriesOn", CLike, 0, "s = \"abc", "s = {2}\"abc", LS_STRING},
    {"StringContinuesFromAbove", CLike, LS_STRING, "def\" x", "{2}def\"{1} x", 0},
    {"AltStringCarriesItsOwnBit", CLike, 0, "'ab", "{2}'ab", LS_ALT_STRING},
    {"EscapedQuoteDoesNotClose", CLike, 0, "\"a\\\"b\" c", "{2}\"a\\\"b\"{1} c", 0},
    {"EscapedBackslashBeforeQuoteCloses", CLike, 0, "\"a\\\\\" c", "{2}\"a\\\\\"{1} c", 0},
    {"PreprocessorAfterBlanks", CLike, 0, "  #include /* x", "  {11}#include /* x", 0},
    {"NoPreprocessorInsideComment", CLike, LS_COMMENT, "#define */", "{9}#define */{1}", 0},
    {"NoPreprocessorAfterText", CLike, 0, "x #y", "x #y", 0},
    {"SingleCommentToLineEnd", CLike, 0, "int x; // int", "{5}int{1} x; {9}// int", 0},
    {"SingleCommentExtCarriesOn", CLike, 0, "x // a \\", "x {9}// a \\", LS_SINGLE_COMMENT},
    {"ContinuedCommentEndsWithoutExt", CLike, LS_SINGLE_COMMENT, "more", "{9}more", 0},
    {"ContinuedCommentCarriesAgain", CLike, LS_SINGLE_COMMENT, "more \\", "{9}more \\",
        LS_SINGLE_COMMENT},
    {"ExtOutsideACommentCarriesNothing", CLike, 0, "x \\", "x \\", 0},
    {"KeywordsOfEachList", CLike, 0, "if int x", "{4}if{1} {5}int{1} x", 0},
    {"KeywordAtLineEnd", CLike, 0, "x return", "x {4}return{1}", 0},
    {"KeywordCaseCounts", CLike, 0, "If INT", "If INT", 0},
    {"PartOfAWordIsNoKeyword", CLike, 0, "iff ints", "iff ints", 0},
    {"HighlightCharacters", CLike, 0, "{x}", "{4}{{1}x{4}}{1}", 0},
    {"NumbersBetweenBlanks", CLike, 0, "x = 5 ; 0x1F", "x = {10}5{1} ; {10}0x1F", 0},
    {"NumberWithoutBlanksIsNot", CLike, 0, "x=5;", "x=5;", 0},
    {"NumberBeforeCommentIsNot", CLike, 0, "5// c", "5{9}// c", 0},
    {"SomethinkSpansLines", CLike, 0, "a [[b", "a {12}[[b", LS_SOMETHINK},
    {"SomethinkCloses", CLike, LS_SOMETHINK, "c]] d", "{12}c]]{1} d", 0},
    {"EmptyLineDropsSingleComment", CLike, LS_SINGLE_COMMENT | LS_COMMENT, "", "", LS_COMMENT},
    {"WorkedExampleOfAZone", Markup, 0, "<a href=\"x\">",
        "{3}<{1}{4}a{1} {8}href{1}={2}\"x\"{1}{3}>{1}", 0},
    {"ClosingTagPrekeyword", Markup, 0, "</B>", "{3}<{1}{3}/{1}{4}B{1}{3}>{1}", 0},
    {"EmptyZoneFirstWordIsTheBracket", Markup, 0, "<> x", "{3}<{1}> x",
        LS_KEYWORD_ZONE | LS_ZONE_OTHER_WORD},
    {"ZoneOpenAtLineEnd", Markup, 0, "x <a", "x {3}<{1}{4}a{1}", LS_KEYWORD_ZONE | LS_ZONE_KEYWORD},
    {"ZoneCarriedParameter", Markup, LS_KEYWORD_ZONE | LS_ZONE_KEYWORD, "href=1>",
        "{8}href{1}=1{3}>{1}", 0},
    {"WordsOutsideZonesAreText", Markup, 0, "a b <!-- c -->", "a b {9}<!-- c -->{1}", 0},
    {"OpenerAtLineEndHasNoWord", Markup, 0, "x <", "x {3}<{1}", LS_KEYWORD_ZONE},
    {"CaseFoldedKeywords", Pascalish, 0, "BEGIN End", "{4}BEGIN{1} {4}End{1}", 0},
    {"CyrillicCaseFolded", Pascalish, 0, "\xE8\xEC\xFF", "{4}\xE8\xEC\xFF{1}", 0},
    {"SingleCommentWithEnd", Pascalish, 0, "a //b! end", "a {9}//b!{1} {4}end{1}", 0},
    {"AltBlockComment", Pascalish, 0, "(* x *) { y", "{9}(* x *){1} {9}{ y", LS_COMMENT},
};

TEST(ParseSchemeLine, RunsAndEndStateOfOneLine)
{
    for (const LineCase& c : kLineCases) {
        const CSyntaxScheme scheme = c.scheme();
        const test::CParsed parsed = ParseRendered(scheme, c.text, c.start);
        EXPECT_EQ(parsed.rendered, c.runs) << c.name;
        EXPECT_EQ(parsed.state, c.end) << c.name;
    }
}

// Zone bits come out as they went in, whatever the line holds. "x <a" from state 0 ends inside a
// zone when runs are asked for, but gives 0 here. The other bits must equal those of the full
// parse.
TEST(ParseSchemeLine, WithoutRunsOnlyTheCarriedStateIsFollowed)
{
    for (const LineCase& c : kLineCases) {
        const CSyntaxScheme scheme = c.scheme();
        // Starts at a wrong value to show that the parser sets it to 0 even when it has no runs to
        // write.
        int count = 5;
        const unsigned state = ParseSchemeLine(scheme, c.text, c.start, nullptr, 0, count);
        EXPECT_EQ(count, 0) << c.name;
        const unsigned zoneBits = LS_KEYWORD_ZONE | LS_ZONE_KEYWORD | LS_ZONE_OTHER_WORD;
        EXPECT_EQ(state & zoneBits, c.start & zoneBits) << c.name;
        EXPECT_EQ(state & ~zoneBits, c.end & ~zoneBits) << c.name;
    }
}

TEST(ParseSchemeLine, RunsNeverPassTheRoomGiven)
{
    const CSyntaxScheme scheme = CLike();
    // Every brace is a highlight character, so the line needs more runs than the largest room
    // tried.
    const std::string text = "{}{}{}{}{}{}";
    for (int capacity = 0; capacity <= 4; ++capacity) {
        // One entry more than the parser is told about serves as a guard: its -7 is no valid
        // position and must still be there afterwards.
        std::vector<CColourRun> runs(static_cast<size_t>(capacity) + 1, {-7, -7});
        int count = 0;
        ParseSchemeLine(scheme, text, 0, runs.data(), capacity, count);
        // The room is filled completely before further runs are dropped, and a capacity of 0 gives
        // a count of 0.
        EXPECT_EQ(count, capacity);
        EXPECT_EQ(runs[static_cast<size_t>(capacity)].position, -7) << "written past the room";
    }
}

TEST(ParseSchemeLine, SchemeWithoutConstructsColoursOnlyNumbers)
{
    // UpdateLookups is not called, so a scheme with no markers must parse as constructed. "//" is
    // then ordinary text, and the number after it is still coloured.
    CSyntaxScheme empty;
    empty.path = "/missing.csx";
    EXPECT_EQ(ParseRendered(empty, "x 12 // 3.5", 0).rendered, "x {10}12{1} // {10}3.5");
}

struct NumberCase
{
    const char* token;
    bool number;
};

// A point may end a number but not begin it. The exponent letter needs at least two characters
// after it: "1e+5" and "1e55" pass, "1e5" and "1e+" do not. The hexadecimal prefix is matched with
// its exact case and needs a digit after it.
const NumberCase kNumbers[] = {{"42", true}, {"1.5", true}, {"1.", true}, {"1e+5", true},
    {"1e-5", true}, {"1e55", true}, {"1E+5", true}, {"1e5", false}, {".5", false}, {"1.2.3", false},
    {"1e+", false}, {"1e+5e+5", false}, {"0x1F", true}, {"0xff", true}, {"0x", false},
    {"0X1F", false}, {"0x1G", false}, {"12ab", false}, {"", false}};

TEST(IsSchemeNumber, DecimalHexadecimalAndExponent)
{
    CSyntaxScheme s;
    s.hexPrefix = "0x";
    for (const NumberCase& c : kNumbers) {
        EXPECT_EQ(IsSchemeNumber(s, c.token), c.number) << c.token;
    }
    // The switch and the prefix take effect with no UpdateLookups call in between, so the number
    // test reads these fields directly.
    s.exponential = false;
    EXPECT_FALSE(IsSchemeNumber(s, "1e+5"));
    s.hexPrefix.clear();
    EXPECT_FALSE(IsSchemeNumber(s, "0x1F"));
}

// Hands out views into its own strings, so a test may change the lines only between calls to the
// parser. The two counters record how often the parser asks for the scheme and how often it
// greets.
class CFakeHost final : public ISyntaxParserHost
{
public:
    std::vector<std::string> lines {"int x"};
    CTextPos caret {};
    bool paused = false;
    CSyntaxScheme scheme = CLike();
    bool hasScheme = true;
    int schemeAsks = 0;
    int greetings = 0;

    std::string_view ParserLineText(int line) override { return lines[static_cast<size_t>(line)]; }
    CTextPos ParserCaret() const override { return caret; }
    bool IsColouringPaused() const override { return paused; }
    const CSyntaxScheme* ParserScheme() override
    {
        ++schemeAsks;
        return hasScheme ? &scheme : nullptr;
    }
    void ShowGreeting() override { ++greetings; }
    int ParserLineTexts(int first, int count, std::string_view* texts, bool utf8) override
    {
        if (batch <= 0) {
            // The qualified call is needed to reach the interface's default; a plain call would
            // come back here without end.
            return ISyntaxParserHost::ParserLineTexts(first, count, texts, utf8);
        }
        // May give fewer lines than asked for, and the return value says how many. The caller has
        // to go on from there, and no line past the last one is given.
        const int given = std::min({count, batch, static_cast<int>(lines.size()) - first});
        for (int i = 0; i < given; ++i) {
            texts[i] = lines[static_cast<size_t>(first + i)];
        }
        return given;
    }
    int batch = 0; // lines given at a time by ParserLineTexts; 0: the interface's default
};

TEST(CLineColourParser, PausedOrWithoutSchemeGivesNoRunsAndStateZero)
{
    CFakeHost host;
    CLineColourParser parser(host);
    CColourRun runs[16];
    int count = -1;
    // The control case: inside a comment the whole of "int x" is a single run and the comment
    // stays open. The zeros below therefore come from the pause or from the missing scheme.
    EXPECT_EQ(parser.ParseLineColours(LS_COMMENT, 0, runs, 16, count), LS_COMMENT);
    EXPECT_EQ(count, 1);

    host.paused = true;
    EXPECT_EQ(parser.ParseLineColours(LS_COMMENT, 0, runs, 16, count), 0u);
    EXPECT_EQ(count, 0);
    host.paused = false;
    host.hasScheme = false;
    EXPECT_EQ(parser.ParseLineColours(LS_COMMENT, 0, runs, 16, count), 0u);
    EXPECT_EQ(count, 0);
    // A scheme that is present but has an empty path is treated like no scheme.
    host.scheme.path.clear();
    host.hasScheme = true;
    EXPECT_EQ(parser.ParseLineColours(LS_COMMENT, 0, runs, 16, count), 0u);
}

TEST(CLineColourParser, GreetingOncePerCaretVisit)
{
    CFakeHost host;
    host.lines = {"I love you, Corla!", "I love you, Corla"};
    CLineColourParser parser(host);
    int count = 0;
    // Parses both lines each time, as a repaint would, so that parsing the line without the caret
    // is seen not to bring the greeting back.
    auto parseBoth = [&] {
        parser.ParseLineColours(0, 0, nullptr, 0, count);
        parser.ParseLineColours(0, 1, nullptr, 0, count);
    };
    host.caret = {16, 0};
    parseBoth();
    EXPECT_EQ(host.greetings, 0);
    host.caret = {17, 0};
    parseBoth();
    parseBoth(); // repaints while the caret stays put
    EXPECT_EQ(host.greetings, 1);
    host.caret = {17, 1};
    parseBoth();
    EXPECT_EQ(host.greetings, 2);
    // Leaving the spot and coming back counts as a new visit, so the same position greets a second
    // time.
    host.caret = {0, 1};
    parseBoth();
    host.caret = {17, 1};
    parseBoth();
    EXPECT_EQ(host.greetings, 3);
    // The caret is at the end of the line again, but the phrase lacks its last letter, so the
    // count stays at 3.
    host.lines[1] = "I love you, Corl";
    host.caret = {16, 1};
    parseBoth();
    EXPECT_EQ(host.greetings, 3);
    // Without a scheme the line still greets.
    host.hasScheme = false;
    host.lines[1] = "I love you, Corla";
    host.caret = {17, 1};
    parseBoth();
    EXPECT_EQ(host.greetings, 4);
}

// The range call must give what parsing one line after the other gives, however many lines the
// host hands over at a time. The reference states are computed first, with each line starting from
// the result of the one before.
TEST(CLineColourParser, LineStatesOfARangeAreTheLineByLineStates)
{
    CFakeHost host;
    host.lines = {"int a; /* open", "still", "*/ \"str\\", "ing\" // note \\", "carried",
        "  # define x", "'a' [[ b", "c ]] /* x */ \"\\\\\"", "", "/* to the end"};
    // Brings the total to 610 lines, so batches of 256 need several calls and a batch of 1000
    // exceeds the whole document. The pattern keeps opening and closing comments and strings, so a
    // state lost between batches would show.
    for (int i = 0; i < 600; ++i) {
        host.lines.push_back(i % 7 == 0 ? "x /* y" : i % 7 == 3 ? "z */ \"q" : "w\" 1");
    }
    const int n = static_cast<int>(host.lines.size());
    CLineColourParser parser(host);
    std::vector<int> expected(static_cast<size_t>(n));
    int none = 0;
    for (unsigned start : {0u, unsigned {LS_COMMENT}}) {
        unsigned state = start;
        for (int i = 0; i < n; ++i) {
            state = parser.ParseLineColours(state, i, nullptr, 0, none);
            expected[static_cast<size_t>(i)] = static_cast<int>(state);
        }
        for (int batch : {0, 1, 3, 256, 1000}) {
            host.batch = batch;
            host.schemeAsks = 0;
            std::vector<int> states(static_cast<size_t>(n), -1);
            parser.ParseLineStates(start, 0, n, states.data());
            EXPECT_EQ(states, expected) << "start " << start << ", batch " << batch;
            // The scheme is fetched once for the whole range, not once for each line or batch.
            EXPECT_EQ(host.schemeAsks, 1);
            // A range from the middle, from the state above it.
            std::vector<int> tail(static_cast<size_t>(n - 5), -1);
            parser.ParseLineStates(static_cast<unsigned>(expected[4]), 5, n - 5, tail.data());
            EXPECT_TRUE(std::equal(tail.begin(), tail.end(), expected.begin() + 5));
        }
    }
    // Paused or without a scheme every state is 0.
    std::vector<int> states(4, -1);
    host.paused = true;
    parser.ParseLineStates(LS_COMMENT, 0, 4, states.data());
    EXPECT_EQ(states, std::vector<int>(4, 0));
    host.paused = false;
    host.hasScheme = false;
    states.assign(4, -1);
    parser.ParseLineStates(LS_COMMENT, 0, 4, states.data());
    EXPECT_EQ(states, std::vector<int>(4, 0));
}

// The range call greets as well, with or without a scheme. The caret's line is never the first of
// a range here, so it has to be found further inside.
TEST(CLineColourParser, LineStatesOfARangeGreetOnTheCaretLine)
{
    for (bool hasScheme : {true, false}) {
        CFakeHost host;
        host.hasScheme = hasScheme;
        host.batch = 2;
        host.lines = {"x", "y", "z", "I love you, Corla!", "w"};
        host.caret = {17, 3};
        CLineColourParser parser(host);
        int states[5];
        parser.ParseLineStates(0, 0, 3, states); // the caret's line is not in the range
        EXPECT_EQ(host.greetings, 0);
        parser.ParseLineStates(0, 0, 5, states);
        parser.ParseLineStates(0, 2, 3, states);
        EXPECT_EQ(host.greetings, 1) << hasScheme; // once while the caret stays put
    }
}

TEST(RenderRuns, WritesEachRunBeforeItsCharacters)
{
    // Two runs share position 7, and both are written, in their order. The last one is at 9, the
    // length of the text, so it appears after the final character.
    const CColourRun runs[] = {{0, 9}, {7, 1}, {7, 4}, {9, 1}};
    EXPECT_EQ(RenderRuns("// note x", runs, 4), "{9}// note{1}{4} x{1}");
}

} // namespace
} // namespace corla

namespace corla {
namespace {

TEST(ParseSchemeLine, WordsOfEveryLengthAreLookedUp)
{
    CSyntaxScheme s = CLike();
    const std::string longWord(70, 'w');
    s.keywords[2] = {"x", longWord};
    // CLike has already prepared its lookups, so they must be built again after this list has
    // changed.
    s.UpdateLookups();
    EXPECT_EQ(
        test::ParseRendered(s, "x " + longWord, 0).rendered, "{6}x{1} {6}" + longWord + "{1}");
    // A word of another length past 63 characters is not taken for the long keyword.
    const std::string other(64, 'w');
    EXPECT_EQ(test::ParseRendered(s, other, 0).rendered, other);
}

} // namespace
} // namespace corla
