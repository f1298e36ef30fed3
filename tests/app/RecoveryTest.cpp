#include "app/Recovery.h"

#include "tests/app/ShellFixture.h"
#include "text/DocumentJournal.h"
#include "text/LoadSaveSettings.h"
#include "view/CorlaTextView.h"

#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <csignal>
#include <dirent.h>
#include <sys/wait.h>

namespace corla {

namespace {

/// The recovery folder of this test binary (AppTestMain points XDG_STATE_HOME at a temporary
/// folder of its own).
std::string Folder()
{
    return RecoveryFolder();
}

std::vector<std::string> FilesIn(const std::string& folder, const std::string& suffix)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name[0] != '.' && name.size() > suffix.size()
                && name.substr(name.size() - suffix.size()) == suffix)
                names.push_back(folder + "/" + name);
        }
        ::closedir(dir);
    }
    return names;
}

void RemoveAllIn(const std::string& folder)
{
    for (const std::string& path : FilesIn(folder, ""))
        ::unlink(path.c_str());
}

CCorlaTextView* ViewOf(CDocument& document)
{
    return document.Frames().empty()
        ? nullptr
        : dynamic_cast<CCorlaTextView*>(document.Frames().front()->ViewWidget());
}

QByteArray TextOf(CCorlaDoc& document)
{
    const CCorlaTextBuffer& buffer = document.DocumentBuffer();
    QByteArray text;
    for (int i = 0; i < buffer.GetLineCount(); ++i) {
        if (i > 0)
            text += '\n';
        text += QByteArray::fromStdString(std::string(buffer.GetLineBytes(i)));
    }
    return text;
}

class RecoveryTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        RemoveAllIn(Folder());
    }
    void TearDown() override
    {
        SetRecoveryChooser(nullptr);
        ShellTest::TearDown();
        RemoveAllIn(Folder());
    }

    /// A journal left behind as a kill leaves it: `edit` made on the text of `file` (loaded
    /// as a document would be), the writer ended without removing it.
    void LeaveJournal(const QString& file, const std::function<void(CCorlaTextBuffer&)>& edit,
        bool keptInFile = false)
    {
        CCorlaTextBuffer buffer;
        const std::string path = QFile::encodeName(file).toStdString();
        CLoadSaveSettings settings = buffer.GetLoadSaveSettings();
        settings.createOpenThread = false;
        settings.autosaveAfter = 0;
        buffer.SetLoadSaveSettings(settings);
        ASSERT_TRUE(buffer.StartLoad(path, kLineEndDetect));
        CDocumentJournal journal(buffer, Folder(), "left");
        journal.SetKeptInFile(keptInFile);
        journal.SetOrigin(path, {}, StatIdentity(path));
        buffer.SetEditSink(&journal);
        edit(buffer);
        buffer.SetEditSink(nullptr);
    }

    std::vector<CRecoveryRow> m_rows;
    int m_offers = 0;
    void Answer(RecoveryAnswer answer)
    {
        SetRecoveryChooser([this, answer](const std::vector<CRecoveryRow>& rows) {
            m_rows = rows;
            ++m_offers;
            return answer;
        });
    }
};

void TypeAt(CCorlaTextBuffer& buffer, CTextPos pos, const char* text)
{
    ASSERT_TRUE(buffer.InsertText(nullptr, pos, text, UndoAction::Typing));
}

} // namespace

// The child of RecoveryTest.RealKill: runs the window on the file it is given, types "abc" at
// its end, waits 1.5 s and says so; the parent then kills it.
TEST_F(RecoveryTest, KilledChild)
{
    const QString file = qEnvironmentVariable("CORLA_RECOVERY_CHILD_FILE");
    if (file.isEmpty())
        GTEST_SKIP() << "run by RecoveryTest.RealKill only";
    ASSERT_TRUE(Start({file}));
    ASSERT_TRUE(WaitForLoads());
    CCorlaDoc* document = ActiveDocument();
    ASSERT_NE(document, nullptr);
    CCorlaTextView* view = ViewOf(*document);
    ASSERT_NE(view, nullptr);
    Frame().activateWindow();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(view, "abc");
    QTest::qWait(1500);
    QFile done(qEnvironmentVariable("CORLA_RECOVERY_CHILD_DONE"));
    ASSERT_TRUE(done.open(QIODevice::WriteOnly));
    done.close();
    QTest::qWait(60000); // killed long before
}

// Typed text is back after SIGKILL: the next start offers it, Recover shows it modified, the
// file is untouched until Ctrl+S, which writes the old bytes and "abc".
TEST_F(RecoveryTest, RealKill)
{
    const QByteArray original = "first line\r\nsecond line";
    const QString file = MakeFile("typed.txt", original);
    const QString done = Path("typed.done");
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("CORLA_RECOVERY_CHILD_FILE", file);
    environment.insert("CORLA_RECOVERY_CHILD_DONE", done);
    environment.insert("XDG_RUNTIME_DIR", m_dir.path());
    environment.insert("CORLA_TEST_STATE_HOME", qEnvironmentVariable("XDG_STATE_HOME"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=RecoveryTest.KilledChild")});
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(done); }, 60000));
    // While the child runs, its journal is held: no other start takes it.
    EXPECT_EQ(FilesIn(Folder(), ".journal").size(), 1u);
    EXPECT_TRUE(CollectLeftWork(Folder()).empty());
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(ReadFile(file), original);

    // The real dialog, answered as a user would: Recover is the default button.
    QString rows;
    bool defaultIsRecover = false;
    QTimer answer;
    answer.setInterval(50);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr || dialog->objectName() != "RecoveryDialog")
            return;
        answer.stop();
        auto* list = dialog->findChild<QTreeWidget*>(QStringLiteral("RecoveryList"));
        if (list != nullptr && list->topLevelItemCount() == 1) {
            for (int c = 0; c < list->columnCount(); ++c)
                rows += list->topLevelItem(0)->text(c) + "|";
        }
        auto* recover = dialog->findChild<QPushButton*>(QStringLiteral("Recover"));
        if (recover != nullptr) {
            defaultIsRecover = recover->isDefault();
            recover->click();
        }
    });
    answer.start();
    // Offscreen the program itself answers Later: here the real dialog is shown all the same.
    SetRecoveryChooser([](const std::vector<CRecoveryRow>& offered) {
        return RunRecoveryDialog(nullptr, offered);
    });
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForLoads());
    EXPECT_TRUE(rows.startsWith("typed.txt|" + QDir::toNativeSeparators(m_dir.path()) + "|"))
        << rows.toStdString();
    EXPECT_TRUE(rows.endsWith("|3|")) << rows.toStdString();
    EXPECT_TRUE(defaultIsRecover);
    ASSERT_EQ(Template().Documents().size(), 1u) << "no empty document beside the recovered one";
    CCorlaDoc* document = ActiveDocument();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(QFileInfo(document->GetPathName()).fileName(), "typed.txt");
    EXPECT_TRUE(document->IsModified());
    EXPECT_EQ(TextOf(*document), "first line\nsecond lineabc");
    EXPECT_EQ(ReadFile(file), original);
    CCorlaTextView* view = ViewOf(*document);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetCaret(), (CTextPos {14, 1}));

    Frame().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
    view->setFocus();
    QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier);
    Settle();
    EXPECT_EQ(ReadFile(file), original + "abc");
    EXPECT_FALSE(document->IsModified());
    // Saved: no journal, and the old one went at the recovery.
    document->Journal()->Writer().Flush();
    EXPECT_TRUE(FilesIn(Folder(), ".journal").empty());
}

struct COriginalCase
{
    const char* name;
    int change; // 0 unchanged, 1 changed, 2 deleted
    bool keptInFile;
    const char* title; // of the recovered document ("" = the file's own)
    int documents; // recovered documents
};

class RecoveryOriginal : public RecoveryTest, public testing::WithParamInterface<COriginalCase>
{ };

// The original unchanged, changed or deleted since: the file with its edits, a new document
// named after the file, or, for edits only, a refusal that keeps the journal.
TEST_P(RecoveryOriginal, OpensWhatTheJournalAllows)
{
    const COriginalCase& c = GetParam();
    const QString file = MakeFile("orig.txt", "alpha\nbeta\n");
    LeaveJournal(
        file,
        [](CCorlaTextBuffer& b) {
            TypeAt(b, {5, 0}, "!");
        },
        c.keptInFile);
    if (c.change == 1)
        MakeFile("orig.txt", "alpha\nBETA, changed\n");
    if (c.change == 2)
        QFile::remove(file);
    Answer(RecoveryAnswer::Recover);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForLoads());
    EXPECT_EQ(m_offers, 1);
    ASSERT_EQ(m_rows.size(), 1u);
    EXPECT_EQ(m_rows[0].name, "orig.txt");
    EXPECT_EQ(m_rows[0].edits, "1");
    if (c.documents == 0) {
        ASSERT_EQ(Template().Documents().size(), 1u) << "the usual new document";
        EXPECT_TRUE(Template().Documents().front()->GetPathName().isEmpty());
        ASSERT_EQ(m_prompts.messages.size(), 1u);
        EXPECT_TRUE(m_prompts.messages[0].contains("orig.txt"));
        EXPECT_EQ(FilesIn(Folder(), ".journal").size(), 1u) << "kept until Discard";
        App().ExitInstance();
        Answer(RecoveryAnswer::Discard);
        ASSERT_TRUE(Start());
        EXPECT_TRUE(FilesIn(Folder(), ".journal").empty());
        return;
    }
    ASSERT_EQ(Template().Documents().size(), 1u);
    CCorlaDoc* document = ActiveDocument();
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(document->IsModified());
    EXPECT_EQ(TextOf(*document), "alpha!\nbeta");
    if (std::string(c.title).empty()) {
        EXPECT_EQ(document->GetPathName(), file);
    } else {
        EXPECT_TRUE(document->GetPathName().isEmpty());
        EXPECT_EQ(document->GetTitle(), c.title);
    }
    EXPECT_TRUE(m_prompts.messages.empty());
    // The recovered text has its own journal; the old one is gone.
    document->Journal()->Writer().Flush();
    EXPECT_EQ(FilesIn(Folder(), ".journal").size(), 1u);
    EXPECT_TRUE(document->Journal()->IsActive());
}

INSTANTIATE_TEST_SUITE_P(Recovery, RecoveryOriginal,
    testing::Values(COriginalCase {"Unchanged", 0, false, "", 1},
        COriginalCase {"Changed", 1, false, "orig.txt (recovered; the file has changed since)", 1},
        COriginalCase {"Deleted", 2, false, "orig.txt (recovered; the file has changed since)", 1},
        COriginalCase {"EditsOnlyUnchanged", 0, true, "", 1},
        COriginalCase {"EditsOnlyChanged", 1, true, "", 0},
        COriginalCase {"EditsOnlyDeleted", 2, true, "", 0}),
    [](const testing::TestParamInfo<COriginalCase>& p) { return p.param.name; });

// Later keeps the journals for the next start; closing a document with "No" and a clean exit
// leave none.
TEST_F(RecoveryTest, LaterKeepsAndACleanEndLeavesNothing)
{
    const QString file = MakeFile("later.txt", "x");
    LeaveJournal(file, [](CCorlaTextBuffer& b) { TypeAt(b, {1, 0}, "y"); });
    Answer(RecoveryAnswer::Later);
    ASSERT_TRUE(Start());
    EXPECT_EQ(m_offers, 1);
    EXPECT_EQ(FilesIn(Folder(), ".journal").size(), 1u);
    App().ExitInstance();
    Answer(RecoveryAnswer::Discard);
    ASSERT_TRUE(Start());
    EXPECT_EQ(m_offers, 2);
    EXPECT_TRUE(FilesIn(Folder(), ".journal").empty());

    // Typed into the new document: a journal; closed with "No": none.
    CCorlaDoc* document = ActiveDocument();
    ASSERT_NE(document, nullptr);
    TypeAt(document->DocumentBuffer(), {0, 0}, "z");
    document->Journal()->Writer().Flush();
    EXPECT_EQ(FilesIn(Folder(), ".journal").size(), 1u);
    m_prompts.answers.push_back(MsgAnswer::No);
    Frame().MDIGetActive()->close();
    Settle();
    EXPECT_TRUE(FilesIn(Folder(), ".journal").empty());
    EXPECT_EQ(m_offers, 2);
}

// An in-place save that was killed left the old content in the recovery folder: the next
// start lists it with where it is; Discard removes it.
TEST_F(RecoveryTest, AKeptCopyOfAnInterruptedSaveIsListed)
{
    const std::string copy = Folder() + "/C_abcdef";
    {
        QFile f(QFile::decodeName(QByteArray::fromStdString(copy)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old content");
        QFile note(QFile::decodeName(QByteArray::fromStdString(copy + ".for")));
        ASSERT_TRUE(note.open(QIODevice::WriteOnly));
        note.write(QFile::encodeName(Path("saved.txt")) + "\n");
    }
    Answer(RecoveryAnswer::Discard);
    ASSERT_TRUE(Start());
    ASSERT_EQ(m_rows.size(), 1u);
    EXPECT_EQ(m_rows[0].name, "saved.txt");
    EXPECT_EQ(m_rows[0].folder, QDir::toNativeSeparators(m_dir.path()));
    EXPECT_TRUE(m_rows[0].edits.contains(QString::fromStdString(copy)))
        << m_rows[0].edits.toStdString();
    EXPECT_TRUE(FilesIn(Folder(), "").empty());
}

} // namespace corla
