/*
 * Checks how syntax scheme files are read, how a document is matched to a scheme, and that the
 * shipped schemes are well formed. Tables of cases drive the small value and matching functions,
 * while the loader and the catalog work on real files written to a temporary folder or taken from
 * the shipped one. A document's path becomes a key such as ";CPP;", which is looked for in each
 * scheme's SupportedFiles list, and the index found leads to the path that the loader reads. The
 * shipped test runs last over the same functions and adds a raw scan of the lines, because the
 * loader quietly accepts text that means nothing to it.
 */
#include "syntax/SyntaxScheme.h"

#include "platform/IniFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace corla {
namespace {

namespace fs = std::filesystem;

// Owns a fresh folder for one test and deletes it with its contents when the test ends, even when
// an ASSERT returns early. Copying is disabled because two owners would both delete the same
// folder.
class TempFolder
{
public:
    TempFolder()
    {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/corla-syntax-XXXXXX";
        m_path = mkdtemp(pattern);
        // The closing slash is part of the path, so callers build file names by plain
        // concatenation.
        m_path += '/';
    }
    ~TempFolder() { fs::remove_all(m_path); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return m_path; }
    std::string Write(const std::string& name, const std::string& text) const
    {
        const std::string path = m_path + name;
        // The temporary stream is closed at the end of this statement, so the bytes are on file
        // before the path is returned. Binary mode writes them unchanged, and opening an existing
        // name replaces its text, which the reload test depends on.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

private:
    std::string m_path;
};

struct BoolCase
{
    const char* name;
    const char* value;
    bool def;
    bool expected;
};

// Outside the two empty rows, def is the opposite of expected, so a reader that merely handed back
// the default would fail. Digits decide by value: "10abc" is true through its leading 10, while
// "000" is false.
const BoolCase kBoolCases[] = {
    {"EmptyGivesDefaultTrue", "", true, true},
    {"EmptyGivesDefaultFalse", "", false, false},
    {"YesLowerCase", "yes", false, true},
    {"TrueMixedCase", "TrUe", false, true},
    {"YesCapitals", "YES", false, true},
    {"SevenIsTrue", "7", false, true},
    {"LeadingDigitsCount", "10abc", false, true},
    {"ZeroIsFalse", "0", true, false},
    {"ManyZerosAreFalse", "000", true, false},
    {"WordNoIsFalse", "no", true, false},
    {"WordWithoutDigitsIsFalse", "enabled", true, false},
    {"TrueWithMoreTextIsNotTrue", "truely", true, false},
};

TEST(SchemeValues, BooleansFollowTheirReadingRule)
{
    for (const BoolCase& c : kBoolCases) {
        EXPECT_EQ(ReadSchemeBool(c.value, c.def), c.expected) << c.name;
    }
    // Only the first 64 characters count: a digit after them is not seen.
    EXPECT_FALSE(ReadSchemeBool(std::string(64, '0') + "1", true));
}

struct ColourCase
{
    const char* name;
    const char* value;
    SchemeColourValue expected;
};

// Reading stops at the first character that is not a decimal digit, so "0xFF" yields the 0 before
// the x. 4294967297 is 2^32 + 1 and keeps only its low 32 bits, which leaves 1.
const ColourCase kColourCases[] = {
    {"EmptyGivesDefault", "", 777},
    {"DecimalRed", "255", 255},
    {"HexadecimalReadsAsZero", "0xFF", 0},
    {"White", "16777215", 16777215},
    {"TrailingTextIgnored", "128 dark red", 128},
    {"NoDigitsIsZero", "red", 0},
    {"BeyondThirtyTwoBitsWraps", "4294967297", 1},
};

TEST(SchemeValues, ColoursAreLeadingDecimalDigits)
{
    for (const ColourCase& c : kColourCases) {
        // The default of 777 comes back for an empty value only; "red" is not empty, so it gives 0
        // instead.
        EXPECT_EQ(ReadSchemeColour(c.value, 777), c.expected) << c.name;
    }
}

TEST(SyntaxScheme, LoadsEveryKeyListAndColour)
{
    TempFolder folder;
    // Almost every text key gets a value that differs from an empty default, and both flags are
    // turned off because they are on by default. [Keywords 3] is left out on purpose of the check
    // for a missing section, and [Keywords 4] holds a line with an equals sign.
    const std::string path = folder.Write("full.csx",
        "[Main]\n"
        "SupportedFiles=;X;\nMatchCase=no\nExponential=0\n"
        "SingleComment=//\nAltSingleComment=#\nSingleCommentEnd=!!\nSingleCommentExt=\\\n"
        "CommentStart=/*\nCommentEnd=*/\nAltCommentStart=(*\nAltCommentEnd=*)\n"
        "StringStart=\"\nStringEnd=\"\nAltStringStart='\nAltStringEnd='\nStringContinue=\\\n"
        "KeywordStart=<\nKeywordEnd=>\nPrekeywordChars=/\nKeywordChars=abc\n"
        "HighlightChars={}\nHexPrefix=0x\nPreprocessor=#\nSomethinkStart=[[\nSomethinkEnd=]]\n"
        "[Keywords 1]\nif\nelse\n"
        "[Keywords 2]\nint\n"
        "[Keywords 4]\nkey=value\n"
        "[Parametrs]\nhref\n"
        "[TextColours]\nKeyword1=255\nComment=0x00FF00\n"
        "[BackgroundColours]\nNormalText=65280\n");
    CSyntaxScheme s;
    LoadSyntaxSchemeFile(path, s);
    EXPECT_EQ(s.path, path);
    EXPECT_FALSE(s.matchCase);
    EXPECT_FALSE(s.exponential);
    // The pairs hold references to the fields of s, so they show the values that were loaded and
    // must not outlive s.
    const std::pair<const std::string&, const char*> texts[] = {{s.singleComment, "//"},
        {s.altSingleComment, "#"}, {s.singleCommentEnd, "!!"}, {s.singleCommentExt, "\\"},
        {s.commentStart, "/*"}, {s.commentEnd, "*/"}, {s.altCommentStart, "(*"},
        {s.altCommentEnd, "*)"}, {s.stringStart, "\""}, {s.stringEnd, "\""},
        {s.altStringStart, "'"}, {s.altStringEnd, "'"}, {s.stringContinue, "\\"},
        {s.keywordStart, "<"}, {s.keywordEnd, ">"}, {s.prekeywordChars, "/"},
        {s.keywordChars, "abc"}, {s.highlightChars, "{}"}, {s.hexPrefix, "0x"},
        {s.preprocessor, "#"}, {s.somethinkStart, "[["}, {s.somethinkEnd, "]]"}};
    for (const auto& [value, expected] : texts) {
        EXPECT_EQ(value, expected);
    }
    EXPECT_EQ(s.keywords[0], (std::vector<std::string> {"if", "else"}));
    EXPECT_EQ(s.keywords[1], (std::vector<std::string> {"int"}));
    EXPECT_TRUE(s.keywords[2].empty()); // a missing section is an empty list
    // In a word list the whole line is the word; it is not split at the equals sign.
    EXPECT_EQ(s.keywords[3], (std::vector<std::string> {"key=value"}));
    EXPECT_EQ(s.parametrs, (std::vector<std::string> {"href"}));
    // The two sets are derived from the texts during loading: KeywordChars=abc admits b but not d,
    // and HighlightChars={} admits the closing brace.
    EXPECT_TRUE(s.keywordSet.Has('b'));
    EXPECT_FALSE(s.keywordSet.Has('d'));
    EXPECT_TRUE(s.highlightSet.Has('}'));

    const auto defaults = DefaultSchemeColours();
    EXPECT_EQ(s.colours[SC_KEYWORD1].text, 255u);
    EXPECT_EQ(s.colours[SC_COMMENT].text, 0u); // written in hexadecimal: black
    // Text and background are read from separate sections, so a colour named in one of them keeps
    // its default for the other half. Here NormalText has only a background, 65280.
    EXPECT_EQ(s.colours[SC_NORMAL_TEXT].background, 65280u);
    EXPECT_EQ(s.colours[SC_NORMAL_TEXT].text, defaults[SC_NORMAL_TEXT].text);
    EXPECT_EQ(s.colours[SC_NUMBER], defaults[SC_NUMBER]);
    EXPECT_EQ(s.colours[SC_NONE], (CSchemeColours {0, 0}));
}

TEST(SyntaxScheme, MissingFileIsALoadedSchemeOfDefaults)
{
    CSyntaxScheme s;
    // Stale values are planted first, because a fresh object could not show whether the load
    // clears what an earlier scheme left behind.
    s.commentStart = "left over";
    s.colours[SC_STRING] = {1, 2};
    LoadSyntaxSchemeFile("/nonexistent/corla/none.csx", s);
    // A path that cannot be read still counts as loaded; only the empty path in the next test
    // leaves the scheme unloaded.
    EXPECT_TRUE(s.IsLoaded());
    EXPECT_TRUE(s.matchCase);
    EXPECT_TRUE(s.exponential);
    EXPECT_TRUE(s.commentStart.empty());
    EXPECT_EQ(s.colours, DefaultSchemeColours());
}

TEST(SyntaxScheme, EmptyPathUnloadsAndResetsOnlyTheNormalColour)
{
    TempFolder folder;
    const std::string path = folder.Write("a.csx", "[Main]\nCommentStart=/*\n");
    CSyntaxScheme s;
    LoadSyntaxSchemeFile(path, s);
    // Both colours are moved away from their defaults, so the checks below can tell the one that
    // is reset from the one that is kept.
    s.colours[SC_NORMAL_TEXT] = {5, 6};
    s.colours[SC_STRING] = {7, 8};
    LoadSyntaxSchemeFile("", s);
    EXPECT_FALSE(s.IsLoaded());
    EXPECT_TRUE(s.commentStart.empty());
    EXPECT_EQ(s.colours[SC_NORMAL_TEXT], DefaultSchemeColours()[SC_NORMAL_TEXT]);
    EXPECT_EQ(s.colours[SC_STRING], (CSchemeColours {7, 8}));
}

TEST(SyntaxScheme, TextsAreTakenIntoTheDisplayCodePage)
{
    TempFolder folder;
    // "Начало" and "конец" in UTF-8; the view matches Windows-1251 bytes.
    const std::string path = folder.Write("ru.csx",
        "[Main]\nCommentStart=\xD0\x9D\xD0\xB0\xD1\x87\xD0\xB0\xD0\xBB\xD0\xBE\n"
        "[Keywords 1]\n\xD0\xBA\xD0\xBE\xD0\xBD\xD0\xB5\xD1\x86\n");
    CSyntaxScheme s;
    LoadSyntaxSchemeFile(path, s);
    // Each Cyrillic letter takes two bytes in UTF-8 and one in Windows-1251, so twelve bytes in
    // the file become six here. Keyword lists go through the same conversion as the keys.
    EXPECT_EQ(s.commentStart, "\xCD\xE0\xF7\xE0\xEB\xEE");
    ASSERT_EQ(s.keywords[0].size(), 1u);
    EXPECT_EQ(s.keywords[0][0], "\xEA\xEE\xED\xE5\xF6");
}

TEST(SyntaxScheme, AFileEditedBetweenLoadsIsReadAgain)
{
    TempFolder folder;
    const std::string path = folder.Write("e.csx", "[Main]\nCommentStart=/*\n");
    CSyntaxScheme s;
    LoadSyntaxSchemeFile(path, s);
    EXPECT_EQ(s.commentStart, "/*");
    folder.Write("e.csx", "[Main]\nCommentStart=(* longer than before\n");
    LoadSyntaxSchemeFile(path, s);
    EXPECT_EQ(s.commentStart, "(* longer than before");
}

struct KeyCase
{
    const char* name;
    const char* path;
    const char* key;
};

// The last dot is searched for in the whole path, not in the file name alone. "/home/u.v/Makefile"
// therefore gives ";V/MAKEFILE;", and a path with no dot is used entire. Keys are in capitals and
// carry both semicolons.
const KeyCase kKeyCases[] = {
    {"ExtensionInCapitals", "/home/u/main.cpp", ";CPP;"},
    {"LastDotCounts", "/home/u/pack.tar.gz", ";GZ;"},
    {"DotInFolderOnly", "/home/u.v/Makefile", ";V/MAKEFILE;"},
    {"NoDotAtAll", "/home/u/Makefile", ";/HOME/U/MAKEFILE;"},
    {"TrailingDot", "/home/u/name.", ";;"},
};

TEST(SchemeChoice, SearchKeyIsTheTextAfterTheLastDot)
{
    for (const KeyCase& c : kKeyCases) {
        EXPECT_EQ(SchemeSearchKey(c.path), c.key) << c.name;
    }
}

struct MatchCase
{
    const char* name;
    const char* supported;
    const char* key;
    bool expected;
};

// The key is matched together with its semicolons, which keeps ";CP;" from matching inside
// ";CPP;". It also means that the first and last extensions of a list need their outer semicolons
// to be found.
const MatchCase kMatchCases[] = {
    {"Middle", ";C;CPP;H;", ";CPP;", true},
    {"First", ";C;CPP;H;", ";C;", true},
    {"LetterCaseIgnored", ";cpp;h;", ";CPP;", true},
    {"PrefixOfAnotherIsNoMatch", ";CPP;", ";CP;", false},
    {"MissingLeadingSemicolonLosesTheFirst", "C;CPP;H;", ";C;", false},
    {"MissingTrailingSemicolonLosesTheLast", ";C;CPP;H", ";H;", false},
    {"EmptyNeverMatches", "", ";;", false},
    {"ShorterThanKey", ";C;", ";CPP;", false},
};

TEST(SchemeChoice, SupportedFilesNeedsTheExtensionBetweenSemicolons)
{
    for (const MatchCase& c : kMatchCases) {
        EXPECT_EQ(SupportedFilesMatch(c.supported, c.key), c.expected) << c.name;
    }
}

TEST(SchemeCatalog, ListsSchemesByNameAndTheFirstMatchWins)
{
    TempFolder folder;
    // The files are created in reverse order of name, so the expected list shows that the order
    // comes from sorting by name and not from creation. TXT is in both lists to test which one
    // wins.
    folder.Write("b-second.csx", "[Main]\nSupportedFiles=;TXT;B;\n");
    folder.Write("a-first.csx", "[Main]\nSupportedFiles=;TXT;A;\n");
    folder.Write("notes.txt", "not a scheme");
    folder.Write("x.csx.bak", "not a scheme either");
    CSchemeCatalog catalog;
    catalog.Discover(folder.Path());
    EXPECT_EQ(catalog.Names(), (std::vector<std::string> {"a-first", "b-second"}));
    EXPECT_EQ(catalog.SchemePath(1), folder.Path() + "b-second.csx");
    // An index past the end gives an empty path, which the loader takes as a request to unload.
    EXPECT_EQ(catalog.SchemePath(2), "");
    EXPECT_EQ(catalog.FindForDocument("/d/readme.txt"), 0);
    EXPECT_EQ(catalog.FindForDocument("/d/x.b"), 1);
    EXPECT_EQ(catalog.FindForDocument("/d/x.c"), -1);
    EXPECT_EQ(catalog.FindForDocument(""), -1); // a new document waits for its name
}

TEST(SchemeCatalog, NineteenSchemesAtMostAndAMissingFolderGivesNone)
{
    TempFolder folder;
    for (int i = 0; i < 20; ++i) {
        char name[32];
        // Two digits keep the order by name equal to the order by number; without the padding s10
        // would sort before s2. Of s00 to s19 the last is dropped, so index 18 is the highest and
        // extension e19 finds nothing.
        std::snprintf(name, sizeof name, "s%02d.csx", i);
        char body[64];
        std::snprintf(body, sizeof body, "[Main]\nSupportedFiles=;E%02d;\n", i);
        folder.Write(name, body);
    }
    CSchemeCatalog catalog;
    catalog.Discover(folder.Path());
    ASSERT_EQ(catalog.Names().size(), 19u);
    EXPECT_EQ(catalog.Names().back(), "s18");
    EXPECT_EQ(catalog.FindForDocument("/d/f.e18"), 18);
    EXPECT_EQ(catalog.FindForDocument("/d/f.e19"), -1);

    CSchemeCatalog none;
    none.Discover(folder.Path() + "missing/");
    // A missing folder still counts as discovered, which differs from a catalog that holds schemes
    // only in its empty list.
    EXPECT_TRUE(none.IsDiscovered());
    EXPECT_TRUE(none.Names().empty());
}

// The keys allowed in [Main] of a shipped scheme. A key newly used there must be added here too,
// or the shipped test reports it as unknown.
const std::set<std::string> kMainKeys = {"SupportedFiles", "MatchCase", "Exponential",
    "SingleComment", "AltSingleComment", "SingleCommentEnd", "SingleCommentExt", "CommentStart",
    "CommentEnd", "AltCommentStart", "AltCommentEnd", "StringStart", "StringEnd", "AltStringStart",
    "AltStringEnd", "StringContinue", "KeywordStart", "KeywordEnd", "PrekeywordChars",
    "KeywordChars", "HighlightChars", "HexPrefix", "Preprocessor", "SomethinkStart",
    "SomethinkEnd"};

// Every shipped scheme must read as its author meant: each line a section, a key or a word of
// a word list; the extensions well formed and claimed by one scheme only.
TEST(ShippedSchemes, EveryFileLoadsCleanly)
{
    const std::string folder = CORLA_SHIPPED_SYNTAX;
    CSchemeCatalog catalog;
    catalog.Discover(folder);
    // With no schemes the loop below would run zero times and the test would pass without checking
    // anything.
    ASSERT_FALSE(catalog.Names().empty());
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        files += entry.path().extension() == ".csx" ? 1 : 0;
    }
    // The catalog stops at nineteen, so a twentieth file makes the two counts differ.
    EXPECT_EQ(catalog.Names().size(), files) << "more schemes than the chooser can offer";

    // Kept outside the loop, so an extension is compared with those of all the schemes before it.
    std::map<std::string, std::string> owners;
    for (int i = 0; i < static_cast<int>(catalog.Names().size()); ++i) {
        const std::string path = catalog.SchemePath(i);
        SCOPED_TRACE(path);
        std::string text;
        ASSERT_EQ(ReadIniText(path, text), 0);
        const CIniFile ini(text);
        const std::set<std::string> known = {"Main", "Keywords 1", "Keywords 2", "Keywords 3",
            "Keywords 4", "Parametrs", "TextColours", "BackgroundColours"};
        std::string section;
        std::set<std::string> keysSeen;
        std::set<std::string> sectionsSeen;
        size_t start = 0;
        // A last line without a newline ends at the text size, and start then moves one past it,
        // which ends the loop.
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            end = end == std::string::npos ? text.size() : end;
            std::string line = text.substr(start, end - start);
            start = end + 1;
            if (line.empty() || line[0] == ';') {
                continue;
            }
            if (line.front() == '[') {
                // A carriage return after the bracket fails here as well. Once this holds the line
                // has at least two characters, so size() - 2 cannot wrap.
                ASSERT_EQ(line.back(), ']') << line;
                section = line.substr(1, line.size() - 2);
                EXPECT_TRUE(known.count(section)) << "unknown section " << line;
                continue;
            }
            ASSERT_FALSE(section.empty()) << "a line before any section: " << line;
            // Section lines have already been skipped, so the blank in "Keywords 1" is not caught.
            // The carriage return in the set rejects files with Windows line ends.
            EXPECT_EQ(line.find_first_of(" \t\r"), std::string::npos)
                << "blanks would be lost or kept by surprise: " << line;
            if (section == "Main" || section.find("Colours") != std::string::npos) {
                EXPECT_NE(line.find('='), std::string::npos) << "not a key: " << line;
            }
            if (section == "Main") {
                const std::string key = line.substr(0, line.find('='));
                EXPECT_TRUE(kMainKeys.count(key)) << "unknown key " << key;
                keysSeen.insert(key);
            }
            // A section is noted only when a line follows its header, so an empty [Keywords 1] is
            // reported as missing.
            sectionsSeen.insert(section);
            if (section.find("Colours") != std::string::npos) {
                const std::string key = line.substr(0, line.find('='));
                bool isColour = false;
                for (int c = 1; c < kSchemeColourCount; ++c) {
                    isColour = isColour || SchemeColourKey(c) == key;
                }
                EXPECT_TRUE(isColour) << "unknown colour " << key;
                // The search starts just after the equals sign: in "Keyword1=255" the key has 8
                // characters and the value begins at 9. A hexadecimal value is stopped at its x,
                // since it would load as 0.
                EXPECT_EQ(line.find_first_not_of("0123456789", key.size() + 1), std::string::npos)
                    << "a colour must be decimal: " << line;
            }
        }

        for (const char* key : {"SupportedFiles", "MatchCase", "Exponential", "KeywordChars"}) {
            EXPECT_TRUE(keysSeen.count(key)) << "missing key " << key;
        }
        for (const char* name : {"Main", "Keywords 1", "TextColours"}) {
            EXPECT_TRUE(sectionsSeen.count(name)) << "missing section " << name;
        }

        CSyntaxScheme s;
        LoadSyntaxSchemeFile(path, s);
        EXPECT_FALSE(s.keywordChars.empty());
        EXPECT_FALSE(s.keywords[0].empty());
        const std::string supported = ini.GetString("Main", "SupportedFiles").value_or("");
        ASSERT_GE(supported.size(), 3u);
        EXPECT_EQ(supported.front(), ';');
        EXPECT_EQ(supported.back(), ';');
        size_t from = 1;
        while (from < supported.size()) {
            const size_t next = supported.find(';', from);
            const std::string ext = supported.substr(from, next - from);
            EXPECT_FALSE(ext.empty()) << "two semicolons in a row";
            // emplace leaves an existing entry alone, so on a clash the message names the scheme
            // that claimed the extension first.
            const auto [it, fresh] = owners.emplace(ext, catalog.Names()[static_cast<size_t>(i)]);
            EXPECT_TRUE(fresh) << ext << " is claimed by " << it->second << " too";
            // Goes through the real choice as well: an extension also claimed by an earlier scheme
            // would return that lower index instead of i.
            EXPECT_EQ(catalog.FindForDocument("/some/file." + ext), i) << ext;
            from = next + 1;
        }
    }
}

} // namespace
} // namespace corla
