#include "ViewFixture.h"
#include "framework/UiDispatcher.h"
#include "tests/text/LoadTestUtil.h"

#include <QElapsedTimer>

namespace corla::test {
namespace {

/// Records what the view holds each time lines arrive.
class CLoadWatchingView : public CCorlaTextView
{
public:
    struct CSnapshot
    {
        int lines = 0;
        CScrollInfo vertical;
        int widest = 0;
        bool editable = true;
        bool caretShown = true;
        int topLine = 0;
        bool firstRowDrawn = false;
    };

    void OnLinesAppended(int count) override
    {
        CCorlaTextView::OnLinesAppended(count);
        CSnapshot shot;
        shot.lines = LineCount();
        shot.vertical = GetScrollInfo(true);
        shot.widest = GetScrollInfo(false).max + 1;
        shot.editable = IsEditable();
        shot.caretShown = IsCaretShown();
        if (snapshots.empty()) {
            // Scrolling works between blocks.
            ScrollToTopLine(300, true, true);
        }
        shot.topLine = GetTopLine();
        QImage rows;
        RenderRows(rows);
        const QRect text(GutterWidth(), 0, 4 * CharWidth(), LineHeight());
        for (int y = text.top(); y <= text.bottom() && !shot.firstRowDrawn; ++y) {
            for (int x = text.left(); x <= text.right(); ++x) {
                if (rows.pixelColor(x, y) != QColor(255, 255, 255)) {
                    shot.firstRowDrawn = true;
                    break;
                }
            }
        }
        snapshots.push_back(shot);
    }

    void OnLoadFinished() override
    {
        CCorlaTextView::OnLoadFinished();
        finished = true;
    }

    std::vector<CSnapshot> snapshots;
    bool finished = false;
};

class TextViewLoad : public ViewFixture
{ };

TEST_F(TextViewLoad, TextShowsAndScrollsWhileTheLinesArrive)
{
    WriteSettings("[FileWorks]\nOpenBlockSize=1000\nCreateOpenThread=1\n");
    const std::string path = m_folder + "/big.txt";
    {
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < 5000; ++i) {
            out << "line " << i << "\tend";
            if (i == 3500) {
                out << std::string(200, 'w');
            }
            out << "\r\n";
        }
    }
    m_buffer = std::make_unique<CCorlaTextBuffer>();
    m_buffer->SetUiDispatcher(&UiDispatcher());
    // A few kilobytes at a time, slowly, so that the UI thread takes blocks while the loader
    // reads (blocks arriving while it is busy come as one update).
    static CTricklingFileSystem trickle(4ms, 4096); // outlives the fixture's buffer
    m_buffer->SetFileSystem(&trickle);
    auto* view = new CLoadWatchingView;
    m_view.reset(view);
    m_view->AttachBuffer(m_buffer.get());
    m_view->show();
    SetViewportCells(20, 40);
    Focus();

    ASSERT_TRUE(m_buffer->StartLoad(path, -1));
    QElapsedTimer timer;
    timer.start();
    // The loader clears its flag before the view hears of the end; wait for the view.
    while (!view->finished && timer.elapsed() < 30000) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    ASSERT_TRUE(view->finished);
    ASSERT_FALSE(m_buffer->IsLoading());

    // Five blocks; a busy moment may join some of them, but the text showed before the end.
    ASSERT_GE(view->snapshots.size(), 2u);
    EXPECT_LT(view->snapshots.front().lines, 5000);
    int previous = 0;
    for (const CLoadWatchingView::CSnapshot& shot : view->snapshots) {
        SCOPED_TRACE(shot.lines);
        EXPECT_GT(shot.lines, previous);
        previous = shot.lines;
        EXPECT_EQ(shot.vertical.max, shot.lines - 1);
        EXPECT_FALSE(shot.editable);
        EXPECT_TRUE(shot.caretShown); // where held keys will go
        EXPECT_TRUE(shot.firstRowDrawn);
        EXPECT_EQ(shot.widest, shot.lines > 3500 ? 215 : 15);
    }
    EXPECT_EQ(view->snapshots.front().topLine, 300);

    EXPECT_EQ(m_view->LineCount(), 5000);
    EXPECT_EQ(m_view->GetScrollInfo(true).max, 4999);
    EXPECT_EQ(m_view->WidestLineWidth(), 215);
    EXPECT_EQ(m_view->GetTopLine(), 300);
    EXPECT_TRUE(m_view->IsEditable());
    EXPECT_TRUE(m_view->IsCaretShown());
    // Every line's width was taken as it arrived, so the caches hold one entry per line.
    EXPECT_EQ(m_view->LineDisplayWidth(4999), 15);
}

} // namespace
} // namespace corla::test
