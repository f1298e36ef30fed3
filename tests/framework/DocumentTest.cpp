#include "platform/ResourceSet.h"
#include "tests/framework/FrameworkFixture.h"
#include "tests/platform/OtherUser.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace corla {
namespace {

// Closing documents 1 and 3 leaves number 2, and the next new one becomes 4: neither the gap at 1
// nor the freed highest number is used again.
TEST_F(FrameworkTest, UntitledNumbersAreNeverReused)
{
    CFakeDocument* first = NewDocument();
    NewDocument();
    NewDocument();
    EXPECT_EQ(Titles(), (std::vector<QString> {"Text file 1", "Text file 2", "Text file 3"}));

    ASSERT_TRUE(m_frame->ExecuteCommand(ID_FILE_CLOSE)); // the active one: Text file 3
    first->Frames().front()->close();
    // Closed windows and documents are deleted later through posted events, so the list is checked
    // only after these have run.
    Settle();
    NewDocument();
    EXPECT_EQ(Titles(), (std::vector<QString> {"Text file 2", "Text file 4"}));
    EXPECT_EQ(m_frame->ChildFrames().size(), 2u);
}

TEST_F(FrameworkTest, OpenedFileIsActivatedNotOpenedTwice)
{
    const QString path = MakeFile("a.txt", "alpha");
    CDocument* document = m_app->OpenDocumentFile(path);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->GetTitle(), "a.txt");
    // The cast holds because the fixture's template creates nothing but CFakeDocument objects.
    EXPECT_EQ(static_cast<CFakeDocument*>(document)->text, "alpha");
    // A second document takes the focus, so the next open has to bring the first one back to the
    // front and not merely find it already active.
    NewDocument();
    EXPECT_NE(m_frame->MDIGetActive()->GetActiveDocument(), document);

    // The same file under another spelling of its path.
    EXPECT_EQ(m_app->OpenDocumentFile(m_dir.path() + "/./a.txt"), document);
    // One opened file and one untitled document; a third entry would mean that the file had been
    // opened twice.
    EXPECT_EQ(Template().Documents().size(), 2u);
    EXPECT_EQ(m_frame->MDIGetActive()->GetActiveDocument(), document);
}

TEST_F(FrameworkTest, MissingFileGivesItsMessageAndNoWindow)
{
    const QString path = m_dir.path() + "/none.txt";
    EXPECT_EQ(m_app->OpenDocumentFile(path), nullptr);
    Settle();
    EXPECT_TRUE(Template().Documents().empty());
    EXPECT_TRUE(m_frame->MdiArea()->subWindowList().isEmpty());
    ASSERT_EQ(m_prompts.messages.size(), 1);
    EXPECT_EQ(m_prompts.messages[0], "File " + path + " does not exist");
}

// A file the user may not read is refused with the reason. Root reads every file, so as root
// the test runs again as user nobody.
TEST_F(FrameworkTest, UnreadableFileGivesItsReasonAndNoWindow)
{
    const std::string child = test::ChildFolder();
    const QString folder = child.empty() ? m_dir.path() : QString::fromStdString(child);
    const QString path = folder + "/secret.txt";
    if (child.empty()) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("secret");
        file.close();
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0), 0);
        if (::geteuid() == 0) {
            ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
            std::string skip;
            const bool passed = test::RunCurrentTestAsNobody(folder.toStdString(), skip);
            if (!skip.empty()) {
                GTEST_SKIP() << skip;
            }
            EXPECT_TRUE(passed);
            return;
        }
    }
    EXPECT_EQ(m_app->OpenDocumentFile(path), nullptr);
    Settle();
    EXPECT_TRUE(Template().Documents().empty());
    EXPECT_TRUE(m_frame->MdiArea()->subWindowList().isEmpty());
    EXPECT_EQ(m_prompts.messages,
        QStringList {"File " + path
            + " cannot be read: " + QString::fromLocal8Bit(std::strerror(EACCES)) + "."});
}

struct NoDocumentCase
{
    const char* name;
    // Creates the thing at the given path. It returns void because the ASSERT macros used in the
    // lambdas need a function without a result.
    void (*make)(const QString& path);
};

// Both paths exist but are not regular files, so they get the general failure message and not the
// one for a missing file.
const NoDocumentCase kNoDocumentCases[] = {
    {"Folder", [](const QString& path) { ASSERT_TRUE(QDir().mkdir(path)); }},
    {"Pipe", [](const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path), 0600), 0); }},
};

class NoDocumentTest : public FrameworkTest, public testing::WithParamInterface<NoDocumentCase>
{ };

// Opening a pipe for reading would wait for a writer for ever.
TEST_P(NoDocumentTest, IsRefusedAtOnceWithItsMessage)
{
    const QString path = m_dir.path() + "/thing";
    GetParam().make(path);
    EXPECT_EQ(m_app->OpenDocumentFile(path), nullptr);
    Settle();
    EXPECT_TRUE(Template().Documents().empty());
    EXPECT_TRUE(m_frame->MdiArea()->subWindowList().isEmpty());
    EXPECT_EQ(m_prompts.messages, QStringList {"Failed to open document."});
}

INSTANTIATE_TEST_SUITE_P(CDocument, NoDocumentTest, testing::ValuesIn(kNoDocumentCases),
    [](const auto& p) { return std::string(p.param.name); });

struct CloseCase
{
    const char* name;
    std::vector<MsgAnswer> answers;
    QString saveAsName; // empty: the Save As dialog is cancelled
    bool stillOpen;
    // A value above zero makes the test check the Save As request and the written file.
    int saves;
};

// Yes alone does not close the document: an untitled one also needs a name, and cancelling that
// second dialog keeps it open.
const CloseCase kCloseCases[] = {
    {"NoClosesWithoutSaving", {MsgAnswer::No}, "", false, 0},
    {"CancelKeepsTheDocument", {MsgAnswer::Cancel}, "", true, 0},
    {"YesAsksForANameAndSaves", {MsgAnswer::Yes}, "named.txt", false, 1},
    {"YesThenCancelledNameKeepsIt", {MsgAnswer::Yes}, "", true, 0},
    {"NameWithoutExtensionGetsTxt", {MsgAnswer::Yes}, "plain", false, 1},
};

class CloseQuestionTest : public FrameworkTest, public testing::WithParamInterface<CloseCase>
{ };

TEST_P(CloseQuestionTest, ModifiedUntitledDocument)
{
    const CloseCase& c = GetParam();
    CFakeDocument* document = NewDocument();
    document->Edit("words");
    // Answers and names must be queued before the command runs, since the dialogs are answered
    // from these lists while it is executing.
    m_prompts.answers.assign(c.answers.begin(), c.answers.end());
    m_prompts.saveNames.push_back(
        c.saveAsName.isEmpty() ? QString() : m_dir.path() + "/" + c.saveAsName);
    m_frame->ExecuteCommand(ID_FILE_CLOSE);
    Settle();
    // The count on the QStringList is signed, while the std::vector sizes below are unsigned and
    // are compared with 1u.
    ASSERT_EQ(m_prompts.messages.size(), 1);
    EXPECT_EQ(m_prompts.messages[0], "Save changes to Text file 1?");
    EXPECT_EQ(Template().Documents().size(), c.stillOpen ? 1u : 0u);
    if (c.saves > 0) {
        ASSERT_EQ(m_prompts.saveRequests.size(), 1u);
        // The suggested name is the untitled title with the default extension added.
        EXPECT_EQ(m_prompts.saveRequests[0].initialPath, "Text file 1.txt");
        EXPECT_EQ(m_prompts.saveRequests[0].defaultSuffix, "txt");
        QString written = m_dir.path() + "/" + c.saveAsName;
        // The name "plain" is expected on disk as plain.txt, while named.txt keeps its name
        // without a second suffix.
        if (!written.endsWith(".txt")) {
            written += ".txt";
        }
        QFile file(written);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << written.toStdString();
        EXPECT_EQ(file.readAll(), "words");
    }
}

INSTANTIATE_TEST_SUITE_P(CDocument, CloseQuestionTest, testing::ValuesIn(kCloseCases),
    [](const auto& p) { return std::string(p.param.name); });

// A save that fails must not leave the document under the new name or marked as unmodified, or the
// user could close it and lose the edit.
TEST_F(FrameworkTest, FailedSaveAsKeepsNameAndModifiedFlag)
{
    const QString path = MakeFile("keep.txt", "old");
    auto* document = static_cast<CFakeDocument*>(m_app->OpenDocumentFile(path));
    ASSERT_NE(document, nullptr);
    document->Edit(" new");
    // Makes OnSaveDocument return false before it opens the target.
    document->failSaves = true;
    m_prompts.saveNames.push_back(m_dir.path() + "/other.txt");
    m_frame->ExecuteCommand(ID_FILE_SAVE_AS);
    EXPECT_EQ(document->GetTitle(), "keep.txt");
    EXPECT_EQ(document->GetPathName(), QFileInfo(path).absoluteFilePath());
    EXPECT_TRUE(document->IsModified());

    // Closing still asks; cancelling keeps it.
    m_frame->ExecuteCommand(ID_FILE_CLOSE);
    ASSERT_EQ(m_prompts.messages.size(), 1);
    // A document that has a file is named by its full path in the question, while an untitled one
    // is named by its title.
    EXPECT_EQ(m_prompts.messages[0], "Save changes to " + QFileInfo(path).absoluteFilePath() + "?");
    EXPECT_EQ(Template().Documents().size(), 1u);
}

TEST_F(FrameworkTest, SaveAsFiltersComeFromTheTemplateString)
{
    const QStringList filters = Template().FileDialogFilters();
    ASSERT_EQ(filters.size(), 2);
    EXPECT_TRUE(filters[0].startsWith("Supported Documents (*.txt *.csx,.dic,.php,.lsp *.bas "));
    EXPECT_TRUE(filters[0].endsWith(" *.dtx *.nsi)"));
    EXPECT_EQ(filters[1], "All Files (*)");
    EXPECT_EQ(Template().DefaultExtension(), "txt");
}

struct PatternCase
{
    const char* name;
    QString list;
    QStringList patterns;
};

// Only the semicolon separates entries. For ";.a;;.b;" the empty pieces are dropped and two
// patterns remain, while a comma stays inside its entry and gets no star of its own.
const PatternCase kPatternCases[] = {
    {"Plain", ".txt;.c", {"*.txt", "*.c"}},
    {"CommasStayInOneEntry", ".txt;.csx,.dic,.php;.h", {"*.txt", "*.csx,.dic,.php", "*.h"}},
    {"RepeatsAreKept", ".txt;.txt", {"*.txt", "*.txt"}},
    {"EmptyEntriesSkipped", ";.a;;.b;", {"*.a", "*.b"}},
    {"Empty", "", {}},
};

class FilterPatternTest : public testing::TestWithParam<PatternCase>
{ };

TEST_P(FilterPatternTest, EveryEntryGetsAStar)
{
    EXPECT_EQ(FilterPatterns(GetParam().list), GetParam().patterns);
}

INSTANTIATE_TEST_SUITE_P(CMultiDocTemplate, FilterPatternTest, testing::ValuesIn(kPatternCases),
    [](const auto& p) { return std::string(p.param.name); });

// Only the last part of the path counts: the dot in the folder b.d does not stop the suffix, but
// the leading dot of .hidden does. An empty extension adds nothing, not even a dot.
TEST(CMultiDocTemplate, DefaultExtensionOnlyForNamesWithout)
{
    EXPECT_EQ(ApplyDefaultExtension("/a/b/name", "txt"), "/a/b/name.txt");
    EXPECT_EQ(ApplyDefaultExtension("/a/b/name.cpp", "txt"), "/a/b/name.cpp");
    EXPECT_EQ(ApplyDefaultExtension("/a/b.d/name", "txt"), "/a/b.d/name.txt");
    EXPECT_EQ(ApplyDefaultExtension("/a/b/.hidden", "txt"), "/a/b/.hidden");
    EXPECT_EQ(ApplyDefaultExtension("/a/b/name", ""), "/a/b/name");
}

TEST(CMultiDocTemplate, DescriptionFields)
{
    const QString text = QString::fromStdString(LoadString(IDS_DOC_TEMPLATE));
    EXPECT_EQ(DocStringField(text, DocStringIndex::WindowTitle), "");
    // The trailing space belongs to the field and matches the one before the number in titles such
    // as "Text file 1".
    EXPECT_EQ(DocStringField(text, DocStringIndex::DocName), "Text file ");
    EXPECT_EQ(DocStringField(text, DocStringIndex::FileNewName), "Text file");
    EXPECT_EQ(DocStringField(text, DocStringIndex::FilterName), "Supported Documents");
    EXPECT_EQ(DocStringField(text, DocStringIndex::RegFileTypeId), "Corla.Document");
    EXPECT_EQ(DocStringField(text, DocStringIndex::RegFileTypeName), "Text file");
    // The fields are separated by line feeds, and asking for one beyond the end gives an empty
    // string.
    EXPECT_EQ(DocStringField("a\nb", DocStringIndex::RegFileTypeName), "");
}

TEST_F(FrameworkTest, ClosingTheLastFrameClosesTheDocument)
{
    CFakeDocument* document = NewDocument();
    // A QPointer turns null when its object is deleted, so the test can watch objects whose raw
    // pointers may no longer be used.
    QPointer<CDocument> watch(document);
    QPointer<CMDIChildWnd> frame(document->Frames().front());
    QPointer<QWidget> view(frame->ViewWidget());
    frame->close();
    EXPECT_TRUE(view.isNull()); // the view goes at once, before the document
    Settle();
    EXPECT_TRUE(frame.isNull());
    EXPECT_TRUE(watch.isNull());
}

// Only the first document is modified, and it is the only one asked about. The refused close
// leaves both documents open.
TEST_F(FrameworkTest, MainWindowCloseAsksAndCancelKeepsEverything)
{
    NewDocument()->Edit("x");
    NewDocument();
    EXPECT_FALSE(m_frame->close());
    EXPECT_EQ(Template().Documents().size(), 2u);
    EXPECT_EQ(m_prompts.messages, QStringList {"Save changes to Text file 1?"});
}

TEST_F(FrameworkTest, DroppedFilesOpenInOrder)
{
    const QString a = MakeFile("one.txt");
    const QString b = MakeFile("two.txt");
    QMimeData data;
    // The order of the URLs is the order in which the files must open.
    data.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers at once on the same stack, so the local events and mime data live long
    // enough.
    QApplication::sendEvent(m_frame, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_frame, &drop);
    EXPECT_EQ(Titles(), (std::vector<QString> {"one.txt", "two.txt"}));
}

} // namespace
} // namespace corla
