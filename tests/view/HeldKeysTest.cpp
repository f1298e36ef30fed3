#include "EditFixture.h"
#include "tests/text/LoadTestUtil.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace corla::test {
namespace {

/// Counts the edits it had to drop.
class CDroppingView final : public CCorlaTextView
{
public:
    void OnHeldKeysDropped(int count) override { dropped.push_back(count); }
    std::vector<int> dropped;
};

/// The first read gives 4 KB (the first blocks); the next waits until the test opens the gate,
/// so that the load is still running however slowly the test thread gets there. With `fail`
/// that read throws, as a file layer out of memory would.
class CGatedReads final : public CFileSystem
{
public:
    explicit CGatedReads(bool fail = false)
        : m_fail(fail)
    { }
    ~CGatedReads() override { Open(); }

    long Read(int fd, char* data, std::size_t n) override
    {
        {
            std::unique_lock guard(m_lock);
            if (++m_calls > 1)
                m_opened.wait(guard, [&] { return m_open; });
        }
        if (m_fail && m_calls > 1)
            throw std::bad_alloc();
        return CFileSystem::Read(fd, data, std::min<std::size_t>(n, 4096));
    }
    void Open()
    {
        std::lock_guard guard(m_lock);
        m_open = true;
        m_opened.notify_all();
    }

private:
    const bool m_fail;
    std::mutex m_lock;
    std::condition_variable m_opened;
    bool m_open = false;
    int m_calls = 0;
};

class HeldKeys : public EditFixture
{
protected:
    ~HeldKeys() override
    {
        m_view.reset();
        m_buffer.reset(); // before the gates it reads through
    }

    /// Starts a threaded load of 2,000 lines "line N" through a gate of its own (`fail`: its
    /// reads after the first throw) whose events wait in `m_queue`, and lets its first blocks
    /// arrive: the view shows text and is read-only for the load until the gate opens.
    CDroppingView& StartLoad(bool fail = false)
    {
        m_gates.push_back(std::make_unique<CGatedReads>(fail));
        CGatedReads& fs = *m_gates.back();
        std::string text;
        for (int i = 0; i < 2000; ++i) {
            text += "line " + std::to_string(i) + "\r\n";
        }
        const std::string path = WriteFile("big.txt", text);
        m_view.reset();
        m_buffer = std::make_unique<CCorlaTextBuffer>();
        CLoadSaveSettings settings;
        settings.autodetectCodePage = false;
        settings.autosaveAfter = 0;
        settings.openBlockSize = 100;
        m_buffer->SetLoadSaveSettings(settings);
        m_buffer->SetUiDispatcher(&m_queue);
        m_buffer->SetFileSystem(&fs);
        auto* view = new CDroppingView;
        m_view.reset(view);
        m_view->AttachBuffer(m_buffer.get());
        EXPECT_TRUE(m_buffer->StartLoad(path, kLineEndDetect));
        m_view->show();
        SetViewportCells(10, 40);
        Focus();
        EXPECT_TRUE(m_queue.PumpUntil([&] { return m_view->LineCount() > 1; }));
        EXPECT_TRUE(m_buffer->IsLoading());
        EXPECT_FALSE(m_view->IsEditable());
        return *view;
    }

    void OpenGate() { m_gates.back()->Open(); }

    void FinishLoad()
    {
        OpenGate();
        EXPECT_TRUE(m_queue.PumpUntil([&] { return !m_buffer->IsLoading(); }));
        m_queue.Drain();
    }

    CQueueDispatcher m_queue;
    std::vector<std::unique_ptr<CGatedReads>> m_gates;
};

TEST_F(HeldKeys, KeysTypedDuringALoadArriveInOrderWithTheirCaretMovesAsOneUndoStep)
{
    CDroppingView& view = StartLoad();
    EXPECT_TRUE(view.IsCaretShown());
    // The caret moves at once; the edits wait, each where it was pressed.
    Type("ab{End}!{Down}{Home}{Del}L{Enter}");
    EXPECT_EQ(view.GetCaret(), (CTextPos {0, 1}));
    EXPECT_EQ(view.HeldKeys().Count(), 6);
    EXPECT_EQ(m_buffer->GetLineChars(0), "line 0");
    // Page Down works during the load, and the caret stays where it took it.
    QTest::keyClick(m_view.get(), Qt::Key_PageDown);
    const CTextPos paged = view.GetCaret();
    const int pagedRow = paged.line - view.GetTopLine();
    EXPECT_GT(paged.line, 1);

    FinishLoad();
    EXPECT_EQ(view.HeldKeys().Count(), 0);
    EXPECT_TRUE(view.dropped.empty());
    EXPECT_EQ(m_buffer->GetLineChars(0), "abline 0!");
    EXPECT_EQ(m_buffer->GetLineChars(1), "L");
    EXPECT_EQ(m_buffer->GetLineChars(2), "ine 1");
    EXPECT_EQ(m_buffer->GetLineChars(3), "line 2");
    EXPECT_EQ(m_buffer->GetLineCount(), 2001);
    // The held Enter made a line above it.
    EXPECT_EQ(view.GetCaret(), (CTextPos {paged.index, paged.line + 1}));
    EXPECT_EQ(view.GetCaret().line - view.GetTopLine(), pagedRow);
    EXPECT_TRUE(m_buffer->IsModified());

    Type("{C-z}");
    EXPECT_EQ(m_buffer->GetLineChars(0), "line 0");
    EXPECT_EQ(m_buffer->GetLineChars(1), "line 1");
    EXPECT_EQ(m_buffer->GetLineCount(), 2000);
    EXPECT_FALSE(m_buffer->IsModified());
}

TEST_F(HeldKeys, TypingOverASelectionAndBackspaceAreHeldToo)
{
    CDroppingView& view = StartLoad();
    view.SetAnchor({0, 0});
    view.SetSelectionRange({0, 0}, {4, 0});
    view.PlaceCaret({4, 0}, true);
    Type("word{BS}{BS}");
    FinishLoad();
    EXPECT_EQ(m_buffer->GetLineChars(0), "wo 0");
    EXPECT_EQ(view.GetCaret(), (CTextPos {2, 0}));
    EXPECT_FALSE(view.HasSelection());
}

TEST_F(HeldKeys, KeysHeldForALoadThatFailsOrStopsAreDroppedWithASign)
{
    CDroppingView& failing = StartLoad(true);
    Type("xyz{Enter}");
    FinishLoad();
    EXPECT_TRUE(m_buffer->LoadFailed());
    EXPECT_TRUE(m_buffer->IsReadOnly());
    EXPECT_EQ(failing.dropped, std::vector<int> {4});
    EXPECT_EQ(m_buffer->GetLineChars(0), "line 0");
    EXPECT_FALSE(m_buffer->IsModified());

    CDroppingView& stopped = StartLoad();
    Type("q");
    EXPECT_EQ(stopped.HeldKeys().Count(), 1);
    OpenGate(); // the load ends or stops: its end waits in the queue either way
    m_buffer->FreeAll();
    m_buffer->InitNew(kLineEndDos); // a new text tells the views
    m_queue.Drain();
    EXPECT_EQ(stopped.dropped, std::vector<int> {1});
    EXPECT_EQ(m_buffer->GetLineChars(0), "");
}

} // namespace
} // namespace corla::test
