#include "platform/FileSystem.h"
#include "tests/app/ShellFixture.h"

#include <QDateTime>
#include <QDir>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>

namespace corla {
namespace {

// %1 takes the absolute path. The texts are compared in full, so a change of wording in the
// program has to be made here too.
const QString kChangedQuestion =
    "File %1 has been modified outside of Corla.\nDo you want to reload this file?";
const QString kGoneWarning =
    "File %1 has been deleted or moved.\nIf you don't save it data will be lost.";

class FileChangedTest : public ShellTest
{
protected:
    // Leaves the document loaded with its two lines. A failed ASSERT in SetUp() makes the
    // framework skip the test body, so the tests can use m_document without a null check.
    void SetUp() override
    {
        ShellTest::SetUp();
        // Reports name the file by its absolute path, so the program is started with the same
        // form.
        m_path = QFileInfo(MakeFile("watched.txt", "one\r\ntwo")).absoluteFilePath();
        ASSERT_TRUE(Start({m_path}));
        ASSERT_TRUE(WaitForLoads());
        m_document = ActiveDocument();
        ASSERT_NE(m_document, nullptr);
    }

    /// Rewrites the file with a later modification time.
    void Rewrite(const QByteArray& bytes)
    {
        QFile file(m_path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.setFileTime(
            QDateTime::currentDateTime().addSecs(++m_later), QFileDevice::FileModificationTime);
    }

    int Lines() { return m_document->DocumentBuffer().GetLineCount(); }

    QString m_path;
    CCorlaDoc* m_document = nullptr;
    // Seconds added to the current time by Rewrite(), raised before use: the first call asks for 6
    // ahead, the second for 7.
    int m_later = 5;
};

struct ReportCase
{
    const char* name;
    bool rewrite;
    // Bits of the report; 2 is the one for the size.
    int flags;
    // Replies in the order of the questions; empty where no question may come.
    std::vector<MsgAnswer> answers;
    int questions; // of the first report
    // The file starts with 2 lines and is rewritten with 3, so 3 means that the text was reloaded.
    int linesAfter;
};

// The first row sends a report although nothing changed: the flag alone must not raise the
// question. The last leaves out the 4 and still has to ask, as the rewritten file is longer.
const ReportCase kReportCases[] = {
    {"UnchangedFileIsNoChange", false, 2, {}, 0, 2},
    {"NewerAndLongerAsksAndReloadsOnYes", true, 4 | 2, {MsgAnswer::Yes}, 1, 3},
    {"NoKeepsTheText", true, 4 | 2, {MsgAnswer::No}, 1, 2},
    {"SizeAloneCounts", true, 2, {MsgAnswer::Yes}, 1, 3},
};

class ReportTest : public FileChangedTest, public testing::WithParamInterface<ReportCase>
{ };

TEST_P(ReportTest, AsksOncePerChange)
{
    const ReportCase& c = GetParam();
    if (c.rewrite) {
        Rewrite("one\r\ntwo\r\nthree");
    }
    m_prompts.answers.assign(c.answers.begin(), c.answers.end());
    m_document->OnFileChanged(c.flags, m_path);
    // A Yes starts a reload that may run on another thread; the line count is right only after it.
    ASSERT_TRUE(WaitForLoads());
    ASSERT_EQ(m_prompts.messages.size(), c.questions);
    if (c.questions > 0) {
        EXPECT_EQ(m_prompts.messages[0].toStdString(), kChangedQuestion.arg(m_path).toStdString());
    }
    EXPECT_EQ(Lines(), c.linesAfter);
    // The same state reported again asks nothing more.
    m_document->OnFileChanged(c.flags, m_path);
    EXPECT_EQ(m_prompts.messages.size(), c.questions);
}

// The row's name becomes part of the test's name, so it may hold only letters, digits and
// underscores and must be unique.
INSTANTIATE_TEST_SUITE_P(CCorlaDoc, ReportTest, testing::ValuesIn(kReportCases),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(FileChangedTest, GoneFileWarnsOnce)
{
    ASSERT_TRUE(QFile::remove(m_path));
    m_document->OnFileChanged(8, m_path);
    m_document->OnFileChanged(8, m_path);
    m_document->OnFileChanged(2, m_path); // a size report for a file that is not there
    EXPECT_EQ(m_prompts.messages, QStringList {kGoneWarning.arg(m_path)});
    // The text in the editor is then the only copy, so it has to stay. The document is still not
    // marked as modified.
    EXPECT_EQ(Lines(), 2);
    EXPECT_TRUE(m_document->IsModified() == false);
}

TEST_F(FileChangedTest, ReportOfAnotherFileOrDuringASaveIsIgnored)
{
    Rewrite("changed");
    // The watched file really has changed, but the report names another one, so nothing may be
    // asked.
    m_document->OnFileChanged(4, Path("other.txt"));
    EXPECT_TRUE(m_prompts.messages.isEmpty());
    // Saving records the file as written; the report that follows the save is no change.
    ASSERT_TRUE(m_document->DocumentBuffer().InsertText(nullptr, {0, 0}, "x", UndoAction::Typing));
    EXPECT_TRUE(Frame().ExecuteCommand(ID_FILE_SAVE));
    m_document->OnFileChanged(4 | 2, m_path);
    EXPECT_TRUE(m_prompts.messages.isEmpty()) << m_prompts.messages.join("|").toStdString();
    // The save writes the document's text over "changed", so nothing of the outside edit is left.
    EXPECT_EQ(ReadFile(m_path), "xone\r\ntwo");
}

TEST_F(FileChangedTest, TheMonitorsReportArrivesOnTheUiThread)
{
    // Queued before the rewrite, since the question can come as soon as events are processed.
    m_prompts.answers.push_back(MsgAnswer::Yes);
    Rewrite("a\r\nb\r\nc\r\nd");
    // No OnFileChanged() call here: the wait runs the event loop for up to 10 seconds until the
    // monitor has noticed the rewrite by itself.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_prompts.messages.isEmpty(); }, 10000));
    ASSERT_TRUE(WaitForLoads());
    EXPECT_EQ(m_prompts.messages.front().toStdString(), kChangedQuestion.arg(m_path).toStdString());
    EXPECT_EQ(Lines(), 4);
}

struct LoadKindCase
{
    const char* name;
    // The setting's value as it is written to Corla.ini: "1" loads on the worker thread, "0"
    // inside the open call.
    const char* createOpenThread;
};

const LoadKindCase kLoadKindCases[] = {
    {"OnTheWorkerThread", "1"},
    {"WithinTheOpen", "0"},
};

class LoadKindTest : public ShellTest, public testing::WithParamInterface<LoadKindCase>
{ };

// The document knows the file it reads from the open on, whether the load's end has arrived
// yet or came within the open itself.
TEST_P(LoadKindTest, UnchangedFileAsksNothingAndAChangeAsksOnce)
{
    // Written before Start(), as the program must find the setting when it opens the file named in
    // its arguments.
    MakeFile("Corla.ini",
        QByteArray("[FileWorks]\nCreateOpenThread=") + GetParam().createOpenThread + "\n");
    const QString path = QFileInfo(MakeFile("kind.txt", "one\r\ntwo")).absoluteFilePath();
    ASSERT_TRUE(Start({path}));
    CCorlaDoc* document = ActiveDocument();
    ASSERT_NE(document, nullptr);
    // Sent without waiting for the load first. On the worker thread its end may still be under
    // way, and the report must raise no question even then.
    document->OnFileChanged(2, path);
    ASSERT_TRUE(WaitForLoads());
    EXPECT_FALSE(document->IsLoadEndPending());
    document->OnFileChanged(4 | 2, path);
    EXPECT_TRUE(m_prompts.messages.isEmpty()) << m_prompts.messages.join("|").toStdString();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("one\r\ntwo\r\nthree");
    file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
    // QFile buffers what is written; closing puts it on disk before the report makes the document
    // look there.
    file.close();
    m_prompts.answers.push_back(MsgAnswer::No);
    document->OnFileChanged(4 | 2, path);
    document->OnFileChanged(4 | 2, path);
    EXPECT_EQ(m_prompts.messages.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(CCorlaDoc, LoadKindTest, testing::ValuesIn(kLoadKindCases),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(ShellTest, LoadEndIsPendingUntilItReachesTheDocument)
{
    ASSERT_TRUE(Start());
    CDocument* opened = App().OpenDocumentFile(MakeBigFile("pending.txt", 200000));
    ASSERT_NE(opened, nullptr);
    auto* document = static_cast<CCorlaDoc*>(opened);
    // The result does not depend on how fast the worker is: the end of the load reaches the
    // document through an event, even if the reading is already done.
    EXPECT_TRUE(document->IsLoadEndPending()); // no event has run since the open
    ASSERT_TRUE(WaitForLoads());
    EXPECT_FALSE(document->IsLoadEndPending());
    EXPECT_EQ(document->DocumentBuffer().GetLineCount(), 200000);
}

// The third read throws, as an allocation that fails inside the file layer would.
class CThrowingReads final : public CFileSystem
{
public:
    long Read(int fd, char* data, std::size_t n) override
    {
        // Exactly the third call throws; the ones before and after it read normally. Two good
        // reads leave the buffer with some lines, but not all of them.
        if (++m_calls == 3) {
            throw std::bad_alloc();
        }
        return CFileSystem::Read(fd, data, n);
    }

private:
    std::atomic<int> m_calls {0};
};

struct ThrowingLoadCase
{
    const char* name;
    const char* createOpenThread;
    int lines; // 600,000 are read ahead on a thread of the reader's own
};

const ThrowingLoadCase kThrowingLoadCases[] = {
    {"OnTheWorkerThread", "1", 600000},
    {"OnTheUiThread", "0", 300000},
};

class ThrowingLoadTest : public ShellTest, public testing::WithParamInterface<ThrowingLoadCase>
{ };

// A load that ends by an exception ends like a failed read: the user hears of it once, the
// pane goes, the document knows the load is over, and the part read is never saved over the
// file.
TEST_P(ThrowingLoadTest, EndsWithTheMessageAndTheLinesReadReadOnly)
{
    MakeFile("Corla.ini",
        QByteArray("[FileWorks]\nCreateOpenThread=") + GetParam().createOpenThread + "\n");
    const QString path = QFileInfo(MakeBigFile("big.txt", GetParam().lines)).absoluteFilePath();
    const QByteArray bytes = ReadFile(path);
    // A small file is opened first, so that there is a document whose buffer can be given the
    // throwing file layer before the big load begins.
    ASSERT_TRUE(Start({QFileInfo(MakeFile("small.txt", "small")).absoluteFilePath()}));
    ASSERT_TRUE(WaitForLoads());
    CCorlaDoc* document = ActiveDocument();
    ASSERT_NE(document, nullptr);
    CThrowingReads fs;
    document->DocumentBuffer().SetFileSystem(&fs);

    // True in both rows, even where the load fails inside this very call: the user learns of the
    // failure by the message, not the caller by the result.
    EXPECT_TRUE(document->OnOpenDocument(path));
    ASSERT_TRUE(WaitForLoads());
    EXPECT_EQ(m_prompts.messages, QStringList {"Failed to open document."});
    EXPECT_FALSE(document->IsLoadEndPending());
    EXPECT_FALSE(Frame().HasPane(ID_INDICATOR_PROGRESS));
    const CCorlaTextBuffer& buffer = document->DocumentBuffer();
    EXPECT_TRUE(buffer.IsReadOnly());
    // The bounds show a partial load. Where it stops depends on the size of the reads, so no exact
    // count is given.
    EXPECT_GT(buffer.GetLineCount(), 1000);
    EXPECT_LT(buffer.GetLineCount(), GetParam().lines);
    EXPECT_EQ(buffer.GetLineBytes(1000), "line 1000");

    // Back to the normal file layer, so that the refusal below comes from the document itself. It
    // also ends the buffer's use of `fs`, which is destroyed before the fixture closes the
    // program.
    document->DocumentBuffer().SetFileSystem(nullptr);
    m_prompts.messages.clear();
    EXPECT_FALSE(document->OnSaveDocument(path));
    EXPECT_EQ(m_prompts.messages, QStringList {"Error while saving file"});
    EXPECT_TRUE(ReadFile(path) == bytes);
}

INSTANTIATE_TEST_SUITE_P(CCorlaDoc, ThrowingLoadTest, testing::ValuesIn(kThrowingLoadCases),
    [](const auto& p) { return std::string(p.param.name); });

// The file went between the framework's look at it and the buffer's open.
class CFailingOpen final : public CFileSystem
{
public:
    int OpenRead(const std::string&) override
    {
        errno = EACCES;
        return -1;
    }
};

// The load's end decides the message, once, and it is shown from the event loop rather than
// from inside the open.
TEST_F(ShellTest, OpenThatFailsInTheBufferIsToldOnceFromTheEventLoop)
{
    const QString other = MakeFile("other.txt", "other");
    ASSERT_TRUE(Start({QFileInfo(MakeFile("small.txt", "small")).absoluteFilePath()}));
    ASSERT_TRUE(WaitForLoads());
    CCorlaDoc* document = ActiveDocument();
    ASSERT_NE(document, nullptr);
    CFailingOpen fs;
    document->DocumentBuffer().SetFileSystem(&fs);
    EXPECT_FALSE(document->OnOpenDocument(other));
    EXPECT_TRUE(m_prompts.messages.isEmpty());
    EXPECT_FALSE(document->IsLoadEndPending());
    Settle();
    EXPECT_EQ(m_prompts.messages,
        QStringList {"File " + QDir::toNativeSeparators(other)
            + " cannot be read: " + QString::fromLocal8Bit(std::strerror(EACCES)) + "."});
    document->DocumentBuffer().SetFileSystem(nullptr);
}

// Reads fail with EIO from the third on, once asked.
class CFailingReads final : public CFileSystem
{
public:
    long Read(int fd, char* data, std::size_t n) override
    {
        if (failReads && ++m_calls >= 3) {
            errno = EIO;
            return -1;
        }
        return CFileSystem::Read(fd, data, n);
    }
    long ReadAt(int fd, char* data, std::size_t n, std::uint64_t offset) override
    {
        if (failReadAt) {
            errno = EIO;
            return -1;
        }
        return CFileSystem::ReadAt(fd, data, n, offset);
    }
    std::atomic<bool> failReads {false};
    std::atomic<bool> failReadAt {false};

private:
    std::atomic<int> m_calls {0};
};

struct LimitCase
{
    const char* name;
    const char* ini;
    int lines; // of the file, short numbered lines
    int longLine; // bytes of a line added after them, 0 none
    int maxLines; // of the document's texts
    bool failReads;
    const char* message; // %1 the path, %2 the reason of EIO
};

const LimitCase kLimitCases[] = {
    {"ReadFails", "", 600000, 0, kMaxTextLines, true,
        "File %1 could not be read to its end: %2.\nThe part read is shown, read-only; the file "
        "cannot be saved over."},
    {"TooManyLines", "", 5000, 0, 1000, false,
        "File %1 has more lines than Corla can hold.\nOnly its first 1000 lines are shown, "
        "read-only; the file cannot be saved over."},
    {"TooManyLinesOfAHugeFile", "HugeFileMB=1", 100000, 0, 1000, false,
        "File %1 has more lines than Corla can hold.\nOnly its first 1000 lines are shown, "
        "read-only; the file cannot be saved over."},
    {"LineCutInAHugeFile", "HugeFileMB=1", 10, 3 << 20, kMaxTextLines, false,
        "File %1 has lines longer than 1048576 bytes.\nThey are shown in pieces of that length, "
        "a piece a line; saving writes them whole."},
};

class LimitTest : public ShellTest, public testing::WithParamInterface<LimitCase>
{ };

// A load cut at a limit or by a failed read says which and why, once, from the event loop.
TEST_P(LimitTest, TheLoadSaysWhatItCouldNotTake)
{
    const LimitCase& c = GetParam();
    MakeFile("Corla.ini", QByteArray("[FileWorks]\n") + c.ini + "\n");
    QByteArray bytes;
    for (int i = 0; i < c.lines; ++i) {
        bytes += "line " + QByteArray::number(i) + "\r\n";
    }
    bytes += QByteArray(c.longLine, 'x');
    const QString path = QFileInfo(MakeFile("limit.txt", bytes)).absoluteFilePath();
    ASSERT_TRUE(Start({QFileInfo(MakeFile("small.txt", "small")).absoluteFilePath()}));
    ASSERT_TRUE(WaitForLoads());
    CCorlaDoc* document = ActiveDocument();
    ASSERT_NE(document, nullptr);
    CCorlaTextBuffer& buffer = document->DocumentBuffer();
    CFailingReads fs;
    fs.failReads = c.failReads;
    buffer.SetFileSystem(&fs);
    CBufferTuning tuning = buffer.GetTuning();
    tuning.maxLines = c.maxLines;
    buffer.SetTuning(tuning);

    EXPECT_TRUE(document->OnOpenDocument(path));
    ASSERT_TRUE(WaitForLoads());
    EXPECT_EQ(m_prompts.messages,
        QStringList {QString(c.message)
                         .replace("%1", QDir::toNativeSeparators(path))
                         .replace("%2", QString::fromLocal8Bit(std::strerror(EIO)))});
    EXPECT_FALSE(document->IsLoadEndPending());
    // A huge text reads through the file layer it was loaded with until it goes.
    document->OnCloseDocument();
    Settle();
}

INSTANTIATE_TEST_SUITE_P(CCorlaDoc, LimitTest, testing::ValuesIn(kLimitCases),
    [](const auto& p) { return std::string(p.param.name); });

// A huge file that fails a read after its load (a disk error) is told of once, at the next idle
// pass after the read.
TEST_F(ShellTest, AHugeFileThatCanNoLongerBeReadIsToldOnce)
{
    MakeFile("Corla.ini", "[FileWorks]\nHugeFileMB=1\n");
    const QString path = QFileInfo(MakeBigFile("huge.txt", 100000)).absoluteFilePath();
    ASSERT_TRUE(Start({QFileInfo(MakeFile("small.txt", "small")).absoluteFilePath()}));
    ASSERT_TRUE(WaitForLoads());
    CCorlaDoc* document = ActiveDocument();
    ASSERT_NE(document, nullptr);
    CCorlaTextBuffer& buffer = document->DocumentBuffer();
    CFailingReads fs;
    buffer.SetFileSystem(&fs);
    EXPECT_TRUE(document->OnOpenDocument(path));
    ASSERT_TRUE(WaitForLoads());
    ASSERT_TRUE(buffer.IsHuge());
    Frame().UpdateCommandUI();
    Settle();
    EXPECT_TRUE(m_prompts.messages.isEmpty());

    fs.failReadAt = true;
    EXPECT_EQ(buffer.GetLineBytes(90000), "");
    for (int pass = 0; pass < 2; ++pass) {
        Frame().UpdateCommandUI();
        Settle();
    }
    EXPECT_EQ(m_prompts.messages,
        QStringList {"File " + QDir::toNativeSeparators(path)
            + " can no longer be read.\nIts lines not edited show empty, and the text cannot be "
              "saved."});
    document->OnCloseDocument();
    Settle();
}

} // namespace
} // namespace corla
