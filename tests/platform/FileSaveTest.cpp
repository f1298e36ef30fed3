/*
 * Saves over existing files in a temporary folder and checks both ways a save can go: a new file
 * renamed over the old one, or the new bytes written into the old file when a new one could not
 * keep its owner, ACL, attributes or hard links. WriteText supplies the content, and a file layer
 * that refuses a chosen step forces the way taken. The inode, mode, content and folder listing
 * then tell what happened. Failure tests stop the write in place half-way and look for the old
 * content in the file or in a copy beside it. The last suite prepares its files as root and does
 * the save in a child run as nobody.
 */
#include "platform/FileSave.h"

#include "platform/FileSystem.h"
#include "tests/platform/OtherUser.h"
#include "tests/platform/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace corla {
namespace {

using test::CTempFolder;
using test::ReadFile;
using test::WriteFile;
using Names = std::vector<std::string>;

// The text is moved into the function object, so the job owns it and can be run more than once.
// The result of WriteAll is passed on, which is how a refused write reaches the save.
CSaveJob WriteText(std::string text)
{
    CSaveJob job;
    job.write = [text = std::move(text)](
                    CFileSystem& fs, int fd) { return fs.WriteAll(fd, text.data(), text.size()); };
    return job;
}

// The return type needs the word struct, because the function stat hides the type of that name.
// Symbolic links are followed. On failure the test is marked failed and a zeroed struct comes
// back.
struct stat StatOf(const std::string& path)
{
    struct stat st
    { };
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

Names Entries(const std::string& folder)
{
    Names names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // The iterator gives no fixed order; sorting lets the tests compare whole lists and pick an
    // entry by its place.
    std::sort(names.begin(), names.end());
    return names;
}

/// Output of a command, or nothing when it fails.
std::string RunCommand(const std::string& command, bool* ok = nullptr)
{
    std::string out;
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) {
        if (ok)
            *ok = false;
        return out;
    }
    std::array<char, 512> chunk {};
    std::size_t got = 0;
    // fread returns 0 at the end of the output or on an error. The chunk is not terminated, so
    // exactly the bytes read are appended.
    while ((got = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
        out.append(chunk.data(), got);
    const int status = ::pclose(pipe);
    // True only when the command ended normally with exit code 0. Text printed before a failure is
    // still returned, so a caller that needs to know has to pass ok.
    if (ok)
        *ok = status == 0;
    return out;
}

// The file layer refuses one step, as a file system or a user without the right would.
class CRefusingFileSystem : public CFileSystem
{
public:
    // The three steps about rights are refused at each call. The two WriteInPlace steps touch only
    // descriptors that came from OpenWrite, so writing a temporary file still works.
    enum class Step
    {
        None,
        SetOwner,
        CopyAcl,
        CopyXattrs,
        TempInTheFolder, // the target's folder takes no new file; the temporary folder does
        WriteInPlace, // the first write over the file stops half-way
        WriteInPlaceAndRestore, // and every later write over it fails too
    };
    CRefusingFileSystem(Step step, std::string folder)
        : m_step(step)
        , m_folder(std::move(folder))
    { }

    int CreateTemp(const std::string& folder, const std::string& prefix, std::string& path) override
    {
        // The folders are compared as text, so the tests hand in FolderOfPath(path) rather than a
        // spelling of their own. Other folders still take a temporary file.
        if (m_step == Step::TempInTheFolder && folder == m_folder)
            return -1;
        return CFileSystem::CreateTemp(folder, prefix, path);
    }
    int OpenWrite(const std::string& path) override
    {
        const int fd = CFileSystem::OpenWrite(path);
        // Remembering the descriptor is what lets WriteAll tell a write over the existing file
        // from one into a new file.
        m_inPlace.push_back(fd);
        return fd;
    }
    bool WriteAll(int fd, const char* data, std::size_t n) override
    {
        const bool overTheFile =
            std::find(m_inPlace.begin(), m_inPlace.end(), fd) != m_inPlace.end();
        if (overTheFile
            && (m_step == Step::WriteInPlace || m_step == Step::WriteInPlaceAndRestore)) {
            // The first write really puts half of the bytes into the file, so there is damage to
            // repair. Under WriteInPlace the later writes go through, which lets the old content
            // be put back; under WriteInPlaceAndRestore they fail.
            if (m_failedWrites++ == 0) {
                CFileSystem::WriteAll(fd, data, n / 2);
                return false;
            }
            if (m_step == Step::WriteInPlaceAndRestore)
                return false;
        }
        return CFileSystem::WriteAll(fd, data, n);
    }
    bool Close(int fd) override
    {
        // The system gives closed descriptor numbers out again. A number left in the list would
        // make a later temporary file look like a write in place.
        m_inPlace.erase(std::remove(m_inPlace.begin(), m_inPlace.end(), fd), m_inPlace.end());
        return CFileSystem::Close(fd);
    }
    bool SetOwner(int fd, unsigned uid, unsigned gid) override
    {
        // When the step is refused, the real call is not made at all.
        return m_step != Step::SetOwner && CFileSystem::SetOwner(fd, uid, gid);
    }
    bool CopyAcl(int from, int to) override
    {
        return m_step != Step::CopyAcl && CFileSystem::CopyAcl(from, to);
    }
    bool CopyXattrs(int from, int to) override
    {
        return m_step != Step::CopyXattrs && CFileSystem::CopyXattrs(from, to);
    }

private:
    Step m_step;
    std::string m_folder;
    std::vector<int> m_inPlace;
    // Counts over the life of the object, not per save: a second save through the same object
    // would no longer fail half-way under WriteInPlace.
    int m_failedWrites = 0;
};

// One way to save: the step that is refused, whether the file has a second name, and the outcome
// that must follow.
struct MethodCase
{
    const char* name;
    CRefusingFileSystem::Step step;
    bool hardLink;
    SaveOutcome outcome;
};

// Only the first row leaves the rename open. Each other row takes away one thing that a new file
// needs; for the hard link it is the file itself, since a rename would leave the second name with
// the old content.
const MethodCase kMethods[] = {
    {"PlainFileIsReplacedByRename", CRefusingFileSystem::Step::None, false, SaveOutcome::Renamed},
    {"OwnerOrGroupCannotBeGiven", CRefusingFileSystem::Step::SetOwner, false, SaveOutcome::InPlace},
    {"AclCannotBeCopied", CRefusingFileSystem::Step::CopyAcl, false, SaveOutcome::InPlace},
    {"XattrsCannotBeCopied", CRefusingFileSystem::Step::CopyXattrs, false, SaveOutcome::InPlace},
    {"FolderTakesNoNewFile", CRefusingFileSystem::Step::TempInTheFolder, false,
        SaveOutcome::InPlace},
    {"HardLinkedFile", CRefusingFileSystem::Step::None, true, SaveOutcome::InPlace},
};

class SaveMethod : public ::testing::TestWithParam<MethodCase>
{ };

TEST_P(SaveMethod, RenamesOnlyWhenTheNewFileKeepsEverything)
{
    const MethodCase& c = GetParam();
    CTempFolder folder;
    const std::string path = folder / "f.txt";
    // Longer than the new text, so that a write in place which did not cut the file would leave a
    // visible tail.
    WriteFile(path, "the old text, longer than the new one");
    // Not a mode that a newly created file would usually have, so a new file that did not take
    // over the mode is noticed.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    if (c.hardLink) {
        ASSERT_EQ(::link(path.c_str(), (folder / "other.txt").c_str()), 0);
    }
    // The old file still exists while a new one is made, so a rename must bring another inode
    // number, and a write in place keeps this one.
    const ino_t inode = StatOf(path).st_ino;
    CRefusingFileSystem fs(c.step, FolderOfPath(path));

    EXPECT_EQ(SaveFileKeepingRights(fs, path, WriteText("new text")), c.outcome);
    EXPECT_EQ(ReadFile(path), "new text");
    EXPECT_EQ(StatOf(path).st_ino == inode, c.outcome == SaveOutcome::InPlace);
    // The mask drops the file type: 0100640 & 07777 is 0640.
    EXPECT_EQ(StatOf(path).st_mode & 07777, 0640u);
    const Names left = Entries(folder.Path()); // no temporary file or copy stays
    // The parentheses keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(left, c.hardLink ? (Names {"f.txt", "other.txt"}) : (Names {"f.txt"}));
    if (c.hardLink) {
        EXPECT_EQ(ReadFile(folder / "other.txt"), "new text");
    }
}

// The row's name becomes part of the test name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SaveMethod, ::testing::ValuesIn(kMethods),
    [](const auto& row) { return std::string(row.param.name); });

TEST(SaveInPlace, WriteFailingHalfWayRestoresTheOldContentAndFails)
{
    CTempFolder folder;
    const std::string path = folder / "f.txt";
    const std::string old(3000, 'o');
    WriteFile(path, old);
    // The second name forces the write in place, while creating files in the folder still works.
    ASSERT_EQ(::link(path.c_str(), (folder / "other.txt").c_str()), 0);
    CRefusingFileSystem fs(CRefusingFileSystem::Step::WriteInPlace, FolderOfPath(path));

    // The refused write has put 2500 of the 5000 bytes over the old 3000 before it reports
    // failure.
    EXPECT_EQ(
        SaveFileKeepingRights(fs, path, WriteText(std::string(5000, 'n'))), SaveOutcome::Failed);
    EXPECT_EQ(ReadFile(path), old);
    EXPECT_EQ(ReadFile(folder / "other.txt"), old);
    // Once the old content is back, the copy made for it is gone.
    EXPECT_EQ(Entries(folder.Path()), (Names {"f.txt", "other.txt"}));
}

TEST(SaveInPlace, CopyStaysWhenTheOldContentCannotBeWrittenBack)
{
    CTempFolder folder;
    const std::string path = folder / "f.txt";
    const std::string old(3000, 'o');
    WriteFile(path, old);
    ASSERT_EQ(::link(path.c_str(), (folder / "other.txt").c_str()), 0);
    CRefusingFileSystem fs(CRefusingFileSystem::Step::WriteInPlaceAndRestore, FolderOfPath(path));

    EXPECT_EQ(
        SaveFileKeepingRights(fs, path, WriteText(std::string(5000, 'n'))), SaveOutcome::Failed);
    const Names left = Entries(folder.Path());
    // Must hold before left[0] is used. The third entry is the copy.
    ASSERT_EQ(left.size(), 3u);
    // rfind with position 0 looks only at the start, so this tests the prefix. 'C' sorts before
    // 'f' and 'o', which puts the copy first.
    EXPECT_EQ(left[0].rfind("C_", 0), 0u) << left[0];
    EXPECT_EQ(ReadFile(folder / left[0]), old);
}

TEST(SaveInPlace, BackupServesAsTheCopy)
{
    CTempFolder folder;
    const std::string path = folder / "f.txt";
    WriteFile(path, "old");
    ASSERT_EQ(::link(path.c_str(), (folder / "other.txt").c_str()), 0);
    CSaveJob job = WriteText("new and longer");
    // The callback makes the copy and reports its path through the second parameter. The save uses
    // this copy and makes no other, as the listing below shows.
    job.backup = [](const std::string& target, std::string& copy) {
        copy = target + ".bak";
        return CopyFileReplacing(CFileSystem::Default(), target, copy);
    };
    CRefusingFileSystem fs(CRefusingFileSystem::Step::WriteInPlace, FolderOfPath(path));
    EXPECT_EQ(SaveFileKeepingRights(fs, path, job), SaveOutcome::Failed);
    EXPECT_EQ(ReadFile(path), "old");
    EXPECT_EQ(Entries(folder.Path()), (Names {"f.txt", "f.txt.bak", "other.txt"}));

    // A new file layer that refuses nothing. The hard link still forces the write in place, and
    // the same job is run a second time.
    CRefusingFileSystem working(CRefusingFileSystem::Step::None, FolderOfPath(path));
    EXPECT_EQ(SaveFileKeepingRights(working, path, job), SaveOutcome::InPlace);
    EXPECT_EQ(ReadFile(folder / "other.txt"), "new and longer");
    // The backup is made anew from the content before this save, which the failed save had put
    // back to "old".
    EXPECT_EQ(ReadFile(path + ".bak"), "old");
}

TEST(SaveKeeps, AclEntriesAndTheGroupBits)
{
    CTempFolder folder;
    const std::string path = folder / "f.txt";
    WriteFile(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    bool ok = false;
    // Giving a named user rw raises the ACL mask to rw, while the entry of the owning group stays
    // at r.
    RunCommand("setfacl -m u:" + std::to_string(test::kNobody) + ":rw " + path, &ok);
    if (!ok)
        GTEST_SKIP() << "no ACLs here (setfacl from package acl, or the file system has none)";
    const std::string before = RunCommand("getfacl -n " + path);
    ASSERT_NE(before.find("user:" + std::to_string(test::kNobody) + ":rw-"), std::string::npos);

    // The rename is part of the check: a write in place would keep the ACL without any copying.
    EXPECT_EQ(SaveFileKeepingRights(CFileSystem::Default(), path, WriteText("new")),
        SaveOutcome::Renamed);
    EXPECT_EQ(ReadFile(path), "new");
    // -n prints numeric ids, so the comparison does not depend on user names.
    EXPECT_EQ(RunCommand("getfacl -n " + path), before);
    EXPECT_NE(before.find("group::r--"), std::string::npos) << before;
    // With an ACL the middle digit of the mode shows the mask and not the group's own right, so
    // 0640 has become 0660.
    EXPECT_EQ(StatOf(path).st_mode & 07777, 0660u); // the mask, as before
}

TEST(SaveKeeps, ExtendedAttributes)
{
    CTempFolder folder;
    const std::string path = folder / "f.txt";
    WriteFile(path, "old");
    const std::string value = "kept\0value", name = "user.corla.origin";
    // Not all file systems take user attributes; the test is skipped there and not failed.
    if (::setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) != 0)
        GTEST_SKIP() << "no user extended attributes here: " << std::strerror(errno);

    EXPECT_EQ(SaveFileKeepingRights(CFileSystem::Default(), path, WriteText("new")),
        SaveOutcome::Renamed);
    std::string read(64, '\0');
    const ssize_t got = ::getxattr(path.c_str(), name.c_str(), read.data(), read.size());
    // Stops before the resize, where -1 turned into an unsigned size would be huge.
    ASSERT_GE(got, 0) << std::strerror(errno);
    read.resize(static_cast<std::size_t>(got));
    EXPECT_EQ(read, value);
}

TEST(SaveRefuses, SymbolicLinkLoopWithoutReplacingIt)
{
    CTempFolder folder;
    const std::string a = folder / "a.txt";
    const std::string b = folder / "b.txt";
    // Each link points at the other, so following either one never reaches a file.
    ASSERT_EQ(::symlink(b.c_str(), a.c_str()), 0);
    ASSERT_EQ(::symlink(a.c_str(), b.c_str()), 0);
    EXPECT_EQ(
        SaveFileKeepingRights(CFileSystem::Default(), a, WriteText("x")), SaveOutcome::Failed);
    // is_symlink looks at the link itself, so it works in a loop. A rename over the link would
    // have left a plain file here.
    EXPECT_TRUE(std::filesystem::is_symlink(a));
    EXPECT_TRUE(std::filesystem::is_symlink(b));
    EXPECT_EQ(Entries(folder.Path()), (Names {"a.txt", "b.txt"}));
}

// Saving as an unprivileged user, on files that user may write but not replace: run as root
// the test prepares the folder and checks it after a child run as nobody has saved.
struct OtherUserCase
{
    const char* name;
    unsigned folderOwner; // 0 root, else nobody
    unsigned folderMode;
    unsigned fileOwner;
    unsigned fileGroup;
    unsigned fileMode;
};

// Nobody may write each file but cannot replace it: in the first folder it can create nothing, in
// the sticky one it cannot rename over another user's file, and in the third it cannot give a new
// file a group it is not in.
const OtherUserCase kOtherUserCases[] = {
    {"WritableFileInAReadOnlyFolder", 0, 0755, test::kNobody, test::kNobody, 0644},
    {"FileOfAnotherUserInAStickyFolder", 0, 01777, 0, 0, 0666},
    {"FileOfAGroupTheUserIsNotIn", test::kNobody, 0755, test::kNobody, 0, 0664},
};

class SaveAsOtherUser : public ::testing::TestWithParam<OtherUserCase>
{ };

TEST_P(SaveAsOtherUser, WritesInPlaceAndKeepsOwnerGroupAndMode)
{
    const OtherUserCase& c = GetParam();
    // A folder name here marks the child run. It only saves and checks the outcome, and must
    // return before the test for root, which it would not pass.
    if (const std::string child = test::ChildFolder(); !child.empty()) {
        EXPECT_EQ(SaveFileKeepingRights(
                      CFileSystem::Default(), child + "/f.txt", WriteText("saved by nobody")),
            SaveOutcome::InPlace);
        return;
    }
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the files to other users";
    CTempFolder folder;
    const std::string work = folder / "work";
    const std::string path = work + "/f.txt";
    // Lets nobody pass through the outer folder to reach the work folder.
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(work.c_str(), 0755), 0);
    WriteFile(path, "old text of the file");
    ASSERT_EQ(::chown(path.c_str(), c.fileOwner, c.fileGroup), 0);
    ASSERT_EQ(::chmod(path.c_str(), c.fileMode), 0);
    ASSERT_EQ(::chown(work.c_str(), c.folderOwner, c.folderOwner), 0);
    // chmod is not filtered by the umask as the mode given to mkdir is, so 01777 is set in full.
    ASSERT_EQ(::chmod(work.c_str(), c.folderMode), 0);

    std::string skip;
    const bool passed = test::RunCurrentTestAsNobody(work, skip);
    // A child that could not be run as nobody gives a reason to skip, which is kept apart from a
    // failed save.
    if (!skip.empty())
        GTEST_SKIP() << skip;
    EXPECT_TRUE(passed);
    EXPECT_EQ(ReadFile(path), "saved by nobody");
    const struct stat st = StatOf(path);
    EXPECT_EQ(st.st_uid, c.fileOwner);
    EXPECT_EQ(st.st_gid, c.fileGroup);
    EXPECT_EQ(st.st_mode & 07777, c.fileMode);
    EXPECT_EQ(Entries(work), (Names {"f.txt"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveAsOtherUser, ::testing::ValuesIn(kOtherUserCases),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace corla
