#include "platform/FileTypes.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace corla {
namespace {

using test::CTempFolder;
using test::ReadFile;
using test::WriteFile;

TEST(FileTypesList, RunsEndingWithASemicolonCount)
{
    EXPECT_EQ(ReadFileTypesList("cpp;txt;"), (std::vector<std::string> {"cpp", "txt"}));
    // The empty run between the two semicolons is dropped, and so is "rest", which no semicolon
    // ends.
    EXPECT_EQ(ReadFileTypesList("cpp;;txt;rest"), (std::vector<std::string> {"cpp", "txt"}));
    EXPECT_TRUE(ReadFileTypesList("").empty());
    // The writer ends the last entry with a semicolon too, or reading it back would lose that
    // entry.
    EXPECT_EQ(FormatFileTypesList({"cpp", "txt"}), "cpp;txt;");
}

TEST(ParseIconField, IndexIsReadFromTheEnd)
{
    struct Case
    {
        const char* field;
        const char* path;
        int index;
    };
    // Only a number after the last comma is an index, and blanks around it are dropped. In
    // "/a,b/icon.png" no number follows the comma, so the whole text is the path, and "42" without
    // a comma is a path too.
    const Case cases[] = {
        {"/icons/doc.png", "/icons/doc.png", 0},
        {"/app/corla, 2", "/app/corla", 2},
        {"/app/corla,12 ", "/app/corla", 12},
        {"text-x-generic", "text-x-generic", 0},
        {"/a,b/icon.png", "/a,b/icon.png", 0},
        {"42", "42", 0},
        {"", "", 0},
    };
    for (const Case& c : cases) {
        const auto [path, index] = ParseIconField(c.field);
        EXPECT_EQ(path, c.path) << c.field;
        EXPECT_EQ(index, c.index) << c.field;
    }
}

// The Exec value as a launcher reads it: key-file escapes first, then the quoting rules.
std::vector<std::string> ExecArguments(const std::string& value)
{
    std::string unescaped;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // Skips the first backslash of a pair, so the line below adds the second one. Four in a
        // row become two here and one in the quoted pass.
        if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == '\\') {
            ++i;
        }
        unescaped += value[i];
    }
    std::vector<std::string> arguments;
    std::string current;
    bool quoted = false;
    // Set by a quote, so that a quoted empty text still counts as an argument, while several
    // blanks in a row add none.
    bool any = false;
    for (std::size_t i = 0; i < unescaped.size(); ++i) {
        const char c = unescaped[i];
        // Inside quotes a backslash makes the next character plain, so an escaped quote does not
        // end the argument.
        if (quoted && c == '\\' && i + 1 < unescaped.size()) {
            current += unescaped[++i];
        } else if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any || !current.empty()) {
                arguments.push_back(current);
            }
            current.clear();
            // "100%%" gives "100%", while the single percent sign of "%f" is kept as it stands.
            any = false;
        } else if (c == '%' && i + 1 < unescaped.size() && unescaped[i + 1] == '%') {
            current += '%';
            ++i;
        } else {
            current += c;
        }
    }
    // The last argument has no blank after it to push it.
    if (any || !current.empty()) {
        arguments.push_back(current);
    }
    return arguments;
}

TEST(DesktopExecArgument, NoPathCanChangeTheCommand)
{
    for (const char* path : {"/opt/corla/Corla", "/home/u/my programs/Corla",
             "/tmp/\"quoted\" 'single'/Corla", "/tmp/$(touch pwned)/`id`/Corla",
             "/tmp/back\\slash;rm -rf ~&|<>*?#~/Corla", "/tmp/100%/Corla"}) {
        const std::string exec = DesktopExecArgument(path) + " %f";
        // The whole path must come back as one argument with "%f" as the second. A blank or quote
        // that was not escaped would change the number or the text of the arguments.
        EXPECT_EQ(ExecArguments(exec), (std::vector<std::string> {path, "%f"})) << exec;
    }
    // A key's value takes one line, so a path with a line break gives an empty result.
    EXPECT_EQ(DesktopExecArgument("/tmp/line\nbreak/Corla"), "");
}

class CFileTypeRegistryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_dirs.dataHome = m_home / "data";
        m_dirs.configHome = m_home / "config";
        m_dirs.dataDirs = {m_home / "system"};
        std::filesystem::create_directories(m_home / "system/mime");
        std::filesystem::create_directories(m_home / "config");
        // Gives txt and cpp a type. No line matches zzq, which a later test uses as an extension
        // without one.
        WriteFile(m_home / "system/mime/globs2",
            "# comment\n50:text/plain:*.txt\n50:text/x-c++src:*.cpp\n10:text/x-c:*.C:cs\n");
        m_registry =
            std::make_unique<CFileTypeRegistry>(m_dirs, "Corla", "/opt/my corla/Corla", "corla");
        m_registry->updateMimeDatabase = [](const std::string&) { ++s_updates; };
        // The counter is static, so the function above needs no capture, but it outlives each
        // fixture object and has to be reset for every test.
        s_updates = 0;
    }

    std::string Entry(const char* extension)
    {
        return ReadFile(m_dirs.dataHome + "/applications/Corla." + extension + "file.desktop");
    }
    std::string MimeApps() { return ReadFile(m_dirs.configHome + "/mimeapps.list"); }

    static inline int s_updates = 0;
    // Declared before the registry and so destroyed after it: the folder is still there as long as
    // the registry lives.
    CTempFolder m_home;
    CXdgDirs m_dirs;
    std::unique_ptr<CFileTypeRegistry> m_registry;
};

TEST_F(CFileTypeRegistryTest, AssociateKeepsTheFormerDefaultAndUnassociateRestoresIt)
{
    WriteFile(m_dirs.configHome + "/mimeapps.list",
        "[Default Applications]\ntext/plain=gedit.desktop\ntext/html=firefox.desktop\n");
    EXPECT_EQ(m_registry->SystemMimeType("TXT"), "text/plain");
    ASSERT_TRUE(m_registry->AssociateFileType("txt", "", ""));
    EXPECT_EQ(Entry("txt"),
        "[Desktop Entry]\nType=Application\nName=Corla file\nIcon=text-x-generic\n"
        "X-Corla-Icon=/opt/my corla/Corla,1\n"
        "Exec=\"/opt/my corla/Corla\" %F\nMimeType=text/plain;\nNoDisplay=true\nTerminal=false\n");
    EXPECT_EQ(MimeApps(),
        "[Default Applications]\ntext/plain=Corla.txtfile.desktop\ntext/html=firefox.desktop\n\n"
        "[Corla Previous]\ntext/plain=gedit.desktop\n");

    // Again: the former default stays the one before Corla, nothing is doubled.
    ASSERT_TRUE(m_registry->AssociateFileType("txt", "Plain text", "/icons/doc.png, 2"));
    EXPECT_EQ(MimeApps(),
        "[Default Applications]\ntext/plain=Corla.txtfile.desktop\ntext/html=firefox.desktop\n\n"
        "[Corla Previous]\ntext/plain=gedit.desktop\n");
    EXPECT_EQ(m_registry->ReadFileTypeInfo("txt"),
        (std::pair<std::string, std::string> {"Plain text", "/icons/doc.png, 2"}));
    EXPECT_NE(Entry("txt").find("\nIcon=/icons/doc.png\n"), std::string::npos);

    ASSERT_TRUE(m_registry->UnassociateFileType("txt"));
    EXPECT_FALSE(std::filesystem::exists(m_dirs.dataHome + "/applications/Corla.txtfile.desktop"));
    EXPECT_EQ(MimeApps(),
        "[Default Applications]\ntext/plain=gedit.desktop\ntext/html=firefox.desktop\n\n");
    EXPECT_EQ(m_registry->ReadFileTypeInfo("txt"), (std::pair<std::string, std::string> {}));
    EXPECT_EQ(s_updates, 0) << "text/plain is the system's type";
}

TEST_F(CFileTypeRegistryTest, UnassociateRestoresTheWholeFormerListUnlessTheUserChoseAnotherSince)
{
    const std::string before = "[Default Applications]\ntext/plain=gedit.desktop;kate.desktop;\n"
                               "[Corla Previous]\ntext/html=firefox.desktop\n";
    WriteFile(m_dirs.configHome + "/mimeapps.list", before);
    ASSERT_TRUE(m_registry->AssociateFileType("txt", "", ""));
    EXPECT_NE(MimeApps().find("text/plain=gedit.desktop;kate.desktop;"), std::string::npos);
    ASSERT_TRUE(m_registry->UnassociateFileType("txt"));
    EXPECT_EQ(MimeApps(), before);

    // The user makes another program the default after associating: it stays.
    ASSERT_TRUE(m_registry->AssociateFileType("txt", "", ""));
    std::string apps = MimeApps();
    apps.replace(apps.find("Corla.txtfile.desktop"), 21, "mousepad.desktop;");
    WriteFile(m_dirs.configHome + "/mimeapps.list", apps);
    ASSERT_TRUE(m_registry->UnassociateFileType("txt"));
    EXPECT_EQ(MimeApps(),
        "[Default Applications]\ntext/plain=mousepad.desktop;\n"
        "[Corla Previous]\ntext/html=firefox.desktop\n");

    // The group goes when its last entry does.
    WriteFile(m_dirs.configHome + "/mimeapps.list",
        "[Corla Previous]\ntext/plain=gedit.desktop\n[Default Applications]\n"
        "text/plain=Corla.txtfile.desktop\n");
    ASSERT_TRUE(m_registry->AssociateFileType("txt", "", ""));
    ASSERT_TRUE(m_registry->UnassociateFileType("txt"));
    EXPECT_EQ(MimeApps(), "[Default Applications]\ntext/plain=gedit.desktop\n");
}

TEST_F(CFileTypeRegistryTest, ACaseSensitiveGlobComesBeforeACaseInsensitiveOne)
{
    // As shared-mime-info lists them: C++ sources also take "*.C" in any case.
    WriteFile(m_home / "system/mime/globs2",
        "50:text/x-c++src:*.C:cs\n50:text/x-c++src:*.C\n50:text/x-csrc:*.c:cs\n"
        "50:text/x-csrc:*.c\n50:text/plain:*.txt\n");
    const std::pair<const char*, const char*> cases[] = {
        {"c", "text/x-csrc"}, {"C", "text/x-c++src"}, {"txt", "text/plain"}, {"TXT", "text/plain"}};
    for (const auto& [extension, type] : cases) {
        EXPECT_EQ(m_registry->SystemMimeType(extension), type) << extension;
    }
    ASSERT_TRUE(m_registry->AssociateFileType("c", "", ""));
    EXPECT_NE(Entry("c").find("\nMimeType=text/x-csrc;\n"), std::string::npos);
    EXPECT_EQ(MimeApps(), "[Default Applications]\ntext/x-csrc=Corla.cfile.desktop\n");
}

TEST_F(CFileTypeRegistryTest, TheIconFieldGivesTheEntrysIcon)
{
    const std::pair<const char*, const char*> cases[] = {{"", "text-x-generic"},
        {"/opt/my corla/Corla,1", "text-x-generic"}, {"/opt/my corla/Corla, 0", "corla"},
        {"/icons/doc.png", "/icons/doc.png"},
        {"accessories-text-editor", "accessories-text-editor"}};
    for (const auto& [field, icon] : cases) {
        ASSERT_TRUE(m_registry->AssociateFileType("txt", "", field));
        EXPECT_NE(Entry("txt").find(std::string("\nIcon=") + icon + "\n"), std::string::npos)
            << field;
    }
}

TEST_F(CFileTypeRegistryTest, ExtensionWithoutATypeGetsOneOfItsOwnThatGoesWithTheAssociation)
{
    EXPECT_EQ(m_registry->SystemMimeType("zzq"), "");
    // The markup characters must be escaped in the package, which is XML.
    ASSERT_TRUE(m_registry->AssociateFileType("zzq", "Zed <files> & more", ""));
    const std::string package = m_dirs.dataHome + "/mime/packages/Corla-zzq.xml";
    EXPECT_NE(
        ReadFile(package).find("<mime-type type=\"application/x-corla-zzq\">"), std::string::npos);
    EXPECT_NE(ReadFile(package).find("<comment>Zed &lt;files&gt; &amp; more</comment>"),
        std::string::npos);
    EXPECT_NE(ReadFile(package).find("<glob pattern=\"*.zzq\"/>"), std::string::npos);
    EXPECT_NE(Entry("zzq").find("MimeType=application/x-corla-zzq;\n"), std::string::npos);
    // No program was the default before, so no section for former defaults is written.
    EXPECT_EQ(
        MimeApps(), "[Default Applications]\napplication/x-corla-zzq=Corla.zzqfile.desktop\n");
    EXPECT_EQ(s_updates, 1);

    // The user's database now knows the type, but it is still ours, not the system's.
    std::filesystem::create_directories(m_dirs.dataHome + "/mime");
    WriteFile(m_dirs.dataHome + "/mime/globs2", "50:application/x-corla-zzq:*.zzq\n");
    EXPECT_EQ(m_registry->SystemMimeType("zzq"), "");

    ASSERT_TRUE(m_registry->UnassociateFileType("zzq"));
    EXPECT_FALSE(std::filesystem::exists(package));
    EXPECT_EQ(MimeApps(), "[Default Applications]\n");
    // One update for adding the package and one for removing it.
    EXPECT_EQ(s_updates, 2);
}

TEST_F(CFileTypeRegistryTest, FailedWriteStopsAssociateAndRefusedNamesWriteNothing)
{
    std::filesystem::create_directories(m_dirs.dataHome);
    WriteFile(m_dirs.dataHome + "/applications", "a file where the folder should be");
    EXPECT_FALSE(m_registry->AssociateFileType("txt", "", ""));
    EXPECT_FALSE(std::filesystem::exists(m_dirs.configHome + "/mimeapps.list"));
    EXPECT_NE(m_registry->LastError().find(m_dirs.dataHome + "/applications"), std::string::npos)
        << m_registry->LastError();
    std::filesystem::remove(m_dirs.dataHome + "/applications");
    EXPECT_TRUE(m_registry->AssociateFileType("txt", "", ""));
    EXPECT_EQ(m_registry->LastError(), "");

    for (const char* bad : {"", "../x", "a b", "t\nxt", "txt/evil"}) {
        EXPECT_FALSE(m_registry->AssociateFileType(bad, "", "")) << bad;
        EXPECT_FALSE(m_registry->UnassociateFileType(bad)) << bad;
    }
}

} // namespace
} // namespace corla
