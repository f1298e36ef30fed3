#include "EditFixture.h"
#include "tests/text/LoadTestUtil.h"

#include <new>

namespace corla::test {
namespace {

/// Counts the edits it had to drop.
class CDroppingView final : public CCorlaTextView
{
public:
    void OnHeldKeysDropped(int count) override { dropped.push_back(count); }
    std::vector<int> dropped;
};

/// The reads after the first few throw, as a file layer out of memory would.
class CFailingReads final : public CFileSystem
{
public:
    long Read(int fd, char* data, std::size_t n) override
    {
        if (++m_calls > 2) {
            throw std::bad_alloc();
        }
        return CFileSystem::Read(fd, data, std::min<std::size_t>(n, 4096));
    }

private:
    int m_calls = 0;
};

class HeldKeys : public EditFixture
{
protected:
    /// Starts a threaded load of 2,000 lines "line N" whose events wait in `m_queue`, and lets
    /// its first block arrive: the view shows text and is read-only for the load.
    CDroppingView& StartLoad(CFileSystem* fs = nullptr)
    {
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
        m_buffer->SetFileSystem(fs);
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

    void FinishLoad()
    {
        EXPECT_TRUE(m_queue.PumpUntil([&] { return !m_buffer->IsLoading(); }));
        m_queue.Drain();
    }

    CQueueDispatcher m_queue;
};

TEST_F(HeldKeys, KeysTypedDuringALoadArriveInOrderWithTheirCaretMovesAsOneUndoStep)
{
    CDroppingView& view = StartLoad();
    EXPECT_TRUE(view.IsCaretShown());
    // The caret moves at once; the edits wait, each where it was pressed.
    Type("ab{End}!{Down}{Home}{Del}L{Enter}");
    EXPECT_EQ(view.GetCaret(), (CTextPos {0, 1}));
    EXPECT_EQ(view.HeldKeyCount(), 6);
    EXPECT_EQ(m_buffer->GetLineChars(0), "line 0");
    // Page Down works during the load.
    QTest::keyClick(m_view.get(), Qt::Key_PageDown);
    EXPECT_GT(view.GetCaret().line, 1);

    FinishLoad();
    EXPECT_EQ(view.HeldKeyCount(), 0);
    EXPECT_TRUE(view.dropped.empty());
    EXPECT_EQ(m_buffer->GetLineChars(0), "abline 0!");
    EXPECT_EQ(m_buffer->GetLineChars(1), "L");
    EXPECT_EQ(m_buffer->GetLineChars(2), "ine 1");
    EXPECT_EQ(m_buffer->GetLineChars(3), "line 2");
    EXPECT_EQ(m_buffer->GetLineCount(), 2001);
    EXPECT_EQ(view.GetCaret(), (CTextPos {0, 2}));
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
}

TEST_F(HeldKeys, KeysHeldForALoadThatFailsOrStopsAreDroppedWithASign)
{
    CFailingReads fs;
    CDroppingView& failing = StartLoad(&fs);
    Type("xyz{Enter}");
    FinishLoad();
    EXPECT_TRUE(m_buffer->LoadFailed());
    EXPECT_TRUE(m_buffer->IsReadOnly());
    EXPECT_EQ(failing.dropped, std::vector<int> {4});
    EXPECT_EQ(m_buffer->GetLineChars(0), "line 0");
    EXPECT_FALSE(m_buffer->IsModified());

    CDroppingView& stopped = StartLoad();
    Type("q");
    EXPECT_EQ(stopped.HeldKeyCount(), 1);
    m_buffer->FreeAll();
    m_buffer->InitNew(kLineEndDos); // a new text tells the views
    m_queue.Drain();
    EXPECT_EQ(stopped.dropped, std::vector<int> {1});
    EXPECT_EQ(m_buffer->GetLineChars(0), "");
}

} // namespace
} // namespace corla::test
