#include "tests/app/ShellFixture.h"
#include "view/CorlaView.h"

#include <unistd.h>

namespace corla {
namespace {

const QString kChangedQuestion =
    "File %1 has been modified outside of Corla.\nDo you want to reload this file?";
const QString kLostEditedQuestion =
    "File %1 has been modified outside of Corla, and the lines you have not edited can no "
    "longer be read from it.\nDo you want to save the lines you edited to another file before "
    "the file is reloaded?\n(No reloads it without them; Cancel keeps the text as it is.)";

/// A file over the huge-file threshold (1 MB here) open in the running program.
class HugeFileChangedTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        MakeFile("Corla.ini", "[FileWorks]\nHugeFileMB=1\n");
        QByteArray bytes;
        for (int i = 0; bytes.size() < (1 << 20) + 1000; ++i) {
            bytes += "log line " + QByteArray::number(i) + " " + QByteArray(40, 'x') + "\n";
        }
        m_size = bytes.size();
        m_path = QFileInfo(MakeFile("server.log", bytes)).absoluteFilePath();
        ASSERT_TRUE(Start({m_path}));
        ASSERT_TRUE(WaitForLoads());
        m_document = ActiveDocument();
        ASSERT_NE(m_document, nullptr);
        ASSERT_TRUE(Buffer().IsHuge());
        CMDIChildWnd* child = Frame().MDIGetActive();
        m_view = dynamic_cast<CCorlaView*>(child->ViewTarget());
        ASSERT_NE(m_view, nullptr);
    }

    CCorlaTextBuffer& Buffer() { return m_document->DocumentBuffer(); }

    void Append(const QByteArray& bytes)
    {
        QFile file(m_path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
        file.write(bytes);
    }

    QString m_path;
    qint64 m_size = 0;
    CCorlaDoc* m_document = nullptr;
    CCorlaView* m_view = nullptr;
};

// A log written while it is open: its new lines arrive without a question, edited or not,
// and a caret on the last line follows them.
TEST_F(HugeFileChangedTest, GrowthIsFollowed)
{
    const int lines = Buffer().GetLineCount();
    QTest::keyClick(m_view, Qt::Key_End, Qt::ControlModifier);
    ASSERT_EQ(m_view->GetCaret().line, lines - 1);
    Append("new 1\nnew 2\n");
    m_document->OnFileChanged(4 | 2, m_path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Buffer().GetLineCount() == lines + 2; }, 10000));
    EXPECT_EQ(Buffer().GetLineBytes(lines + 1), "new 2");
    EXPECT_EQ(m_view->GetCaret(), (CTextPos {5, lines + 1}));
    EXPECT_FALSE(m_document->IsModified());

    // Edited, and the caret elsewhere: the lines still follow, the caret stays.
    QTest::keyClick(m_view, Qt::Key_Home, Qt::ControlModifier);
    ASSERT_TRUE(Buffer().InsertText(nullptr, {0, 0}, "mine ", UndoAction::Typing));
    Append("new 3\n");
    m_document->OnFileChanged(4 | 2, m_path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Buffer().GetLineCount() == lines + 3; }, 10000));
    EXPECT_EQ(Buffer().GetLineBytes(lines + 2), "new 3");
    EXPECT_EQ(m_view->GetCaret(), (CTextPos {0, 0}));
    EXPECT_TRUE(m_document->IsModified());
    EXPECT_TRUE(m_prompts.messages.isEmpty()) << m_prompts.messages.join("|").toStdString();
}

// The growth would continue a last line the user changed: that is no growth to follow, and
// the usual question comes.
TEST_F(HugeFileChangedTest, ContinuingAnEditedLastLineAsks)
{
    Append("partial");
    m_document->OnFileChanged(4 | 2, m_path);
    const int lines = Buffer().GetLineCount();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Buffer().GetLineBytes(lines - 1) == "partial"; }, 10000));
    ASSERT_TRUE(Buffer().InsertText(nullptr, {7, lines - 1}, " mine", UndoAction::Typing));
    Append(" rest\n");
    m_prompts.answers.push_back(MsgAnswer::No);
    m_document->OnFileChanged(4 | 2, m_path);
    EXPECT_EQ(m_prompts.messages, QStringList {kChangedQuestion.arg(m_path)});
    EXPECT_EQ(Buffer().GetLineCount(), lines);
    EXPECT_EQ(Buffer().GetLineBytes(lines - 1), "partial mine");
}

struct LostCase
{
    const char* name;
    bool edit;
    std::vector<MsgAnswer> answers;
    const char* saveName; // for the edited lines; empty: none asked or the dialog cancelled
    bool reloaded;
};

const LostCase kLostCases[] = {
    {"UneditedAsksToReload", false, {MsgAnswer::Yes}, "", true},
    {"EditedSavesTheEditedLinesThenReloads", true, {MsgAnswer::Yes}, "mine.txt", true},
    {"EditedNoReloadsWithoutSaving", true, {MsgAnswer::No}, "", true},
    {"EditedCancelKeepsTheText", true, {MsgAnswer::Cancel}, "", false},
    {"EditedAndTheSaveDialogCancelledKeepsTheText", true, {MsgAnswer::Yes}, "", false},
};

class HugeFileLostTest : public HugeFileChangedTest, public testing::WithParamInterface<LostCase>
{ };

// Cut short by another program: the lines not edited cannot be shown any more. Unedited, the
// usual question; edited, the question offers to save the edited lines elsewhere first.
TEST_P(HugeFileLostTest, AsksOnceAndDoesWhatTheAnswerSays)
{
    const LostCase& c = GetParam();
    if (c.edit) {
        ASSERT_TRUE(Buffer().InsertText(nullptr, {11, 7}, "mine ", UndoAction::Typing));
    }
    const int lines = Buffer().GetLineCount();
    ASSERT_EQ(::truncate(QFile::encodeName(m_path).constData(), 1000), 0);
    m_prompts.answers.assign(c.answers.begin(), c.answers.end());
    const QString saveAs = *c.saveName != '\0' ? Path(c.saveName) : QString();
    m_prompts.saveNames.push_back(saveAs);
    m_document->OnFileChanged(4 | 2, m_path);
    ASSERT_TRUE(WaitForLoads());
    ASSERT_EQ(m_prompts.messages.size(), 1);
    EXPECT_EQ(m_prompts.messages[0].toStdString(),
        (c.edit ? kLostEditedQuestion : kChangedQuestion).arg(m_path).toStdString());
    if (!saveAs.isEmpty()) {
        EXPECT_EQ(ReadFile(saveAs), "log line 7 mine " + QByteArray(40, 'x') + "\n");
    }
    if (c.reloaded) {
        EXPECT_EQ(Buffer().GetLineCount(), ReadFile(m_path).count('\n') + 1);
        EXPECT_FALSE(m_document->IsModified());
    } else {
        EXPECT_EQ(Buffer().GetLineCount(), lines);
        EXPECT_TRUE(m_document->IsModified());
        EXPECT_EQ(Buffer().GetLineBytes(7), "log line 7 mine " + std::string(40, 'x'));
        EXPECT_TRUE(Buffer().GetLineBytes(lines - 1).empty()) << "lost, never other bytes";
    }
    // The same state reported again asks nothing more.
    m_document->OnFileChanged(4 | 2, m_path);
    EXPECT_EQ(m_prompts.messages.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(CCorlaDoc, HugeFileLostTest, testing::ValuesIn(kLostCases),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace corla
