#include "options/PageFileTypes.h"
#include "tests/app/ShellFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <memory>

namespace corla {
namespace {

/// The page over a temporary home: the desktop's folders point into the test's folder.
class FileTypesPageTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // The old values are taken before they are overwritten below, for TearDown to put back.
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS"}) {
            m_saved.emplace_back(name, qgetenv(name));
        }
        QDir(m_dir.path()).mkpath("system/mime");
        QDir(m_dir.path()).mkpath("config");
        // Each line is weight, type and pattern. It makes "txt" a text/plain file, the type whose
        // default the first test takes over.
        MakeFile("system/mime/globs2", "50:text/plain:*.txt\n50:text/x-c++src:*.cpp\n");
        MakeFile("config/mimeapps.list", "[Default Applications]\ntext/plain=gedit.desktop\n");
        // The variables are set before Start(), so that the shell and the page see the test's
        // folders and not the user's.
        qputenv("XDG_DATA_HOME", QFile::encodeName(Path("data")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(Path("config")));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(Path("system")));
        ASSERT_TRUE(Start());
        OpenPage();
    }
    void TearDown() override
    {
        // The page goes first, while the shell it was built over still stands.
        m_page.reset();
        for (const auto& [name, value] : m_saved) {
            qputenv(name, value);
        }
        ShellTest::TearDown();
    }

    // Also replaces an open page. The new one is built before the old one is destroyed, and widget
    // pointers taken from the old one are then invalid.
    void OpenPage()
    {
        m_page = std::make_unique<CPageFileTypes>(QIcon());
        m_page->EnsureInitialized();
    }

    QListWidget* List() { return m_page->Item<QListWidget>(IDC_FILE_TYPES_LIST); }
    QLineEdit* Edit(int id) { return m_page->Item<QLineEdit>(id); }
    QString Label(int id) { return m_page->Item<QLabel>(id)->text(); }
    QStringList Entries()
    {
        QStringList entries;
        for (int row = 0; row < List()->count(); ++row) {
            entries << List()->item(row)->text();
        }
        return entries;
    }
    QString FileTypes()
    {
        return QString::fromStdString(GetProfileString("Main", "FileTypes", ""));
    }
    // click() does nothing on a disabled button, so a button wrongly disabled shows up in the
    // checks that follow.
    void Click(int id) { m_page->Item<QPushButton>(id)->click(); }

    std::vector<std::pair<const char*, QByteArray>> m_saved;
    std::unique_ptr<CPageFileTypes> m_page;
};

TEST_F(FileTypesPageTest, AssociateAgainAndUnassociateKeepTheListTheSettingAndTheFormerDefault)
{
    Edit(IDC_FILE_TYPES_EXTENSION)->setText("txt");
    EXPECT_EQ(Label(IDC_FILE_TYPES_PATTERN), "*.txt");
    Edit(IDC_FILE_TYPES_DESCRIPTION)->setText("Plain text");
    EXPECT_EQ(Label(IDC_FILE_TYPES_DESCRIPTION_COPY), "Plain text");
    Click(IDC_FILE_TYPES_ASSOCIATE);
    EXPECT_EQ(Entries(), QStringList {"txt"});
    EXPECT_EQ(FileTypes(), "txt;");
    const QString mimeApps = Path("config/mimeapps.list");
    EXPECT_TRUE(ReadFile(mimeApps).contains("text/plain=Corla.txtfile.desktop"));
    // The former default is kept in a section of its own; the check after Unassociate expects it
    // back as the default.
    EXPECT_TRUE(ReadFile(mimeApps).contains("[Corla Previous]\ntext/plain=gedit.desktop"));
    EXPECT_TRUE(QFile::exists(Path("data/applications/Corla.txtfile.desktop")));

    // Associating again must neither double the entry nor take the program itself for the former
    // default, or Unassociate could not bring the old one back.
    Click(IDC_FILE_TYPES_ASSOCIATE);
    EXPECT_EQ(Entries(), QStringList {"txt"});
    EXPECT_EQ(FileTypes(), "txt;");

    // A new page lists it from the setting and fills the fields from the association.
    OpenPage();
    ASSERT_EQ(Entries(), QStringList {"txt"});
    List()->setCurrentRow(0);
    EXPECT_EQ(Edit(IDC_FILE_TYPES_EXTENSION)->text(), "txt");
    EXPECT_EQ(Edit(IDC_FILE_TYPES_DESCRIPTION)->text(), "Plain text");
    Click(IDC_FILE_TYPES_UNASSOCIATE);
    EXPECT_TRUE(Entries().isEmpty());
    EXPECT_EQ(FileTypes(), "");
    EXPECT_EQ(Edit(IDC_FILE_TYPES_EXTENSION)->text(), "");
    EXPECT_EQ(Label(IDC_FILE_TYPES_PATTERN), "");
    EXPECT_TRUE(ReadFile(mimeApps).contains("text/plain=gedit.desktop"));
    EXPECT_FALSE(QFile::exists(Path("data/applications/Corla.txtfile.desktop")));
}

TEST_F(FileTypesPageTest, TypingSelectsTheFirstEntryFromTheSecondOnAndChoosingOneFillsTheFields)
{
    // An entry counts when a semicolon ends it, so the unfinished "rest" is not listed.
    WriteProfileString("Main", "FileTypes", "c;cpp;h;txt;rest");
    OpenPage();
    ASSERT_EQ(Entries(), (QStringList {"c", "cpp", "h", "txt"}));
    // The cases run in order on one page. The search starts at row 1 and ignores case, so "c" and
    // "C" find "cpp" and not the "c" in row 0. "zz" and the empty text match nothing and leave row
    // 2, set by "h", chosen.
    const struct
    {
        const char* typed;
        int row;
    } cases[] = {{"c", 1}, {"C", 1}, {"t", 3}, {"h", 2}, {"zz", 2}, {"", 2}};
    for (const auto& c : cases) {
        Edit(IDC_FILE_TYPES_EXTENSION)->setText(c.typed);
        EXPECT_EQ(List()->currentRow(), c.row) << c.typed;
    }
    // Emptying the field by hand gives "*.*", whereas Unassociate leaves the pattern label empty.
    EXPECT_EQ(Label(IDC_FILE_TYPES_PATTERN), "*.*");
    // Choosing "c" keeps "c" chosen, though "cpp" begins with it too.
    List()->setCurrentRow(0);
    EXPECT_EQ(Edit(IDC_FILE_TYPES_EXTENSION)->text(), "c");
    EXPECT_EQ(List()->currentRow(), 0);
}

TEST_F(FileTypesPageTest, AFailedAssociationSaysWhyOnThePage)
{
    QDir(m_dir.path()).mkpath("data");
    MakeFile("data/applications", "a file where the folder should be");
    Edit(IDC_FILE_TYPES_EXTENSION)->setText("txt");
    Click(IDC_FILE_TYPES_ASSOCIATE);
    EXPECT_TRUE(Entries().isEmpty());
    auto* status = m_page->findChild<QLabel*>("status");
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->text().contains(Path("data/applications"))) << status->text().toStdString();
    EXPECT_FALSE(status->isHidden());

    QFile::remove(Path("data/applications"));
    Click(IDC_FILE_TYPES_ASSOCIATE);
    EXPECT_EQ(Entries(), QStringList {"txt"});
    EXPECT_EQ(status->text(), "");
}

TEST_F(FileTypesPageTest, IconFieldShowsFilesThemeIconsAndTheProgramsOwn)
{
    const QString image = Path("doc.png");
    QImage(16, 16, QImage::Format_ARGB32).save(image);
    EXPECT_FALSE(CPageFileTypes::IconForField(image).isNull());
    EXPECT_FALSE(CPageFileTypes::IconForField(image + ", 0").isNull());
    EXPECT_TRUE(CPageFileTypes::IconForField(Path("missing.png")).isNull());
    // An empty field stands for the program's document icon.
    EXPECT_FALSE(CPageFileTypes::IconForField("").isNull());
    const QString program = QString::fromStdString(ExecutablePath());
    EXPECT_EQ(CPageFileTypes::IconForField(program + ",0").cacheKey(),
        QApplication::windowIcon().cacheKey());
    Edit(IDC_FILE_TYPES_ICON)->setText(image);
    EXPECT_FALSE(m_page->Item<QLabel>(IDC_FILE_TYPES_ICON_PREVIEW)->pixmap().isNull());
    Edit(IDC_FILE_TYPES_ICON)->setText(Path("missing.png"));
    EXPECT_TRUE(m_page->Item<QLabel>(IDC_FILE_TYPES_ICON_PREVIEW)->pixmap().isNull());
}

} // namespace
} // namespace corla
