#include "platform/RecoveryFolder.h"

#include "platform/FileSave.h"
#include "platform/FileSystem.h"
#include "tests/platform/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corla {
namespace {

using test::CTempFolder;
using test::ReadFile;
using test::WriteFile;

/// XDG_STATE_HOME pointed at `path` while it lives.
class CStateHome
{
public:
    explicit CStateHome(const std::string& path)
    {
        if (const char* old = std::getenv("XDG_STATE_HOME"))
            m_old = old;
        ::setenv("XDG_STATE_HOME", path.c_str(), 1);
    }
    ~CStateHome()
    {
        if (m_old.empty())
            ::unsetenv("XDG_STATE_HOME");
        else
            ::setenv("XDG_STATE_HOME", m_old.c_str(), 1);
    }
    CStateHome(const CStateHome&) = delete;
    CStateHome& operator=(const CStateHome&) = delete;

private:
    std::string m_old;
};

unsigned ModeOf(const std::string& path)
{
    struct stat st
    { };
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Made 0700 where missing; refused when others may enter it or when it is a link, also a link
// to a private folder of ours.
TEST(RecoveryFolder, IsMadePrivateAndRefusedOtherwise)
{
    CTempFolder temp;
    const std::string state = temp / "state";
    CStateHome home(state);
    const std::string folder = RecoveryFolder();
    EXPECT_EQ(folder, state + "/corla/recovery");
    EXPECT_EQ(ModeOf(folder), 0700u);
    EXPECT_EQ(ModeOf(state + "/corla"), 0700u);
    EXPECT_EQ(RecoveryFolder(), folder) << "the second call takes the folder that is there";

    ASSERT_EQ(::chmod(folder.c_str(), 0750), 0);
    std::string problem;
    EXPECT_EQ(RecoveryFolder(&problem), "");
    EXPECT_NE(problem.find("not a private folder"), std::string::npos) << problem;
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);

    const std::string elsewhere = temp / "elsewhere";
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
    ASSERT_EQ(::rename(folder.c_str(), (temp / "moved").c_str()), 0);
    ASSERT_EQ(::symlink(elsewhere.c_str(), folder.c_str()), 0);
    EXPECT_EQ(RecoveryFolder(), "");
    EXPECT_FALSE(IsPrivateFolder(folder));
    EXPECT_TRUE(IsPrivateFolder(elsewhere));
}

// A file whose lock a running instance holds is never taken; a free one is, once.
TEST(RecoveryFolder, TakesOnlyFilesWhoseLockIsFree)
{
    CTempFolder temp;
    WriteFile(temp / "a.journal", "a");
    WriteFile(temp / "b.journal", "b");
    WriteFile(temp / "c.other", "c");
    const int held = ::open((temp / "a.journal").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    {
        std::vector<CLeftFile> left = TakeLeftFiles(temp.Path(), ".journal");
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].Path(), temp / "b.journal");
        std::string bytes;
        EXPECT_TRUE(left[0].ReadAll(bytes));
        EXPECT_EQ(bytes, "b");
        EXPECT_TRUE(TakeLeftFiles(temp.Path(), ".journal").empty()) << "taken already";
        EXPECT_TRUE(left[0].Remove());
    }
    ::close(held);
    EXPECT_EQ(TakeLeftFiles(temp.Path(), ".journal").size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(temp / "b.journal"));
}

// A save in place keeps its copy of the old content in the recovery folder, with a note that
// names the file and is locked while the save runs; both go when the save is done.
TEST(RecoveryFolder, ASaveInPlaceKeepsItsCopyThereUntilItEnds)
{
    CTempFolder temp;
    const std::string kept = temp / "recovery";
    ASSERT_EQ(::mkdir(kept.c_str(), 0700), 0);
    const std::string path = temp / "f.txt";
    WriteFile(path, "old content");
    ASSERT_EQ(::link(path.c_str(), (temp / "other.txt").c_str()), 0); // no rename then
    SetKeptCopyFolder(kept);
    bool seen = false;
    CSaveJob job;
    job.write = [&](CFileSystem& fs, int fd) {
        std::vector<CLeftFile> notes = TakeLeftFiles(kept, kKeptCopyNoteSuffix);
        EXPECT_TRUE(notes.empty()) << "the running save holds its note";
        for (const auto& entry : std::filesystem::directory_iterator(kept)) {
            const std::string name = entry.path().string();
            if (name.size() > 4 && name.substr(name.size() - 4) == kKeptCopyNoteSuffix) {
                EXPECT_EQ(ReadFile(name), path + "\n");
                EXPECT_EQ(ReadFile(name.substr(0, name.size() - 4)), "old content");
                seen = true;
            }
        }
        const std::string text = "new";
        return fs.WriteAll(fd, text.data(), text.size());
    };
    EXPECT_EQ(SaveFileKeepingRights(CFileSystem::Default(), path, job), SaveOutcome::InPlace);
    SetKeptCopyFolder({});
    EXPECT_TRUE(seen);
    EXPECT_EQ(ReadFile(path), "new");
    EXPECT_TRUE(std::filesystem::is_empty(kept));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.Path()),
                  std::filesystem::directory_iterator()),
        3)
        << "nothing beside the file";
}

} // namespace
} // namespace corla
