#include "tests/text/BufferTestUtil.h"
#include "tests/text/LoadTestUtil.h"
#include "text/CorlaTextBuffer.h"
#include "text/DocumentJournal.h"
#include "text/JournalFormat.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace corla {
namespace {

using test::CTempDir;
using test::MakeBuffer;
using test::StoredLines;

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string SavedBytes(CCorlaTextBuffer& buffer, const std::string& path)
{
    EXPECT_TRUE(buffer.SaveToFile(path, -1, false));
    return ReadAll(path);
}

/// The journal files in `folder`.
std::vector<std::string> Journals(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() > 8 && name.substr(name.size() - 8) == ".journal")
                names.push_back(folder + "/" + name);
        }
        ::closedir(dir);
    }
    return names;
}

/// A loaded buffer of `path`, as a document opens it.
std::unique_ptr<CCorlaTextBuffer> Loaded(const std::string& path)
{
    auto buffer = test::MakeLoadBuffer(test::Unthreaded());
    EXPECT_TRUE(buffer->StartLoad(path, kLineEndDetect));
    return buffer;
}

/// The text a journal file gives: replayed on a new text, or on a load of `origin` for a
/// journal of edits only.
std::unique_ptr<CCorlaTextBuffer> Recovered(
    const std::string& journal, const std::string& origin = {})
{
    const std::string bytes = ReadAll(journal);
    const CJournalScan scan = ReadJournal(bytes, nullptr);
    EXPECT_TRUE(scan.status == JournalStatus::Whole || scan.status == JournalStatus::Cut);
    auto buffer = scan.header.editsOnly ? Loaded(origin) : MakeBuffer({""});
    EXPECT_EQ(ReplayJournal(std::string_view(bytes).substr(0, scan.goodBytes), *buffer),
        ReplayResult::Done);
    return buffer;
}

// A lone line feed stays in its line but splits it when the saved file is read again: an
// edits-only journal begun after such a save refuses that file (tested apart), so the model
// of edits only types none.
const char* const kTyped[] = {"a", "\xC6", "\r\n", "xy\r\nz", "\r\n\r\n", "\n"};

/// Random edits, undo and redo, code-page and line-end changes and saves on a document with a
/// journal: after each burst, what the journal gives back is the document, byte for byte.
struct CModelCase
{
    const char* name;
    bool editsOnly;
};

class JournalModel : public testing::TestWithParam<CModelCase>
{ };

TEST_P(JournalModel, ReplayEqualsTheDocument)
{
    CTempDir dir;
    const std::string file = dir.Write("doc.txt", "first\r\nsecond line\r\n\xC6\xE9\r\nlast\n");
    for (const unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        auto buffer = Loaded(file);
        CJournalLimits limits;
        if (GetParam().editsOnly)
            limits.fullTextLimit = 4;
        std::string origin = file;
        CDocumentJournal journal(*buffer, dir.Path(), "model" + std::to_string(seed), limits);
        journal.SetOrigin(file, {}, StatIdentity(file));
        buffer->SetEditSink(&journal);
        auto randomPos = [&] {
            const int line = pick(buffer->GetLineCount());
            return CTextPos {pick(buffer->GetLineLength(line) + 1), line};
        };
        for (int op = 0; op < 300; ++op) {
            const int kind = pick(20);
            if (kind == 0) {
                buffer->Undo();
            } else if (kind == 1) {
                buffer->Redo();
            } else if (kind == 2 && !GetParam().editsOnly) {
                // Mixed line ends pair up otherwise when a saved file is read again; edits
                // only apply to the file as read, so that model keeps one style.
                buffer->SetLineEndStyle(pick(3));
            } else if (kind == 3) {
                buffer->SetCodePage(pick(2) == 0 ? 1251 : 866);
            } else if (kind == 4 && pick(3) == 0) {
                // Saved: the journal starts again from the saved file.
                origin = dir.Path() + "/saved" + std::to_string(op);
                ASSERT_TRUE(buffer->SaveToFile(origin, -1, true));
                journal.SetOrigin(origin, {}, StatIdentity(origin));
                EXPECT_FALSE(journal.IsActive());
            } else if (kind < 12) {
                const int typed =
                    static_cast<int>(std::size(kTyped)) - (GetParam().editsOnly ? 1 : 0);
                const std::string text = kTyped[pick(typed)];
                ASSERT_TRUE(buffer->InsertText(nullptr, randomPos(), text, UndoAction::Typing));
            } else {
                const CTextPos a = randomPos();
                CTextPos b = a;
                if (pick(3) == 0 && a.line + 1 < buffer->GetLineCount())
                    b = {pick(buffer->GetLineLength(a.line + 1) + 1), a.line + 1};
                else
                    b.index = std::min(a.index + pick(3), buffer->GetLineLength(a.line));
                ASSERT_TRUE(buffer->DeleteText(nullptr, a, b, UndoAction::Delete));
            }
            if (op % 25 != 24 || !journal.IsActive())
                continue;
            journal.Writer().Flush();
            const std::string path = journal.Path();
            auto back = Recovered(path, origin);
            ASSERT_EQ(StoredLines(*back), StoredLines(*buffer)) << "op " << op;
            EXPECT_EQ(back->GetCodePage(), buffer->GetCodePage());
            EXPECT_EQ(back->GetLineEndStyle(), buffer->GetLineEndStyle());
            EXPECT_TRUE(back->IsModified());
            ASSERT_EQ(
                SavedBytes(*back, dir.Path() + "/back"), SavedBytes(*buffer, dir.Path() + "/made"))
                << "op " << op;
        }
        buffer->SetEditSink(nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Journal, JournalModel,
    testing::Values(CModelCase {"WholeText", false}, CModelCase {"EditsOnly", true}),
    [](const testing::TestParamInfo<CModelCase>& p) { return p.param.name; });

/// A journal of a few edits on "abc": its bytes, and where each record starts.
struct CSmallJournal
{
    std::string bytes;
    std::vector<std::size_t> recordStarts;
    std::vector<std::vector<std::string>> textAfter; // the text after each record
};

CSmallJournal MakeSmallJournal()
{
    CSmallJournal j;
    auto buffer = MakeBuffer({"abc", "de"});
    j.bytes = kJournalMagic;
    CJournalHeader header;
    header.title = "Untitled 1";
    j.recordStarts.push_back(j.bytes.size());
    AppendHeaderRecord(j.bytes, header);
    j.textAfter.push_back({});
    j.recordStarts.push_back(j.bytes.size());
    AppendTextRecord(j.bytes, *buffer);
    j.textAfter.push_back(StoredLines(*buffer));
    const CStoredEdit edits[] = {
        {CStoredEdit::Kind::Insert, {1, 0}, {3, 0}, "xy", {}, {}},
        {CStoredEdit::Kind::Remove, {0, 0}, {1, 1}, {}, {}, {}},
        {CStoredEdit::Kind::Insert, {0, 0}, {1, 1}, "q\r\nr", "\x03", {}},
    };
    for (const CStoredEdit& edit : edits) {
        EXPECT_TRUE(buffer->ApplyStoredEdit(edit));
        j.recordStarts.push_back(j.bytes.size());
        AppendEditRecord(j.bytes, edit);
        j.textAfter.push_back(StoredLines(*buffer));
    }
    return j;
}

// A power cut during the last write: every complete record before it comes back, at every
// byte the last record may have been cut at.
TEST(Journal, ChecksumIsTheStandardCrc32AtEveryLengthAndAlignment)
{
    EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(Crc32(""), 0u);
    // Against the plain one-byte-a-step form, over every length and start up to a few steps of
    // eight bytes, and in two parts.
    std::string bytes;
    for (int i = 0; i < 64; ++i)
        bytes.push_back(static_cast<char>(i * 37 + 11));
    const auto plain = [](std::string_view b) {
        std::uint32_t crc = 0xFFFFFFFFu;
        for (const char c : b) {
            crc ^= static_cast<unsigned char>(c);
            for (int k = 0; k < 8; ++k)
                crc = (crc & 1) != 0 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
        }
        return ~crc;
    };
    for (std::size_t from = 0; from < 9; ++from) {
        for (std::size_t n = 0; from + n <= bytes.size(); ++n) {
            const std::string_view b = std::string_view(bytes).substr(from, n);
            ASSERT_EQ(Crc32(b), plain(b)) << from << " " << n;
            ASSERT_EQ(Crc32(b.substr(n / 3), Crc32(b.substr(0, n / 3))), plain(b));
        }
    }
}

TEST(Journal, ACutJournalGivesEveryRecordBeforeTheCut)
{
    const CSmallJournal j = MakeSmallJournal();
    const std::size_t last = j.recordStarts.back();
    for (std::size_t cut = last; cut < j.bytes.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const std::string_view bytes = std::string_view(j.bytes).substr(0, cut);
        const CJournalScan scan = ReadJournal(bytes, nullptr);
        EXPECT_EQ(scan.status, cut == last ? JournalStatus::Whole : JournalStatus::Cut);
        EXPECT_EQ(scan.goodBytes, last);
        EXPECT_EQ(scan.edits, 2u);
        auto buffer = MakeBuffer({""});
        ASSERT_EQ(ReplayJournal(bytes.substr(0, scan.goodBytes), *buffer), ReplayResult::Done);
        EXPECT_EQ(StoredLines(*buffer), j.textAfter[j.textAfter.size() - 2]);
    }
    const CJournalScan whole = ReadJournal(j.bytes, nullptr);
    EXPECT_EQ(whole.status, JournalStatus::Whole);
    EXPECT_EQ(whole.edits, 3u);
    EXPECT_EQ(whole.lastEdit, (CTextPos {1, 1}));
    EXPECT_EQ(whole.header.title, "Untitled 1");
}

// A flipped byte anywhere in a record is damage: the records before it are all that counts,
// and nothing of the damaged one is applied.
TEST(Journal, ADamagedRecordIsReportedAndNothingAfterItCounts)
{
    const CSmallJournal j = MakeSmallJournal();
    for (std::size_t r = 1; r + 1 < j.recordStarts.size(); ++r) {
        for (std::size_t at = j.recordStarts[r]; at < j.recordStarts[r + 1]; ++at) {
            std::string bytes = j.bytes;
            bytes[at] = static_cast<char>(bytes[at] ^ 0x10);
            const CJournalScan scan = ReadJournal(bytes, nullptr);
            // A length made bigger can only look like a cut; every other change is damage.
            EXPECT_TRUE(scan.status == JournalStatus::Corrupt
                || (at < j.recordStarts[r] + 4 && scan.status == JournalStatus::Cut))
                << "record " << r << " byte " << at;
            EXPECT_EQ(scan.goodBytes, j.recordStarts[r]) << "record " << r << " byte " << at;
            auto buffer = MakeBuffer({"zz"});
            const ReplayResult result =
                ReplayJournal(std::string_view(bytes).substr(0, scan.goodBytes), *buffer);
            if (r == 1) {
                EXPECT_EQ(result, ReplayResult::NotAJournal); // a header and no text
            } else {
                EXPECT_EQ(result, ReplayResult::Done);
                EXPECT_EQ(StoredLines(*buffer), j.textAfter[r - 1]);
            }
        }
    }
    EXPECT_EQ(ReadJournal("not a journal at all", nullptr).status, JournalStatus::NotAJournal);
}

TEST(Journal, LifeOfTheFileFollowsTheDocument)
{
    CTempDir dir;
    const std::string file = dir.Write("a.txt", "hello\n");
    auto buffer = Loaded(file);
    CDocumentJournal journal(*buffer, dir.Path(), "life");
    journal.SetOrigin(file, {}, StatIdentity(file));
    buffer->SetEditSink(&journal);
    EXPECT_TRUE(Journals(dir.Path()).empty()) << "no journal before the first change";

    ASSERT_TRUE(buffer->InsertText(nullptr, {5, 0}, "abc", UndoAction::Typing));
    journal.Writer().Flush();
    ASSERT_EQ(Journals(dir.Path()).size(), 1u);
    const std::string path = journal.Path();
    struct stat st
    { };
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    {
        // Held by the running writer: another opener cannot take it.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
        ::close(fd);
    }
    const CJournalScan scan = ReadJournal(ReadAll(path), nullptr);
    EXPECT_EQ(scan.header.path, file);
    EXPECT_EQ(scan.header.identity.digestKind, CFileIdentity::Digest::Whole);
    EXPECT_TRUE(SameContent(scan.header.identity, ReadIdentity(file, 1 << 20, false)));

    // A save starts again from nothing; the next change makes a new journal.
    ASSERT_TRUE(buffer->SaveToFile(file, -1, true));
    journal.Writer().Flush();
    EXPECT_TRUE(Journals(dir.Path()).empty());
    EXPECT_EQ(ReadAll(file), "helloabc\n");
    EXPECT_FALSE(SameContent(scan.header.identity, ReadIdentity(file, 1 << 20, false)));
    ASSERT_TRUE(buffer->InsertText(nullptr, {0, 0}, "X", UndoAction::Typing));
    journal.Writer().Flush();
    ASSERT_EQ(Journals(dir.Path()).size(), 1u);
    EXPECT_EQ(StoredLines(*Recovered(journal.Path())), StoredLines(*buffer));

    // A failed save keeps it.
    EXPECT_FALSE(buffer->SaveToFile(dir.Path() + "/no/such/folder/f", -1, true));
    journal.Writer().Flush();
    EXPECT_EQ(Journals(dir.Path()).size(), 1u);

    // The text replaced (reload, close): gone.
    buffer->FreeAll();
    journal.Writer().Flush();
    EXPECT_TRUE(Journals(dir.Path()).empty());
    buffer->SetEditSink(nullptr);
}

// The writer ends and a journal stays (a kill gives nothing else): its lock is free then.
TEST(Journal, AJournalLeftBehindHasAFreeLock)
{
    CTempDir dir;
    auto buffer = MakeBuffer({"abc"});
    std::string path;
    {
        CDocumentJournal journal(*buffer, dir.Path(), "left");
        journal.SetOrigin({}, "Untitled 3", {});
        buffer->SetEditSink(&journal);
        ASSERT_TRUE(buffer->InsertText(nullptr, {3, 0}, "d", UndoAction::Typing));
        path = journal.Path();
        buffer->SetEditSink(nullptr);
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
    const auto back = Recovered(path);
    EXPECT_EQ(StoredLines(*back), (std::vector<std::string> {"abcd"}));
}

// Edits of a text kept in its file (or too big for a whole copy): the journal grows with the
// edits, not with the text.
TEST(Journal, AnEditsOnlyJournalHoldsNoText)
{
    CTempDir dir;
    std::string big;
    for (int i = 0; i < 20000; ++i)
        big += "line " + std::to_string(i) + "\n";
    const std::string file = dir.Write("big.txt", big);
    // Kept in its file because the document says so, or because it was opened as a huge file.
    for (const bool huge : {false, true}) {
        SCOPED_TRACE(huge ? "huge" : "told");
        std::unique_ptr<CCorlaTextBuffer> buffer;
        if (huge) {
            CLoadSaveSettings settings = test::Unthreaded();
            settings.hugeFileBytes = 1;
            buffer = test::MakeLoadBuffer(settings);
            ASSERT_TRUE(buffer->StartLoad(file, kLineEndDetect));
            ASSERT_TRUE(test::WaitForLoad(*buffer));
            ASSERT_TRUE(buffer->IsHuge());
        } else {
            buffer = Loaded(file);
        }
        CDocumentJournal journal(*buffer, dir.Path(), huge ? "huge" : "kept");
        journal.SetKeptInFile(!huge);
        journal.SetOrigin(file, {}, StatIdentity(file));
        buffer->SetEditSink(&journal);
        for (int i = 0; i < 50; ++i)
            ASSERT_TRUE(buffer->InsertText(nullptr, {0, 100 * i}, "x", UndoAction::Typing));
        ASSERT_TRUE(buffer->DeleteText(nullptr, {0, 5}, {0, 7}, UndoAction::Delete));
        journal.Writer().Flush();
        const std::string bytes = ReadAll(journal.Path());
        EXPECT_LT(bytes.size(), 4000u);
        const CJournalScan scan = ReadJournal(bytes, nullptr);
        EXPECT_TRUE(scan.header.editsOnly);
        EXPECT_EQ(scan.header.identity.digestKind, CFileIdentity::Digest::Sampled);
        EXPECT_EQ(scan.edits, 51u);
        EXPECT_EQ(StoredLines(*Recovered(journal.Path(), file)), StoredLines(*buffer));
        buffer->SetEditSink(nullptr);
    }
}

// After a save, a huge text's journal names the lines of the file saved: lines given back by
// an undo, told as lines of the file, replay on that file to the same text (the save moved
// lines up and down and turned edited lines into lines of the file).
TEST(Journal, AfterASaveAHugeTextsLinesAreThoseOfTheSavedFile)
{
    CTempDir dir;
    std::string big;
    for (int i = 0; i < 5000; ++i)
        big += "line " + std::to_string(i) + "\n";
    const std::string file = dir.Write("big.txt", big);
    CLoadSaveSettings settings = test::Unthreaded();
    settings.hugeFileBytes = 1;
    const auto loadHuge = [&] {
        auto buffer = test::MakeLoadBuffer(settings);
        EXPECT_TRUE(buffer->StartLoad(file, kLineEndDetect));
        EXPECT_TRUE(test::WaitForLoad(*buffer));
        EXPECT_TRUE(buffer->IsHuge());
        return buffer;
    };
    const auto buffer = loadHuge();
    CDocumentJournal journal(*buffer, dir.Path(), "saved");
    journal.SetOrigin(file, {}, StatIdentity(file));
    buffer->SetEditSink(&journal);
    ASSERT_TRUE(buffer->InsertText(nullptr, {0, 0}, "a\r\nb\r\nc\r\n", UndoAction::Typing));
    ASSERT_TRUE(buffer->DeleteText(nullptr, {0, 2000}, {0, 2100}, UndoAction::Delete));
    ASSERT_TRUE(buffer->InsertText(nullptr, {2, 3000}, "edited", UndoAction::Typing));
    ASSERT_TRUE(buffer->SaveToFile(file, -1, true));

    ASSERT_TRUE(buffer->DeleteText(nullptr, {0, 1000}, {0, 4000}, UndoAction::Delete));
    ASSERT_TRUE(buffer->Undo().has_value());
    ASSERT_TRUE(buffer->InsertText(nullptr, {0, 2999}, "x", UndoAction::Typing));
    journal.Writer().Flush();
    const std::string bytes = ReadAll(journal.Path());
    const auto again = loadHuge();
    EXPECT_EQ(ReplayJournal(bytes, *again), ReplayResult::Done);
    EXPECT_EQ(StoredLines(*again), StoredLines(*buffer));
    buffer->SetEditSink(nullptr);
}

// A file that no longer reads as the text the edits were made on is refused, never patched.
TEST(Journal, EditsOnlyRefuseAFileThatReadsOtherwise)
{
    CTempDir dir;
    const std::string file = dir.Write("f.txt", "one\r\ntwo\r\n");
    auto buffer = Loaded(file);
    ASSERT_TRUE(buffer->InsertText(nullptr, {3, 0}, "\n", UndoAction::Typing));
    ASSERT_TRUE(buffer->SaveToFile(file, -1, true));
    CJournalLimits limits;
    limits.fullTextLimit = 1;
    CDocumentJournal journal(*buffer, dir.Path(), "other", limits);
    journal.SetOrigin(file, {}, StatIdentity(file));
    buffer->SetEditSink(&journal);
    ASSERT_TRUE(buffer->InsertText(nullptr, {0, 1}, "2", UndoAction::Typing));
    journal.Writer().Flush();
    const std::string bytes = ReadAll(journal.Path());
    auto again = Loaded(file); // "one", "", "two": a line more than the text had
    EXPECT_EQ(ReplayJournal(bytes, *again), ReplayResult::OtherText);
    EXPECT_EQ(StoredLines(*again), (std::vector<std::string> {"one", "", "two"}));
    buffer->SetEditSink(nullptr);
}

// Past its limit a journal of a whole text is written afresh as that text; what it gives back
// stays the document.
TEST(Journal, CompactionKeepsTheJournalSmallAndWhole)
{
    CTempDir dir;
    auto buffer = MakeBuffer({"start"});
    CJournalLimits limits;
    limits.compactAt = 4096;
    CDocumentJournal journal(*buffer, dir.Path(), "compact", limits);
    buffer->SetEditSink(&journal);
    std::size_t rewrites = 0;
    std::size_t last = 0;
    for (int i = 0; i < 3000; ++i) {
        if (i % 3 == 2)
            ASSERT_TRUE(buffer->DeleteText(nullptr, {0, 0}, {1, 0}, UndoAction::Delete));
        else
            ASSERT_TRUE(buffer->InsertText(nullptr, {0, 0}, "word ", UndoAction::Typing));
        if (i % 100 == 0) {
            journal.Writer().Flush();
            const std::size_t size = ReadAll(journal.Path()).size();
            std::size_t text = 0;
            for (const std::string& line : StoredLines(*buffer))
                text += line.size() + 3;
            // Past the limit and twice the text, the next edit writes it afresh.
            EXPECT_LT(size, std::max<std::size_t>(4096, 2 * text) + 200) << "edit " << i;
            rewrites += size < last ? 1 : 0;
            last = size;
        }
    }
    journal.Writer().Flush();
    EXPECT_GE(rewrites, 2u);
    EXPECT_EQ(StoredLines(*Recovered(journal.Path())), StoredLines(*buffer));
    buffer->SetEditSink(nullptr);
}

// Typing in a row: fdatasync runs at most once per interval, yet what was typed is on the disk
// within it.
TEST(Journal, SyncsAtMostOncePerInterval)
{
    CTempDir dir;
    auto buffer = MakeBuffer({""});
    CJournalLimits limits;
    limits.syncInterval = std::chrono::milliseconds(400);
    CDocumentJournal journal(*buffer, dir.Path(), "sync", limits);
    buffer->SetEditSink(&journal);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(buffer->InsertText(nullptr, {i, 0}, "k", UndoAction::Typing));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const auto syncs = journal.Writer().SyncCount();
    EXPECT_LE(syncs, 2 + static_cast<std::uint64_t>(elapsed / limits.syncInterval));
    // One more key: on the disk without a Flush once the interval has passed. A sync of the keys
    // before it may come first, so wait for the text rather than for the next sync.
    ASSERT_TRUE(buffer->InsertText(nullptr, {0, 0}, "k", UndoAction::Typing));
    const std::vector<std::string> typed = StoredLines(*buffer);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool onDisk = false;
    while (!onDisk && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        onDisk = journal.Writer().SyncCount() > syncs
            && StoredLines(*Recovered(journal.Path())) == typed;
    }
    EXPECT_TRUE(onDisk);
    EXPECT_EQ(StoredLines(*Recovered(journal.Path())), typed);
    buffer->SetEditSink(nullptr);
}

} // namespace
} // namespace corla
