/*
 * Checks the settings text format and its disk access with small inputs and exact expected
 * results. Lookups and writes are tables in which a row becomes a test of its own; the other
 * tables are looped over inside one test. Write tests compare the whole text afterwards, so damage
 * to a neighbouring line fails too. The disk tests work in a fresh folder and look at the returned
 * errno value, the bytes left on disk and, after failures, the number of folder entries, which
 * reveals a leftover temporary file. Tests that change the umask, the working folder or the file
 * size limit restore it within the same test, because these belong to the whole process.
 */
#include "platform/IniFile.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corla {
namespace {

using namespace std::string_view_literals;
using test::CTempFolder;
using test::ReadFile;
using test::WriteFile;

// One parse followed by one query. In expected, std::nullopt means that the key does not exist,
// which differs from an empty string: "k=" stores an empty value.
struct LookupCase
{
    // Becomes the last part of the gtest name, so it has to be unique within the table and made of
    // letters and digits.
    const char* name;
    // Carries its own length, so rows written with the sv suffix can hold NUL bytes; from a plain
    // literal the view would end at the first NUL.
    std::string_view text;
    const char* section;
    const char* key;
    std::optional<std::string> expected;
};

// The rules of reading, one per row. Blanks are trimmed first, then one matching pair of quotes is
// taken off, so blanks inside the quotes survive. A header's name runs to the last "]" of the
// line: "[a]b]" opens section "a]b". A line starting with "[" but lacking "]" opens nothing, and
// the section before it goes on. The first match wins for repeated keys, but all sections of the
// same name are searched, so b=2 is found in [S] although [s] comes first without it.
const LookupCase kLookupCases[] = {
    {"NamesWithoutCase", "[Main]\nLangDLL=x\n", "mAIN", "langdll", "x"},
    {"ValueKeepsItsCase", "[s]\nk=MiXeD\n", "s", "k", "MiXeD"},
    {"BlanksAroundNamesAndValue", "  [  Main  ]  \n \t Key \t = \t a b \t \n", "Main", "Key",
        "a b"},
    {"QueryNamesTrimmed", "[Main]\nKey=v\n", "  Main ", "\tKey ", "v"},
    {"DoubleQuotesRemoved", "[s]\nk=\"  a b  \"\n", "s", "k", "  a b  "},
    {"SingleQuotesRemoved", "[s]\nk='x'\n", "s", "k", "x"},
    {"QuotesInsideBlanksRemoved", "[s]\nk =  \"x\"  \n", "s", "k", "x"},
    {"MismatchedQuotesKept", "[s]\nk=\"x'\n", "s", "k", "\"x'"},
    {"LoneQuoteKept", "[s]\nk=\"\n", "s", "k", "\""},
    {"InnerQuotesKept", "[s]\nk=a\"b\"\n", "s", "k", "a\"b\""},
    {"EmptyQuotesGiveEmpty", "[s]\nk=\"\"\n", "s", "k", ""},
    {"EmptyValueIsAValue", "[s]\nk=\n", "s", "k", ""},
    {"EqualsInValueKept", "[s]\nk=a=b\n", "s", "k", "a=b"},
    {"SemicolonInValueKept", "[s]\nk=a ; b\n", "s", "k", "a ; b"},
    {"MissingKey", "[s]\nk=v\n", "s", "other", std::nullopt},
    {"MissingSection", "[s]\nk=v\n", "t", "k", std::nullopt},
    {"KeyOfOtherSectionNotFound", "[s]\n[t]\nk=v\n", "s", "k", std::nullopt},
    {"CommentIsNoKey", "[s]\n;k=v\n", "s", "k", std::nullopt},
    {"IndentedCommentIsNoKey", "[s]\n   ; k=v\n", "s", ";k", std::nullopt},
    {"KeyBeforeAnySectionIgnored", "k=v\n[s]\n", "s", "k", std::nullopt},
    {"LineWithoutEqualsIsNoKey", "[s]\nk\n", "s", "k", std::nullopt},
    {"LineWithoutKeyIgnored", "[s]\n=v\n", "s", "", std::nullopt},
    {"FirstOfTwoKeysWins", "[s]\nk=1\nk=2\n", "s", "k", "1"},
    {"RepeatedSectionSearched", "[s]\na=1\n[t]\nb=0\n[S]\nb=2\n", "s", "b", "2"},
    {"HeaderWithoutBracketStaysInSection", "[s]\n[broken\nk=v\n", "s", "k", "v"},
    {"LastBracketClosesName", "[a]b]\nk=v\n", "a]b", "k", "v"},
    {"TextAfterHeaderIgnored", "[s] trailing\nk=v\n", "s", "k", "v"},
    {"CrLfLines", "[s]\r\nk=v\r\n", "s", "k", "v"},
    {"LoneCrLines", "[s]\rk=v\r", "s", "k", "v"},
    {"NoFinalLineEnd", "[s]\nk=v", "s", "k", "v"},
    {"ByteOrderMarkBeforeHeader", "\xEF\xBB\xBF[s]\nk=v\n", "s", "k", "v"},
    {"NulCutsValue", "[s]\nk=a\0b\n"sv, "s", "k", "a"},
    {"NulInOtherLineHarmless", "[s]\n\0\0\0\nk=v\n"sv, "s", "k", "v"},
    {"Utf8ValueKept", "[s]\nk=\xD0\x9F\xD1\x80\xD0\xB8\n", "s", "k", "\xD0\x9F\xD1\x80\xD0\xB8"},
};

class CIniFileLookup : public testing::TestWithParam<LookupCase>
{ };

TEST_P(CIniFileLookup, FindsValue)
{
    const LookupCase& c = GetParam();
    // Comparing the optionals as a whole covers both outcomes at once; a missing key does not
    // compare equal to an empty value.
    EXPECT_EQ(CIniFile(c.text).GetString(c.section, c.key), c.expected);
}

// The name function replaces gtest's row numbers, so a failure reads
// Cases/CIniFileLookup.FindsValue/NulCutsValue.
INSTANTIATE_TEST_SUITE_P(Cases, CIniFileLookup, testing::ValuesIn(kLookupCases),
    [](const auto& row) { return std::string(row.param.name); });

// The limit of 4095 counts characters, not bytes. Both units must therefore be cut at the same
// count: 4096 two-byte letters read back as 4095 letters, which are 8190 bytes.
TEST(CIniFile, ValuesUpTo4095CharactersReadBackExactly)
{
    const std::string cyrillic = "\xD0\x96"; // one character, two bytes
    struct Case
    {
        std::string unit;
        // Both numbers count units, not bytes; read is the smaller of written and 4095.
        std::size_t written;
        std::size_t read;
    };
    const Case cases[] = {
        {"x", 0, 0},
        {"x", 1, 1},
        {"x", 4094, 4094},
        {"x", 4095, 4095},
        {"x", 4096, 4095},
        {"x", 1u << 20, 4095},
        {cyrillic, 4095, 4095},
        {cyrillic, 4096, 4095},
    };
    for (const Case& c : cases) {
        std::string value;
        for (std::size_t i = 0; i < c.written; ++i)
            value += c.unit;
        // The temporary CIniFile is gone after this statement, so the result has to own its
        // characters.
        const auto read = CIniFile("[s]\nk=" + value + "\n").GetString("s", "k");
        // Stops the test here, since the next line dereferences the optional. The row with nothing
        // written must pass as well, with an empty value.
        ASSERT_TRUE(read) << c.written;
        // substr() counts bytes, hence the multiplication: 4095 letters of two bytes give a prefix
        // of 8190 bytes.
        EXPECT_EQ(*read, value.substr(0, c.read * c.unit.size())) << c.written;
    }
}

// The kept text has 4094 + 1 characters but 4094 + 3 = 4097 bytes. A cut after 4095 bytes would
// keep just the first byte of the three-byte character and leave invalid UTF-8.
TEST(CIniFile, CutNeverSplitsACharacter)
{
    // 4094 ASCII characters, then a three-byte character that is the 4095th, then more.
    const std::string value = std::string(4094, 'a') + "\xE2\x82\xAC" + "tail";
    const auto read = CIniFile("[s]\nk=" + value + "\n").GetString("s", "k");
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, std::string(4094, 'a') + "\xE2\x82\xAC");
}

// Blanks are skipped, then an optional sign and the digits right behind it are read, and the rest
// is ignored: "3.9" stops at the point and gives 3, "0x10" stops at the x and gives 0. Text
// without a leading number gives 0, not the default. Numbers outside the range of int stop at
// INT_MIN or INT_MAX instead of wrapping round.
TEST(ParseIniInt, ReadsLeadingSignedDecimal)
{
    struct Case
    {
        const char* text;
        int expected;
    };
    const Case cases[] = {
        {"42", 42},
        {"-17", -17},
        {"+5", 5},
        {"  7  ", 7},
        {"007", 7},
        {"12abc", 12},
        {"3.9", 3},
        {"abc", 0},
        {"-", 0},
        {"+", 0},
        {"- 5", 0},
        {"0x10", 0},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-2147483649", INT_MIN},
        {"99999999999999999999999999", INT_MAX},
        {"-99999999999999999999999999", INT_MIN},
    };
    // No row expects 1234, so a result that wrongly falls back to the default cannot pass
    // unnoticed.
    for (const Case& c : cases)
        EXPECT_EQ(ParseIniInt(c.text, 1234), c.expected) << c.text;
}

// The default is used only when nothing remains after trimming. This is the counterpart of "abc",
// which is a value and reads as 0.
TEST(ParseIniInt, EmptyValueGivesDefault)
{
    EXPECT_EQ(ParseIniInt("", 99), 99);
    EXPECT_EQ(ParseIniInt("   ", -3), -3);
}

// Sections whose names differ only in case are joined in file order, so "while" from the later
// [keywords] ends up behind the lines of [Keywords]. "[broken" has no closing bracket and is
// returned as an ordinary line, and "a = b = c" comes back whole, not split at "=".
TEST(CIniFile, SectionGivesItsLinesTrimmedWithoutCommentsAndBlanks)
{
    const CIniFile file("[Keywords]\n"
                        "  if  \n"
                        "; a comment\n"
                        "\n"
                        "\t else \n"
                        "a = b = c\n"
                        "[broken\n"
                        "[Other]\n"
                        "x=1\n"
                        "[keywords]\n"
                        "while\r\n");
    const std::vector<std::string> expected = {"if", "else", "a = b = c", "[broken", "while"};
    EXPECT_EQ(file.GetSection("KEYWORDS"), expected);
    EXPECT_EQ(file.GetSection("Other"), std::vector<std::string> {"x=1"});
    EXPECT_TRUE(file.GetSection("Missing").empty());
    // GetSection returns an empty list for a missing section, so HasSection is the call that
    // states whether one exists. It trims the name and ignores case like the lookups.
    EXPECT_TRUE(file.HasSection(" other "));
    EXPECT_FALSE(file.HasSection("Missing"));
}

// An empty section name must not serve as a way to reach the lines above the first header.
TEST(CIniFile, SectionLinesBeforeAnyHeaderBelongToNoSection)
{
    EXPECT_TRUE(CIniFile("loose\nk=v\n").GetSection("").empty());
}

// One SetString call on before; after is the complete text expected, byte for byte, line ends
// included.
struct WriteCase
{
    const char* name;
    std::string_view before;
    const char* section;
    const char* key;
    std::string_view value;
    std::string_view after;
};

// The rules of writing. A replacement changes the value alone and keeps the key's spelling and the
// blanks round "=". A new key goes behind the last key of the first section of that name, or right
// below the header when it has none, so trailing blank lines and comments stay where they were. A
// new section goes to the end with one blank line before it. Values with blanks at an end or
// enclosing quotes get an extra pair, as reading strips one: "q" is stored as ""q"" and reads back
// as "q".
const WriteCase kWriteCases[] = {
    {"ReplaceKeepsEveryOtherLine", "; head\n[A]\nx=1\n; note\ny=2\n\n[B]\nz=3\n", "A", "y", "9",
        "; head\n[A]\nx=1\n; note\ny=9\n\n[B]\nz=3\n"},
    {"ReplaceKeepsKeySpellingAndBlanks", "[a]\n  Key = old\n", "A", "KEY", "new",
        "[a]\n  Key = new\n"},
    {"ReplaceFirstOfTwoKeys", "[A]\nk=1\nk=2\n", "A", "k", "3", "[A]\nk=3\nk=2\n"},
    {"NewKeyAfterLastKeyOfSection", "[A]\nx=1\n\n; about B\n[B]\nz=3\n", "a", "y", "2",
        "[A]\nx=1\ny=2\n\n; about B\n[B]\nz=3\n"},
    {"NewKeyInEmptySection", "[A]\n[B]\n", "A", "k", "v", "[A]\nk=v\n[B]\n"},
    {"NewKeyInFirstOfRepeatedSections", "[A]\nx=1\n[B]\n[A]\ny=2\n", "A", "z", "3",
        "[A]\nx=1\nz=3\n[B]\n[A]\ny=2\n"},
    {"NewKeyWhenLastLineLacksLineEnd", "[A]\nx=1", "A", "y", "2", "[A]\nx=1\ny=2\n"},
    {"NewSectionAtEnd", "[A]\nx=1\n", "B", "k", "v", "[A]\nx=1\n\n[B]\nk=v\n"},
    {"NewSectionAfterBlankLine", "[A]\nx=1\n\n", "B", "k", "v", "[A]\nx=1\n\n[B]\nk=v\n"},
    {"NewSectionWhenLastLineLacksLineEnd", "[A]\nx=1", "B", "k", "v", "[A]\nx=1\n\n[B]\nk=v\n"},
    {"NewSectionInEmptyText", "", "A", "k", "v", "[A]\nk=v\n"},
    {"NamesTrimmed", "", " A ", " k ", "v", "[A]\nk=v\n"},
    {"CrLfTextGetsCrLf", "[A]\r\nx=1\r\n", "A", "y", "2", "[A]\r\nx=1\r\ny=2\r\n"},
    {"CrLfTextNewSection", "[A]\r\nx=1\r\n", "B", "y", "2", "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n"},
    {"EmptyValueStored", "[A]\nk=old\n", "A", "k", "", "[A]\nk=\n"},
    {"BlanksAtEndsQuoted", "", "A", "k", "  v ", "[A]\nk=\"  v \"\n"},
    {"EnclosingQuotesQuotedAgain", "", "A", "k", "\"q\"", "[A]\nk=\"\"q\"\"\n"},
    {"InnerBlanksNotQuoted", "", "A", "k", "a b", "[A]\nk=a b\n"},
    {"KeyBeforeSectionUntouched", "k=1\n[A]\n", "A", "k", "2", "k=1\n[A]\nk=2\n"},
    {"MalformedLinesKept", "[A]\ngarbage\n[broken\nx=1\n\0\n"sv, "A", "x", "2",
        "[A]\ngarbage\n[broken\nx=2\n\0\n"sv},
    {"CommentedKeyNotReplaced", "[A]\n;k=1\n", "A", "k", "2", "[A]\nk=2\n;k=1\n"},
    {"ByteOrderMarkKept", "\xEF\xBB\xBF[A]\nk=1\n", "A", "k", "2", "\xEF\xBB\xBF[A]\nk=2\n"},
};

class CIniFileWrite : public testing::TestWithParam<WriteCase>
{ };

TEST_P(CIniFileWrite, ChangesOnlyItsLine)
{
    const WriteCase& c = GetParam();
    CIniFile file(c.before);
    EXPECT_EQ(file.SetString(c.section, c.key, c.value), CIniFile::SetResult::Changed);
    EXPECT_EQ(file.Text(), c.after);
    // Asks the same object, so the change has to be visible at once and not only to a CIniFile
    // built from the new text.
    EXPECT_EQ(file.GetString(c.section, c.key), std::string(c.value));
}

INSTANTIATE_TEST_SUITE_P(Cases, CIniFileWrite, testing::ValuesIn(kWriteCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(CIniFile, WritingTheStoredValueChangesNothing)
{
    CIniFile file("[A]\nk = v\n");
    // The comparison uses the value as read, and names match without case, so neither the blanks
    // round "=" nor the other spelling counts as a difference.
    EXPECT_EQ(file.SetString("a", "K", "v"), CIniFile::SetResult::Unchanged);
    EXPECT_EQ(file.Text(), "[A]\nk = v\n");
}

// Each row would turn into something else when read again: key "a=b" would become key "a", ";k" a
// comment, and a line feed would begin a line of its own, so the value in LineFeedInValue would
// add a second section with a key in it. Such input is refused as a whole, not repaired.
TEST(CIniFile, RefusesWhatWouldNotReadBack)
{
    struct Case
    {
        const char* name;
        std::string_view section;
        std::string_view key;
        std::string_view value;
    };
    const Case cases[] = {
        {"EmptyKey", "A", "", "v"},
        {"BlankKey", "A", "  ", "v"},
        {"EmptySection", "", "k", "v"},
        {"KeyWithEquals", "A", "a=b", "v"},
        {"KeyLikeHeader", "A", "[x]", "v"},
        {"KeyLikeComment", "A", ";k", "v"},
        {"LineFeedInValue", "A", "k", "a\n[Main]\nLangDLL=evil"},
        {"CarriageReturnInValue", "A", "k", "a\rb"},
        {"NulInValue", "A", "k", "a\0b"sv},
        {"LineFeedInKey", "A", "k\nx", "v"},
        {"LineFeedInSection", "A\nB", "k", "v"},
    };
    for (const Case& c : cases) {
        CIniFile file("[A]\nk=1\n");
        EXPECT_EQ(file.SetString(c.section, c.key, c.value), CIniFile::SetResult::Refused)
            << c.name;
        // A refusal must come before the first change; a half-applied write would show here.
        EXPECT_EQ(file.Text(), "[A]\nk=1\n") << c.name;
    }
}

TEST(CIniFile, WrittenValuesReadBackAsWritten)
{
    const std::string_view values[] = {
        "",
        " lead",
        "trail ",
        "\tboth\t",
        "\"quoted\"",
        "'single'",
        "\"",
        "\"half",
        "'a\"",
        "a=b",
        ";not a comment",
        "[not a header]",
        "C:\\path with blanks\\file.txt",
        "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",
    };
    for (std::string_view value : values) {
        CIniFile file("[A]\nother=1\n");
        // The first row stores an empty value and still expects Changed, because a missing key and
        // an empty one are different states.
        ASSERT_EQ(file.SetString("A", "k", value), CIniFile::SetResult::Changed) << value;
        // Through the text, as the next start reads it.
        EXPECT_EQ(CIniFile(file.Text()).GetString("A", "k"), std::string(value)) << value;
        // The neighbouring key shows that the stored value did not disturb its section.
        EXPECT_EQ(CIniFile(file.Text()).GetString("A", "other"), "1") << value;
    }
}

// Deletion covers all sections of that name, without regard to case: K=4 in the later [a] goes
// too. If it stayed, the next GetString would find it and the key would seem to come back. The [B]
// section keeps its own k.
TEST(CIniFile, DeleteKeyRemovesOnlyThatKey)
{
    CIniFile file("[A]\nk=1\nx=2\n[B]\nk=3\n[a]\nK=4");
    EXPECT_EQ(file.DeleteKey("A", "k"), CIniFile::SetResult::Changed);
    // K=4 was the last line and had no line end, so the one before it is removed with it and the
    // text again ends without one.
    EXPECT_EQ(file.Text(), "[A]\nx=2\n[B]\nk=3\n[a]");
    EXPECT_EQ(file.GetString("A", "k"), std::nullopt);
    EXPECT_EQ(file.GetString("B", "k"), "3");
    // A key that is already absent is no error, and neither is a missing section.
    EXPECT_EQ(file.DeleteKey("A", "k"), CIniFile::SetResult::Unchanged);
    EXPECT_EQ(file.DeleteKey("Missing", "k"), CIniFile::SetResult::Unchanged);
}

class CIniFileOnDisk : public testing::Test
{
protected:
    // gtest builds a new fixture object for each test, so no test sees files of another.
    CTempFolder m_folder;
};

// A FIFO without a writer blocks a plain open for reading, so EINVAL has to come back without
// waiting or this test would hang.
TEST_F(CIniFileOnDisk, ReadReportsWhyAFileIsUnusable)
{
    WriteFile(m_folder / "small.ini", "[A]\nk=v\n");
    ::mkdir((m_folder / "folder.ini").c_str(), 0755);
    ::mkfifo((m_folder / "fifo.ini").c_str(), 0644);
    struct Case
    {
        const char* name;
        std::size_t limit;
        int error;
    };
    // The limit is inclusive: small.ini holds 8 bytes, which pass with limit 8 and fail with 7.
    const Case cases[] = {
        {"small.ini", kMaxIniFileSize, 0},
        {"small.ini", 8, 0},
        {"small.ini", 7, EFBIG},
        {"missing.ini", kMaxIniFileSize, ENOENT},
        {"folder.ini", kMaxIniFileSize, EISDIR},
        {"fifo.ini", kMaxIniFileSize, EINVAL},
        {"missing/x.ini", kMaxIniFileSize, ENOENT},
    };
    for (const Case& c : cases) {
        // Starts with old content to prove that a failed read empties the output instead of
        // leaving what was there.
        std::string text = "stale";
        EXPECT_EQ(ReadIniText(m_folder / c.name, text, nullptr, c.limit), c.error) << c.name;
        EXPECT_EQ(text, c.error == 0 ? "[A]\nk=v\n" : "") << c.name;
    }
}

TEST_F(CIniFileOnDisk, WriteCreatesFileWithUmaskPermissions)
{
    // A new file should get 0666 with the umask bits removed: 0666 & ~027 = 0640. A fixed mode of
    // 0600 or 0644 would fail.
    const mode_t old = ::umask(027);
    const std::string path = m_folder / "new.ini";
    EXPECT_EQ(WriteFileAtomically(path, "[A]\n"), 0);
    ::umask(old);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(ReadFile(path), "[A]\n");
}

TEST_F(CIniFileOnDisk, WriteKeepsPermissionsOfExistingFile)
{
    const std::string path = m_folder / "Corla.ini";
    WriteFile(path, "old");
    ::chmod(path.c_str(), 0604);
    EXPECT_EQ(WriteFileAtomically(path, "new"), 0);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // 0604 is a mode that no common umask produces, so it can only come from the old file. The
    // wider mask 07777 also checks that no set-ID or sticky bit was added.
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(ReadFile(path), "new");
}

// Renaming a new file onto the link's own path would replace the link with a regular file and
// leave the real one old. The link therefore has to be followed to its end before anything is
// replaced.
TEST_F(CIniFileOnDisk, WriteReplacesTargetOfSymlink)
{
    ::mkdir((m_folder / "real").c_str(), 0755);
    WriteFile(m_folder / "real/Corla.ini", "old");
    struct Case
    {
        const char* link;
        const char* target;
    };
    // The order matters: chain.ini points to relative.ini, which the row before it creates.
    const Case cases[] = {
        {"absolute.ini", nullptr}, // target filled in below
        {"relative.ini", "real/Corla.ini"},
        {"chain.ini", "relative.ini"},
    };
    const std::string absolute = m_folder / "real/Corla.ini";
    for (const Case& c : cases) {
        const std::string link = m_folder / c.link;
        // A relative target is resolved from the folder that holds the link, not from the working
        // folder of the test.
        ASSERT_EQ(::symlink(c.target ? c.target : absolute.c_str(), link.c_str()), 0);
        // Differs from row to row, so content left by an earlier row cannot pass as a success.
        const std::string text = std::string("via ") + c.link;
        EXPECT_EQ(WriteFileAtomically(link, text), 0) << c.link;
        EXPECT_TRUE(std::filesystem::is_symlink(link)) << c.link;
        EXPECT_EQ(ReadFile(absolute), text) << c.link;
    }
}

TEST_F(CIniFileOnDisk, WriteToPathWithoutFolderUsesTheWorkingFolder)
{
    // A settings path without any "/" names a file in the working folder; so do relative links.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(m_folder.Path());
    ::symlink("target.ini", "link.ini");
    // Both results are kept and checked later, when the working folder has been put back.
    const int plain = WriteFileAtomically("corlaCorla.ini", "[A]\n");
    const int viaLink = WriteFileAtomically("link.ini", "[B]\n");
    std::filesystem::current_path(before);

    EXPECT_EQ(plain, 0);
    EXPECT_EQ(ReadFile(m_folder / "corlaCorla.ini"), "[A]\n");
    EXPECT_EQ(viaLink, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(m_folder / "link.ini"));
    EXPECT_EQ(ReadFile(m_folder / "target.ini"), "[B]\n");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m_folder.Path()))
        ++entries;
    // The three are corlaCorla.ini, link.ini and target.ini.
    EXPECT_EQ(entries, 3u) << "no temporary file stays";
}

// The end of the link has to be found although nothing exists there; realpath() would fail with
// ENOENT in this case.
TEST_F(CIniFileOnDisk, WriteThroughDanglingSymlinkCreatesTarget)
{
    const std::string link = m_folder / "Corla.ini";
    ASSERT_EQ(::symlink("elsewhere.ini", link.c_str()), 0);
    EXPECT_EQ(WriteFileAtomically(link, "x"), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadFile(m_folder / "elsewhere.ini"), "x");
}

TEST_F(CIniFileOnDisk, FailedWriteLeavesNothingBehind)
{
    ::mkdir((m_folder / "folder.ini").c_str(), 0755);
    ::mkfifo((m_folder / "fifo.ini").c_str(), 0644);
    const std::string loop = m_folder / "loop.ini";
    ::symlink("loop.ini", loop.c_str());
    struct Case
    {
        std::string path;
        int error;
    };
    // The FIFO must be recognised beforehand, because rename() would replace it without an error.
    // The link that points to itself must end in ELOOP and not in endless following.
    const Case cases[] = {
        {m_folder / "missing/Corla.ini", ENOENT},
        {m_folder / "folder.ini", EISDIR},
        {m_folder / "fifo.ini", EINVAL},
        {loop, ELOOP},
        {"", ENOENT},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WriteFileAtomically(c.path, "x"), c.error) << c.path;
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m_folder.Path()))
        ++entries;
    EXPECT_EQ(entries, 3u) << "only the folder, the FIFO and the link";
    EXPECT_TRUE(std::filesystem::is_directory(m_folder / "folder.ini"));
}

TEST_F(CIniFileOnDisk, WriteCutShortKeepsOldFile)
{
    // A file size limit makes write() fail part way, as a full disk does.
    const std::string path = m_folder / "Corla.ini";
    WriteFile(path, "[A]\nk=old\n");
    // Writing past the limit raises SIGXFSZ, which ends the process by default; when it is
    // ignored, write() fails with EFBIG instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit is lowered, so the old value can be set again without special rights.
    small.rlim_cur = 1000;
    ::setrlimit(RLIMIT_FSIZE, &small);
    // With 5000 bytes against a limit of 1000, a write() can first succeed in part and only the
    // next one fails, so a short count must not pass for success. The limit covers all files of
    // the process, so it is lifted before the checks below can print anything.
    const int error = WriteFileAtomically(path, std::string(5000, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(ReadFile(path), "[A]\nk=old\n");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m_folder.Path()))
        ++entries;
    EXPECT_EQ(entries, 1u) << "the temporary file is gone";
}

} // namespace
} // namespace corla
