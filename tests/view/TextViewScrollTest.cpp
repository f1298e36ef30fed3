/*
 * Checks how the view turns scroll requests into a top line and a first column, and that the
 * scroll bars agree with the result. Requests come in as direct calls, scroll codes, bar actions,
 * wheel events and window resizes, and the tests compare the positions afterwards with numbers
 * worked out from the line count and window size. The last two tests look at the bars themselves:
 * where the style places the thumb and buttons, and which pixels it draws in each appearance
 * setting.
 */
#include "ViewFixture.h"

#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>

namespace corla::test {
namespace {

class TextViewScroll : public ViewFixture
{
protected:
    // Returns each value the vertical bar takes on the way. The first jump is made before the spy
    // exists, so only the second scroll is recorded. No events are processed in between, so the
    // steps must all happen inside ScrollToTopLine.
    std::vector<int> TopLinesWhileScrolling(int from, int to)
    {
        m_view->ScrollToTopLine(from, true, true);
        QSignalSpy spy(m_view->verticalScrollBar(), &QScrollBar::valueChanged);
        m_view->ScrollToTopLine(to, false, true);
        std::vector<int> tops;
        for (const QList<QVariant>& call : spy) {
            tops.push_back(call.at(0).toInt());
        }
        return tops;
    }
};

TEST_F(TextViewScroll, SmoothScrollingMovesInSixthsOfTheDistance)
{
    CCorlaTextView& view = Open(NumberedLines(200), 10);
    // A sixth of 100, rounded up, is 17: five steps of 17 lead to 15, and the last is cut short to
    // end exactly on 0.
    EXPECT_EQ(TopLinesWhileScrolling(100, 0), (std::vector<int> {83, 66, 49, 32, 15, 0}));
    EXPECT_EQ(TopLinesWhileScrolling(0, 100), (std::vector<int> {17, 34, 51, 68, 85, 100}));
    // A distance of 3 still moves one line at a time, so a short scroll takes three steps rather
    // than six.
    EXPECT_EQ(TopLinesWhileScrolling(10, 13), (std::vector<int> {11, 12, 13}));
    EXPECT_EQ(view.GetTopLine(), 13);

    WriteSettings("[Editor]\nSmoothScroll=0\n");
    view.LoadSettings();
    EXPECT_EQ(TopLinesWhileScrolling(100, 0), (std::vector<int> {0}));
}

TEST_F(TextViewScroll, TopLineIsClampedSoThatTheLastLineEndsTheWindow)
{
    CCorlaTextView& view = Open(NumberedLines(50), 10);
    view.ScrollToTopLine(1000, true, true);
    // 50 lines less 10 rows gives 40, the highest top line that leaves no blank rows.
    EXPECT_EQ(view.GetTopLine(), 40);
    view.ScrollToTopLine(-5, true, true);
    EXPECT_EQ(view.GetTopLine(), 0);
    // Dragging the thumb to the end.
    view.verticalScrollBar()->setSliderDown(true);
    // With the slider held down, this takes the path of a user's drag; the bar's maximum is the
    // last allowed top line.
    view.verticalScrollBar()->setSliderPosition(view.verticalScrollBar()->maximum());
    view.verticalScrollBar()->setSliderDown(false);
    EXPECT_EQ(view.GetTopLine(), 40);
    EXPECT_EQ(view.PositionToPixel({0, 49}).y(), 9 * view.LineHeight());
}

TEST_F(TextViewScroll, ResizingSoThatAllLinesFitResetsTheTopLine)
{
    CCorlaTextView& view = Open(NumberedLines(50), 10);
    view.ScrollToTopLine(35, true, true);
    SetViewportCells(20, 40);
    EXPECT_EQ(view.VisibleLineCount(), 20);
    EXPECT_EQ(view.GetTopLine(), 30); // clamped to 50 - 20
    SetViewportCells(60, 40);
    EXPECT_EQ(view.GetTopLine(), 0);
    // The second number is the index of the last line and the third the rows in the window. With
    // 60 rows for 50 lines there is nothing to scroll, so the bar is disabled.
    EXPECT_EQ(view.GetScrollInfo(true), (CScrollInfo {0, 49, 60, 0}));
    EXPECT_FALSE(view.verticalScrollBar()->isEnabled());
}

TEST_F(TextViewScroll, BarRangesForShortAndLongDocuments)
{
    CCorlaTextView& view = Open({"short", "abc"}, 10, 40);
    EXPECT_EQ(view.GetScrollInfo(true), (CScrollInfo {0, 1, 10, 0}));
    EXPECT_TRUE(view.verticalScrollBar()->isVisible());
    EXPECT_FALSE(view.verticalScrollBar()->isEnabled());
    // "short" is the widest line with 5 columns, and the range is inclusive, so it ends at 4.
    EXPECT_EQ(view.GetScrollInfo(false), (CScrollInfo {0, 4, 40, 0}));
    EXPECT_FALSE(view.horizontalScrollBar()->isVisible());
    // Scroll codes leave a short document where it is.
    for (ScrollCode code : {ScrollCode::LineDown, ScrollCode::PageDown, ScrollCode::Bottom}) {
        view.OnVScroll(code, 0);
        view.OnHScroll(code, 0);
    }
    EXPECT_EQ(view.GetTopLine(), 0);
    EXPECT_EQ(view.GetFirstColumn(), 0);

    std::vector<std::string> lines = NumberedLines(100);
    // One wide line is enough to make the horizontal bar appear, as the widest line sets the
    // range.
    lines[7] = std::string(100, 'w');
    CCorlaTextView& big = Open(lines, 10, 40);
    EXPECT_TRUE(big.verticalScrollBar()->isEnabled());
    EXPECT_TRUE(big.horizontalScrollBar()->isVisible());
    // The horizontal bar takes rows from the viewport; its size rule runs again.
    const int rows = big.VisibleLineCount();
    // The row count is read back from the view instead of taken as 10, because the horizontal bar
    // may have changed it.
    EXPECT_EQ(big.GetScrollInfo(true), (CScrollInfo {0, 99, rows, 0}));
    // The two maximums differ: GetScrollInfo names the last line, 99, while the bar stops at the
    // last top line, 100 less the visible rows.
    EXPECT_EQ(big.verticalScrollBar()->maximum(), 100 - rows);
    EXPECT_EQ(big.verticalScrollBar()->pageStep(), rows);
    EXPECT_EQ(big.GetScrollInfo(false), (CScrollInfo {0, 99, 40, 0}));
    // 100 columns less the 40 that fit.
    EXPECT_EQ(big.horizontalScrollBar()->maximum(), 60);
}

TEST_F(TextViewScroll, VerticalCodesMoveTheTopLine)
{
    CCorlaTextView& view = Open(NumberedLines(100), 10);
    struct Case
    {
        const char* name;
        ScrollCode code;
        int track;
        int top;
    };
    const Case cases[] = {
        {"LineUp", ScrollCode::LineUp, 0, 49},
        {"LineDown", ScrollCode::LineDown, 0, 51},
        {"PageUp", ScrollCode::PageUp, 0, 40},
        {"PageDown", ScrollCode::PageDown, 0, 60},
        {"ThumbTrack", ScrollCode::ThumbTrack, 77, 77},
        {"ThumbPosition", ScrollCode::ThumbPosition, 12, 12},
        {"Top", ScrollCode::Top, 0, 0},
        {"BottomIsClamped", ScrollCode::Bottom, 0, 90},
        {"EndScroll", ScrollCode::EndScroll, 3, 50},
    };
    for (const Case& c : cases) {
        view.ScrollToTopLine(50, true, true);
        view.OnVScroll(c.code, c.track);
        EXPECT_EQ(view.GetTopLine(), c.top) << c.name;
        // The bar must follow the view, or the next drag or arrow click would start from a stale
        // position.
        EXPECT_EQ(view.verticalScrollBar()->value(), c.top) << c.name;
    }
    // The bar's own actions take the same way.
    view.ScrollToTopLine(50, true, true);
    view.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(view.GetTopLine(), 60);
    view.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(view.GetTopLine(), 59);
    EXPECT_EQ(view.verticalScrollBar()->value(), 59);
}

TEST_F(TextViewScroll, HorizontalCodesMoveTheFirstColumn)
{
    CCorlaTextView& view = Open({std::string(100, 'a'), "b"}, 10, 40);
    struct Case
    {
        const char* name;
        ScrollCode code;
        int track;
        int first;
    };
    // Starting from column 20 with 40 visible, a page left would reach -20 and stops at 0, and a
    // page right reaches 60, which is also the limit. Unlike the vertical direction, ThumbPosition
    // changes nothing here; only ThumbTrack moves the text.
    const Case cases[] = {
        {"LineLeft", ScrollCode::LineUp, 0, 19},
        {"LineRight", ScrollCode::LineDown, 0, 21},
        {"PageLeft", ScrollCode::PageUp, 0, 0},
        {"PageRight", ScrollCode::PageDown, 0, 60},
        {"ThumbTrack", ScrollCode::ThumbTrack, 33, 33},
        {"ThumbPositionIgnored", ScrollCode::ThumbPosition, 33, 20},
        {"Left", ScrollCode::Top, 0, 0},
        {"RightIsClamped", ScrollCode::Bottom, 0, 60},
    };
    for (const Case& c : cases) {
        view.ScrollToFirstColumn(20, true, true);
        view.OnHScroll(c.code, c.track);
        EXPECT_EQ(view.GetFirstColumn(), c.first) << c.name;
        EXPECT_EQ(view.horizontalScrollBar()->value(), c.first) << c.name;
    }
    // The caret hides while its column is scrolled off to the left.
    Caret({5, 0});
    EXPECT_TRUE(view.IsCaretShown());
    // Column 5 is now left of the first shown column, 20.
    view.OnHScroll(ScrollCode::ThumbTrack, 20);
    EXPECT_FALSE(view.IsCaretShown());
    view.OnHScroll(ScrollCode::Top, 0);
    EXPECT_TRUE(view.IsCaretShown());
}

TEST_F(TextViewScroll, MakeVisibleScrollsJustEnough)
{
    // The 60-character prefix makes column 50 a real position in each line.
    CCorlaTextView& view = Open(NumberedLines(100, std::string(60, 'x') + " "), 10, 40);
    view.MakeVisible({0, 15});
    EXPECT_EQ(view.GetTopLine(), 6);
    view.MakeVisible({0, 3});
    EXPECT_EQ(view.GetTopLine(), 3);
    view.MakeVisible({50, 3});
    // 50 - 40 = 10: columns 10 to 49 fill the window and the position before column 50 stands at
    // its right edge.
    EXPECT_EQ(view.GetFirstColumn(), 10);
    view.MakeVisible({12, 3});
    // Column 12 is already in view, so nothing moves.
    EXPECT_EQ(view.GetFirstColumn(), 10);
    view.MakeVisible({4, 3});
    EXPECT_EQ(view.GetFirstColumn(), 4);
}

TEST_F(TextViewScroll, WheelScrollsAndCtrlWheelSizesTheFont)
{
    CCorlaTextView& view = Open(NumberedLines(100), 10);
    WriteSettings("[Editor]\nSmoothScroll=0\n");
    view.LoadSettings();
    // Sends a wheel event straight to the viewport. Qt counts 120 units for one notch, and a
    // negative delta scrolls towards the end of the text.
    auto wheel = [&](int delta, Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(QPointF(50, 50), view.mapToGlobal(QPointF(50, 50)), QPoint(),
            QPoint(0, delta), Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.viewport(), &event);
    };
    wheel(-240, Qt::NoModifier);
    // Lines per notch is a desktop setting, so the expected value is built from it.
    EXPECT_EQ(view.GetTopLine(), 2 * QApplication::wheelScrollLines());
    wheel(60, Qt::NoModifier); // half a step waits for the other half
    EXPECT_EQ(view.GetTopLine(), 2 * QApplication::wheelScrollLines());
    wheel(60, Qt::NoModifier);
    EXPECT_EQ(view.GetTopLine(), QApplication::wheelScrollLines());

    wheel(120, Qt::ControlModifier);
    EXPECT_EQ(view.Settings().fontSize, 16);
    // The new size goes to the stored settings as well as the live ones.
    EXPECT_EQ(GetProfileInt("Editor", "FontSize", 0), 16);
}

// In every look the thumb travels between the two arrow buttons and never covers them, at
// either end of its track.
TEST_F(TextViewScroll, ThumbStaysBetweenTheArrowButtonsInEveryLook)
{
    // Long lines and many of them, so that both bars are visible.
    CCorlaTextView& view = Open(NumberedLines(200, std::string(300, 'w')), 10, 40);
    for (const int appearance : {0, 1, 2}) {
        WriteSettings("[Appearance]\nScrollbarsAppearance=" + std::to_string(appearance) + "\n");
        view.LoadSettings();
        QApplication::processEvents();
        for (QScrollBar* bar : {view.verticalScrollBar(), view.horizontalScrollBar()}) {
            ASSERT_TRUE(bar->isVisible());
            for (const bool atEnd : {false, true}) {
                SCOPED_TRACE(testing::Message()
                    << "appearance " << appearance << ", "
                    << (bar == view.verticalScrollBar() ? "vertical" : "horizontal")
                    << (atEnd ? ", at the end" : ", at the start"));
                // The option is filled by hand because QScrollBar keeps its own initStyleOption
                // protected. It must describe the bar fully, since the style computes the part
                // rectangles from it.
                QStyleOptionSlider option;
                option.initFrom(bar);
                option.subControls = QStyle::SC_All;
                option.orientation = bar->orientation();
                if (bar->orientation() == Qt::Horizontal) {
                    option.state |= QStyle::State_Horizontal;
                }
                option.minimum = bar->minimum();
                option.maximum = bar->maximum();
                // Only the option is put at the end of the range; the bar itself does not scroll.
                option.sliderPosition = option.sliderValue =
                    atEnd ? bar->maximum() : bar->minimum();
                option.singleStep = bar->singleStep();
                option.pageStep = bar->pageStep();
                QStyle* style = bar->style();
                const QRect thumb = style->subControlRect(
                    QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
                const QRect less = style->subControlRect(
                    QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSubLine, bar);
                const QRect more = style->subControlRect(
                    QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine, bar);
                // An empty rectangle intersects nothing, so without this check a missing thumb
                // would pass the next two.
                EXPECT_FALSE(thumb.isEmpty());
                EXPECT_FALSE(thumb.intersects(less)) << "thumb over the first button";
                EXPECT_FALSE(thumb.intersects(more)) << "thumb over the second button";
            }
        }
    }
}

// The flat looks draw an arrow on each button; the standard look is the application's. With
// hot tracking the part under the mouse is darker.
TEST_F(TextViewScroll, FlatLooksDrawArrowsAndHotTrackingLightsThePartUnderTheMouse)
{
    CCorlaTextView& view = Open(NumberedLines(200), 10, 40);
    QScrollBar* bar = view.verticalScrollBar();
    // Counts pixels darker than middle grey, which is how an arrow is told from the button's face.
    auto darkPixels = [&](const QImage& image, const QRect& rect) {
        int dark = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x) {
                dark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
            }
        }
        return dark;
    };
    // The buttons are taken as squares, as wide as the bar, at its two ends.
    const QRect up(0, 0, bar->width(), bar->width());
    const QRect down(0, bar->height() - bar->width(), bar->width(), bar->width());
    for (const int appearance : {1, 2}) {
        WriteSettings("[Appearance]\nScrollbarsAppearance=" + std::to_string(appearance) + "\n");
        view.LoadSettings();
        EXPECT_NE(bar->style(), QApplication::style());
        const QImage image = bar->grab().toImage();
        EXPECT_GT(darkPixels(image, up), 3) << appearance;
        EXPECT_GT(darkPixels(image, down), 3) << appearance;
    }
    // Hovering the lower button with hot tracking on.
    const QImage before = bar->grab().toImage();
    const QPoint inside = down.center();
    QHoverEvent hover(
        QEvent::HoverMove, QPointF(inside), bar->mapToGlobal(QPointF(inside)), QPointF(-1, -1));
    QApplication::sendEvent(bar, &hover);
    // The event tells the bar which part is hovered, while this attribute makes the style option
    // report the mouse as over the widget. No real pointer is there to set it.
    bar->setAttribute(Qt::WA_UnderMouse, true);
    const QImage after = bar->grab().toImage();
    // One pixel in from the corner samples the button's face, clear of the arrow in the middle.
    EXPECT_LT(qGray(after.pixel(down.left() + 1, down.top() + 1)),
        qGray(before.pixel(down.left() + 1, down.top() + 1)));
    // The upper button keeps its colour, so the darkening belongs to the hovered part and not to
    // the whole bar.
    EXPECT_EQ(after.pixel(up.left() + 1, up.top() + 1), before.pixel(up.left() + 1, up.top() + 1));

    WriteSettings("[Appearance]\nScrollbarsAppearance=0\n");
    view.LoadSettings();
    // Going back to appearance 0 must give the same bar the application's style again.
    EXPECT_EQ(bar->style(), QApplication::style());
}

} // namespace
} // namespace corla::test
