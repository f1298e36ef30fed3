#include "search/BufferSearchText.h"
#include "search/HugeSearchText.h"
#include "search/SearchEngine.h"
#include "tests/platform/TempFolder.h"
#include "tests/text/LoadTestUtil.h"
#include "text/CodePage.h"
#include "text/CorlaTextBuffer.h"
#include "text/LineRuns.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace corla {

std::ostream& operator<<(std::ostream& os, CTextPos pos);

namespace {

using test::CTempFolder;
using Match = std::pair<CTextPos, CTextPos>;

constexpr unsigned kRegex = SF_REGULAR_EXPRESSION;
constexpr unsigned kCase = SF_MATCH_CASE;
constexpr unsigned kWord = SF_WHOLE_WORD;

// Display (Windows-1251) words; the files hold them in their own code page.
const char* const kWords[] = {"alpha", "alphabet", "beta", "\xcf\xf0\xe8\xe2\xe5\xf2", // Привет
    "\xef\xf0\xe8\xe2\xe5\xf2",
    "\xef\xf0\xe8\xe2\xe5\xf2\xf1\xf2\xe2\xe8\xe5", // привет приветствие
    "\xec\xe8\xf0", "gamma", "x?y"}; // мир

// Lines "N word word ...", some empty, "needle" on a few lines and on one near the end; in a
// UTF-8 file some lines hold "x\u00fcy", whose display form is "x?y".
std::string MakeFile(int codePage, int lines)
{
    std::mt19937 random(11);
    std::string bytes;
    for (int i = 0; i < lines; ++i) {
        std::string line;
        if (random() % 50 != 0) {
            line = std::to_string(i);
            const int words = static_cast<int>(random() % 8);
            for (int w = 0; w < words; ++w) {
                line += random() % 9 == 0 ? "\t" : " ";
                line += kWords[random() % std::size(kWords)];
            }
            if (random() % 700 == 0)
                line += " a needle here";
            if (i == lines - 5)
                line += " the last needle";
        }
        bytes += ConvertText(kDisplayCodePage, codePage, line);
        if (codePage == 65001 && random() % 40 == 0)
            bytes += " x\xc3\xbcy";
        bytes += "\r\n";
    }
    return bytes;
}

std::unique_ptr<CCorlaTextBuffer> Load(
    const std::string& path, int codePage, std::uint64_t hugeBytes, CFileSystem* fs = nullptr)
{
    CLoadSaveSettings settings = test::Unthreaded();
    settings.hugeFileBytes = hugeBytes;
    settings.autodetectCodePage = false;
    auto buffer = test::MakeLoadBuffer(settings);
    buffer->SetFileSystem(fs);
    EXPECT_TRUE(buffer->StartLoad(path, kLineEndDetect));
    EXPECT_TRUE(test::WaitForLoad(*buffer));
    buffer->SetCodePage(codePage);
    return buffer;
}

CTextPos EndOf(const ISearchText& text)
{
    const int last = text.LineCount() - 1;
    return {static_cast<int>(text.LineText(last).size()), last};
}

// Every match from the start, each search going on after the last match.
std::vector<Match> AllMatches(const ISearchText& text, const CSearchPattern& pattern)
{
    std::vector<Match> matches;
    CTextPos pos;
    const CTextPos end = EndOf(text);
    for (int guard = 0; guard < 100000; ++guard) {
        CTextPos start;
        CTextPos stop;
        if (!FindInBlock(text, pattern, pos, {0, 0}, end, false, start, stop))
            break;
        matches.emplace_back(start, stop);
        pos = stop;
        if (start == stop) {
            pos = NextSearchPosition(text, stop);
            if (pos == CTextPos {0, 0})
                break;
        }
    }
    return matches;
}

struct CCase
{
    const char* what;
    unsigned flags;
    bool finds; // in every file
};

const CCase kCases[] = {
    {"needle", kCase, true},
    {"NEEDLE", 0, true},
    {"\xcf\xd0\xc8\xc2\xc5\xd2", 0, true}, // ПРИВЕТ: привет, Привет, приветствие
    {"\xef\xf0\xe8\xe2\xe5\xf2", kCase, true}, // привет
    {"\xef\xf0\xe8\xe2\xe5\xf2", kWord, true}, // not in приветствие
    {"alpha", kWord | kCase, true},
    {"  needle ", SF_IGNORE_WHITESPACE, true},
    {"[0-9]+ beta", kRegex, true},
    {"^\\d+5\\s\\S", kRegex, true},
    {"alpha", kRegex, true}, // found as text
    {"\xec\xe8\xf0\r\n", 0, true}, // мир at a line's end
    {"beta\r\n1", 0, true},
    {"x?y", 0, true},
    {"nowhere at all", 0, false},
};

struct CFileCase
{
    const char* name;
    int codePage;
};

const CFileCase kFiles[] = {
    {"Cp1251", 1251}, {"Utf8", 65001}, {"Cp866", 866}, {"Koi8r", 20866}, {"Utf7", 65000}};

class HugeSearch : public ::testing::TestWithParam<CFileCase>
{ };

// The same matches as the search of the lines in memory, for every case and file, with the
// raw bytes read in chunks of one block, of a few and of the default size; then again after
// edits that leave owned lines between runs of the file's lines (matches in edited lines too).
TEST_P(HugeSearch, FindsExactlyWhatTheSearchOfTheLoadedLinesFinds)
{
    const CFileCase& file = GetParam();
    CTempFolder folder;
    const std::string path = folder / "f.txt";
    test::WriteFile(path, MakeFile(file.codePage, 3000));
    auto normal = Load(path, file.codePage, 0);
    auto huge = Load(path, file.codePage, 1);
    ASSERT_FALSE(normal->IsHuge());
    ASSERT_TRUE(huge->IsHuge());
    ASSERT_EQ(huge->GetLineCount(), normal->GetLineCount());

    auto compare = [&](const char* when) {
        SCOPED_TRACE(when);
        const CBufferSearchText expected(*normal);
        std::vector<std::unique_ptr<CHugeSearchText>> texts;
        for (const std::size_t chunk :
            {std::size_t(1), std::size_t(16384), CHugeSearchText::kRawChunk})
            texts.push_back(std::make_unique<CHugeSearchText>(*huge, chunk));
        for (const CCase& c : kCases) {
            SCOPED_TRACE(testing::Message() << "'" << c.what << "' flags " << c.flags);
            const CSearchPattern pattern(c.what, c.flags);
            const std::vector<Match> want = AllMatches(expected, pattern);
            EXPECT_EQ(!want.empty(), c.finds);
            std::vector<std::pair<CTextPos, Match>> wrapped;
            for (const CTextPos from :
                {CTextPos {0, 0}, want.empty() ? CTextPos {} : want.back().second,
                    want.empty() ? CTextPos {} : want[want.size() / 2].first}) {
                CTextPos start;
                CTextPos end;
                if (FindInDocument(expected, pattern, from, true, start, end))
                    wrapped.push_back({from, {start, end}});
            }
            for (const auto& text : texts) {
                ASSERT_EQ(text->LineCount(), expected.LineCount());
                EXPECT_EQ(AllMatches(*text, pattern), want);
                // Wrapping: from past the last match round to the first.
                for (const auto& [from, match] : wrapped) {
                    CTextPos start;
                    CTextPos end;
                    EXPECT_TRUE(FindInDocument(*text, pattern, from, true, start, end));
                    EXPECT_EQ(Match(start, end), match);
                }
            }
        }
    };
    compare("as loaded");

    // ПРИВЕТ needle, typed into a line, lines deleted across, lines inserted.
    const std::string typed = "needle \xcf\xd0\xc8\xc2\xc5\xd2 ";
    for (CCorlaTextBuffer* buffer : {normal.get(), huge.get()}) {
        ASSERT_TRUE(buffer->InsertText(nullptr, {0, 100}, typed, UndoAction::Typing));
        ASSERT_TRUE(buffer->DeleteText(nullptr, {0, 200}, {0, 260}, UndoAction::Delete));
        ASSERT_TRUE(buffer->InsertText(
            nullptr, {2, 1000}, "x\r\nalpha 15 beta\r\n\xec\xe8\xf0", UndoAction::Typing));
        ASSERT_TRUE(buffer->InsertText(nullptr, {0, 2400}, "needle", UndoAction::Typing));
    }
    ASSERT_GT(huge->GetHugeLines()->OwnedCount(), 0);
    ASSERT_GE(huge->GetHugeLines()->RunCount(), 7);
    compare("edited");
}

INSTANTIATE_TEST_SUITE_P(Files, HugeSearch, ::testing::ValuesIn(kFiles),
    [](const ::testing::TestParamInfo<CFileCase>& param) { return std::string(param.param.name); });

// Which texts a byte scan takes, and their bytes: case variants through the code page's table,
// UTF-8 by its encodings; "?" in a UTF-8 file and every UTF-7 file go line by line.
TEST(HugeSearch, ByteClassesFollowTheCodePage)
{
    std::vector<std::array<bool, 256>> classes;
    // Я in KOI8-R is 0xF1, я 0xD1.
    ASSERT_TRUE(CHugeSearchText::ByteClasses(CCodePage::Get(20866), "\xdf", true, classes));
    ASSERT_EQ(classes.size(), 1u);
    EXPECT_TRUE(classes[0][0xF1]);
    EXPECT_TRUE(classes[0][0xD1]);
    EXPECT_EQ(std::count(classes[0].begin(), classes[0].end(), true), 2);
    // Я in UTF-8 is D0 AF, я D1 8F.
    ASSERT_TRUE(CHugeSearchText::ByteClasses(CCodePage::Get(65001), "\xdf", true, classes));
    ASSERT_EQ(classes.size(), 2u);
    EXPECT_TRUE(classes[0][0xD0] && classes[0][0xD1] && classes[1][0xAF] && classes[1][0x8F]);
    ASSERT_TRUE(CHugeSearchText::ByteClasses(CCodePage::Get(65001), "\xdf", false, classes));
    EXPECT_FALSE(classes[0][0xD1]);
    EXPECT_FALSE(CHugeSearchText::ByteClasses(CCodePage::Get(65001), "a?b", false, classes));
    EXPECT_TRUE(CHugeSearchText::ByteClasses(CCodePage::Get(1251), "a?b", false, classes));
    EXPECT_FALSE(CHugeSearchText::ByteClasses(CCodePage::Get(65000), "ab", false, classes));
}

// Sets the search's cancel flag at a given read of the file, so that a stop arrives in the
// middle of the scan without any timing.
class CCancellingFileSystem final : public CFileSystem
{
public:
    long ReadAt(int fd, char* data, std::size_t n, std::uint64_t offset) override
    {
        if (control != nullptr && ++reads == cancelAt)
            control->cancel = true;
        return CFileSystem::ReadAt(fd, data, n, offset);
    }
    CSearchControl* control = nullptr;
    int reads = 0;
    int cancelAt = 0;
};

TEST(HugeSearch, AStopInTheMiddleEndsTheScanSoonAndFindsNothing)
{
    CTempFolder folder;
    const std::string path = folder / "f.txt";
    test::WriteFile(path, MakeFile(1251, 20000));
    CCancellingFileSystem fs;
    auto huge = Load(path, 1251, 1, &fs);
    ASSERT_TRUE(huge->IsHuge());
    const CHugeSearchText text(*huge, 4096);
    const CSearchPattern pattern("last needle", kCase);
    CSearchControl control;
    fs.control = &control;
    fs.cancelAt = 20;
    CTextPos start;
    CTextPos end;
    CSearchStats stats;
    EXPECT_FALSE(FindInDocument(text, pattern, {0, 15000}, true, start, end, &stats, &control));
    EXPECT_TRUE(stats.cancelled);
    // The scan looks at the flag after each few chunks: far fewer reads than the file's.
    EXPECT_LT(fs.reads, 40);
    EXPECT_GE(fs.reads, 20);
    EXPECT_GT(control.line.load(), 15000);

    // Without a stop the same search finds the needle near the end.
    fs.control = nullptr;
    CSearchControl go;
    EXPECT_TRUE(FindInDocument(text, pattern, {0, 15000}, true, start, end, &stats, &go));
    EXPECT_EQ(start.line, 19995);
}

} // namespace
} // namespace corla
