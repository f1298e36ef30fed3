#include "tests/platform/TempFolder.h"
#include "tests/text/LoadTestUtil.h"
#include "text/ChangeMonitor.h"
#include "text/HugeSource.h"
#include "text/LineRuns.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace corla {
namespace {

using namespace std::chrono_literals;
using test::CTempFolder;
using test::MakeLoadBuffer;

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Lines of mixed lengths (some empty, some past a read block of the loader) with the given
// breaks between them, in the given code page's bytes.
std::string MakeText(std::uint32_t seed, std::size_t bytes, const std::vector<std::string>& breaks,
    const std::vector<std::string>& words, bool finalBreak)
{
    std::mt19937 random(seed);
    std::string text;
    int line = 0;
    while (text.size() < bytes) {
        const int kind = static_cast<int>(random() % 400);
        const int words_ = kind < 20 ? 0 : kind == 20 ? 2000 : static_cast<int>(random() % 12);
        text += std::to_string(line++);
        for (int w = 0; w < words_; ++w) {
            text += random() % 7 == 0 ? '\t' : ' ';
            text += words[random() % words.size()];
        }
        text += breaks[random() % breaks.size()];
    }
    if (!finalBreak)
        text += "last line without end";
    return text;
}

struct CHugeCase
{
    const char* name;
    std::vector<std::string> breaks;
    bool utf8;
    bool finalBreak;
};

const std::vector<std::string> kWords1251 = {
    "alpha", "\xcf\xf0\xe8\xe2\xe5\xf2", "beta", "\xec\xe8\xf0", "gamma"};
const std::vector<std::string> kWordsUtf8 = {"alpha",
    "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82", "beta", "\xd0\xbc\xd0\xb8\xd1\x80"};

const CHugeCase kHugeCases[] = {
    {"CrLf1251", {"\r\n"}, false, true},
    {"LfUtf8", {"\n"}, true, false},
    {"Cr1251", {"\r"}, false, true},
    {"MixedUtf8", {"\r\n", "\n", "\r", "\n\r", "\r\r", "\n\n"}, true, true},
    {"Mixed1251", {"\r\n", "\n", "\r", "\n\r", "\r\r"}, false, false},
};

CLoadSaveSettings HugeSettings(bool threaded, std::uint64_t hugeBytes)
{
    CLoadSaveSettings s = threaded ? test::Threaded(300) : test::Unthreaded();
    s.hugeFileBytes = hugeBytes;
    return s;
}

std::unique_ptr<CCorlaTextBuffer> Load(
    const std::string& path, bool threaded, std::uint64_t hugeBytes, CFileSystem* fs = nullptr)
{
    auto buffer = MakeLoadBuffer(HugeSettings(threaded, hugeBytes));
    buffer->SetFileSystem(fs);
    EXPECT_TRUE(buffer->StartLoad(path, kLineEndDetect));
    EXPECT_TRUE(test::WaitForLoad(*buffer));
    return buffer;
}

class HugeIndex : public ::testing::TestWithParam<CHugeCase>
{ };

// The index splits the file exactly as the normal load does: same lines, same display text,
// same line ends (the saved copy equals the file), across blocks of lines and read blocks.
TEST_P(HugeIndex, LinesAndLineEndsAreThoseOfTheNormalLoad)
{
    const CHugeCase& c = GetParam();
    CTempFolder folder;
    const std::string path = folder / "f.txt";
    const std::string text =
        MakeText(7, 3u << 20, c.breaks, c.utf8 ? kWordsUtf8 : kWords1251, c.finalBreak);
    test::WriteFile(path, text);
    const auto normal = Load(path, false, 0);
    ASSERT_FALSE(normal->IsHuge());
    for (bool threaded : {false, true}) {
        SCOPED_TRACE(threaded ? "threaded" : "unthreaded");
        const auto huge = Load(path, threaded, 1);
        ASSERT_TRUE(huge->IsHuge());
        EXPECT_EQ(huge->GetCodePage(), normal->GetCodePage());
        EXPECT_EQ(huge->GetLineEndStyle(), normal->GetLineEndStyle());
        ASSERT_EQ(huge->GetLineCount(), normal->GetLineCount());
        int differ = 0;
        for (int i = 0; i < normal->GetLineCount(); ++i) {
            differ += huge->GetLineBytes(i) != normal->GetLineBytes(i);
            differ += std::string(huge->GetLineChars(i)) != std::string(normal->GetLineChars(i));
            differ += huge->GetLineLength(i) != normal->GetLineLength(i);
        }
        EXPECT_EQ(differ, 0);
        // Many lines at once: every view stays valid until the next read.
        std::vector<std::string_view> views(200);
        const int first = normal->GetLineCount() / 2;
        const int got = huge->GetLinesBytes(first, 200, views.data());
        for (int i = 0; i < got; ++i)
            EXPECT_EQ(views[static_cast<std::size_t>(i)], normal->GetLineBytes(first + i));
        const std::string copy = folder / (threaded ? "t.txt" : "u.txt");
        ASSERT_TRUE(huge->SaveToFile(copy, -1, false));
        EXPECT_TRUE(ReadAll(copy) == text);
    }
    // Saved under a new name after a line went in at the top, so that every later block of the
    // new file begins inside a block of the old one: the text reads the new file, line for
    // line as a load of it does.
    const auto huge = Load(path, false, 1);
    ASSERT_TRUE(huge->InsertText(nullptr, {0, 0}, "x\r\n", UndoAction::Typing));
    const std::string moved = folder / "moved.txt";
    ASSERT_TRUE(huge->SaveToFile(moved, -1, true));
    EXPECT_EQ(huge->GetHugeLines()->OwnedCount(), 0);
    const auto fresh = Load(moved, false, 0);
    ASSERT_EQ(huge->GetLineCount(), fresh->GetLineCount());
    int differ = 0;
    for (int i = 0; i < fresh->GetLineCount(); ++i) {
        differ += huge->GetLineBytes(i) != fresh->GetLineBytes(i);
        differ += huge->GetLineEnd(i) != fresh->GetLineEnd(i);
    }
    EXPECT_EQ(differ, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, HugeIndex, ::testing::ValuesIn(kHugeCases),
    [](const ::testing::TestParamInfo<CHugeCase>& param) { return std::string(param.param.name); });

// A line longer than a huge text's longest line comes in pieces that save back as one line.
TEST(HugeIndex, OverlongLineComesInPiecesAndSavesWhole)
{
    CTempFolder folder;
    const std::string path = folder / "long.txt";
    std::string text = "first\r\n";
    text += std::string(CHugeSource::kMaxLine * 2 + 5, 'x');
    text += "\r\nlast\r\n";
    test::WriteFile(path, text);
    const auto huge = Load(path, true, 1);
    ASSERT_EQ(huge->GetLineCount(), 5);
    EXPECT_EQ(huge->GetLineBytes(4), "last");
    const std::string copy = folder / "copy.txt";
    ASSERT_TRUE(huge->SaveToFile(copy, -1, false));
    EXPECT_TRUE(ReadAll(copy) == text);
}

// Follows the stored text, keeping copies of the edits for a replay.
class CEditLog final : public IStoredEditSink
{
public:
    struct CEntry
    {
        CStoredEdit::Kind kind;
        CTextPos start;
        CTextPos end;
        std::string bytes;
        std::string ends;
        std::vector<std::string> pieceBytes;
        std::vector<std::string> pieceEnds;
        std::vector<CSourceLines> pieceSource;
    };
    void OnStoredEdit(const CStoredEdit& edit) noexcept override
    {
        CEntry e {edit.kind, edit.start, edit.end, std::string(edit.bytes), std::string(edit.ends),
            {}, {}, {}};
        for (const CLinePiece& p : edit.pieces) {
            e.pieceBytes.emplace_back(p.bytes);
            e.pieceEnds.emplace_back(p.ends);
            e.pieceSource.push_back(p.source);
        }
        entries.push_back(std::move(e));
    }
    void OnStoredTextReset() noexcept override { entries.clear(); }

    bool ReplayOn(CCorlaTextBuffer& buffer) const
    {
        for (const CEntry& e : entries) {
            std::vector<CLinePiece> pieces;
            for (std::size_t i = 0; i < e.pieceSource.size(); ++i)
                pieces.push_back({e.pieceSource[i], e.pieceBytes[i], e.pieceEnds[i]});
            CStoredEdit edit;
            edit.kind = e.kind;
            edit.start = e.start;
            edit.end = e.end;
            edit.bytes = e.bytes;
            edit.ends = e.ends;
            edit.pieces = pieces;
            if (!buffer.ApplyStoredEdit(edit))
                return false;
        }
        return true;
    }

    std::vector<CEntry> entries;
};

std::vector<std::string> Lines(const CCorlaTextBuffer& buffer)
{
    std::vector<std::string> lines;
    for (int i = 0; i < buffer.GetLineCount(); ++i)
        lines.emplace_back(buffer.GetLineBytes(i));
    return lines;
}

// Random edits, undo and redo on a huge text and on the same file loaded in memory: the same
// lines after every step and the same bytes saved; the edits told to a sink replay on a fresh
// huge text to the same lines; a deletion of most of the file copies no line.
TEST(HugeRuns, EditsUndoAndRedoMatchTheInMemoryText)
{
    CTempFolder folder;
    const std::string path = folder / "f.txt";
    const std::string text = MakeText(11, 400u << 10, {"\r\n", "\n", "\r"}, kWords1251, true);
    test::WriteFile(path, text);
    const auto reference = Load(path, false, 0);
    const auto huge = Load(path, false, 1);
    CEditLog log;
    huge->SetEditSink(&log);
    ASSERT_TRUE(huge->IsHuge());
    ASSERT_EQ(Lines(*huge), Lines(*reference));

    std::mt19937 random(5);
    const auto pos = [&](const CCorlaTextBuffer& b) {
        const int line = static_cast<int>(random() % static_cast<unsigned>(b.GetLineCount()));
        const int length = b.GetLineLength(line);
        return CTextPos {static_cast<int>(random() % static_cast<unsigned>(length + 1)), line};
    };
    const char* inserts[] = {"x", "\xcf\xf0\xe8", "one\r\ntwo", "\r\n", "a\r\n\r\nb\r\n"};
    for (int step = 0; step < 300; ++step) {
        const int op = static_cast<int>(random() % 10);
        if (op < 4) {
            const CTextPos at = pos(*reference);
            const char* insert = inserts[random() % std::size(inserts)];
            ASSERT_TRUE(reference->InsertText(nullptr, at, insert, UndoAction::Typing));
            ASSERT_TRUE(huge->InsertText(nullptr, at, insert, UndoAction::Typing));
        } else if (op < 6) {
            CTextPos a = pos(*reference);
            CTextPos b = random() % 4 == 0 ? pos(*reference)
                                           : CTextPos {0,
                                               std::min(a.line + static_cast<int>(random() % 3),
                                                   reference->GetLineCount() - 1)};
            ASSERT_TRUE(reference->DeleteText(nullptr, a, b, UndoAction::Delete));
            ASSERT_TRUE(huge->DeleteText(nullptr, a, b, UndoAction::Delete));
        } else if (op < 8) {
            EXPECT_EQ(reference->Undo().has_value(), huge->Undo().has_value());
        } else {
            EXPECT_EQ(reference->Redo().has_value(), huge->Redo().has_value());
        }
        ASSERT_EQ(huge->GetLineCount(), reference->GetLineCount()) << "step " << step;
        if (step % 25 == 0) {
            ASSERT_EQ(Lines(*huge), Lines(*reference)) << "step " << step;
        }
    }
    ASSERT_EQ(Lines(*huge), Lines(*reference));
    EXPECT_LT(huge->GetHugeLines()->OwnedCount(), 1500);

    const auto replayed = Load(path, false, 1);
    ASSERT_TRUE(log.ReplayOn(*replayed));
    EXPECT_EQ(Lines(*replayed), Lines(*reference));

    const std::string a = folder / "a.txt";
    const std::string b = folder / "b.txt";
    ASSERT_TRUE(reference->SaveToFile(a, -1, false));
    ASSERT_TRUE(huge->SaveToFile(b, -1, false));
    EXPECT_TRUE(ReadAll(a) == ReadAll(b));

    // Nearly everything selected and deleted: the lines go into the undo step as runs.
    const int last = huge->GetLineCount() - 1;
    const std::int64_t ownedBefore = huge->GetHugeLines()->OwnedCount();
    ASSERT_TRUE(huge->DeleteText(nullptr, {0, 1}, {0, last}, UndoAction::Delete));
    ASSERT_TRUE(reference->DeleteText(nullptr, {0, 1}, {0, last}, UndoAction::Delete));
    EXPECT_LE(huge->GetHugeLines()->OwnedCount(), ownedBefore + 2);
    EXPECT_EQ(Lines(*huge), Lines(*reference));
    ASSERT_TRUE(huge->Undo() && reference->Undo());
    EXPECT_EQ(Lines(*huge), Lines(*reference));
    ASSERT_TRUE(huge->Redo() && reference->Redo());
    EXPECT_EQ(Lines(*huge), Lines(*reference));
    ASSERT_TRUE(huge->Undo() && reference->Undo());
    EXPECT_EQ(Lines(*huge), Lines(*reference));
    huge->SetEditSink(nullptr);
}

// Marks own their lines and are found again; the search for them never reads the file.
TEST(HugeRuns, MarksOnSourceLines)
{
    CTempFolder folder;
    const std::string path = folder / "f.txt";
    test::WriteFile(path, MakeText(3, 200u << 10, {"\n"}, kWords1251, true));
    const auto huge = Load(path, false, 1);
    ASSERT_TRUE(huge->SetLineMark(500, 1));
    ASSERT_TRUE(huge->SetLineMark(20, 2));
    EXPECT_EQ(huge->GetLineMark(500), 1);
    EXPECT_EQ(huge->FindNextMarkedLine(20), 500);
    EXPECT_EQ(huge->FindNextMarkedLine(500), 20);
    EXPECT_EQ(huge->FindPrevMarkedLine(20), 500);
    EXPECT_EQ(huge->GetHugeLines()->OwnedCount(), 2);
}

// While the index is built, the part indexed so far takes edits; the lines indexed later
// follow the edited part.
TEST(HugeLoad, EditsWhileIndexingKeepTheLinesThatFollow)
{
    CTempFolder folder;
    const std::string path = folder / "f.txt";
    test::WriteFile(path, MakeText(6, 600u << 10, {"\r\n"}, kWords1251, true));
    const auto reference = Load(path, false, 0);
    test::CTricklingFileSystem slow(1ms, 16384);
    test::CQueueDispatcher dispatcher;
    auto huge = MakeLoadBuffer(HugeSettings(true, 1));
    huge->SetFileSystem(&slow);
    huge->SetUiDispatcher(&dispatcher);
    test::CLoadRecorder recorder(*huge, {});
    ASSERT_TRUE(huge->StartLoad(path, kLineEndDetect));
    ASSERT_TRUE(dispatcher.PumpUntil([&] { return huge->GetLineCount() >= 300; }));
    ASSERT_TRUE(huge->IsLoading());
    int last = -1; // the last line indexed so far, edited in both texts
    for (CCorlaTextBuffer* b : {huge.get(), reference.get()}) {
        ASSERT_TRUE(b->InsertText(nullptr, {0, 0}, "edited\r\n", UndoAction::Typing));
        ASSERT_TRUE(b->DeleteText(nullptr, {0, 10}, {0, 250}, UndoAction::Delete));
        if (last < 0)
            last = b->GetLineCount() - 1;
        ASSERT_TRUE(b->InsertText(nullptr, {0, last}, "tail ", UndoAction::Typing));
    }
    ASSERT_TRUE(dispatcher.PumpUntil([&] { return recorder.Finished(); }, 60000ms));
    EXPECT_FALSE(huge->IsLoading());
    EXPECT_EQ(Lines(*huge), Lines(*reference));
    huge->SetUiDispatcher(nullptr);
}

// A file cut short by another program after it was indexed: the lost lines read as empty, the
// rest as before, and no save takes the lost lines' place.
TEST(HugeTruncation, AfterIndexingLostLinesReadEmptyAndSavingFails)
{
    CTempFolder folder;
    const std::string path = folder / "f.txt";
    const std::string text = MakeText(9, 600u << 10, {"\r\n"}, kWords1251, true);
    test::WriteFile(path, text);
    const auto reference = Load(path, false, 0);
    const auto huge = Load(path, false, 1);
    const int count = huge->GetLineCount();
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(text.size() / 2)), 0);
    int same = 0;
    for (int i = 0; i < count; ++i) {
        const std::string_view line = huge->GetLineBytes(i);
        if (line == reference->GetLineBytes(i))
            ++same;
        else
            EXPECT_TRUE(line.empty()) << i;
    }
    EXPECT_GT(same, 0);
    ASSERT_TRUE(huge->InsertText(nullptr, {0, 0}, "x", UndoAction::Typing));
    EXPECT_FALSE(huge->SaveToFile(path, -1, true));
    EXPECT_TRUE(huge->IsModified());
    EXPECT_FALSE(huge->SaveToFile(folder / "elsewhere.txt", -1, true));
}

// Rewritten in place with other bytes of the same size: once the change is reported, no line
// of the other text shows and nothing is saved from it.
TEST(HugeTruncation, RewriteInPlaceGivesUpTheUneditedLines)
{
    CTempFolder folder;
    const std::string path = folder / "f.txt";
    const std::string text = MakeText(8, 300u << 10, {"\n"}, kWords1251, true);
    test::WriteFile(path, text);
    const auto huge = Load(path, false, 1);
    const int count = huge->GetLineCount();
    EXPECT_FALSE(huge->GetLineBytes(count / 2).empty());
    {
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        const std::string other(text.size(), 'z');
        ASSERT_EQ(::pwrite(fd, other.data(), other.size(), 0), static_cast<ssize_t>(other.size()));
        ::close(fd);
    }
    huge->OnFileChanged(CChangeMonitor::kNewer, path);
    for (int i = 0; i < count; ++i)
        EXPECT_TRUE(huge->GetLineBytes(i).empty()) << i;
    EXPECT_FALSE(huge->SaveToFile(folder / "copy.txt", -1, false));
}

// Truncated while the index is built: the load ends, nothing crashes, and every line reads
// either as in the file or as empty.
TEST(HugeTruncation, DuringIndexingEndsCleanly)
{
    CTempFolder folder;
    const std::string path = folder / "f.txt";
    const std::string text = MakeText(4, 600u << 10, {"\n"}, kWords1251, true);
    test::WriteFile(path, text);
    test::CTricklingFileSystem slow(1ms, 8192);
    auto buffer = MakeLoadBuffer(HugeSettings(true, 1));
    buffer->SetFileSystem(&slow);
    ASSERT_TRUE(buffer->StartLoad(path, kLineEndDetect));
    std::this_thread::sleep_for(20ms);
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(text.size() / 3)), 0);
    ASSERT_TRUE(test::WaitForLoad(*buffer, 60000ms));
    ASSERT_TRUE(buffer->IsHuge());
    std::istringstream in(text);
    std::string expected;
    for (int i = 0; i < buffer->GetLineCount(); ++i) {
        std::getline(in, expected);
        const std::string_view line = buffer->GetLineBytes(i);
        const bool last = i == buffer->GetLineCount() - 1;
        EXPECT_TRUE(line == expected || line.empty() || (last && expected.starts_with(line))) << i;
    }
}

// A write that fails midway leaves the old file as it was and the text modified.
class CFailingWrites final : public CFileSystem
{
public:
    explicit CFailingWrites(std::uint64_t allowed)
        : m_allowed(allowed)
    { }
    bool WriteAll(int fd, const char* data, std::size_t n) override
    {
        if (n > m_allowed)
            return false;
        m_allowed -= n;
        return CFileSystem::WriteAll(fd, data, n);
    }
    bool CopyRange(int from, std::uint64_t offset, std::uint64_t n, int to) override
    {
        if (n > m_allowed)
            return CFileSystem::CopyRange(from, offset, m_allowed, to) && false;
        m_allowed -= n;
        return CFileSystem::CopyRange(from, offset, n, to);
    }

private:
    std::uint64_t m_allowed;
};

TEST(HugeSave, FailureMidWriteKeepsTheOldFile)
{
    CTempFolder folder;
    const std::string path = folder / "f.txt";
    const std::string text = MakeText(2, 500u << 10, {"\r\n"}, kWords1251, true);
    test::WriteFile(path, text);
    CFailingWrites failing(text.size() / 2);
    const auto huge = Load(path, false, 1, &failing);
    ASSERT_TRUE(huge->InsertText(nullptr, {0, 2000}, "edit\r\n", UndoAction::Typing));
    EXPECT_FALSE(huge->SaveToFile(path, -1, true));
    EXPECT_TRUE(huge->IsModified());
    EXPECT_TRUE(ReadAll(path) == text);
    // And a save that succeeds writes the edit where it was made.
    huge->SetFileSystem(nullptr);
    ASSERT_TRUE(huge->SaveToFile(path, -1, true));
    const std::size_t at = text.find("\r\n2000");
    ASSERT_NE(at, std::string::npos);
    std::string expected = text;
    expected.insert(at + 2, "edit\r\n");
    EXPECT_TRUE(ReadAll(path) == expected);
    EXPECT_FALSE(huge->IsModified());
}

std::string SavedBytes(CCorlaTextBuffer& buffer, const std::string& path)
{
    EXPECT_TRUE(buffer.SaveToFile(path, -1, false));
    return ReadAll(path);
}

// Saves `huge` on its worker and pumps the UI queue until the end; the result.
bool SaveOnWorker(CCorlaTextBuffer& huge, test::CQueueDispatcher& ui, const std::string& path)
{
    bool finished = false;
    bool saved = false;
    EXPECT_TRUE(huge.StartSave(path, true, [&](bool ok) {
        finished = true;
        saved = ok;
    }));
    EXPECT_TRUE(ui.PumpUntil([&] { return finished; }, 60000ms));
    return saved;
}

// On the worker: edits are refused while it runs and reading goes on; the file equals the
// in-memory text's; afterwards the text reads the new file (the old file's content no longer
// matters), its owned lines are lines of that file again but for a marked one, and the next
// edits and save, from the new file's index, are right too.
TEST(HugeSave, OnTheWorkerWritesTheTextAndMovesItToTheNewFile)
{
    CTempFolder folder;
    const std::string path = folder / "f.txt";
    test::WriteFile(path, MakeText(12, 600u << 10, {"\r\n", "\n"}, kWords1251, true));
    const auto reference = Load(path, false, 0);
    const auto huge = Load(path, false, 1);
    test::CQueueDispatcher ui;
    huge->SetUiDispatcher(&ui);
    CEditLog log;
    huge->SetEditSink(&log);
    const auto edit = [&](int round) {
        for (CCorlaTextBuffer* b : {huge.get(), reference.get()}) {
            ASSERT_TRUE(
                b->InsertText(nullptr, {0, round}, "first\r\nsecond\r\n", UndoAction::Typing));
            ASSERT_TRUE(b->DeleteText(nullptr, {3, 100 + round}, {0, 1000}, UndoAction::Delete));
            ASSERT_TRUE(b->InsertText(nullptr, {1, 2000}, "x", UndoAction::Typing));
            const int last = b->GetLineCount() - 1;
            ASSERT_TRUE(b->InsertText(nullptr, {0, last}, "tail\r\n", UndoAction::Typing));
        }
    };
    edit(0);
    ASSERT_TRUE(huge->SetLineMark(1500, 7));
    ASSERT_GT(huge->GetHugeLines()->OwnedCount(), 4);
    const int oldFile = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(oldFile, 0);

    bool finished = false;
    bool saved = false;
    ASSERT_TRUE(huge->StartSave(path, true, [&](bool ok) {
        finished = true;
        saved = ok;
    }));
    EXPECT_TRUE(huge->IsSaving());
    EXPECT_FALSE(huge->AcceptsEdits());
    EXPECT_FALSE(huge->InsertText(nullptr, {0, 0}, "no", UndoAction::Typing));
    EXPECT_FALSE(huge->DeleteText(nullptr, {0, 0}, {0, 5}, UndoAction::Delete));
    EXPECT_FALSE(huge->SetLineMark(10, 1));
    EXPECT_FALSE(huge->Undo().has_value());
    EXPECT_FALSE(huge->SaveToFile(folder / "other.txt", -1, true));
    EXPECT_EQ(huge->GetLineBytes(900), reference->GetLineBytes(900));
    ASSERT_TRUE(ui.PumpUntil([&] { return finished; }, 60000ms));
    EXPECT_TRUE(saved);
    EXPECT_FALSE(huge->IsSaving());
    EXPECT_FALSE(huge->IsModified());
    EXPECT_TRUE(ReadAll(path) == SavedBytes(*reference, folder / "ref.txt"));
    EXPECT_EQ(huge->GetHugeLines()->OwnedCount(), 1);
    EXPECT_EQ(huge->GetLineMark(1500), 7);

    ASSERT_EQ(::ftruncate(oldFile, 0), 0);
    ::close(oldFile);
    EXPECT_EQ(Lines(*huge), Lines(*reference));
    // Undo reaches back past the save, the deleted lines of the old file included.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(huge->Undo() && reference->Undo());
    EXPECT_EQ(Lines(*huge), Lines(*reference));
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(huge->Redo() && reference->Redo());
    EXPECT_EQ(Lines(*huge), Lines(*reference));
    EXPECT_FALSE(huge->IsModified());

    edit(5);
    ASSERT_TRUE(SaveOnWorker(*huge, ui, path));
    EXPECT_TRUE(ReadAll(path) == SavedBytes(*reference, folder / "ref.txt"));
    EXPECT_EQ(Lines(*huge), Lines(*reference));
    huge->SetEditSink(nullptr);
    huge->SetUiDispatcher(nullptr);
}

// A save under the text's name with a reader of its lines on another thread (a search's hold)
// stops that reader before the owned lines go and moves the text; where the new file would
// split an edited line (it holds a line feed), the file is saved all the same, the text keeps
// its lines, and the edit sink starts afresh instead of taking the saved file as the one its
// lines are numbered in.
TEST(HugeSave, AHoldIsReleasedAndALineTheFileWouldSplitKeepsTheText)
{
    struct CHold final : ILinesHold
    {
        void ReleaseLines() noexcept override { released = true; }
        bool released = false;
    };
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "lines held" : "line feed in a line");
        CHold hold;
        CTempFolder folder;
        const std::string path = folder / "f.txt";
        const std::string text = MakeText(5, 300u << 10, {"\r\n"}, kWords1251, true);
        test::WriteFile(path, text);
        const auto huge = Load(path, false, 1);
        CEditLog log;
        huge->SetEditSink(&log);
        const std::string insert = held ? "edit\r\n" : "ed\nit\r\n";
        ASSERT_TRUE(huge->InsertText(nullptr, {0, 100}, insert, UndoAction::Typing));
        const std::int64_t owned = huge->GetHugeLines()->OwnedCount();
        if (held) {
            ASSERT_TRUE(huge->HoldLines(&hold));
        }
        ASSERT_TRUE(huge->SaveToFile(path, -1, true));
        EXPECT_EQ(hold.released, held);
        EXPECT_FALSE(huge->IsHeld());
        EXPECT_EQ(huge->GetHugeLines()->OwnedCount(), held ? 0 : owned);
        EXPECT_EQ(log.entries.empty(), !held);
        const std::size_t at = text.find("\r\n100");
        ASSERT_NE(at, std::string::npos);
        EXPECT_TRUE(ReadAll(path) == text.substr(0, at + 2) + insert + text.substr(at + 2));
        huge->SetEditSink(nullptr);
    }
}

// A save on the worker that fails midway (writes refused past half the file, or a source
// file cut short) leaves the file saved to as it was, the text modified and readable, the user
// told; edits are taken again.
TEST(HugeSave, FailureOnTheWorkerKeepsTheOldFileAndTheModifiedText)
{
    for (const bool shortSource : {false, true}) {
        SCOPED_TRACE(shortSource ? "short source" : "short write");
        CTempFolder folder;
        const std::string path = folder / "f.txt";
        const std::string text = MakeText(2, 500u << 10, {"\r\n"}, kWords1251, true);
        test::WriteFile(path, text);
        const std::string target = shortSource ? folder / "target.txt" : path;
        if (shortSource)
            test::WriteFile(target, "keep me\n");
        const std::string before = ReadAll(target);
        CFailingWrites failing(text.size() / 2);
        const auto huge = Load(path, false, 1, shortSource ? nullptr : &failing);
        test::CQueueDispatcher ui;
        test::CRecordingSinks sinks;
        huge->SetUiDispatcher(&ui);
        huge->SetMessageSink(&sinks);
        ASSERT_TRUE(huge->InsertText(nullptr, {0, 2000}, "edit\r\n", UndoAction::Typing));
        if (shortSource) {
            ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(text.size() / 2)), 0);
        }
        EXPECT_FALSE(SaveOnWorker(*huge, ui, target));
        EXPECT_TRUE(huge->IsModified());
        EXPECT_TRUE(ReadAll(target) == before);
        ASSERT_FALSE(sinks.Calls().empty());
        EXPECT_EQ(sinks.Calls().back(), "save failed " + target);
        EXPECT_EQ(huge->GetLineBytes(2000), "edit");
        EXPECT_TRUE(huge->InsertText(nullptr, {0, 0}, "more", UndoAction::Typing));
        huge->SetUiDispatcher(nullptr);
        huge->SetMessageSink(nullptr);
    }
}

// Slow copies, so that the text can go while its save runs.
class CSlowCopies final : public CFileSystem
{
public:
    bool CopyRange(int from, std::uint64_t offset, std::uint64_t n, int to) override
    {
        for (std::uint64_t done = 0; done < n; done += 4096) {
            std::this_thread::sleep_for(1ms);
            if (!CFileSystem::CopyRange(
                    from, offset + done, std::min<std::uint64_t>(4096, n - done), to))
                return false;
        }
        return true;
    }
};

// The text goes (the document closes) while its save runs: the save stops or completes, the
// file is the old one or the whole new one, and no temporary file is left.
TEST(HugeSave, TextGoingDuringTheSaveLeavesAWholeFile)
{
    CTempFolder folder;
    const std::string path = folder / "f.txt";
    const std::string text = MakeText(3, 400u << 10, {"\n"}, kWords1251, true);
    test::WriteFile(path, text);
    CSlowCopies slow;
    auto huge = Load(path, false, 1, &slow);
    test::CQueueDispatcher ui;
    huge->SetUiDispatcher(&ui);
    ASSERT_TRUE(huge->InsertText(nullptr, {0, 10}, "edit\n", UndoAction::Typing));
    bool finished = false;
    ASSERT_TRUE(huge->StartSave(path, true, [&](bool) { finished = true; }));
    huge.reset();
    EXPECT_TRUE(finished);
    ui.Drain();
    const std::string now = ReadAll(path);
    EXPECT_TRUE(now == text || now.size() == text.size() + 5);
    int files = 0;
    if (DIR* dir = ::opendir(folder.Path().c_str())) {
        while (const dirent* entry = ::readdir(dir))
            files += entry->d_name[0] != '.';
        ::closedir(dir);
    }
    EXPECT_EQ(files, 1);
}

} // namespace
} // namespace corla
