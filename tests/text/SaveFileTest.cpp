#include "platform/FileSystem.h"
#include "tests/platform/TempFolder.h"
#include "tests/text/LoadTestUtil.h"
#include "text/CorlaTextBuffer.h"
#include "text/LoadSaveSettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace corla {
namespace {

using test::CRecordingSinks;
using test::CTempFolder;
using test::MakeLoadBuffer;
using Lines = std::vector<std::string>;

std::unique_ptr<CCorlaTextBuffer> Loaded(
    const std::string& path, const CLoadSaveSettings& settings = test::Unthreaded())
{
    auto buffer = MakeLoadBuffer(settings);
    EXPECT_TRUE(buffer->StartLoad(path, kLineEndDetect));
    return buffer;
}

// Hidden files are listed too, so a temporary file left behind shows up whatever its name.
Lines FolderEntries(const std::string& folder)
{
    Lines names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // The iterator promises no order. Sorting goes by byte value, so capitals come first:
    // "README.TXT" stands before "bk" in the expected lists.
    std::sort(names.begin(), names.end());
    return names;
}

unsigned ModeOf(const std::string& path)
{
    struct stat st
    { };
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type and keeps the permission bits along with set-user-id,
    // set-group-id and sticky.
    return st.st_mode & 07777;
}

unsigned GroupOf(const std::string& path)
{
    struct stat st
    { };
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_gid;
}

// Two rounds give 512 bytes, so that byte 255 followed by byte 0 occurs as well. The bytes 10 and
// 13 among them act as lone line ends.
std::string EveryByte()
{
    std::string bytes;
    for (int round = 0; round < 2; ++round)
        for (int b = 0; b < 256; ++b)
            bytes += static_cast<char>(b);
    return bytes;
}

// A real program gives long stretches of binary data. Where it can't be read, the fallback keeps
// the case running, so the test does not depend on the system having that file.
std::string CopyOfLs()
{
    const std::string ls = test::ReadFile("/usr/bin/ls");
    return ls.empty() ? EveryByte() + "\n(no /usr/bin/ls here)" : ls;
}

struct RoundTripCase
{
    const char* name;
    // A std::string and not a char pointer, since the content may hold NUL bytes. The Nuls row
    // passes its length of 10 explicitly; without it the text would end after the "a".
    std::string file;
};

// Files whose bytes every save must keep, whatever line ends they hold.
const RoundTripCase kRoundTrips[] = {
    {"Empty", ""},
    {"CrLfWithAFinalLineEnd", "abc\r\n"},
    {"CrLf", "a\r\n\r\nb\r\nlast"},
    {"LfCr", "a\n\rb\n\r\n\rc\n\r"},
    {"Lf", "a\nb\n\nc\n"},
    {"LoneCrs", "a\rb\r\rc\r"},
    {"Mixed", "ab\r\ncd\nef\rgh\n\rij\r\n\n\r\r\nk"},
    {"LoneLfInACrLfFile", "ab\r\ncd\nef"},
    {"CrLfInAnLfFile", "a\nb\r\nc\n"},
    {"LineEndsOnly", "\r\n\n\r\r\r\n\n\n"},
    {"Nuls", std::string("a\0b\r\n\0\0\r\n\0", 10)},
    {"EveryByteValue", EveryByte()},
    {"CopyOfLs", CopyOfLs()},
};

class SaveRoundTrip : public ::testing::TestWithParam<RoundTripCase>
{ };

TEST_P(SaveRoundTrip, KeepsEveryByteThatWasNotEdited)
{
    const RoundTripCase& c = GetParam();
    CTempFolder folder;
    const std::string path = folder / "f.txt";
    test::WriteFile(path, c.file);
    auto buffer = Loaded(path);
    // Saves over the loaded file and hands back what is on disk, so each check sees the real bytes
    // and not the buffer's view of them.
    const auto save = [&] {
        EXPECT_TRUE(buffer->SaveToFile(path, -1, true));
        return test::ReadFile(path);
    };
    // Compared as a whole: a failure must not print the bytes of a program.
    EXPECT_TRUE(save() == c.file) << "saved at once";

    // Typed, deleted across lines and split, then all undone.
    const int middle = buffer->GetLineCount() / 2;
    ASSERT_TRUE(buffer->InsertText(nullptr, {0, middle}, "typed", UndoAction::Typing));
    if (buffer->GetLineCount() > 2) {
        const CTextPos from {buffer->GetLineLength(0), 0};
        ASSERT_TRUE(buffer->DeleteText(nullptr, from, {0, 2}, UndoAction::Delete));
    }
    ASSERT_TRUE(buffer->InsertText(nullptr, {0, 0}, "x\r\ny", UndoAction::Paste));
    while (buffer->CanUndo())
        ASSERT_TRUE(buffer->Undo());
    EXPECT_TRUE(save() == c.file) << "edited and undone";
    // Redoing and undoing everything once more shows that the undo records still hold the original
    // line ends after they have been used.
    while (buffer->CanRedo())
        ASSERT_TRUE(buffer->Redo());
    while (buffer->CanUndo())
        ASSERT_TRUE(buffer->Undo());
    EXPECT_TRUE(save() == c.file) << "redone and undone again";

    // One line edited: only that line's bytes differ.
    std::size_t offset = 0; // where line `middle` starts in the file
    // GetLineBytes leaves out the line ends, so the sum is a lower bound for the position of the
    // edit and not the position itself.
    for (int line = 0; line < middle; ++line)
        offset += buffer->GetLineBytes(line).size();
    ASSERT_TRUE(buffer->InsertText(nullptr, {0, middle}, "Z", UndoAction::Typing));
    const std::string edited = save();
    // Must hold before the scan below: with one byte more than the old file, edited[at] is a valid
    // index even when the scan reaches the end of c.file.
    ASSERT_EQ(edited.size(), c.file.size() + 1);
    std::size_t at = 0;
    while (at < c.file.size() && edited[at] == c.file[at])
        ++at;
    EXPECT_EQ(edited[at], 'Z');
    EXPECT_TRUE(edited.substr(at + 1) == c.file.substr(at)) << "bytes after the edit differ";
    EXPECT_GE(at, offset); // line ends of the lines before are not counted in `offset`
    EXPECT_EQ(FolderEntries(folder.Path()), (Lines {"f.txt"})); // no temporary file left
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveRoundTrip, ::testing::ValuesIn(kRoundTrips),
    [](const auto& row) { return std::string(row.param.name); });

// One insertion into a loaded file and the exact bytes expected after the save.
struct NewLineCase
{
    const char* name;
    std::string file;
    CTextPos at;
    // May hold line ends of other styles. In PasteIntoAnLfCrFile, "1\r2\r\n3" goes between a and b
    // of "ab\n\r": both typed ends are written as "\n\r", and "3b" keeps the end that the split
    // line had.
    const char* typed;
    // EnterBeforeALoneCr shows both rules at once: the new line "a" gets the document's "\r\n",
    // while "b" keeps its lone "\r".
    std::string saved;
};

// Lines the user makes take the document's style; the line split keeps its own end after its
// second part, and the last line keeps whether the file ended with a line end.
const NewLineCase kNewLines[] = {
    {"EnterInAnLfFile", "ab\ncd\n", {1, 0}, "\r\n", "a\nb\ncd\n"},
    {"EnterInACrLfFileAtTheEnd", "ab\r\ncd", {2, 1}, "\r\n", "ab\r\ncd\r\n"},
    {"EnterAtTheEndOfAFileWithAFinalLineEnd", "ab\n", {2, 0}, "\r\nc", "ab\nc\n"},
    {"PasteIntoAnLfCrFile", "ab\n\r", {1, 0}, "1\r2\r\n3", "a1\n\r2\n\r3b\n\r"},
    {"EnterBeforeALoneCr", "ab\rcd\r\n", {1, 0}, "\r", "a\r\nb\rcd\r\n"},
    {"EnterInANewDocumentsLastLine", "", {0, 0}, "a\r\nb", "a\r\nb"},
};

TEST(SaveNewLines, TakeTheDocumentsStyle)
{
    for (const NewLineCase& c : kNewLines) {
        CTempFolder folder;
        const std::string path = folder / "f.txt";
        test::WriteFile(path, c.file);
        auto buffer = Loaded(path);
        ASSERT_TRUE(buffer->InsertText(nullptr, c.at, c.typed, UndoAction::Typing)) << c.name;
        ASSERT_TRUE(buffer->SaveToFile(path, -1, true)) << c.name;
        EXPECT_EQ(test::ReadFile(path), c.saved) << c.name;
    }
}

TEST(SaveNewLines, AStyleAskedForReplacesEveryLineEnd)
{
    CTempFolder folder;
    const std::string path = folder / "f.txt";
    test::WriteFile(path, "a\r\nb\rc\n");
    auto buffer = Loaded(path);
    // The three different ends "\r\n", "\r" and "\n" all come out as "\n", which is what
    // kLineEndMac writes. The text ended with a line end and still does.
    ASSERT_TRUE(buffer->SaveToFile(path, kLineEndMac, true));
    EXPECT_EQ(test::ReadFile(path), "a\nb\nc\n");
}

// Settings and old file size for one save. The rows fix the limits: a file of exactly maxSize gets
// no backup, and a maxSize of 0 lifts the limit.
struct BackupCase
{
    const char* name;
    const char* file;
    std::size_t oldSize;
    bool beside;
    bool inFolder;
    // Each entry counts only with its closing semicolon, so ".cpp" alone matches nothing. Case is
    // ignored, an entry must match the whole extension (".xt" does not match ".txt;"), and ".*;"
    // matches wherever it stands in the list.
    const char* extensions;
    int maxSize;
    // Must be in the order that FolderEntries sorts. "bk" is in every row because the test creates
    // that folder itself.
    Lines expected; // the folder's entries after the save ("bk" is the backup folder)
};

const BackupCase kBackupCases[] = {
    {"DefaultsMakeNoBackup", "notes.txt", 10000, false, false, ".*;", 20000, {"bk", "notes.txt"}},
    {"SmallFileIsCopiedBeside", "notes.txt", 10000, true, false, ".*;", 20000,
        {"bk", "notes.txt", "notes.txt.bak"}},
    {"FileAtTheLimitGetsNoBackup", "notes.txt", 20000, true, false, ".*;", 20000,
        {"bk", "notes.txt"}},
    {"BigFileGetsNoBackup", "notes.txt", 30000, true, false, ".*;", 20000, {"bk", "notes.txt"}},
    {"ZeroLimitMeansNoLimit", "notes.txt", 30000, true, false, ".*;", 0,
        {"bk", "notes.txt", "notes.txt.bak"}},
    {"ExtensionNotListed", "main.cpp", 100, true, false, ".txt;", 20000, {"bk", "main.cpp"}},
    {"ExtensionListed", "main.cpp", 100, true, false, ".txt;.cpp;", 20000,
        {"bk", "main.cpp", "main.cpp.bak"}},
    {"ExtensionListedInOtherCase", "README.TXT", 100, true, false, ".txt;", 20000,
        {"README.TXT", "README.TXT.bak", "bk"}},
    {"StarAnywhereInTheList", "main.cpp", 100, true, false, ".txt;.*;", 20000,
        {"bk", "main.cpp", "main.cpp.bak"}},
    {"PartOfAnEntryIsNoMatch", "main.xt", 100, true, false, ".txt;", 20000, {"bk", "main.xt"}},
    {"NoExtensionMatchesOnlyStar", "Makefile", 100, true, false, ".txt;", 20000,
        {"Makefile", "bk"}},
    {"EntryWithoutSemicolonCountsNot", "main.cpp", 100, true, false, ".cpp", 20000,
        {"bk", "main.cpp"}},
    {"InFolderOnly", "notes.txt", 100, false, true, ".*;", 20000, {"bk", "notes.txt"}},
    {"BothKinds", "notes.txt", 100, true, true, ".*;", 20000, {"bk", "notes.txt", "notes.txt.bak"}},
};

class SaveBackups : public ::testing::TestWithParam<BackupCase>
{ };

TEST_P(SaveBackups, CopiesTheOldFileWhereTheSettingsSay)
{
    const BackupCase& c = GetParam();
    CTempFolder folder;
    const std::string path = folder / c.file;
    const std::string backupFolder = folder / "bk";
    std::filesystem::create_directory(backupFolder);
    const std::string old(c.oldSize, 'o');
    test::WriteFile(path, old);
    CLoadSaveSettings settings = test::Unthreaded();
    settings.createBackupFiles = c.beside;
    settings.createBackupInFolder = c.inFolder;
    settings.backupFileExtensions = c.extensions;
    settings.maxBackupFileSize = c.maxSize;
    settings.backupFolderPath = backupFolder + "/";
    auto buffer = Loaded(path, settings);
    ASSERT_TRUE(buffer->InsertText(nullptr, {0, 0}, "new ", UndoAction::Typing));
    ASSERT_TRUE(buffer->SaveToFile(path, -1, true));

    EXPECT_EQ(FolderEntries(folder.Path()), c.expected);
    EXPECT_EQ(test::ReadFile(path), "new " + old);
    const std::string beside = path + ".bak";
    if (std::filesystem::exists(beside)) {
        EXPECT_EQ(test::ReadFile(beside), old);
    }
    const std::string inFolder = backupFolder + "/" + c.file + ".bak";
    const bool wantInFolder = c.inFolder && (c.maxSize == 0 || c.oldSize < std::size_t(c.maxSize));
    EXPECT_EQ(std::filesystem::exists(inFolder), wantInFolder);
    if (wantInFolder) {
        EXPECT_EQ(test::ReadFile(inFolder), old);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveBackups, ::testing::ValuesIn(kBackupCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(SaveBackupRules, NewFileGetsNoBackupAndOlderBackupsAreReplaced)
{
    CTempFolder folder;
    const std::string path = folder / "a.txt";
    CLoadSaveSettings settings = test::Unthreaded();
    settings.createBackupFiles = true;
    test::WriteFile(path, "first");
    auto buffer = Loaded(path, settings);

    const std::string fresh = folder / "fresh.txt";
    ASSERT_TRUE(buffer->SaveToFile(fresh, -1, false));
    EXPECT_FALSE(std::filesystem::exists(fresh + ".bak"));

    test::WriteFile(path + ".bak", "an older backup");
    ASSERT_TRUE(buffer->InsertText(nullptr, {0, 0}, "2", UndoAction::Typing));
    ASSERT_TRUE(buffer->SaveToFile(path, -1, true));
    EXPECT_EQ(test::ReadFile(path + ".bak"), "first");
}

TEST(SaveBackupRules, FolderPathIsAPrefixAsWritten)
{
    CLoadSaveSettings settings;
    settings.backupFolderPath = "/keep/old-";
    EXPECT_EQ(settings.BackupInFolder("/home/u/notes.txt"), "/keep/old-notes.txt.bak");
    EXPECT_EQ(settings.BackupBeside("/home/u/notes.txt"), "/home/u/notes.txt.bak");
    settings.backupFolderPath.clear();
    EXPECT_EQ(settings.BackupInFolder("/home/u/notes.txt"), ""); // not the current folder
}

TEST(SaveKeeps, PermissionBitsOfTheOldFileAndUmaskForANewOne)
{
    CTempFolder folder;
    const std::string path = folder / "f.sh";
    test::WriteFile(path, "echo");
    // Set with chmod, because the mode of a newly created file would be cut by the umask.
    ASSERT_EQ(::chmod(path.c_str(), 0754), 0);
    auto buffer = Loaded(path);
    ASSERT_TRUE(buffer->InsertText(nullptr, {4, 0}, " hi", UndoAction::Typing));
    ASSERT_TRUE(buffer->SaveToFile(path, -1, true));
    EXPECT_EQ(ModeOf(path), 0754u);
    EXPECT_EQ(test::ReadFile(path), "echo hi");

    // With mask 027 a new file's usual 0666 becomes 0640. The umask belongs to the whole process,
    // so the old value is kept and set again after the save.
    const mode_t mask = ::umask(027);
    const std::string fresh = folder / "fresh.txt";
    ASSERT_TRUE(buffer->SaveToFile(fresh, -1, false));
    ::umask(mask);
    EXPECT_EQ(ModeOf(fresh), 0640u); // not the 0600 of a temporary file
}

// A group other than the process's own that this process may give a file: any group for root,
// else one of its supplementary groups; kKeepId when there is none.
unsigned OtherGroup()
{
    if (::geteuid() == 0)
        return 65534;
    // The first call with size 0 only asks for the count. It gives -1 on failure, which max turns
    // into an empty list, so the function ends with kKeepId.
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
    const int n = ::getgroups(static_cast<int>(groups.size()), groups.data());
    // The list may contain the process's own group, which would prove nothing: a new file normally
    // has that group already.
    for (int i = 0; i < n; ++i)
        if (groups[static_cast<std::size_t>(i)] != ::getegid())
            return groups[static_cast<std::size_t>(i)];
    return kKeepId;
}

TEST(SaveKeeps, GroupOfTheOldFileAndTheFoldersGroupForANewOne)
{
    const unsigned other = OtherGroup();
    if (other == kKeepId)
        GTEST_SKIP() << "no second group to give files";
    CTempFolder folder;
    const std::string path = folder / "f.txt";
    test::WriteFile(path, "old");
    // A user id of -1 leaves the owner as it is, so only the group changes.
    ASSERT_EQ(::chown(path.c_str(), static_cast<uid_t>(-1), other), 0);
    auto buffer = Loaded(path);
    ASSERT_TRUE(buffer->SaveToFile(path, -1, true));
    EXPECT_EQ(GroupOf(path), other);

    // A set-group-id folder gives new files its group; saving must not take it away.
    const std::string shared = folder / "shared";
    std::filesystem::create_directory(shared);
    ASSERT_EQ(::chown(shared.c_str(), static_cast<uid_t>(-1), other), 0);
    // The leading 2 is the set-group-id bit, which makes files created in this folder take the
    // folder's group and not that of the process.
    ASSERT_EQ(::chmod(shared.c_str(), 02775), 0);
    const std::string fresh = shared + "/fresh.txt";
    ASSERT_TRUE(buffer->SaveToFile(fresh, -1, false));
    EXPECT_EQ(GroupOf(fresh), other);
    EXPECT_EQ(test::ReadFile(fresh), "old");
}

TEST(SaveKeeps, SymbolicLinkAndReplacesTheFileItPointsTo)
{
    CTempFolder folder;
    std::filesystem::create_directory(folder / "real");
    const std::string target = folder / "real/file.txt";
    const std::string link = folder / "link.txt";
    test::WriteFile(target, "old");
    ASSERT_EQ(::symlink("real/file.txt", link.c_str()), 0); // relative, from the link's folder
    auto buffer = Loaded(link);
    ASSERT_TRUE(buffer->InsertText(nullptr, {3, 0}, "er", UndoAction::Typing));
    ASSERT_TRUE(buffer->SaveToFile(link, -1, true));
    // Renaming a new file onto the link's own path would turn the link into a plain file and leave
    // the target with the old text.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(test::ReadFile(target), "older");
    EXPECT_EQ(FolderEntries(folder / "real"), (Lines {"file.txt"}));

    // A chain of links ends at the file as well.
    const std::string second = folder / "second.txt";
    ASSERT_EQ(::symlink(link.c_str(), second.c_str()), 0);
    // Two steps are followed: second.txt holds a full path to link.txt, which in turn holds a path
    // relative to its own folder.
    EXPECT_EQ(ResolveLinkTarget(second), folder / "real/file.txt");
    const std::string loop = folder / "loop";
    ASSERT_EQ(::symlink(loop.c_str(), loop.c_str()), 0);
    EXPECT_EQ(ResolveLinkTarget(loop), loop); // a loop stops instead of spinning
}

TEST(SaveKeeps, HardLinksAndFailsOnALoopOfLinks)
{
    CTempFolder folder;
    const std::string path = folder / "f.txt";
    const std::string other = folder / "other name.txt";
    test::WriteFile(path, "one\ntwo");
    ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
    auto buffer = Loaded(path);
    CRecordingSinks sinks;
    buffer->SetMessageSink(&sinks);
    ASSERT_TRUE(buffer->InsertText(nullptr, {3, 1}, "!", UndoAction::Typing));
    ASSERT_TRUE(buffer->SaveToFile(path, -1, true));
    // Both names belong to one file. Putting a new file in place under the first name would leave
    // the other with the old text, so the new text here shows that the names are still joined.
    EXPECT_EQ(test::ReadFile(other), "one\ntwo!");
    EXPECT_EQ(FolderEntries(folder.Path()), (Lines {"f.txt", "other name.txt"}));

    const std::string loop = folder / "loop.txt";
    ASSERT_EQ(::symlink(loop.c_str(), loop.c_str()), 0);
    EXPECT_FALSE(buffer->SaveToFile(loop, -1, true));
    EXPECT_TRUE(std::filesystem::is_symlink(loop));
    // Exactly one message is expected, so the successful save before it must not have reported
    // anything.
    EXPECT_EQ(sinks.Calls(), (Lines {"save failed " + loop}));
}

// The file layer fails at one chosen step, as a full disk, a folder without write access or a
// broken rename would.
class CFailingFileSystem : public CFileSystem
{
public:
    enum class Step
    {
        None,
        CreateTemp,
        Write,
        Sync,
        Close,
        BackupCopy,
        Rename,
    };
    explicit CFailingFileSystem(Step step)
        : m_step(step)
    { }

    // Counts the temporary files of a save: the first takes the new text, the second the backup's
    // copy. Remembering the second descriptor lets WriteAll fail for the backup alone.
    int CreateTemp(const std::string& folder, const std::string& prefix, std::string& path) override
    {
        if (m_step == Step::CreateTemp)
            return -1;
        const int fd = CFileSystem::CreateTemp(folder, prefix, path);
        if (++m_temps == 2)
            m_backupFd = fd; // the second temporary file is the backup's copy
        return fd;
    }
    bool WriteAll(int fd, const char* data, std::size_t n) override
    {
        if (m_step == Step::Write) {
            // A full disk: half of the bytes land, then the write fails.
            CFileSystem::WriteAll(fd, data, n / 2);
            return false;
        }
        if (m_step == Step::BackupCopy && fd == m_backupFd)
            return false;
        return CFileSystem::WriteAll(fd, data, n);
    }
    // At the chosen step the real call is skipped and failure is reported.
    bool Sync(int fd) override { return m_step != Step::Sync && CFileSystem::Sync(fd); }
    bool Close(int fd) override
    {
        // Closes for real even when the step reports failure, so that the test leaks no
        // descriptor.
        const bool closed = CFileSystem::Close(fd);
        return m_step != Step::Close && closed;
    }
    bool Rename(const std::string& from, const std::string& to) override
    {
        // Without the real call both names stay as they were, so the caller still has its
        // temporary files to remove.
        return m_step != Step::Rename && CFileSystem::Rename(from, to);
    }

private:
    Step m_step;
    int m_temps = 0;
    // Differs from every real descriptor and from the -1 of a failed CreateTemp, so nothing
    // matches before the second file is made.
    int m_backupFd = -2;
};

struct FailureCase
{
    const char* name;
    CFailingFileSystem::Step step;
};

const FailureCase kFailures[] = {
    {"NoTemporaryFileAnywhere", CFailingFileSystem::Step::CreateTemp},
    {"FullDisk", CFailingFileSystem::Step::Write},
    {"FlushFails", CFailingFileSystem::Step::Sync},
    {"CloseReportsAWriteError", CFailingFileSystem::Step::Close},
    {"BackupCopyFails", CFailingFileSystem::Step::BackupCopy},
    {"RenameFails", CFailingFileSystem::Step::Rename},
};

class SaveFailure : public ::testing::TestWithParam<FailureCase>
{ };

TEST_P(SaveFailure, LeavesTheOldFileAndItsBackupsAsTheyWere)
{
    CTempFolder folder;
    const std::string path = folder / "notes.txt";
    test::WriteFile(path, "old text\r\nline two");
    test::WriteFile(path + ".bak", "older backup");
    CLoadSaveSettings settings = test::Unthreaded();
    settings.createBackupFiles = true;
    auto buffer = Loaded(path, settings);
    CRecordingSinks sinks;
    buffer->SetMessageSink(&sinks);
    ASSERT_TRUE(buffer->InsertText(nullptr, {0, 1}, "new ", UndoAction::Typing));
    CFailingFileSystem fs(GetParam().step);
    buffer->SetFileSystem(&fs);

    EXPECT_FALSE(buffer->SaveToFile(path, -1, true));
    EXPECT_EQ(test::ReadFile(path), "old text\r\nline two");
    EXPECT_EQ(test::ReadFile(path + ".bak"), "older backup");
    EXPECT_EQ(FolderEntries(folder.Path()), (Lines {"notes.txt", "notes.txt.bak"}));
    EXPECT_EQ(sinks.Calls(), (Lines {"save failed " + path}));
    EXPECT_TRUE(buffer->IsModified());

    // The same buffer saves once the disk works again.
    buffer->SetFileSystem(nullptr);
    sinks.Clear();
    EXPECT_TRUE(buffer->SaveToFile(path, -1, true));
    EXPECT_EQ(test::ReadFile(path), "old text\r\nnew line two");
    EXPECT_EQ(test::ReadFile(path + ".bak"), "old text\r\nline two");
    EXPECT_TRUE(sinks.Calls().empty());
    EXPECT_FALSE(buffer->IsModified());
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveFailure, ::testing::ValuesIn(kFailures),
    [](const auto& row) { return std::string(row.param.name); });

TEST(SaveRefused, WhileTheBuffersOwnLoadRunsOrWithoutText)
{
    CTempFolder folder;
    const std::string path = folder / "f.txt";
    test::WriteFile(path, "one\r\ntwo\r\nthree");
    auto buffer = MakeLoadBuffer(test::Threaded(1));
    test::CQueueDispatcher ui; // never pumped until the end: the load waits at its first event
    buffer->SetUiDispatcher(&ui);
    // Set before the load starts, to bound the test at 30 seconds if a save should wait for the
    // load that nobody lets go on.
    test::CWatchdog watchdog(std::chrono::seconds(30), "save during a load");
    ASSERT_TRUE(buffer->StartLoad(path, kLineEndDetect));
    ASSERT_TRUE(buffer->IsLoading());
    EXPECT_FALSE(buffer->SaveToFile(path, -1, true));
    // Refused for another path as well: the reason is the unfinished text and not the file being
    // read.
    EXPECT_FALSE(buffer->SaveToFile(folder / "other.txt", -1, true));
    EXPECT_EQ(test::ReadFile(path), "one\r\ntwo\r\nthree");
    EXPECT_FALSE(std::filesystem::exists(folder / "other.txt"));
    buffer->FreeAll();
    // Accepting this save would put an empty file over the text, which the last line checks.
    EXPECT_FALSE(buffer->SaveToFile(path, -1, true)); // no lines at all after FreeAll
    EXPECT_EQ(test::ReadFile(path), "one\r\ntwo\r\nthree");
}

TEST(SaveRemember, MarksTheBufferSavedOnlyWhenAsked)
{
    CTempFolder folder;
    const std::string path = folder / "f.txt";
    test::WriteFile(path, "text");
    auto buffer = Loaded(path);
    ASSERT_TRUE(buffer->InsertText(nullptr, {0, 0}, "more ", UndoAction::Typing));
    // With false the file is written as a copy, and the buffer still counts as modified against
    // its own file.
    ASSERT_TRUE(buffer->SaveToFile(folder / "copy.txt", -1, false));
    EXPECT_TRUE(buffer->IsModified());
    ASSERT_TRUE(buffer->SaveToFile(path, -1, true));
    EXPECT_FALSE(buffer->IsModified());
    // The true flag moves the saved position to the current undo position, which goes together
    // with IsModified turning false.
    EXPECT_EQ(buffer->GetSavedPosition(), buffer->GetUndoPosition());
}

} // namespace
} // namespace corla
