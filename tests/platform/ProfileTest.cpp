/*
 * Exercises the functions that find, read and write the program's settings file, and the ones that
 * read values from any file of the same format. Most tests set a profile path, write a file
 * directly or through the profile functions, and then compare what the getters return with the
 * bytes on disk. The path is shared by the whole process, so tests clear it when they are done.
 * Several tests change the file behind the reader's back, since values kept in memory must never
 * hide a newer file. Failing writes have to return false and leave both the old file and the old
 * values in place.
 */
#include "platform/Profile.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace corla {
namespace {

using test::CTempFolder;
using test::ReadFile;
using test::WriteFile;

// Everything up to the last "/" is kept and Corla.ini is put behind it; dots play no part. Without
// a "/" the whole input is kept, so "corla" gives "corlaCorla.ini".
TEST(SettingsPathFromExe, ReplacesFileNameByCorlaIni)
{
    struct Case
    {
        const char* exe;
        const char* settings;
    };
    const Case cases[] = {
        {"/opt/tools/editor/corla", "/opt/tools/editor/Corla.ini"},
        {"/usr/bin/Corla", "/usr/bin/Corla.ini"},
        {"/Corla", "/Corla.ini"},
        {"/a.b/c.d", "/a.b/Corla.ini"},
        {"/folder/", "/folder/Corla.ini"},
        {"relative/corla", "relative/Corla.ini"},
        {"C:\\Tools\\edit.exe", "C:\\Tools\\edit.exeCorla.ini"}, // no "/": appended unchanged
        {"corla", "corlaCorla.ini"},
        {"", "Corla.ini"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SettingsPathFromExe(c.exe), c.settings) << c.exe;
}

TEST(ExecutablePath, NamesThisProgram)
{
    const std::string exe = ExecutablePath();
    // front() on an empty string is undefined, so the test must stop here if the path is not
    // known.
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(exe.front(), '/');
    // Tied to the name of the test program: renaming the build target means changing this line.
    EXPECT_EQ(std::filesystem::path(exe).filename(), "test_platform");
    const std::string folder = ExecutableFolder();
    // The folder includes its final "/", so callers can append a file name directly.
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(exe.substr(0, folder.size()), folder);
    EXPECT_EQ(SettingsPathFromExe(exe), folder + "Corla.ini");
}

// Runs `check` as a user who may not write into folders made read-only (root may): in a child
// process that drops to "nobody" when this one is root. Returns the child's exit status.
template <typename Check> int RunAsOrdinaryUser(Check check)
{
    // The child gets a copy of the memory, so environment variables and the profile path that
    // check() sets there do not reach the parent.
    const pid_t child = ::fork();
    if (child == 0) {
        // The group has to change first, because after setuid() the process no longer has the
        // right to change it. _exit() leaves without running exit handlers or flushing output
        // buffers copied from the parent.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(99);
        ::_exit(check() ? 0 : 1);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

TEST(ChooseSettingsLocation, WritableProgramFolderKeepsCorlaIniBesideTheExecutable)
{
    CTempFolder folder;
    const CSettingsLocation location = ChooseSettingsLocation(folder / "Corla");
    EXPECT_EQ(location.path, folder / "Corla.ini");
    // No seed is needed here, as the settings file itself lies beside the program.
    EXPECT_EQ(location.seed, "");
}

// The work is done in a child because root may write into a read-only folder, which would make the
// program folder look writable. The folders get their modes by chmod() as well, since the umask
// can take bits away from mkdir().
TEST(ChooseSettingsLocation, ReadOnlyProgramFolderUsesTheUsersConfigFolderSeededFromBeside)
{
    CTempFolder folder;
    ::chmod(folder.Path().c_str(), 0755);
    const std::string program = folder / "lib";
    const std::string config = folder / "config";
    ::mkdir(program.c_str(), 0755);
    ::mkdir(config.c_str(), 0777);
    ::chmod(config.c_str(), 0777);
    // Written before the folder becomes read-only. The folder is made writable again after the
    // child has ended, so that its content can be removed.
    WriteFile(program + "/Corla.ini", "[Editor]\nTabSize=8\n");
    ::chmod(program.c_str(), 0555);
    const int status = RunAsOrdinaryUser([&] {
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        // Choosing the location also creates the corla folder: it is checked right below, before
        // anything is written, and must have mode 0700.
        const CSettingsLocation location = ChooseSettingsLocation(program + "/Corla");
        struct stat st;
        // Returns false instead of using EXPECT, because a failure recorded in the child would
        // never reach the parent's test result.
        if (location.path != config + "/corla/Corla.ini" || location.seed != program + "/Corla.ini"
            || ::stat((config + "/corla").c_str(), &st) != 0 || (st.st_mode & 0777) != 0700)
            return false;
        SetProfilePath(location.path, location.seed);
        // The order of the steps matters. The first read finds no own file and takes 8 from the
        // seed instead of the default 4. The first write then carries the seed's content into the
        // new file together with FontSize, and the seed stays as it was.
        const bool ok = GetProfileInt("Editor", "TabSize", 4) == 8
            && WriteProfileInt("Editor", "FontSize", 12)
            && ReadFile(location.path) == "[Editor]\nTabSize=8\nFontSize=12\n"
            && ReadFile(location.seed) == "[Editor]\nTabSize=8\n";
        SetProfilePath(std::string());
        return ok;
    });
    ::chmod(program.c_str(), 0755);
    // 1 means that the check failed, 99 that the child could not change its user, and 98 that it
    // did not end by a normal exit.
    EXPECT_EQ(status, 0);
}

TEST(ChooseSettingsLocation, UsersCopyWinsOverTheSeedOnceItExists)
{
    CTempFolder folder;
    WriteFile(folder / "seed.ini", "[Main]\nLangDLL=/seed.clm\n");
    WriteFile(folder / "own.ini", "[Main]\nLangDLL=/own.clm\n");
    SetProfilePath(folder / "own.ini", folder / "seed.ini");
    EXPECT_EQ(GetProfileString("Main", "LangDLL", ""), "/own.clm");
    // With the own file gone the seed counts again, so the choice is made when reading and not
    // once in SetProfilePath.
    std::filesystem::remove(folder / "own.ini");
    EXPECT_EQ(GetProfileString("Main", "LangDLL", ""), "/seed.clm");
    SetProfilePath(std::string());
}

class CProfile : public testing::Test
{
protected:
    void SetUp() override
    {
        m_path = m_folder / "Corla.ini";
        SetProfilePath(m_path);
    }
    // Runs before m_folder is destroyed, so the profile never points into a removed folder.
    void TearDown() override { SetProfilePath(std::string()); }

    CTempFolder m_folder;
    std::string m_path;
};

TEST_F(CProfile, MissingFileGivesDefaultsAndFirstWriteCreatesIt)
{
    EXPECT_EQ(GetProfileString("Main", "LangDLL", "dflt"), "dflt");
    EXPECT_EQ(GetProfileInt("Settings", "PreviewPages", 7), 7);
    // Reading alone must not create the file.
    EXPECT_FALSE(std::filesystem::exists(m_path));

    EXPECT_TRUE(WriteProfileString("Main", "LangDLL", "/x/y.clm"));
    EXPECT_TRUE(WriteProfileInt("Settings", "PreviewPages", -2));
    // Sections appear in the order of their first write, with a blank line between them.
    EXPECT_EQ(ReadFile(m_path), "[Main]\nLangDLL=/x/y.clm\n\n[Settings]\nPreviewPages=-2\n");
    EXPECT_EQ(GetProfileString("MAIN", "langdll", ""), "/x/y.clm");
    EXPECT_EQ(GetProfileInt("settings", "previewpages", 0), -2);
    // The stored path is a value without a leading number, so the default 5 does not apply.
    EXPECT_EQ(GetProfileInt("Main", "LangDLL", 5), 0) << "no number reads 0";
}

TEST_F(CProfile, NoPathMeansDefaultsAndNoWrites)
{
    SetProfilePath(std::string());
    EXPECT_EQ(GetProfilePath(), "");
    EXPECT_EQ(GetProfileString("Main", "LangDLL", "d"), "d");
    EXPECT_EQ(GetProfileInt("Main", "X", 3), 3);
    EXPECT_FALSE(WriteProfileString("Main", "LangDLL", "x"));
    EXPECT_FALSE(WriteProfileInt("Main", "X", 1));
    // The refused writes must not have gone to some fallback file in this folder either.
    EXPECT_TRUE(std::filesystem::is_empty(m_folder.Path()));
}

// Uses CR LF throughout to show that new lines take over the line ends of the file. The changed
// line keeps its spelling "TabSize = " although the write says "tabsize", and " x " is stored in
// quotes because its outer blanks would be trimmed on reading.
TEST_F(CProfile, WriteKeepsCommentsAndOrderOfStoredFile)
{
    const std::string stored = "; Corla settings\r\n"
                               "[Editor]\r\n"
                               "TabSize = 4\r\n"
                               "; the font\r\n"
                               "FontName=\"Courier New\"\r\n"
                               "\r\n"
                               "[Recent File List]\r\n"
                               "File1=/home/a.txt\r\n";
    WriteFile(m_path, stored);
    EXPECT_EQ(GetProfileString("Editor", "FontName", ""), "Courier New");
    EXPECT_TRUE(WriteProfileInt("editor", "tabsize", 8));
    EXPECT_TRUE(WriteProfileString("Recent File List", "File2", "/home/b.txt"));
    EXPECT_TRUE(WriteProfileString("Find", "What", " x "));
    EXPECT_EQ(ReadFile(m_path),
        "; Corla settings\r\n"
        "[Editor]\r\n"
        "TabSize = 8\r\n"
        "; the font\r\n"
        "FontName=\"Courier New\"\r\n"
        "\r\n"
        "[Recent File List]\r\n"
        "File1=/home/a.txt\r\n"
        "File2=/home/b.txt\r\n"
        "\r\n"
        "[Find]\r\n"
        "What=\" x \"\r\n");
    EXPECT_EQ(GetProfileString("Find", "What", ""), " x ");
}

TEST_F(CProfile, DeleteKeyRemovesItsLine)
{
    WriteFile(m_path, "[Recent File List]\nFile1=a\nFile2=b\n");
    EXPECT_TRUE(DeleteProfileKey("Recent File List", "File2"));
    // Deleting a key that is not there succeeds, since the wanted state already holds.
    EXPECT_TRUE(DeleteProfileKey("Recent File List", "File9"));
    EXPECT_EQ(ReadFile(m_path), "[Recent File List]\nFile1=a\n");
    EXPECT_EQ(GetProfileString("Recent File List", "File2", "none"), "none");
}

TEST_F(CProfile, UnchangedValueDoesNotRewriteFile)
{
    WriteFile(m_path, "[A]\nk=1\n");
    struct stat before;
    ASSERT_EQ(::stat(m_path.c_str(), &before), 0);
    EXPECT_TRUE(WriteProfileInt("A", "k", 1));
    struct stat after;
    ASSERT_EQ(::stat(m_path.c_str(), &after), 0);
    // A real write puts a new file in place of the old one, which changes the inode number; the
    // same number shows that nothing was written.
    EXPECT_EQ(before.st_ino, after.st_ino);
}

// Each step changes the file in a way that a different mark reveals: size, modification time,
// identity, or existence. A cache that left out one of these would return the value of the step
// before.
TEST_F(CProfile, ReadsSeeChangesMadeByOthers)
{
    WriteFile(m_path, "[A]\nk=1\n");
    EXPECT_EQ(GetProfileInt("A", "k", 0), 1);

    WriteFile(m_path, "[A]\nk=22\n"); // in place, other size
    EXPECT_EQ(GetProfileInt("A", "k", 0), 22);

    // In place with the same size: only the modification time tells.
    WriteFile(m_path, "[A]\nk=33\n");
    // The access time is left alone and the modification time gets a fixed old value. Two quick
    // writes could otherwise fall on the same time stamp and look unchanged.
    const timespec times[2] = {{0, UTIME_OMIT}, {1000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, m_path.c_str(), times, 0), 0);
    EXPECT_EQ(GetProfileInt("A", "k", 0), 33);

    // Replaced by rename, as another instance of the program writes.
    const std::string other = m_folder / "other.ini";
    WriteFile(other, "[A]\nk=44\n");
    // The new file has the same size as the old one, so size alone would not give the change away.
    ASSERT_EQ(std::rename(other.c_str(), m_path.c_str()), 0);
    EXPECT_EQ(GetProfileInt("A", "k", 0), 44);

    std::filesystem::remove(m_path);
    // A removed file must give the default again, not the 44 read before.
    EXPECT_EQ(GetProfileInt("A", "k", 0), 0);
    WriteFile(m_path, "[A]\nk=55\n");
    EXPECT_EQ(GetProfileInt("A", "k", 0), 55);
}

TEST_F(CProfile, OwnWriteIsReadWithoutStaleCache)
{
    // Reads once while the file is missing, so that a remembered absence would be noticed after
    // the first write.
    EXPECT_EQ(GetProfileInt("A", "k", -1), -1);
    // All five values have one digit, so the file keeps its size and cannot be told apart by that.
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(WriteProfileInt("A", "k", i));
        EXPECT_EQ(GetProfileInt("A", "k", -1), i);
    }
}

TEST_F(CProfile, MalformedFilesNeverCrashAndKeepTheirBytes)
{
    struct Case
    {
        const char* name;
        std::string text;
        int expectedK; // of section A, default -1
    };
    std::string binary;
    // 7919 is odd, so each run of 256 steps yields every byte value once. The data is the same in
    // each run of the test, which keeps failures repeatable.
    for (int i = 0; i < 4096; ++i)
        binary += static_cast<char>((i * 7919) & 0xFF);
    // "[A" without its bracket opens no section, so k=3 stands before any section and is ignored.
    // In NulInsideLine the length 10 is given explicitly, as the string would otherwise end at the
    // NUL; the value is cut there and reads 6.
    const Case cases[] = {
        {"Binary", binary, -1},
        {"OnlyNul", std::string(100, '\0'), -1},
        {"LinesWithoutEquals", "[A]\nno equals here\nk\n", -1},
        {"KeyBeforeSection", "k=1\n[A]\n", -1},
        {"HeaderWithoutBracket", "[A\nk=3\n", -1},
        {"BracketOnly", "[\n]\n[A]\nk=4\n", 4},
        {"HugeLine", "[A]\nk=5\nx=" + std::string(1 << 20, 'y') + "\n", 5},
        {"NulInsideLine", std::string("[A]\nk=6\0x\n", 10), 6},
    };
    for (const Case& c : cases) {
        WriteFile(m_path, c.text);
        EXPECT_EQ(GetProfileInt("A", "k", -1), c.expectedK) << c.name;
        EXPECT_EQ(GetProfileString("B", "k", "d"), "d") << c.name;
        ASSERT_TRUE(WriteProfileInt("B", "new", 1)) << c.name;
        const std::string after = ReadFile(m_path);
        // Section B is new and goes to the end, so all old bytes must still stand in front of it,
        // unreadable ones included.
        EXPECT_EQ(after.substr(0, c.text.size()), c.text) << c.name;
        EXPECT_EQ(GetProfileInt("B", "new", 0), 1) << c.name;
    }
}

TEST_F(CProfile, FailedWriteReturnsFalseAndLosesNothing)
{
    struct Case
    {
        const char* name;
        std::string path;
        // Creates the obstacle at the path just before its row runs; the first row needs none,
        // because its parent folder is missing.
        void (*prepare)(const std::string& path);
    };
    const Case cases[] = {
        {"FolderMissing", m_folder / "missing/Corla.ini", [](const std::string&) {}},
        {"PathIsFolder", m_folder / "dir.ini",
            [](const std::string& p) { ::mkdir(p.c_str(), 0755); }},
        {"PathIsFifo", m_folder / "fifo.ini",
            [](const std::string& p) { ::mkfifo(p.c_str(), 0644); }},
    };
    for (const Case& c : cases) {
        c.prepare(c.path);
        SetProfilePath(c.path);
        // For the FIFO this also shows that reading returns instead of waiting for a writer.
        EXPECT_EQ(GetProfileString("Main", "LangDLL", "d"), "d") << c.name;
        EXPECT_FALSE(WriteProfileString("Main", "LangDLL", "x")) << c.name;
        EXPECT_FALSE(WriteProfileInt("Settings", "PreviewPages", 2)) << c.name;
        EXPECT_EQ(GetProfileString("Main", "LangDLL", "d"), "d") << c.name;
    }
    // A write does not create missing parent folders.
    EXPECT_FALSE(std::filesystem::exists(m_folder / "missing"));
    EXPECT_TRUE(std::filesystem::is_directory(m_folder / "dir.ini"));
    // The obstacles must still be what they were; replacing the FIFO with a regular file would
    // have made the write succeed.
    EXPECT_TRUE(std::filesystem::is_fifo(m_folder / "fifo.ini"));
}

TEST_F(CProfile, WriteFailingOnFullDiskKeepsOldFileAndValues)
{
    WriteFile(m_path, "[A]\nk=old\n");
    EXPECT_EQ(GetProfileString("A", "k", ""), "old");
    // Without this the signal for exceeding the limit would end the test program before write()
    // could report an error.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 100;
    ::setrlimit(RLIMIT_FSIZE, &small);
    // 400 characters do not fit into the limit of 100 bytes. The result is checked only after
    // limit and signal handler are restored, as the limit also applies to test output sent to a
    // file.
    const bool written = WriteProfileString("A", "k", std::string(400, 'n'));
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(ReadFile(m_path), "[A]\nk=old\n");
    // The value that could not be written must not live on in memory, or the program would show a
    // setting that is lost at the next start.
    EXPECT_EQ(GetProfileString("A", "k", ""), "old");
}

TEST_F(CProfile, ValueThatCannotBeStoredIsRefused)
{
    WriteFile(m_path, "[Main]\nLangDLL=\n");
    // Stored as it is, this text would add a second [Main] section with its own LangDLL.
    EXPECT_FALSE(WriteProfileString("Find", "What", "a\n[Main]\nLangDLL=/evil.clm"));
    EXPECT_FALSE(WriteProfileString("Find", "a=b", "v"));
    EXPECT_EQ(ReadFile(m_path), "[Main]\nLangDLL=\n");
}

TEST_F(CProfile, SymlinkedSettingsFileStaysALink)
{
    const std::string real = m_folder / "real.ini";
    WriteFile(real, "[A]\nk=1\n");
    ::chmod(real.c_str(), 0600);
    ASSERT_EQ(::symlink("real.ini", m_path.c_str()), 0);
    EXPECT_EQ(GetProfileInt("A", "k", 0), 1);
    EXPECT_TRUE(WriteProfileInt("A", "k", 2));
    EXPECT_TRUE(std::filesystem::is_symlink(m_path));
    EXPECT_EQ(ReadFile(real), "[A]\nk=2\n");
    struct stat st;
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    // The mode must be that of the link's target; a replacement file with default permissions
    // could open the settings to other users.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Each write changes one key in a file shared by all threads. If two writes started from the same
// old text, the later one would drop the other's key, so the 60 keys are counted on after all
// threads have ended.
TEST_F(CProfile, ConcurrentReadersAndWritersLoseNoKey)
{
    constexpr int kThreads = 4;
    constexpr int kKeys = 15;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            const std::string section = "T" + std::to_string(t);
            for (int k = 0; k < kKeys; ++k) {
                // Values run from 0 to 314 without repeats, so one that lands under the wrong key
                // is noticed too. The result is not checked here; a failed write shows up in the
                // loop after join().
                WriteProfileInt(section, "K" + std::to_string(k), t * 100 + k);
                GetProfileInt("T0", "K0", 0);
                GetProfileString(section, "K" + std::to_string(k), "");
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t) {
        for (int k = 0; k < kKeys; ++k) {
            // The default -1 is never written and therefore marks a lost key.
            EXPECT_EQ(
                GetProfileInt("T" + std::to_string(t), "K" + std::to_string(k), -1), t * 100 + k);
        }
    }
}

// Sets no profile path, because the functions tested here are given their file with each call.
class CIniReader : public testing::Test
{
protected:
    CTempFolder m_folder;
};

TEST_F(CIniReader, ReadsValuesAndSectionsOfAnyFile)
{
    const std::string scheme = m_folder / "cpp.csx";
    WriteFile(scheme,
        "[General]\n"
        "Name = C++\n"
        "TabSize=4\n"
        "[Keywords1]\n"
        "; types\n"
        "int\n"
        "  unsigned long  \n"
        "\n"
        "operator==\n");
    EXPECT_EQ(GetIniString(scheme, "general", "name", ""), "C++");
    EXPECT_EQ(GetIniInt(scheme, "General", "TabSize", 8), 4);
    EXPECT_EQ(GetIniInt(scheme, "General", "Missing", 8), 8);
    // "operator==" contains "=" but must come back whole: a section read as a list is not split
    // into keys and values.
    const std::vector<std::string> expected = {"int", "unsigned long", "operator=="};
    EXPECT_EQ(GetIniSection(scheme, "KEYWORDS1"), expected);
    EXPECT_TRUE(GetIniSection(scheme, "Keywords2").empty());

    // Same path with new content, so an answer remembered from the first read would be wrong.
    WriteFile(scheme, "[General]\nName=Changed C++\n");
    EXPECT_EQ(GetIniString(scheme, "General", "Name", ""), "Changed C++");
}

TEST_F(CIniReader, UnusableFilesGiveDefaults)
{
    ::mkdir((m_folder / "dir.csx").c_str(), 0755);
    ::mkfifo((m_folder / "fifo.csx").c_str(), 0644);
    // The empty string stands for "no file" and behaves like a missing one.
    for (const std::string& path :
        {m_folder / "missing.csx", m_folder / "dir.csx", m_folder / "fifo.csx", std::string()}) {
        EXPECT_EQ(GetIniString(path, "General", "Name", "d"), "d") << path;
        EXPECT_EQ(GetIniInt(path, "General", "TabSize", 3), 3) << path;
        EXPECT_TRUE(GetIniSection(path, "General").empty()) << path;
    }
}

// Between the two reads of any file 79 others are read. An entry that was dropped must be loaded
// again, and one mixed up with another would return the wrong index.
TEST_F(CIniReader, ManyFilesReadCorrectlyPastTheCache)
{
    for (int i = 0; i < 80; ++i) {
        const std::string path = m_folder / ("s" + std::to_string(i) + ".csx");
        WriteFile(path, "[General]\nIndex=" + std::to_string(i) + "\n");
    }
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 80; ++i) {
            const std::string path = m_folder / ("s" + std::to_string(i) + ".csx");
            EXPECT_EQ(GetIniInt(path, "General", "Index", -1), i);
        }
    }
}

} // namespace
} // namespace corla
