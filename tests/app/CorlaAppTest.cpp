/*
 * Checks how the application object starts and exits: where it finds its settings, how it loads a
 * language module, and what it writes back. A temporary folder stands in for the program folder,
 * and a test prepares Corla.ini and the modules there before calling InitInstance with an
 * executable path inside it. ExitInstance stores the recent files and the preview pages and
 * returns to the built-in resources, so file contents are mostly compared after it. The
 * application object itself is made once, outside these tests, and is started again and again, so
 * state left by one start would show in the next.
 */
#include "app/CorlaApp.h"

#include "app/MainFrame.h"
#include "framework/Prompts.h"
#include "framework/RecentFileList.h"
#include "platform/Profile.h"
#include "platform/ResourceSet.h"
#include "resources/BuiltInResources.h"
#include "resources/ResourceIds.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace corla {
namespace {

struct CMessage
{
    QString text;
    MsgIcon icon;
};

/// Records every message instead of showing it.
class CRecordingPrompts final : public IUserPrompts
{
public:
    // Answers at once, so a start that reports an error does not wait for a user.
    MsgAnswer MessageBox(QWidget*, const QString& text, MsgButtons, MsgIcon icon) override
    {
        messages.push_back({text, icon});
        return MsgAnswer::Ok;
    }
    QStringList GetOpenFileNames(QWidget*, const CFileDialogRequest&) override { return {}; }
    QString GetSaveFileName(QWidget*, const CFileDialogRequest&) override { return {}; }
    bool OpenWithDefaultProgram(const QString&) override { return false; }

    std::vector<CMessage> messages;
};

// Replaces the whole file. Binary mode here and in ReadFile keeps the line ends as they are, so
// settings files can be compared byte by byte.
void WriteFile(const std::string& path, std::string_view text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class CCorlaAppTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "corla-app-XXXXXX").string();
        // mkdtemp writes the chosen name over the X characters of the pattern, which is why the
        // folder name is taken from the pattern afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        // No such file is created; the path only tells InitInstance which folder is the program's.
        m_exe = m_folder + "/Corla";
        m_ini = m_folder + "/Corla.ini";
        std::filesystem::create_directory(m_folder + "/Languages");
        SetUserPrompts(&m_prompts);
    }
    void TearDown() override
    {
        // Exit comes first, while the recorder, the settings path and the folder are still in
        // place, because it may write settings. The recorder is a member of the test, so it must
        // be unset before the test object goes away.
        App().ExitInstance();
        SetUserPrompts(nullptr);
        SetProfilePath(std::string());
        std::filesystem::remove_all(m_folder);
    }

    static CCorlaApp& App() { return *TheApp(); }

    CRecordingPrompts m_prompts;
    std::string m_folder;
    std::string m_exe;
    std::string m_ini;
};

TEST_F(CCorlaAppTest, SettingsFileLiesBesideTheExecutable)
{
    ASSERT_TRUE(App().InitInstance(m_exe));
    EXPECT_EQ(App().SettingsPath(), m_ini);
    EXPECT_EQ(GetProfilePath(), m_ini);
    ASSERT_NE(App().MainWindow(), nullptr);
    // Started without a file: one new document, named in the title.
    EXPECT_EQ(App().MainWindow()->windowTitle(), "Corla - [Text file 1]");
    EXPECT_TRUE(App().MainWindow()->isVisible());
}

// The built-in script without the block that starts with `header` (up to its closing END at
// the start of a line).
std::string ScriptWithout(const std::string& header)
{
    std::string script(BuiltInResourceScript());
    // The line breaks around the header make it match a whole line, and those around END skip an
    // indented END inside the block.
    const std::size_t at = script.find("\n" + header + "\n");
    const std::size_t end = script.find("\nEND\n", at);
    EXPECT_NE(at, std::string::npos) << header;
    EXPECT_NE(end, std::string::npos) << header;
    // Erases from the line break before the header up to the END, whose own line break stays. With
    // "A\nMENU 100\nx\nEND\nB", at is 1 and end is 12, so 15 characters go and "A\nB" is left.
    return script.erase(at, end + 4 - at);
}

// A module that cannot be used must not stop the program: the start succeeds with the built-in
// resources, reports one error and empties the LangDLL entry, so that the next start is silent.
TEST_F(CCorlaAppTest, LanguageModuleThatFailsIsClearedAndReported)
{
    const std::string missing = m_folder + "/Languages/Deutsch.clm";
    const std::string invalid = m_folder + "/Languages/Broken.clm";
    WriteFile(invalid, "this is no resource script {{{\n");
    const std::string noMenu = m_folder + "/Languages/NoMenu.clm";
    WriteFile(noMenu, ScriptWithout("MENU 100"));
    const std::string noToolbar = m_folder + "/Languages/NoToolbar.clm";
    WriteFile(noToolbar, ScriptWithout("TOOLBAR 101"));
    const std::string noKeys = m_folder + "/Languages/NoKeys.clm";
    WriteFile(noKeys, ScriptWithout("ACCELERATORS 100"));
    const std::string folder = m_folder + "/Languages";
    struct Case
    {
        const char* name;
        std::string module;
        int error;
    };
    // A file that cannot be found gives ENOENT. A file that is there but is no resource script, or
    // lacks the main menu, a toolbar or a key table, gives EINVAL. A missing dialog or string is
    // not in this table, because those are filled in from the built-in resources.
    const Case cases[] = {
        {"Missing", missing, ENOENT},
        {"NoResourceScript", invalid, EINVAL},
        {"MissingFolder", m_folder + "/Nowhere/Francais.clm", ENOENT},
        {"LacksTheMainMenu", noMenu, EINVAL},
        {"LacksAToolbar", noToolbar, EINVAL},
        {"LacksAKeyTable", noKeys, EINVAL},
    };
    for (const Case& c : cases) {
        // The comment and the FileTypes entry are there to show that clearing LangDLL leaves the
        // rest of the file as it was.
        WriteFile(m_ini, "; mine\n[Main]\nLangDLL=" + c.module + "\nFileTypes=1\n");
        m_prompts.messages.clear();
        ASSERT_TRUE(App().InitInstance(m_exe)) << c.name;

        ASSERT_EQ(m_prompts.messages.size(), 1u) << c.name;
        EXPECT_EQ(m_prompts.messages[0].text.toStdString(),
            c.module + ", " + std::to_string(c.error) + ": error while loading language module")
            << c.name;
        EXPECT_EQ(m_prompts.messages[0].icon, MsgIcon::Error) << c.name;
        EXPECT_EQ(ReadFile(m_ini), "; mine\n[Main]\nLangDLL=\nFileTypes=1\n") << c.name;
        EXPECT_EQ(App().LanguageModule(), "") << c.name;
        EXPECT_EQ(LoadString(IDS_APP_TITLE), "Corla") << c.name;
        EXPECT_NE(App().MainWindow(), nullptr) << c.name;

        // The next start uses the built-in resources without a word.
        m_prompts.messages.clear();
        ASSERT_TRUE(App().InitInstance(m_exe)) << c.name;
        EXPECT_TRUE(m_prompts.messages.empty()) << c.name;
        App().ExitInstance();
    }
}

// No module is named when the settings file is absent, when the value is blank or only spaces, or
// when LangDLL stands in another section. Neither start nor exit may then create or change the
// file.
TEST_F(CCorlaAppTest, NoLanguageModuleMeansNoMessageAndNoWrite)
{
    const std::string_view files[] = {
        "", "[Main]\nLangDLL=\n", "[Main]\nLangDLL=   \n", "[Other]\nLangDLL=/x.clm\n"};
    for (std::string_view file : files) {
        // An empty entry stands for no settings file at all, so one left by an earlier round is
        // removed.
        if (file.empty())
            std::filesystem::remove(m_ini);
        else
            WriteFile(m_ini, file);
        ASSERT_TRUE(App().InitInstance(m_exe));
        EXPECT_TRUE(m_prompts.messages.empty()) << file;
        App().ExitInstance();
        EXPECT_EQ(std::filesystem::exists(m_ini), !file.empty()) << file;
        if (!file.empty()) {
            EXPECT_EQ(ReadFile(m_ini), file);
        }
    }
}

TEST_F(CCorlaAppTest, LanguageModuleReplacesTheResourcesUntilExit)
{
    std::string script(BuiltInResourceScript());
    // The closing quote belongs to the search text, so this finds the entry whose whole text is
    // the title and not a longer one.
    const std::string title = "57344 \"Corla\"";
    const std::size_t at = script.find(title);
    ASSERT_NE(at, std::string::npos);
    script.replace(at, title.size(), "57344 \"Corla auf Deutsch\"");
    const std::string module = m_folder + "/Languages/Deutsch.clm";
    WriteFile(module, script);
    WriteFile(m_ini, "[Main]\nLangDLL=" + module + "\n");

    ASSERT_TRUE(App().InitInstance(m_exe));
    EXPECT_TRUE(m_prompts.messages.empty());
    EXPECT_EQ(App().LanguageModule(), module);
    EXPECT_EQ(LoadString(IDS_APP_TITLE), "Corla auf Deutsch");
    EXPECT_EQ(GetProfileString("Main", "LangDLL", ""), module);

    // The strings are global to the process, so exit has to drop the module's texts; the next line
    // reads the built-in title again.
    App().ExitInstance();
    EXPECT_EQ(LoadString(IDS_APP_TITLE), "Corla");
}

TEST_F(CCorlaAppTest, ChoosingTheShippedRussianModuleShowsRussianMenusAtTheNextStart)
{
    const std::string shipped = std::string(CORLA_SHIPPED_LANGUAGES) + "Русский.clm";
    const std::string module = m_folder + "/Languages/Русский.clm";
    std::filesystem::copy_file(shipped, module);
    ASSERT_TRUE(App().InitInstance(m_exe));
    QMenu* languages = App().MainWindow()->LanguagesPopup();
    ASSERT_NE(languages, nullptr);
    QStringList items;
    QAction* russian = nullptr;
    for (QAction* action : languages->actions()) {
        items << (action->isSeparator() ? QStringLiteral("-") : action->text());
        if (action->text() == QStringLiteral("Русский")) {
            russian = action;
        }
    }
    // The popup offers the built-in language first, then the modules of the Languages folder under
    // their file names without the extension.
    EXPECT_EQ(items, (QStringList {"English", "-", "Русский"}));
    ASSERT_NE(russian, nullptr);
    russian->trigger();
    // The choice is stored at once, before exit, but the menus change only with the next start.
    EXPECT_EQ(GetProfileString("Main", "LangDLL", ""), module);

    App().ExitInstance();
    ASSERT_TRUE(App().InitInstance(m_exe));
    // The messages are not cleared between the two starts, so a count of one also proves that the
    // second start loaded the module without an error.
    EXPECT_TRUE(m_prompts.messages.size() == 1) << "only the restart message of the choice";
    QStringList titles;
    for (const QAction* action : App().MainWindow()->menuBar()->actions()) {
        titles << action->text();
    }
    EXPECT_EQ(titles, (QStringList {"&Файл", "&Правка", "&Вид", "С&ервис", "&Окно", "&Справка"}));
    EXPECT_EQ(LoadString(IDS_FILE_NOT_EXIST), "Файл %s не существует");
}

// Texts are looked up one by one: what the module has is taken from it, and a string or dialog it
// lacks comes from the built-in resources. The module still counts as loaded and no message
// appears.
TEST_F(CCorlaAppTest, LanguageModuleLackingTextsShowsThemInEnglish)
{
    std::string script = ScriptWithout("DIALOG 110 \"About Corla\"");
    const std::string title = "57344 \"Corla\"";
    script.erase(script.find(title), title.size()); // the title string is gone
    // The search text stops before the closing quote, so whatever follows it in the entry stays;
    // CommandPrompt must return just the replaced part.
    const std::string open = "57601 \"Open an existing document";
    script.replace(script.find(open), open.size(), "57601 \"Ein Dokument öffnen");
    const std::string module = m_folder + "/Languages/Deutsch.clm";
    WriteFile(module, script);
    WriteFile(m_ini, "[Main]\nLangDLL=" + module + "\n");

    ASSERT_TRUE(App().InitInstance(m_exe));
    EXPECT_TRUE(m_prompts.messages.empty());
    EXPECT_EQ(App().LanguageModule(), module);
    EXPECT_EQ(LoadString(IDS_APP_TITLE), "Corla");
    EXPECT_EQ(CommandPrompt(ID_FILE_OPEN), "Ein Dokument öffnen");
    // Dialog 110 was cut out of the module, so this one can only be the built-in dialog.
    ASSERT_NE(Resources().GetDialog(110), nullptr);
    EXPECT_EQ(Resources().GetDialog(110)->caption, "About Corla");
    App().ExitInstance();
}

TEST_F(CCorlaAppTest, RecentFilesAndPreviewPagesRoundTrip)
{
    WriteFile(m_ini,
        "[Recent File List]\n"
        "File1=/d/one.txt\n"
        "File2=/d/two.txt\n"
        "File3=/d/three.txt\n"
        "File4=/d/four.txt\n"
        "[Settings]\n"
        "PreviewPages=2\n");
    ASSERT_TRUE(App().InitInstance(m_exe));
    const QStringList read = {"/d/one.txt", "/d/two.txt", "/d/three.txt", "/d/four.txt"};
    EXPECT_EQ(App().RecentFiles().Paths(), read);
    EXPECT_EQ(App().PreviewPages(), 2);

    // A new path goes to the front and the list holds four, so /d/four.txt drops out.
    App().RecentFiles().Add("/d/five.txt");
    App().SetPreviewPages(1);
    App().ExitInstance();
    // The values are replaced where they stand, and the sections keep their order.
    EXPECT_EQ(ReadFile(m_ini),
        "[Recent File List]\n"
        "File1=/d/five.txt\n"
        "File2=/d/one.txt\n"
        "File3=/d/two.txt\n"
        "File4=/d/three.txt\n"
        "[Settings]\n"
        "PreviewPages=1\n");
}

TEST_F(CCorlaAppTest, PreviewPagesZeroIsNotWritten)
{
    WriteFile(m_ini, "[Settings]\nPreviewPages=3\n");
    ASSERT_TRUE(App().InitInstance(m_exe));
    // Zero is not stored, so the 3 from the file survives. The added recent file shows that exit
    // did write settings; its new section goes to the end after a blank line.
    App().SetPreviewPages(0);
    App().RecentFiles().Add("/d/a.txt");
    App().ExitInstance();
    EXPECT_EQ(
        ReadFile(m_ini), "[Settings]\nPreviewPages=3\n\n[Recent File List]\nFile1=/d/a.txt\n");
}

TEST_F(CCorlaAppTest, FiveFilesOpenedLeaveTheLastFour)
{
    ASSERT_TRUE(App().InitInstance(m_exe));
    // The last path added becomes File1, and /a, the oldest, is pushed out by the fifth.
    for (const char* path : {"/a", "/b", "/c", "/d", "/e"})
        App().RecentFiles().Add(path);
    App().ExitInstance();
    EXPECT_EQ(ReadFile(m_ini), "[Recent File List]\nFile1=/e\nFile2=/d\nFile3=/c\nFile4=/b\n");
}

} // namespace
} // namespace corla
