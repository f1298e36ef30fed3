// Broken scheme files and random schemes: the reader loads what it can, the parser keeps its
// promises (runs in order and inside the line, no write past the room given, the fast state
// pass equal to the full one) whatever the markers are.

#include "syntax/LineParser.h"
#include "syntax/SyntaxScheme.h"
#include "text/CodePage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace corla {
namespace {

namespace fs = std::filesystem;

class SchemeFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/corla-broken-XXXXXX";
        m_folder = mkdtemp(pattern);
        m_folder += '/';
    }
    void TearDown() override { fs::remove_all(m_folder); }
    std::string Write(const std::string& name, const std::string& text) const
    {
        const std::string path = m_folder + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    std::string m_folder;
};

// Every run inside the line, in order, with a colour of the table; no more than the room.
void ExpectSoundRuns(const std::vector<CColourRun>& runs, int count, int capacity, size_t length)
{
    ASSERT_GE(count, 0);
    ASSERT_LE(count, capacity);
    for (int i = 0; i < count; ++i) {
        const CColourRun& run = runs[static_cast<size_t>(i)];
        EXPECT_GE(run.position, 0);
        EXPECT_LE(run.position, static_cast<int>(length));
        EXPECT_GE(run.colour, SC_NORMAL_TEXT);
        EXPECT_LT(run.colour, kSchemeColourCount);
        if (i > 0) {
            EXPECT_GE(run.position, runs[static_cast<size_t>(i) - 1].position);
        }
    }
}

struct BrokenCase
{
    const char* name;
    std::string text;
    const char* commentStart; // what the reader must still find
};

const char kZeroBytes[] = "[Main]\nCommentStart=/*\0junk\n";

TEST_F(SchemeFolder, BrokenFilesLoadWhatTheyCan)
{
    const BrokenCase cases[] = {
        {"UnknownKeysAndSections",
            "[Main]\nColourOfTheSky=blue\nCommentStart=/*\n[Keywords 9]\nx\n[Elsewhere]\ny=1\n",
            "/*"},
        {"UnclosedSectionHeader", "[Main\nCommentStart=/*\n[Main]\nCommentStart=(*\n", "(*"},
        {"KeysBeforeAnySection", "CommentStart=//\n[Main]\nCommentStart=#\n", "#"},
        {"LinesWithoutEquals", "[Main]\njust words\n=\n==\nCommentStart==/*\n", "=/*"},
        {"CarriageReturnsAndNoFinalLineEnd", "[Main]\r\nCommentStart=/*\r\nCommentEnd=*/", "/*"},
        {"ZeroBytes", std::string(kZeroBytes, sizeof kZeroBytes - 1), "/*"},
        {"InvalidUtf8", "[Main]\nCommentStart=\xFF\xFE<\n[Keywords 1]\n\xC3\n", nullptr},
        {"Empty", "", ""},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write(std::string(c.name) + ".csx", c.text);
        CSyntaxScheme s;
        LoadSyntaxSchemeFile(path, s);
        EXPECT_TRUE(s.IsLoaded());
        if (c.commentStart != nullptr) {
            EXPECT_EQ(s.commentStart, c.commentStart);
        }
        std::vector<CColourRun> runs(64);
        int count = 0;
        ParseSchemeLine(s, "/* a */ (* b *) x = 1 ;", 0, runs.data(), 64, count);
        ExpectSoundRuns(runs, count, 64, 23);
    }
}

// Binary garbage in any amount: the reader takes it as lines and the parser copes with
// whatever markers came out of it.
TEST_F(SchemeFolder, RandomBytesNeverBreakTheReaderOrTheParser)
{
    std::mt19937 random(20261220);
    const std::string header[] = {"", "[Main]\n", "[Keywords 1]\n", "[TextColours]\n"};
    for (int round = 0; round < 40; ++round) {
        std::string text = header[static_cast<size_t>(round) % 4];
        const size_t size = random() % 4096;
        for (size_t i = 0; i < size; ++i) {
            // Bytes of the INI syntax come often, so the garbage makes sections and keys.
            static const char kSyntax[] = "[]=\n\r;# \"'/*<>\\";
            text += random() % 3 == 0 ? kSyntax[random() % (sizeof kSyntax - 1)]
                                      : static_cast<char>(random() % 256);
        }
        const std::string path = Write("garbage.csx", text);
        CSyntaxScheme s;
        LoadSyntaxSchemeFile(path, s);
        ASSERT_TRUE(s.IsLoaded());
        for (int line = 0; line < 20; ++line) {
            std::string sample(random() % 80, ' ');
            for (char& ch : sample) {
                ch = static_cast<char>(random() % 256);
            }
            std::vector<CColourRun> runs(3 * sample.size() + 1);
            int count = 0;
            const unsigned painted =
                ParseSchemeLine(s, sample, 0, runs.data(), static_cast<int>(runs.size()), count);
            ExpectSoundRuns(runs, count, static_cast<int>(runs.size()), sample.size());
            int none = 0;
            EXPECT_EQ(ParseSchemeLineState(s, sample, 0),
                ParseSchemeLine(s, sample, 0, nullptr, 0, none));
            (void)painted;
        }
    }
}

// Ten megabytes of keywords load, and a line is still coloured at once: the lookups do not
// scan the whole list for every word.
TEST_F(SchemeFolder, TenMegabytesOfKeywordsLoadAndColourQuickly)
{
    std::string text =
        "[Main]\nKeywordChars=abcdefghijklmnopqrstuvwxyzWFINAL0123456789\nMatchCase=0\n"
        "[Keywords 1]\n";
    int words = 0;
    while (text.size() < (10u << 20)) {
        text += "w" + std::to_string(words++) + "\n";
    }
    text += "[Keywords 2]\nfinal\n";
    const std::string path = Write("huge.csx", text);
    CSyntaxScheme s;
    LoadSyntaxSchemeFile(path, s);
    ASSERT_EQ(s.keywords[0].size(), static_cast<size_t>(words));
    std::string line;
    for (int i = 0; i < 200; ++i) {
        line += "W" + std::to_string(i * 997) + " nope" + std::to_string(i) + " FINAL ";
    }
    std::vector<CColourRun> runs(3 * line.size());
    int count = 0;
    const auto start = std::chrono::steady_clock::now();
    ParseSchemeLine(s, line, 0, runs.data(), static_cast<int>(runs.size()), count);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // A scan of a million entries per word would take seconds here, even more so under ASan.
    EXPECT_LT(elapsed, std::chrono::milliseconds(500));
    ASSERT_GE(count, 3);
    EXPECT_EQ(runs[0].position, 0);
    EXPECT_EQ(runs[0].colour, SC_KEYWORD1); // "W0" without letter case
    int keyword2 = 0;
    for (int i = 0; i < count; ++i) {
        keyword2 += runs[static_cast<size_t>(i)].colour == SC_KEYWORD2 ? 1 : 0;
    }
    EXPECT_EQ(keyword2, 200);
}

// Random schemes over a small alphabet, so that markers overlap, nest and collide with blanks,
// escapes and the preprocessor marker; random lines of the same alphabet from random states.
std::string RandomText(std::mt19937& random, size_t maxLength)
{
    static const char kAlphabet[] = "ab/*\"'\\#<> \t{}x";
    std::string text(random() % (maxLength + 1), ' ');
    for (char& c : text) {
        c = kAlphabet[random() % (sizeof kAlphabet - 1)];
    }
    return text;
}

CSyntaxScheme RandomScheme(std::mt19937& random)
{
    CSyntaxScheme s;
    s.path = "random";
    s.matchCase = random() % 2 == 0;
    s.exponential = random() % 2 == 0;
    for (std::string* marker :
        {&s.singleComment, &s.altSingleComment, &s.singleCommentEnd, &s.singleCommentExt,
            &s.commentStart, &s.commentEnd, &s.altCommentStart, &s.altCommentEnd, &s.stringStart,
            &s.stringEnd, &s.altStringStart, &s.altStringEnd, &s.stringContinue, &s.preprocessor,
            &s.somethinkStart, &s.somethinkEnd, &s.hexPrefix}) {
        *marker = random() % 3 == 0 ? std::string() : RandomText(random, 3);
        if (random() % 6 == 0) {
            *marker = (random() % 2 == 0 ? " " : "\t") + *marker; // blanks at line starts
        }
    }
    if (random() % 2 == 0) {
        s.keywordStart = RandomText(random, 2);
        s.keywordEnd = RandomText(random, 2);
    }
    s.prekeywordChars = RandomText(random, 3);
    s.keywordChars = random() % 4 == 0 ? RandomText(random, 6) : "abx";
    s.highlightChars = RandomText(random, 3);
    for (auto& list : s.keywords) {
        for (int i = static_cast<int>(random() % 4); i > 0; --i) {
            list.push_back(RandomText(random, 3));
        }
    }
    s.parametrs = {"a", "bx"};
    s.UpdateLookups();
    return s;
}

struct StateCase
{
    const char* name;
    const char* opener;
    const char* closer;
    const char* line;
};

// Markers that begin with blanks keep a line at its start, where every position counts.
const StateCase kStateCases[] = {
    {"CloserAmongTheLeadingBlanks", "\t*", " )", "\t* )#x"},
    {"PreprocessorAfterABlankOpener", " (", ")", " ( #x"},
    {"OpenerAfterTheLeadingBlanks", "/*", "*/", "   /* x"},
    {"CloserSharesTheOpenersStart", "//", "/", "  ///"},
    {"EscapedCloserInsideAString", "\"", "\"", "x = \"a\\\"b"},
};

TEST(RandomSchemes, StatePassTakesTheLineStartAsTheFullScanDoes)
{
    for (const StateCase& c : kStateCases) {
        CSyntaxScheme s;
        s.path = "edge";
        s.commentStart = c.opener;
        s.commentEnd = c.closer;
        s.stringStart = c.opener;
        s.stringEnd = c.closer;
        s.stringContinue = "\\";
        s.preprocessor = "#";
        s.UpdateLookups();
        for (unsigned start : {0u, unsigned {LS_COMMENT}, unsigned {LS_STRING}}) {
            int none = 0;
            EXPECT_EQ(ParseSchemeLineState(s, c.line, start),
                ParseSchemeLine(s, c.line, start, nullptr, 0, none))
                << c.name << " from " << start;
        }
    }
}

TEST(RandomSchemes, RunsStayOrderedAndTheStatePassAgreesWithTheFullScan)
{
    std::mt19937 random(17);
    const unsigned kStarts[] = {0, LS_SINGLE_COMMENT, LS_COMMENT, LS_STRING, LS_ALT_COMMENT,
        LS_ALT_STRING, LS_SOMETHINK, LS_KEYWORD_ZONE, LS_KEYWORD_ZONE | LS_ZONE_KEYWORD,
        LS_COMMENT | LS_STRING, LS_KEYWORD_ZONE | LS_ZONE_OTHER_WORD | LS_ALT_STRING};
    constexpr unsigned kZoneBits = LS_KEYWORD_ZONE | LS_ZONE_KEYWORD | LS_ZONE_OTHER_WORD;
    for (int round = 0; round < 5000; ++round) {
        const CSyntaxScheme s = RandomScheme(random);
        for (int line = 0; line < 12; ++line) {
            const std::string text = RandomText(random, 24);
            const unsigned start = kStarts[random() % std::size(kStarts)];
            SCOPED_TRACE("round " + std::to_string(round) + " line '" + text + "' from "
                + std::to_string(start));
            int none = 0;
            const unsigned full = ParseSchemeLine(s, text, start, nullptr, 0, none);
            ASSERT_EQ(ParseSchemeLineState(s, text, start), full);

            // Room for three runs a character, and sometimes less: nothing is written past it.
            const int capacity = random() % 4 == 0 ? static_cast<int>(random() % 4)
                                                   : static_cast<int>(3 * text.size() + 1);
            std::vector<CColourRun> runs(static_cast<size_t>(capacity));
            int count = 0;
            const unsigned painted = ParseSchemeLine(s, text, start, runs.data(), capacity, count);
            ExpectSoundRuns(runs, count, capacity, text.size());
            if (s.keywordStart.empty()) {
                // Without keyword zones the runs change nothing of the state.
                ASSERT_EQ(painted, full);
            } else {
                EXPECT_EQ(full & kZoneBits, start & kZoneBits);
            }
        }
    }
}

// Few opener characters and long lines of mostly plain text: the state pass then scans sixteen
// characters at a time, whole lines in normal text first, with the ends of lines and of
// constructs at every distance from sixteen.
TEST(RandomSchemes, FewOpenersInLongLinesGiveTheStatesOfTheFullScan)
{
    static const char kAlphabet[] = "ab/*\"'\\#<> \t{}x";
    std::mt19937 random(1616);
    for (int round = 0; round < 3000; ++round) {
        CSyntaxScheme s = RandomScheme(random);
        std::string* const openers[] = {&s.singleComment, &s.altSingleComment, &s.commentStart,
            &s.altCommentStart, &s.stringStart, &s.altStringStart, &s.somethinkStart};
        const size_t kept = random() % 3;
        for (size_t i = 0; i < std::size(openers); ++i) {
            if (i % 3 != kept) {
                openers[i]->clear();
            }
        }
        s.UpdateLookups();
        std::vector<std::string> lines(20);
        std::vector<std::string_view> views;
        for (std::string& text : lines) {
            text.assign(random() % 70, 'x');
            for (char& c : text) {
                const unsigned pick = random() % 10;
                c = pick < 2 ? ' ' : pick < 4 ? kAlphabet[random() % (sizeof kAlphabet - 1)] : c;
            }
            views.push_back(text);
        }
        const unsigned start = random() % 2 == 0 ? 0u : unsigned {LS_COMMENT};
        std::vector<int> states(lines.size());
        ParseSchemeLineStates(
            s, views.data(), static_cast<int>(views.size()), start, states.data());
        unsigned state = start;
        for (size_t i = 0; i < lines.size(); ++i) {
            int none = 0;
            state = ParseSchemeLine(s, lines[i], state, nullptr, 0, none);
            ASSERT_EQ(static_cast<unsigned>(states[i]), state)
                << "round " << round << " line '" << lines[i] << "'";
        }
    }
}

// A UTF-8 line read as its bytes gives the state it gives converted when the scheme's state
// markers are ASCII: the view reads UTF-8 documents that way for the state pass.
TEST(RandomSchemes, Utf8LinesGiveTheSameStatesAsStoredAsConverted)
{
    static const char* const kPieces[] = {"\xd0\xbf", "\xd1\x8f", "\xe4\xb8\xad",
        "\xf0\x9f\x98\x80", "\xd0", "\x80", "\xff", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80"};
    const CCodePage& utf8 = CCodePage::Get(65001);
    std::mt19937 random(65001);
    int checked = 0;
    for (int round = 0; round < 3000; ++round) {
        const CSyntaxScheme s = RandomScheme(random);
        ASSERT_TRUE(s.asciiStateMarkers);
        for (int line = 0; line < 12; ++line) {
            std::string bytes;
            for (int piece = static_cast<int>(random() % 8); piece > 0; --piece) {
                bytes += random() % 2 == 0 ? RandomText(random, 4)
                                           : kPieces[random() % std::size(kPieces)];
            }
            std::string shown;
            utf8.ToDisplay(bytes, shown);
            for (unsigned start : {0u, unsigned {LS_COMMENT}, unsigned {LS_STRING}}) {
                ASSERT_EQ(
                    ParseSchemeLineState(s, bytes, start), ParseSchemeLineState(s, shown, start))
                    << "round " << round << " from " << start;
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 0);
    // A "?" in a marker could meet the "?" of a character the conversion lacks; a marker
    // outside ASCII could meet the display form of a character.
    for (const char* marker : {"?>", "\xab"}) {
        CSyntaxScheme s;
        s.path = "markers";
        s.commentEnd = marker;
        s.UpdateLookups();
        EXPECT_FALSE(s.asciiStateMarkers) << marker;
    }
}

} // namespace
} // namespace corla
