#include "framework/DrawnIcon.h"
#include "framework/RecentFileList.h"
#include "platform/ResourceSet.h"
#include "tests/framework/FrameworkFixture.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QToolBar>

namespace corla {
namespace {

TEST_F(FrameworkTest, CommandsTravelViewDocumentFrameApplication)
{
    CFakeDocument* document = NewDocument();
    // CFakeView has no Q_OBJECT macro, so qobject_cast cannot be used to get from the widget to
    // it.
    auto* view = dynamic_cast<CFakeView*>(document->Frames().front()->ViewWidget());
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(m_frame->ExecuteCommand(CFakeView::kViewCommand));
    EXPECT_EQ(view->commands, 1);

    // The document's Save As, then the application's New.
    m_prompts.saveNames.push_back(m_dir.path() + "/saved.txt");
    EXPECT_TRUE(m_frame->ExecuteCommand(ID_FILE_SAVE_AS));
    EXPECT_EQ(document->GetTitle(), "saved.txt");
    EXPECT_TRUE(m_frame->ExecuteCommand(ID_FILE_NEW));
    EXPECT_EQ(Template().Documents().size(), 2u);
}

struct EnableCase
{
    const char* name;
    int id;
    // Decides whether a document and its view are open before the update is routed.
    bool withDocument;
    bool enabled;
};

// ID_WINDOW_NOTES stays disabled even with a document, while saving and the view command depend on
// one. New is handled without any document.
const EnableCase kEnableCases[] = {
    {"NotesNeverHasAHandler", ID_WINDOW_NOTES, true, false},
    {"NotesWithoutDocument", ID_WINDOW_NOTES, false, false},
    {"ViewCommandWithView", CFakeView::kViewCommand, true, true},
    {"ViewCommandWithoutView", CFakeView::kViewCommand, false, false},
    {"SaveNeedsADocument", ID_FILE_SAVE, false, false},
    {"SaveWithDocument", ID_FILE_SAVE, true, true},
    {"NewAlways", ID_FILE_NEW, false, true},
    {"FirstRecentFileEmptyList", ID_FILE_MRU_FILE1, false, false},
};

class EnableTest : public FrameworkTest, public testing::WithParamInterface<EnableCase>
{ };

TEST_P(EnableTest, FollowsTheHandlers)
{
    const EnableCase& c = GetParam();
    if (c.withDocument) {
        NewDocument();
    }
    CCmdUI ui(c.id);
    m_frame->RouteUpdate(ui);
    EXPECT_EQ(ui.IsEnabled(), c.enabled);
    // A disabled command does nothing when it arrives anyway.
    if (!c.enabled) {
        // The handlers' absence has to hold for execution too, because a command can arrive
        // without going through a disabled button.
        EXPECT_FALSE(m_frame->ExecuteCommand(c.id));
    }
}

INSTANTIATE_TEST_SUITE_P(CMDIFrameWnd, EnableTest, testing::ValuesIn(kEnableCases),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(FrameworkTest, ToolbarButtonsFollowTheIdlePass)
{
    QToolBar* bar = m_frame->BuildToolBar(IDR_MAINFRAME, "Standard");
    ASSERT_NE(bar, nullptr);
    QAction* save = m_frame->CommandAction(ID_FILE_SAVE);
    QAction* notes = m_frame->CommandAction(ID_WINDOW_NOTES);
    EXPECT_EQ(save->toolTip(), "Save");
    // The button state is brought up to date by this pass, so it is run again after the document
    // is created.
    m_frame->UpdateCommandUI();
    EXPECT_FALSE(save->isEnabled());
    NewDocument();
    m_frame->UpdateCommandUI();
    EXPECT_TRUE(save->isEnabled());
    EXPECT_FALSE(notes->isEnabled());
}

TEST_F(FrameworkTest, FiveOpenedFilesLeaveTheLastFour)
{
    QStringList paths;
    for (int i = 1; i <= 5; ++i) {
        paths.append(QFileInfo(MakeFile(QString("f%1.txt").arg(i))).absoluteFilePath());
        ASSERT_NE(m_app->OpenDocumentFile(paths.back()), nullptr);
    }
    // The fixture loads the list with room for four, so opening f5 pushes out f1 and leaves f5,
    // f4, f3, f2, newest first.
    EXPECT_EQ(m_app->RecentFiles().Paths(), (QStringList {paths[4], paths[3], paths[2], paths[1]}));
    // Writes the list to the profile, which is why the stored entries are read only after this
    // call.
    m_app->ExitInstance();
    for (int i = 0; i < 4; ++i) {
        const std::string key = "File" + std::to_string(i + 1);
        // Profile keys count from 1: File1 holds paths[4], the newest, and File4 holds paths[1].
        EXPECT_EQ(GetProfileString("Recent File List", key, ""), paths[4 - i].toStdString());
    }
    // The default "none" comes back only when the key is absent, so this also rules out an entry
    // stored as empty.
    EXPECT_EQ(GetProfileString("Recent File List", "File5", "none"), "none");
}

TEST_F(FrameworkTest, RecentFileThatFailsToOpenLeavesTheList)
{
    const QString kept = QFileInfo(MakeFile("kept.txt")).absoluteFilePath();
    const QString gone = QFileInfo(MakeFile("gone.txt")).absoluteFilePath();
    m_app->AddToRecentFileList(kept);
    m_app->AddToRecentFileList(gone);
    QFile::remove(gone);
    // The file added last is first in the list, so this id stands for the deleted one. The command
    // counts as handled although the open fails.
    EXPECT_TRUE(m_frame->ExecuteCommand(ID_FILE_MRU_FILE1));
    EXPECT_EQ(m_app->RecentFiles().Paths(), QStringList {kept});
    EXPECT_EQ(m_prompts.messages.size(), 1);
    m_app->ExitInstance();
    EXPECT_EQ(GetProfileString("Recent File List", "File1", ""), kept.toStdString());
    EXPECT_EQ(GetProfileString("Recent File List", "File2", "none"), "none");

    // The entry that works opens its file and moves nothing.
    EXPECT_TRUE(m_frame->ExecuteCommand(ID_FILE_MRU_FILE1));
    EXPECT_EQ(Titles(), std::vector<QString> {"kept.txt"});
}

TEST_F(FrameworkTest, RecentFilesReplaceThePlaceholder)
{
    const CMenuResource* menu = Resources().GetMenu(IDR_CORLATYPE);
    ASSERT_NE(menu, nullptr);
    std::vector<QMenu*> menus = m_frame->BuildMenus(*menu, ID_FILE_MRU_FILE1);
    ASSERT_FALSE(menus.empty());
    QMenu* file = menus.front();
    auto visibleTexts = [file] {
        QStringList texts;
        for (QAction* action : file->actions()) {
            if (action->isVisible() && !action->isSeparator()) {
                texts.append(action->text());
            }
        }
        return texts;
    };
    emit file->aboutToShow();
    QStringList texts = visibleTexts();
    ASSERT_TRUE(texts.contains("History"));
    for (QAction* action : file->actions()) {
        if (action->text() == "History") {
            EXPECT_FALSE(action->isEnabled());
        }
    }

    m_app->AddToRecentFileList("/tmp/b.txt");
    m_app->AddToRecentFileList("/tmp/a&b.txt");
    emit file->aboutToShow();
    texts = visibleTexts();
    EXPECT_FALSE(texts.contains("History"));
    const qsizetype at = texts.indexOf("&1 /tmp/a&&b.txt");
    ASSERT_GE(at, 0);
    EXPECT_EQ(texts[at + 1], "&2 /tmp/b.txt");
    EXPECT_EQ(texts[at + 2], "E&xit");
}

struct AbbreviateCase
{
    const char* name;
    QString path;
    QString shown;
};

// Whole folders are dropped from the front until the text fits. For the relative path, keeping
// "folder" would give 31 characters, so it goes too and 24 remain. A path of exactly 30 stays, and
// a file name that is too long by itself is kept whole without its folders.
const AbbreviateCase kAbbreviateCases[] = {
    {"ShortStays", "/home/u/a.txt", "/home/u/a.txt"},
    {"ExactlyThirtyStays", "/abcdefghij/klmnopqrst/uvw.txt", "/abcdefghij/klmnopqrst/uvw.txt"},
    {"LeadingFoldersGiveWay", "/home/someone/projects/corla/notes.txt",
        "/.../projects/corla/notes.txt"},
    {"LongNameAlone", "/a/b/a-very-long-file-name-beyond-thirty.txt",
        "a-very-long-file-name-beyond-thirty.txt"},
    {"RelativePath", "some/deep/folder/structure/here/x.txt", ".../structure/here/x.txt"},
    {"DropsSeveralFolders", "/home/someone/projects/corla/build/notes.txt",
        "/.../corla/build/notes.txt"},
};

class AbbreviateTest : public testing::TestWithParam<AbbreviateCase>
{ };

TEST_P(AbbreviateTest, FitsThirtyCharacters)
{
    EXPECT_EQ(AbbreviatePath(GetParam().path, 30), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(CRecentFileList, AbbreviateTest, testing::ValuesIn(kAbbreviateCases),
    [](const auto& p) { return std::string(p.param.name); });

TEST(CRecentFileList, RepeatedPathMovesUp)
{
    CRecentFileList list(3);
    // After /a, /b and /c the list is c, b, a. The second /b moves to the front without a
    // duplicate, and /d then pushes out /a.
    for (const char* path : {"/a", "/b", "/c", "/b", "/d"}) {
        list.Add(path);
    }
    EXPECT_EQ(list.Paths(), (QStringList {"/d", "/b", "/c"}));
    // An index past the end changes nothing; index 1 then removes /b.
    list.Remove(7);
    list.Remove(1);
    EXPECT_EQ(list.Paths(), (QStringList {"/d", "/c"}));
}

struct FormatCase
{
    const char* name;
    QString format;
    std::vector<QString> args;
    QString text;
};

// %s and %d take the arguments in turn, while %1 and %2 pick them by number. Inserted text is not
// searched again, so percent signs inside an argument survive.
const FormatCase kFormatCases[] = {
    {"PrintfStyle", "File %s does not exist", {"/a b"}, "File /a b does not exist"},
    {"Numbered", "Save changes to %1?", {"x.txt"}, "Save changes to x.txt?"},
    {"NumberedOutOfOrder", "%2 then %1", {"a", "b"}, "b then a"},
    {"SeveralInOrder", "%s, %d: error", {"/m.clm", "2"}, "/m.clm, 2: error"},
    {"ArgumentsAreNotRescanned", "open %s", {"%s%1%%"}, "open %s%1%%"},
    {"PercentPercent", "100%% of %s", {"it"}, "100% of it"},
    {"MissingArgumentIsEmpty", "[%s][%s]", {"a"}, "[a][]"},
    {"TrailingPercentStays", "50%", {}, "50%"},
};

class FormatTextTest : public testing::TestWithParam<FormatCase>
{ };

TEST_P(FormatTextTest, FillsTheFormat)
{
    const FormatCase& c = GetParam();
    QString text;
    // A braced argument list has its length fixed in the source, so the run-time count selects a
    // call. The default branch reads two arguments, the most that a row holds.
    switch (c.args.size()) {
    case 0:
        text = FormatText(c.format, {});
        break;
    case 1:
        text = FormatText(c.format, {c.args[0]});
        break;
    default:
        text = FormatText(c.format, {c.args[0], c.args[1]});
        break;
    }
    EXPECT_EQ(text, c.text);
}

INSTANTIATE_TEST_SUITE_P(Prompts, FormatTextTest, testing::ValuesIn(kFormatCases),
    [](const auto& p) { return std::string(p.param.name); });

TEST(DrawnIcon, IsDrawnAtTheSizeAndRatioItIsShownAt)
{
    const QIcon icon = DrawnIcon([](QPainter& p) {
        p.setPen(QPen(Qt::black, 1));
        p.drawLine(QPointF(1, 1), QPointF(15, 15));
    });
    for (const qreal ratio : {1.0, 2.0}) {
        const QPixmap pixmap = icon.pixmap(QSize(24, 24), ratio);
        EXPECT_EQ(pixmap.size(), QSize(24, 24) * ratio) << ratio;
        EXPECT_EQ(pixmap.devicePixelRatio(), ratio);
    }
    // At ratio 2 the line is drawn at the finer pixels: its band is about as many device
    // pixels wide as at ratio 1, not twice as many as an enlargement would give.
    const auto inked = [](const QImage& image, int row) {
        int count = 0;
        for (int x = 0; x < image.width(); ++x) {
            count += qAlpha(image.pixel(x, row)) > 128 ? 1 : 0;
        }
        return count;
    };
    const QImage one = icon.pixmap(QSize(32, 32), 1.0).toImage();
    const QImage two = icon.pixmap(QSize(16, 16), 2.0).toImage();
    ASSERT_EQ(one.size(), two.size());
    EXPECT_EQ(inked(two, 16), inked(one, 16));
    EXPECT_FALSE(icon.pixmap(QSize(16, 16), QIcon::Disabled).isNull());
}

} // namespace
} // namespace corla
