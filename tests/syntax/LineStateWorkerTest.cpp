#include "syntax/LineStateWorker.h"

#include "syntax/LineParser.h"
#include "syntax/SyntaxScheme.h"
#include "tests/platform/TempFolder.h"
#include "tests/text/LoadTestUtil.h"
#include "text/CodePage.h"
#include "text/CorlaTextBuffer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace corla::test {
namespace {

std::shared_ptr<const CSyntaxScheme> CppScheme()
{
    auto scheme = std::make_shared<CSyntaxScheme>();
    LoadSyntaxSchemeFile(std::string(CORLA_SHIPPED_SYNTAX) + "C-C++.csx", *scheme);
    EXPECT_TRUE(scheme->IsLoaded());
    return scheme;
}

/// Lines with every construct that carries a state, Cyrillic bytes in the display code page,
/// and (when `longLines`) a line longer than a batch's bytes every so often.
std::string CppText(int lines, bool longLines)
{
    static const char* const kLines[] = {"int a = 1; /* open", "\xef\xf0\xe8 */ x",
        "s = \"\xe0\\\" q\";", "  # define y \"", "t = \"a\\", "b\" // c", "'\xff' /* z */ q",
        "return 2;"};
    std::string text;
    for (int i = 0; i < lines; ++i) {
        if (longLines && i % 5000 == 4999) {
            text += std::string(CLineStateWorker::kBatchBytes + 1000, 'x') + " /* long";
        } else {
            text += kLines[i % 8];
        }
        text += "\r\n";
    }
    return text;
}

/// Every line's end state parsed from the top on the buffer's display text.
std::vector<int> StatesFromTheTop(const CCorlaTextBuffer& buffer, const CSyntaxScheme& scheme)
{
    std::vector<int> states;
    unsigned state = 0;
    for (int i = 0; i < buffer.GetLineCount(); ++i) {
        state = ParseSchemeLineState(scheme, buffer.GetLineChars(i), state);
        states.push_back(static_cast<int>(state));
    }
    return states;
}

/// The worker's owner as a test thread plays it: wakes are counted, batches gathered by line.
class COwner
{
public:
    CLineStateWorker::CJob Job(const CCorlaTextBuffer& buffer, int first = 0, unsigned state = 0)
    {
        CLineStateWorker::CJob job;
        job.buffer = &buffer;
        job.scheme = m_scheme;
        job.codePage = &CCodePage::Get(buffer.GetCodePage());
        job.textVersion = buffer.GetTextVersion();
        job.first = first;
        job.startState = state;
        job.loading = buffer.IsLoading();
        return job;
    }
    /// Takes the batches that wait; false when one did not follow the last.
    bool Take()
    {
        bool inOrder = true;
        for (const CLineStateWorker::CBatch& batch : worker.TakeResults()) {
            inOrder = inOrder && (m_next < 0 || batch.first == m_next);
            m_next = batch.first + static_cast<int>(batch.states.size());
            if (states.size() < static_cast<std::size_t>(m_next)) {
                states.resize(static_cast<std::size_t>(m_next), -1);
            }
            std::copy(batch.states.begin(), batch.states.end(), states.begin() + batch.first);
        }
        return inOrder;
    }
    /// Waits for the thread's end, taking batches on the way.
    CLineStateWorker::Outcome WaitForEnd(std::string* message = nullptr)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < limit) {
            EXPECT_TRUE(Take());
            const CLineStateWorker::Outcome outcome = worker.CollectEnded(message);
            if (outcome != CLineStateWorker::Outcome::None) {
                EXPECT_TRUE(Take());
                return outcome;
            }
            std::unique_lock guard(m_lock);
            m_woken.wait_for(guard, std::chrono::milliseconds(10), [&] { return m_wakes > 0; });
            m_wakes = 0;
        }
        ADD_FAILURE() << "the worker did not end";
        return CLineStateWorker::Outcome::None;
    }
    void Forget()
    {
        states.clear();
        m_next = -1;
    }

    std::shared_ptr<const CSyntaxScheme> m_scheme = CppScheme();
    std::vector<int> states;

private:
    std::mutex m_lock;
    std::condition_variable m_woken;
    int m_wakes = 0;
    int m_next = -1;

public:
    CLineStateWorker worker {[this] {
        std::lock_guard guard(m_lock);
        ++m_wakes;
        m_woken.notify_all();
    }};
};

struct CPassCase
{
    const char* name;
    int codePage; // 1251 as stored, UTF-8 as stored (ASCII markers), DOS 866 converted
    bool longLines;
    int first; // where the job starts, with the state from the top there
    bool huge; // read from the file on demand, with a few lines edited
};

const CPassCase kPassCases[] = {
    {"Windows1251FromTheTop", 1251, false, 0, false},
    {"Utf8FromTheTop", 65001, false, 0, false},
    {"Dos866ConvertedFromTheTop", 866, false, 0, false},
    {"LongLinesCutBatches", 1251, true, 0, false},
    {"Dos866LongLinesFromTheMiddle", 866, true, 12345, false},
    {"HugeWindows1251", 1251, false, 0, true},
    {"HugeDos866LongLinesFromABlockStart", 866, true, 12352, true},
};

/// A buffer with the text of a case: typed in, or loaded as a huge text whose lines stay in
/// the file (then a few lines are edited, so that owned lines lie among the file's).
std::unique_ptr<CCorlaTextBuffer> CaseBuffer(const CPassCase& c, const std::string& path)
{
    const std::string text = CppText(30000, c.longLines);
    if (!c.huge) {
        auto buffer = std::make_unique<CCorlaTextBuffer>();
        buffer->InitNew();
        EXPECT_TRUE(buffer->InsertText(nullptr, {0, 0}, text, UndoAction::Typing));
        buffer->SetCodePage(c.codePage);
        return buffer;
    }
    test::WriteFile(path, text);
    CLoadSaveSettings settings = Unthreaded();
    settings.hugeFileBytes = 1;
    auto buffer = MakeLoadBuffer(settings);
    EXPECT_TRUE(buffer->StartLoad(path, kLineEndDetect));
    EXPECT_TRUE(WaitForLoad(*buffer));
    EXPECT_TRUE(buffer->IsHuge());
    buffer->SetCodePage(c.codePage);
    for (int line : {3, 4000, 20001}) {
        EXPECT_TRUE(buffer->InsertText(nullptr, {0, line}, "/* ", UndoAction::Typing));
    }
    return buffer;
}

// More lines than several batches, lines longer than a batch's bytes, a start in the middle,
// a huge text's lines read from its file: the worker's states are the states from the top, in
// batches that follow one another.
TEST(CLineStateWorker, StatesEqualTheStatesFromTheTop)
{
    CTempFolder folder;
    for (const CPassCase& c : kPassCases) {
        const std::unique_ptr<CCorlaTextBuffer> made = CaseBuffer(c, folder / "huge.cpp");
        CCorlaTextBuffer& buffer = *made;
        COwner owner;
        const std::vector<int> expected = StatesFromTheTop(buffer, *owner.m_scheme);
        const unsigned start = c.first > 0 ? static_cast<unsigned>(expected[c.first - 1]) : 0u;
        ASSERT_TRUE(owner.worker.Start(owner.Job(buffer, c.first, start)));
        EXPECT_EQ(owner.WaitForEnd(), CLineStateWorker::Outcome::Done) << c.name;
        ASSERT_EQ(owner.states.size(), expected.size()) << c.name;
        EXPECT_TRUE(std::equal(
            owner.states.begin() + c.first, owner.states.end(), expected.begin() + c.first))
            << c.name;
        EXPECT_FALSE(owner.worker.IsBusy());
    }
}

// The owner's thread reads a huge text's lines through the text's cache while the pass runs:
// the pass reads through its own, so neither sees the other's bytes.
TEST(CLineStateWorker, AHugeTextsLinesReadOnBothThreadsAtOnce)
{
    CTempFolder folder;
    const std::string path = folder / "huge.cpp";
    test::WriteFile(path, CppText(200000, false));
    CLoadSaveSettings settings = Unthreaded();
    settings.hugeFileBytes = 1;
    auto buffer = MakeLoadBuffer(settings);
    ASSERT_TRUE(buffer->StartLoad(path, kLineEndDetect));
    ASSERT_TRUE(WaitForLoad(*buffer));
    ASSERT_TRUE(buffer->IsHuge());
    COwner owner;
    const std::vector<int> expected = StatesFromTheTop(*buffer, *owner.m_scheme);
    ASSERT_TRUE(owner.worker.Start(owner.Job(*buffer)));
    std::mt19937 random(3);
    std::size_t read = 0;
    while (owner.worker.IsBusy()) {
        for (int i = 0; i < 64; ++i) {
            read += buffer->GetLineChars(static_cast<int>(random() % 200000)).size();
        }
        owner.Take();
        owner.worker.CollectEnded();
    }
    EXPECT_GT(read, 0u);
    EXPECT_TRUE(owner.Take());
    EXPECT_EQ(owner.states, expected);
}

// Edits on the owner's thread while the pass runs: every batch the owner takes holds the states
// of the text its job was set for, and the pass ends as stale once the text changed; a job set
// after the change gives the new text's states.
TEST(CLineStateWorker, EditsDuringThePassNeverMixTexts)
{
    CCorlaTextBuffer buffer;
    buffer.InitNew();
    ASSERT_TRUE(buffer.InsertText(nullptr, {0, 0}, CppText(200000, false), UndoAction::Typing));
    COwner owner;
    std::mt19937 random(7);
    int stale = 0;
    for (int round = 0; round < 20; ++round) {
        const std::vector<int> before = StatesFromTheTop(buffer, *owner.m_scheme);
        owner.Forget();
        ASSERT_TRUE(owner.worker.Start(owner.Job(buffer)));
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        const int line = static_cast<int>(random() % 200000);
        ASSERT_TRUE(
            buffer.InsertText(nullptr, {0, line}, round % 2 ? "/*" : "*/\r\n", UndoAction::Typing));
        const CLineStateWorker::Outcome outcome = owner.WaitForEnd();
        EXPECT_TRUE(outcome == CLineStateWorker::Outcome::Stale
            || outcome == CLineStateWorker::Outcome::Done);
        stale += outcome == CLineStateWorker::Outcome::Stale ? 1 : 0;
        for (std::size_t i = 0; i < owner.states.size(); ++i) {
            ASSERT_EQ(owner.states[i], before[i]) << "round " << round << ", line " << i;
        }
    }
    EXPECT_GT(stale, 0); // some edits met a pass under way
    owner.Forget();
    ASSERT_TRUE(owner.worker.Start(owner.Job(buffer)));
    EXPECT_EQ(owner.WaitForEnd(), CLineStateWorker::Outcome::Done);
    EXPECT_EQ(owner.states, StatesFromTheTop(buffer, *owner.m_scheme));
}

/// Tells the worker of a load's lines as a view hears of them.
class CLoadFollower final : public ICorlaBufferListener
{
public:
    explicit CLoadFollower(CLineStateWorker& worker)
        : m_worker(worker)
    { }
    void OnBufferChanged(ICorlaBufferListener*, const CUpdateHint*, UpdateFlags, int) override { }
    void OnLinesAppended(int) override
    {
        ++blocks;
        m_worker.MoreLines();
    }
    void OnLoadFinished() override
    {
        finished = true;
        m_worker.LoadEnded();
    }
    int blocks = 0;
    bool finished = false;

private:
    CLineStateWorker& m_worker;
};

// A pass started when a load begins follows its lines as they come, and ends once the load has
// ended and every line is done.
TEST(CLineStateWorker, FollowsALoadAsItsLinesCome)
{
    CTempFolder folder;
    const std::string path = folder / "big.cpp";
    test::WriteFile(path, CppText(20000, false));
    auto buffer = MakeLoadBuffer(Threaded(500), 1000);
    CQueueDispatcher ui;
    buffer->SetUiDispatcher(&ui);
    static CTricklingFileSystem slow(std::chrono::milliseconds(2), 16384); // outlives the load
    buffer->SetFileSystem(&slow);
    COwner owner;
    CLoadFollower follower(owner.worker);
    buffer->AddView(&follower);
    ASSERT_TRUE(buffer->StartLoad(path, kLineEndDetect));
    ASSERT_TRUE(buffer->IsLoading());
    ASSERT_TRUE(owner.worker.Start(owner.Job(*buffer)));
    int takenDuringLoad = 0;
    ASSERT_TRUE(ui.PumpUntil([&] {
        owner.Take();
        takenDuringLoad =
            follower.finished ? takenDuringLoad : static_cast<int>(owner.states.size());
        return follower.finished;
    }));
    EXPECT_GT(follower.blocks, 1);
    EXPECT_GT(takenDuringLoad, 0); // states came before the load's end
    EXPECT_EQ(owner.WaitForEnd(), CLineStateWorker::Outcome::Done);
    EXPECT_EQ(owner.states, StatesFromTheTop(*buffer, *owner.m_scheme));
    buffer->RemoveView(&follower);
}

// Cancel, Stop and destruction end a pass under way; a job set afterwards runs to its end.
TEST(CLineStateWorker, CancelStopAndDestructionEndAPassUnderWay)
{
    CCorlaTextBuffer buffer;
    buffer.InitNew();
    ASSERT_TRUE(buffer.InsertText(nullptr, {0, 0}, CppText(300000, false), UndoAction::Typing));
    {
        COwner owner;
        ASSERT_TRUE(owner.worker.Start(owner.Job(buffer)));
        owner.worker.Cancel();
        EXPECT_TRUE(owner.worker.TakeResults().empty()); // void with the job
        const CLineStateWorker::Outcome outcome = owner.WaitForEnd();
        EXPECT_TRUE(outcome == CLineStateWorker::Outcome::Stopped
            || outcome == CLineStateWorker::Outcome::Done);
        ASSERT_TRUE(owner.worker.Start(owner.Job(buffer)));
        owner.worker.Stop();
        EXPECT_FALSE(owner.worker.IsBusy());
        EXPECT_EQ(owner.worker.CollectEnded(), CLineStateWorker::Outcome::None);
        owner.Forget();
        ASSERT_TRUE(owner.worker.Start(owner.Job(buffer)));
        EXPECT_EQ(owner.WaitForEnd(), CLineStateWorker::Outcome::Done);
        EXPECT_EQ(owner.states, StatesFromTheTop(buffer, *owner.m_scheme));
        ASSERT_TRUE(owner.worker.Start(owner.Job(buffer)));
    } // destroyed during a pass
}

} // namespace
} // namespace corla::test
