#include "ShellFixture.h"
#include "framework/TextFileOpenDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>

namespace corla {
namespace {

// "Привет, мир" in Windows-1251 and in KOI8-R.
const QByteArray kGreeting1251("\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0");
// The two arrays share only the comma and the space, so a wrong code page shows in every letter.
const QByteArray kGreetingKoi8("\xF0\xD2\xC9\xD7\xC5\xD4, \xCD\xC9\xD2");

class OpenDialogTest : public ShellTest
{
protected:
    std::string FirstLine(CCorlaDoc& document)
    {
        return std::string(document.DocumentBuffer().GetLineChars(0));
    }
};

TEST_F(OpenDialogTest, TheChosenEncodingReadsEveryChosenFileAutoDetects)
{
    const QString first = MakeFile("first.txt", kGreeting1251 + "\r\n");
    const QString second = MakeFile("second.txt", kGreetingKoi8 + "\r\n");
    ASSERT_TRUE(Start());
    // Each inner list answers one dialog: the first command gets two files, the second gets
    // third.txt, which needs to exist only by then.
    m_prompts.openNames = {{first, second}, {Path("third.txt")}};
    // One entry serves two dialogs. The first takes 866 for both of its files, and the second
    // finds none left.
    m_prompts.openCodePages = {866};
    MakeFile("third.txt", kGreetingKoi8 + "\r\n");
    ASSERT_TRUE(Frame().ExecuteCommand(ID_FILE_OPEN));
    ASSERT_TRUE(WaitForLoads());
    ASSERT_TRUE(Frame().ExecuteCommand(ID_FILE_OPEN));
    ASSERT_TRUE(WaitForLoads());
    std::vector<int> codePages;
    for (CDocument* document : Template().Documents()) {
        // Starting without a file leaves an untitled document with an empty path. It is passed
        // over, so three code pages remain.
        if (auto* corlaDoc = dynamic_cast<CCorlaDoc*>(document);
            corlaDoc != nullptr && !document->GetPathName().isEmpty()) {
            codePages.push_back(corlaDoc->DocumentBuffer().GetCodePage());
        }
    }
    // The third came with "Auto": detected (Koi-u reads Russian as Koi-r does).
    EXPECT_EQ(codePages, (std::vector<int> {866, 866, 21866}));
}

TEST_F(OpenDialogTest, AFileOpenAlreadyIsReadInTheChosenEncoding)
{
    const QString path = MakeFile("open.txt", kGreetingKoi8 + "\r\n");
    ASSERT_TRUE(Start({path}));
    ASSERT_TRUE(WaitForLoads());
    CCorlaDoc* document = ActiveDocument();
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(document->DocumentBuffer().GetCodePage(), 21866);
    m_prompts.openNames = {{path}};
    m_prompts.openCodePages = {1251};
    ASSERT_TRUE(Frame().ExecuteCommand(ID_FILE_OPEN));
    ASSERT_TRUE(WaitForLoads());
    // The open document is read again in place, so the pointer taken before the command still
    // serves for the checks below.
    EXPECT_EQ(Template().Documents().size(), 1u);
    EXPECT_EQ(document->DocumentBuffer().GetCodePage(), 1251);
    EXPECT_EQ(FirstLine(*document), kGreetingKoi8.toStdString()); // read as it stands
    EXPECT_FALSE(document->IsModified());
}

// The dialog starts in the active document's folder; with no document from a file, where the
// program runs.
TEST_F(OpenDialogTest, TheDialogStartsBesideTheActiveDocument)
{
    ASSERT_TRUE(QDir(Path("")).mkpath("sub"));
    const QString path = MakeFile("sub/inside.txt", "text\r\n");
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Frame().ExecuteCommand(ID_FILE_OPEN));
    ASSERT_EQ(m_prompts.openRequests.size(), 1u);
    EXPECT_TRUE(m_prompts.openRequests.back().initialPath.isEmpty());
    m_prompts.openNames = {{path}};
    ASSERT_TRUE(Frame().ExecuteCommand(ID_FILE_OPEN));
    ASSERT_TRUE(WaitForLoads());
    ASSERT_TRUE(Frame().ExecuteCommand(ID_FILE_OPEN));
    ASSERT_EQ(m_prompts.openRequests.size(), 3u);
    EXPECT_EQ(m_prompts.openRequests.back().initialPath.toStdString(),
        QFileInfo(path).absolutePath().toStdString());
}

TEST_F(OpenDialogTest, OpeningAs866InTheRealDialogAndSavingKeepsTheBytes)
{
    // No line end at the end: a final one is not kept by any save.
    const QByteArray bytes = kGreeting1251 + "\r\nsecond line";
    const QString path = MakeFile("greeting.txt", bytes);
    ASSERT_TRUE(Start());
    // Stays -1 if the timer finds no open dialog, which the check after the command then reports.
    int previewCodePage = -1;
    // Has to be queued before the command: ExecuteCommand does not return while the modal dialog
    // is up, and the dialog's own event loop runs this.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<CTextFileOpenDlg*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            return;
        }
        dialog->setDirectory(m_dir.path());
        dialog->selectFile(path);
        dialog->UpdatePreview(path);
        QComboBox* list = dialog->EncodingList();
        // Looks the entry up by its code page number, so neither its text nor its place in the
        // list matters.
        list->setCurrentIndex(list->findData(866));
        previewCodePage = dialog->PreviewCodePage();
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open)->click();
    });
    // Anything else modal would hold the test: it is closed after a while.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            modal->close();
        }
    });
    guard.start(10000);
    SetUserPrompts(nullptr); // the real dialog
    const bool executed = Frame().ExecuteCommand(ID_FILE_OPEN);
    // Put back before the first ASSERT can leave the test, and before the save below, whose
    // messages are checked in m_prompts.
    SetUserPrompts(&m_prompts);
    guard.stop();
    ASSERT_TRUE(executed);
    EXPECT_EQ(previewCodePage, 866);
    ASSERT_TRUE(WaitForLoads());
    CCorlaDoc* document = ActiveDocument();
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(document->GetPathName(), path);
    EXPECT_EQ(document->DocumentBuffer().GetCodePage(), 866);
    // Shown as 866 reads it, not as the Windows-1251 text it was written in.
    EXPECT_NE(FirstLine(*document), kGreeting1251.toStdString());

    ASSERT_TRUE(Frame().ExecuteCommand(ID_FILE_SAVE));
    EXPECT_EQ(ReadFile(path), bytes);
    EXPECT_TRUE(m_prompts.messages.isEmpty()) << m_prompts.messages.join("|").toStdString();

    // A reload reads it as 866 again.
    ASSERT_TRUE(Frame().ExecuteCommand(ID_FILE_RELOAD));
    ASSERT_TRUE(WaitForLoads());
    EXPECT_EQ(document->DocumentBuffer().GetCodePage(), 866);
}

} // namespace
} // namespace corla
