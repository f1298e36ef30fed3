#include "app/CommandIcons.h"
#include "tests/app/ShellFixture.h"

#include <QAction>
#include <QDropEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QToolBar>

namespace corla {
namespace {

TEST_F(ShellTest, UntitledDocumentsCountOnAfterAClose)
{
    ASSERT_TRUE(Start()); // no file: Text file 1
    EXPECT_TRUE(Frame().ExecuteCommand(ID_FILE_NEW));
    EXPECT_TRUE(Frame().ExecuteCommand(ID_FILE_NEW));
    EXPECT_EQ(Titles(), (std::vector<QString> {"Text file 1", "Text file 2", "Text file 3"}));
    // Closing its only window closes the document. The number 1 becomes free but is not given out
    // again: the next new document is 4.
    Template().Documents().front()->Frames().front()->close();
    Settle();
    EXPECT_TRUE(Frame().ExecuteCommand(ID_FILE_NEW));
    EXPECT_EQ(Titles(), (std::vector<QString> {"Text file 2", "Text file 3", "Text file 4"}));
    EXPECT_EQ(Frame().windowTitle().toStdString(), "Corla - [Text file 4]");
}

TEST_F(ShellTest, NewDocumentIsOneEmptyDosLine)
{
    ASSERT_TRUE(Start());
    CCorlaDoc* document = ActiveDocument();
    ASSERT_NE(document, nullptr);
    const CCorlaTextBuffer& buffer = document->DocumentBuffer();
    EXPECT_EQ(buffer.GetLineCount(), 1);
    EXPECT_EQ(buffer.GetLineLength(0), 0);
    EXPECT_EQ(buffer.GetLineEndStyle(), kLineEndDos);
    EXPECT_FALSE(document->IsModified());
    EXPECT_TRUE(Frame().MDIGetActive()->isMaximized());
}

TEST_F(ShellTest, OpenedFileShowsMaximisedWithItsLines)
{
    // The last line has no line end and still counts: two line ends, three lines.
    const QString path = MakeFile("three.txt", "one\r\ntwo\r\nthree");
    ASSERT_TRUE(Start({path}));
    ASSERT_TRUE(WaitForLoads());
    CCorlaDoc* document = ActiveDocument();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->GetTitle(), "three.txt");
    EXPECT_TRUE(Frame().MDIGetActive()->isMaximized());
    EXPECT_EQ(document->DocumentBuffer().GetLineCount(), 3);
    EXPECT_EQ(Frame().windowTitle().toStdString(), "Corla - [three.txt]");
    EXPECT_EQ(Template().Documents().size(), 1u); // no untitled document beside it
}

TEST_F(ShellTest, EveryFileOnTheCommandLineOpensInOrderAndTheFirstIsActive)
{
    const QString a = MakeFile("a.txt", "a");
    const QString b = MakeBigFile("b.txt", 200000); // still loading when c is asked for
    const QString c = MakeFile("c.txt", "c");
    // The missing name is reported and passed over, and the files after it still open. b.txt is
    // still loading when c.txt comes up, so c.txt has to wait its turn instead of being refused.
    ASSERT_TRUE(Start({a, b, Path("missing.txt"), c}));
    ASSERT_TRUE(WaitForLoads());
    EXPECT_EQ(Titles(), (std::vector<QString> {"a.txt", "b.txt", "c.txt"}));
    ASSERT_NE(ActiveDocument(), nullptr);
    EXPECT_EQ(ActiveDocument()->GetTitle(), "a.txt");
    EXPECT_EQ(m_prompts.messages, QStringList {"File " + Path("missing.txt") + " does not exist"});
}

TEST_F(ShellTest, EveryActivationMaximisesAgain)
{
    const QString first = MakeFile("first.txt", "1");
    const QString second = MakeFile("second.txt", "2");
    ASSERT_TRUE(Start({first}));
    ASSERT_TRUE(WaitForLoads());
    // Cascading takes the windows out of the maximised state, so the next open has something to
    // restore.
    EXPECT_TRUE(Frame().ExecuteCommand(ID_WINDOW_CASCADE));
    EXPECT_FALSE(Frame().MDIGetActive()->isMaximized());
    ASSERT_NE(App().OpenDocumentFile(second), nullptr);
    ASSERT_TRUE(WaitForLoads());
    EXPECT_TRUE(Frame().MDIGetActive()->isMaximized());

    // The user restores it; activating the first from the Window menu maximises that one.
    Frame().MDIGetActive()->showNormal();
    // The menus count from 0: File, Edit, View, Tools, Window, so 4 is Window.
    QMenu* window = Frame().DocumentMenus()[4];
    // The menu is never shown here, so the signal that has it list the open windows is sent by
    // hand.
    emit window->aboutToShow();
    QAction* firstItem = nullptr;
    for (QAction* action : window->actions()) {
        if (action->text() == "&1 first.txt") {
            firstItem = action;
        }
    }
    ASSERT_NE(firstItem, nullptr);
    firstItem->trigger();
    EXPECT_EQ(Frame().MDIGetActive()->GetActiveDocument()->GetTitle(), "first.txt");
    EXPECT_TRUE(Frame().MDIGetActive()->isMaximized());
}

TEST_F(ShellTest, MainTitleFollowsTheActiveDocumentsStateAndName)
{
    const QString first = MakeFile("first.txt", "1");
    const QString second = MakeFile("second.txt", "2");
    ASSERT_TRUE(Start({first}));
    ASSERT_TRUE(WaitForLoads());
    ASSERT_NE(App().OpenDocumentFile(second), nullptr);
    ASSERT_TRUE(WaitForLoads());
    // Reads the title afresh at each call. The brackets tell the states apart: they stand around
    // the document name only while its window is maximised.
    auto title = [this] { return Frame().windowTitle().toStdString(); };
    EXPECT_EQ(title(), "Corla - [second.txt]");
    EXPECT_TRUE(Frame().ExecuteCommand(ID_WINDOW_CASCADE));
    EXPECT_EQ(title(), "Corla - second.txt");
    // The framework's activation of the active window itself maximises it again.
    Frame().MDIGetActive()->ActivateFrame(-1);
    EXPECT_EQ(title(), "Corla - [second.txt]");
    // The name the coming Save As receives. The window stays maximised through the save, so only
    // the name inside the brackets changes.
    m_prompts.saveNames.push_back(Path("renamed.txt"));
    EXPECT_TRUE(Frame().ExecuteCommand(ID_FILE_SAVE_AS));
    EXPECT_EQ(title(), "Corla - [renamed.txt]");
    Frame().MDIGetActive()->showNormal();
    EXPECT_EQ(title(), "Corla - renamed.txt");
    Frame().MDIGetActive()->showMaximized();
    EXPECT_EQ(title(), "Corla - [renamed.txt]");
}

struct ArrangeCase
{
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    int command;
};

const ArrangeCase kArrangeCases[] = {
    {"Cascade", ID_WINDOW_CASCADE},
    {"TileHorizontally", ID_WINDOW_TILE_HORZ},
    {"TileVertically", ID_WINDOW_TILE_VERT},
};

class ArrangeTest : public ShellTest, public testing::WithParamInterface<ArrangeCase>
{ };

// Uses three documents, the untitled one from the start and two new ones, which makes three pairs
// of windows to compare.
TEST_P(ArrangeTest, WindowsShareTheWholeArea)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Frame().ExecuteCommand(ID_FILE_NEW));
    ASSERT_TRUE(Frame().ExecuteCommand(ID_FILE_NEW));
    Settle();
    EXPECT_TRUE(Frame().ExecuteCommand(GetParam().command));
    // Child window geometry is relative to this viewport, so the rectangles can be compared
    // directly.
    const QRect area = Frame().MdiArea()->viewport()->rect();
    const std::vector<CMDIChildWnd*> frames = Frame().ChildFrames();
    ASSERT_EQ(frames.size(), 3u);
    // Grows to the rectangle around all windows. Being equal to the area shows that they reach all
    // four edges, not that there is no gap between them.
    QRect covered;
    int overlaps = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_FALSE(frames[i]->isMaximized()) << i;
        EXPECT_TRUE(area.contains(frames[i]->geometry())) << i;
        covered |= frames[i]->geometry();
        // With j below i each pair is counted once: 1-0, 2-0 and 2-1. A cascade must overlap in
        // all three, tiling in none.
        for (std::size_t j = 0; j < i; ++j) {
            overlaps += frames[i]->geometry().intersects(frames[j]->geometry()) ? 1 : 0;
        }
    }
    EXPECT_EQ(covered, area);
    if (GetParam().command == ID_WINDOW_CASCADE) {
        EXPECT_EQ(overlaps, 3);
        for (CMDIChildWnd* frame : frames) {
            EXPECT_EQ(frame->size(), frames.front()->size());
            // Guards against a cascade that shrinks the windows too far: each keeps at least half
            // of the area both ways.
            EXPECT_GE(frame->width(), area.width() / 2);
            EXPECT_GE(frame->height(), area.height() / 2);
        }
    } else {
        EXPECT_EQ(overlaps, 0);
    }
    EXPECT_EQ(Frame().windowTitle().toStdString(), "Corla - Text file 3");
}

INSTANTIATE_TEST_SUITE_P(CMainFrame, ArrangeTest, testing::ValuesIn(kArrangeCases),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(ShellTest, MenusFollowWhetherADocumentIsOpen)
{
    ASSERT_TRUE(Start());
    auto titles = [this] {
        QStringList texts;
        for (QAction* action : Frame().menuBar()->actions()) {
            texts.append(action->text());
        }
        return texts;
    };
    EXPECT_EQ(titles(), (QStringList {"&File", "&Edit", "&View", "&Tools", "&Window", "&Help"}));
    // With the last document gone the frame changes to its shorter menu bar, without Edit, Tools
    // and Window.
    ActiveDocument()->Frames().front()->close();
    Settle();
    EXPECT_EQ(titles(), (QStringList {"&File", "&View", "&Help"}));
    // The Languages popup is in both View popups.
    EXPECT_TRUE(
        Frame().FrameMenus()[1]->actions().contains(Frame().LanguagesPopup()->menuAction()));
    // View is at 2 here but at 1 in the menus without a document, where Edit is missing before it.
    EXPECT_TRUE(
        Frame().DocumentMenus()[2]->actions().contains(Frame().LanguagesPopup()->menuAction()));
}

TEST_F(ShellTest, NotesIsAlwaysDisabled)
{
    ASSERT_TRUE(Start());
    QAction* notes = Frame().CommandAction(ID_WINDOW_NOTES);
    // Commands are updated in two ways, by this call and when a menu is about to show. Notes has
    // to stay disabled after both, and running it by id is refused as well.
    Frame().UpdateCommandUI();
    EXPECT_FALSE(notes->isEnabled());
    EXPECT_TRUE(Frame().StandardToolBar()->actions().contains(notes));
    QMenu* window = Frame().DocumentMenus()[4];
    emit window->aboutToShow();
    EXPECT_TRUE(window->actions().contains(notes));
    EXPECT_FALSE(notes->isEnabled());
    EXPECT_FALSE(Frame().ExecuteCommand(ID_WINDOW_NOTES));
}

TEST_F(ShellTest, EveryToolbarButtonShowsAnIconAndItsTip)
{
    ASSERT_TRUE(Start());
    for (QToolBar* bar : {Frame().StandardToolBar(), Frame().EditToolBar()}) {
        for (QAction* action : bar->actions()) {
            if (action->isSeparator()) {
                continue;
            }
            const int id = action->property("corlaCommand").toInt();
            EXPECT_FALSE(action->icon().isNull()) << id;
            EXPECT_FALSE(BuiltInCommandIcon(id).isNull()) << id;
            if (id != ID_EDIT_CLEAR_BOOKMARKS) { // the one button without a tip
                EXPECT_FALSE(action->toolTip().isEmpty()) << id;
            }
        }
    }
    EXPECT_EQ(Frame().CommandAction(ID_WINDOW_TILE_VERT)->toolTip(), "Tile Vertically");
}

TEST_F(ShellTest, SaveAllSavesTitledThenAsksForTheCancelledUntitled)
{
    const QString path = MakeFile("titled.txt", "abc");
    ASSERT_TRUE(Start({path}));
    ASSERT_TRUE(WaitForLoads());
    CCorlaDoc* titled = ActiveDocument();
    ASSERT_NE(titled, nullptr);
    CCorlaTextBuffer& text = titled->DocumentBuffer();
    // The position is column, then line: {3, 0} is just behind "abc", which gives the "abcdef"
    // expected in the file.
    ASSERT_TRUE(text.InsertText(nullptr, {3, 0}, "def", UndoAction::Typing));
    EXPECT_TRUE(titled->IsModified());
    ASSERT_TRUE(Frame().ExecuteCommand(ID_FILE_NEW));
    CCorlaDoc* untitled = ActiveDocument();
    ASSERT_TRUE(untitled->DocumentBuffer().InsertText(nullptr, {0, 0}, "x", UndoAction::Typing));

    // Both answers are needed. Cancelling Save As leads to the question whether to save, and No
    // leaves the document open and still modified. The titled file is saved without any prompt.
    m_prompts.saveNames.push_back(QString()); // the Save As of Text file 1 is cancelled
    m_prompts.answers.push_back(MsgAnswer::No);
    EXPECT_TRUE(Frame().ExecuteCommand(ID_FILE_SAVE_ALL));
    EXPECT_EQ(ReadFile(path), "abcdef");
    EXPECT_FALSE(titled->IsModified());
    EXPECT_EQ(m_prompts.saveRequests.size(), 1u);
    EXPECT_EQ(m_prompts.messages, QStringList {"Save changes to Text file 1?"});
    EXPECT_TRUE(untitled->IsModified());
}

TEST_F(ShellTest, CloseAllKeepsTheDocumentWhoseQuestionIsCancelled)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Frame().ExecuteCommand(ID_FILE_NEW));
    ASSERT_TRUE(Frame().ExecuteCommand(ID_FILE_NEW));
    // Only this document is changed, so only it asks and one answer is enough. The unchanged ones
    // before and after it close, which shows that Cancel spares this document alone.
    CDocument* second = Template().Documents()[1];
    ASSERT_TRUE(static_cast<CCorlaDoc*>(second)->DocumentBuffer().InsertText(
        nullptr, {0, 0}, "keep me", UndoAction::Typing));
    m_prompts.answers.push_back(MsgAnswer::Cancel);
    EXPECT_TRUE(Frame().ExecuteCommand(ID_WINDOW_CLOSE_ALL));
    Settle();
    EXPECT_EQ(Titles(), std::vector<QString> {"Text file 2"});
    EXPECT_EQ(m_prompts.messages, QStringList {"Save changes to Text file 2?"});
    EXPECT_EQ(Frame().ChildFrames().size(), 1u);
}

TEST_F(ShellTest, FailedSaveAsKeepsNameAndTheQuestion)
{
    const QString path = MakeFile("stay.txt", "old");
    ASSERT_TRUE(Start({path}));
    ASSERT_TRUE(WaitForLoads());
    CCorlaDoc* document = ActiveDocument();
    ASSERT_TRUE(document->DocumentBuffer().InsertText(nullptr, {0, 0}, "new ", UndoAction::Typing));
    // The folder does not exist, so the save fails. Name and modified state must then stay, or
    // closing would lose the text without asking.
    m_prompts.saveNames.push_back(Path("missing-folder/other.txt"));
    EXPECT_TRUE(Frame().ExecuteCommand(ID_FILE_SAVE_AS));
    EXPECT_EQ(m_prompts.messages, QStringList {"Error while saving file"});
    EXPECT_EQ(document->GetTitle(), "stay.txt");
    EXPECT_TRUE(document->IsModified());
    EXPECT_FALSE(Frame().HasPane(ID_INDICATOR_PROGRESS));

    m_prompts.answers.push_back(MsgAnswer::Cancel);
    Frame().ExecuteCommand(ID_FILE_CLOSE);
    ASSERT_EQ(m_prompts.messages.size(), 2);
    // A document with a file is named by its full path in the question, an untitled one by its
    // title. The error from the failed save is still message 0.
    EXPECT_EQ(m_prompts.messages[1], "Save changes to " + QFileInfo(path).absoluteFilePath() + "?");
    EXPECT_EQ(Template().Documents().size(), 1u);
}

// Counts the buffer updates that carry the document name flag and ignores all others.
class CNameListener final : public ICorlaBufferListener
{
public:
    void OnBufferChanged(ICorlaBufferListener*, const CUpdateHint*, UpdateFlags flags, int) override
    {
        if (HasFlags(flags, UpdateFlags::DocumentName)) {
            ++renamed;
        }
    }
    int renamed = 0;
};

TEST_F(ShellTest, SaveAsUnderANewNameTellsTheViews)
{
    ASSERT_TRUE(Start());
    CCorlaDoc* document = ActiveDocument();
    CNameListener listener;
    document->DocumentBuffer().AddView(&listener);
    const QString target = Path("named.cpp");
    m_prompts.saveNames.push_back(target);
    EXPECT_TRUE(Frame().ExecuteCommand(ID_FILE_SAVE_AS));
    EXPECT_EQ(listener.renamed, 1);
    EXPECT_EQ(document->GetTitle(), "named.cpp");
    EXPECT_TRUE(QFile::exists(target));
    // Saving again under the same name changes no name.
    EXPECT_TRUE(Frame().ExecuteCommand(ID_FILE_SAVE));
    EXPECT_EQ(listener.renamed, 1);
    // The listener is a local while the document lives until TearDown, so it has to be taken off
    // before the test returns.
    document->DocumentBuffer().RemoveView(&listener);
}

TEST_F(ShellTest, ProgressPaneDuringAThreadedLoadAndASecondLoadRefused)
{
    ASSERT_TRUE(Start());
    const std::vector<PaneState> before = Panes();
    ASSERT_EQ(before.size(), 7u);
    const QString big = MakeBigFile("big.txt", 300000);
    const QString other = MakeFile("other.txt", "x");

    // The loader hands every block to the UI thread and waits for it, so while this test
    // does not let events run, the load cannot end.
    CDocument* loading = App().OpenDocumentFile(big);
    ASSERT_NE(loading, nullptr);
    EXPECT_TRUE(CCorlaTextBuffer::IsFileWorkRunning());
    // The progress pane goes in at index 0 and moves the seven others up by one, so panes are
    // better found by id than by index during a load.
    ASSERT_EQ(Bar().GetCount(), 8);
    EXPECT_EQ(Bar().GetItemID(0), ID_INDICATOR_PROGRESS);
    PaneState progress;
    Bar().ReadPaneState(0, progress);
    EXPECT_EQ(progress.width, 150);
    EXPECT_EQ(Frame().GetPaneText(ID_INDICATOR_POSITION),
        "\tWorking: file " + QFileInfo(big).absoluteFilePath() + "\t");

    // Only one load runs at a time. A direct open during it returns null and adds no document: the
    // two are the untitled one and big.txt. No events may run before this line, or the first load
    // could end.
    EXPECT_EQ(App().OpenDocumentFile(other), nullptr);
    EXPECT_TRUE(m_prompts.messages.isEmpty()); // refused without a message of its own
    EXPECT_EQ(Template().Documents().size(), 2u);

    ASSERT_TRUE(WaitForLoads());
    EXPECT_EQ(static_cast<CCorlaDoc*>(loading)->DocumentBuffer().GetLineCount(), 300000);
    std::vector<PaneState> after = Panes();
    ASSERT_EQ(after.size(), 7u);
    // The position pane's text is the view's; the rest is as it was.
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(after[i].id, before[i].id) << i;
        EXPECT_EQ(after[i].width, before[i].width) << i;
        if (before[i].id != ID_INDICATOR_POSITION) {
            EXPECT_EQ(after[i].text, before[i].text) << i;
        }
    }
    // The pane is gone, but the progress control itself is kept and only hidden.
    EXPECT_FALSE(Frame().ProgressCtrl()->isVisible());
}

TEST_F(ShellTest, ClosingADocumentDuringItsLoadStopsTheLoad)
{
    ASSERT_TRUE(Start());
    const QString big = MakeBigFile("big.txt", 300000);
    CDocument* loading = App().OpenDocumentFile(big);
    ASSERT_NE(loading, nullptr);
    // Becomes null when the document is deleted, so the end can be checked without touching the
    // plain pointer, which is not to be used after the close.
    QPointer<CDocument> watch(loading);
    EXPECT_TRUE(CCorlaTextBuffer::IsFileWorkRunning());
    loading->Frames().front()->close();
    // Checked before any events run: the close itself stops the worker and does not leave that to
    // a later event.
    EXPECT_FALSE(CCorlaTextBuffer::IsFileWorkRunning());
    ASSERT_TRUE(WaitForLoads());
    EXPECT_TRUE(watch.isNull());
    EXPECT_FALSE(Frame().HasPane(ID_INDICATOR_PROGRESS));
    // The next load runs as usual.
    ASSERT_NE(App().OpenDocumentFile(MakeFile("after.txt", "a\r\nb")), nullptr);
    ASSERT_TRUE(WaitForLoads());
    EXPECT_EQ(ActiveDocument()->DocumentBuffer().GetLineCount(), 2);
}

TEST_F(ShellTest, FiveOpenedFilesLeaveTheLastFourInTheSettings)
{
    ASSERT_TRUE(Start());
    QStringList paths;
    for (int i = 1; i <= 5; ++i) {
        paths.append(QFileInfo(MakeFile(QString("f%1.txt").arg(i), "x")).absoluteFilePath());
        ASSERT_NE(App().OpenDocumentFile(paths.back()), nullptr);
        // Each load has to end before the next open, which would otherwise be refused.
        ASSERT_TRUE(WaitForLoads());
    }
    // Called here and not left to TearDown, because the list has to be read while the settings
    // path is still set.
    App().ExitInstance();
    for (int i = 1; i <= 4; ++i) {
        // The newest file comes first: File1 is paths[4], f5.txt, and File4 is paths[1], f2.txt.
        // f1.txt has dropped out.
        EXPECT_EQ(GetProfileString("Recent File List", "File" + std::to_string(i), ""),
            paths[5 - i].toStdString());
    }
}

TEST_F(ShellTest, RecentFileChosenDuringALoadOpensAfterItAndStays)
{
    const QString recent = QFileInfo(MakeFile("recent.txt", "r")).absoluteFilePath();
    ASSERT_TRUE(Start());
    App().AddToRecentFileList(recent);
    ASSERT_NE(App().OpenDocumentFile(MakeBigFile("busy.txt", 200000)), nullptr);
    ASSERT_TRUE(CCorlaTextBuffer::IsFileWorkRunning());
    // Opening busy.txt put it in front of recent.txt, which is now number 2. Unlike a direct open,
    // the choice is kept until the running load ends, and the entry must not leave the list
    // meanwhile.
    EXPECT_TRUE(Frame().ExecuteCommand(ID_FILE_MRU_FILE1 + 1)); // busy.txt is number 1
    ASSERT_TRUE(WaitForLoads());
    EXPECT_EQ(Titles(), (std::vector<QString> {"Text file 1", "busy.txt", "recent.txt"}));
    EXPECT_TRUE(App().RecentFiles().Paths().contains(recent));
    EXPECT_TRUE(m_prompts.messages.isEmpty()) << m_prompts.messages.join("|").toStdString();
}

TEST_F(ShellTest, OpenTakesSeveralFilesInTheDialogsOrder)
{
    ASSERT_TRUE(Start());
    // Big enough that each load is still running when the next name comes up.
    const QStringList files = {
        MakeBigFile("c.txt", 120000), MakeBigFile("a.txt", 120000), MakeFile("b.txt", "b")};
    // One pushed list answers one dialog. Its order, c, a, b, is not alphabetical, so sorted
    // opening would show in the titles.
    m_prompts.openNames.push_back(files);
    EXPECT_TRUE(Frame().ExecuteCommand(ID_FILE_OPEN));
    ASSERT_TRUE(WaitForLoads());
    ASSERT_EQ(m_prompts.openRequests.size(), 1u);
    EXPECT_EQ(m_prompts.openRequests[0].title, "Open");
    EXPECT_TRUE(m_prompts.openRequests[0].filters.isEmpty());
    EXPECT_EQ(Titles(), (std::vector<QString> {"Text file 1", "c.txt", "a.txt", "b.txt"}));
    EXPECT_TRUE(m_prompts.messages.isEmpty()) << m_prompts.messages.join("|").toStdString();
}

TEST_F(ShellTest, HelpOpensThePageBesideTheProgramOrNamesItsAbsence)
{
    ASSERT_TRUE(Start());
    // The page is looked for in the Help folder beside the executable, here the temporary folder.
    const QString page = Path("Help/corla_help.htm");
    EXPECT_TRUE(Frame().ExecuteCommand(ID_HELP_CONTEXT));
    EXPECT_EQ(m_prompts.messages, QStringList {"File " + page + " does not exist"});
    EXPECT_TRUE(m_prompts.opened.isEmpty());

    ASSERT_TRUE(QDir(m_dir.path()).mkpath("Help"));
    MakeFile("Help/corla_help.htm", "<html></html>");
    EXPECT_TRUE(Frame().ExecuteCommand(ID_HELP_CONTEXT));
    EXPECT_EQ(m_prompts.opened, QStringList {page});
    // Still the one message from the first try: once the page exists, help opens it without a
    // further message.
    EXPECT_EQ(m_prompts.messages.size(), 1);
}

TEST_F(ShellTest, FunctionsShowsItsPopupWithCommandsDisabledWithoutADocument)
{
    ASSERT_TRUE(Start());
    ActiveDocument()->Frames().front()->close();
    Settle();
    QMenu* functions = Frame().FunctionsPopup();
    ASSERT_NE(functions, nullptr);
    EXPECT_EQ(functions->title(), "&Functions");
    // The popup does not hold the command up: the call returns with the menu on screen, and the
    // test closes it at the end.
    EXPECT_TRUE(Frame().ExecuteCommand(ID_TOOLS_FUNCTIONS));
    EXPECT_TRUE(functions->isVisible());
    QMenu* changeCase = functions->actions().front()->menu();
    ASSERT_NE(changeCase, nullptr);
    // Opening the submenu is what updates its commands, so the signal is sent before they are
    // checked.
    emit changeCase->aboutToShow();
    for (QAction* action : changeCase->actions()) {
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    }
    functions->close();
}

TEST_F(ShellTest, LanguagesPopupListsModulesAndStoresTheChoice)
{
    // The modules are in place before the start. notes.txt lies beside them to show that only .clm
    // files are listed: English and two modules make three entries.
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("Languages"));
    MakeFile("Languages/Deutsch.clm", "");
    MakeFile("Languages/Francais.clm", "");
    MakeFile("Languages/notes.txt", "");
    ASSERT_TRUE(Start());
    QStringList items;
    for (QAction* action : Frame().LanguagesPopup()->actions()) {
        if (!action->isSeparator()) {
            items.append(action->text());
        }
    }
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0], "English");
    EXPECT_TRUE(items.contains("Deutsch"));
    EXPECT_TRUE(items.contains("Francais"));

    // English is entry 0 and has an id of its own, so entry 1 is ID_LANGUAGE_FIRST and entry 2 the
    // id after it. The index is looked up because the order of the two modules is not fixed here.
    const int francais = ID_LANGUAGE_FIRST + static_cast<int>(items.indexOf("Francais")) - 1;
    EXPECT_TRUE(Frame().ExecuteCommand(francais));
    EXPECT_EQ(
        GetProfileString("Main", "LangDLL", ""), Path("Languages/Francais.clm").toStdString());
    EXPECT_EQ(m_prompts.messages, QStringList {"Restart Corla to take effect"});
    EXPECT_TRUE(Frame().ExecuteCommand(ID_LANGUAGE_ENGLISH));
    EXPECT_EQ(GetProfileString("Main", "LangDLL", "unset"), "");
    EXPECT_EQ(m_prompts.messages.size(), 2);
}

TEST_F(ShellTest, DroppedFilesOpenAsDocuments)
{
    ASSERT_TRUE(Start());
    const QString a = MakeFile("dropped.txt", "a");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(a)});
    // A drop follows only an accepted drag enter, so both events are sent in that order. They
    // point at `data` without owning it, which works because sendEvent returns only when the event
    // has been handled.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&Frame(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&Frame(), &drop);
    ASSERT_TRUE(WaitForLoads());
    EXPECT_EQ(Titles(), (std::vector<QString> {"Text file 1", "dropped.txt"}));
    EXPECT_EQ(ActiveDocument()->GetTitle(), "dropped.txt");
}

} // namespace
} // namespace corla
