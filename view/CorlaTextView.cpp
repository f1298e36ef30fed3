#include "view/CorlaTextView.h"

#include "framework/DocTemplate.h"
#include "framework/Document.h"
#include "framework/MDIChildWnd.h"
#include "framework/WinApp.h"
#include "resources/ResourceIds.h"
#include "text/CodePage.h"
#include "view/FlatScrollBarStyle.h"
#include "view/KeyTable.h"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyleHints>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace corla {

namespace {

// Pixel arithmetic on line numbers of very long documents can pass the range of int.
int ClampPixel(long long value)
{
    // The bound of 2^30 lies well inside int, so that adding a row height or a width to a clamped
    // coordinate, as a rectangle does, cannot overflow.
    return static_cast<int>(std::clamp<long long>(value, -(1LL << 30), 1LL << 30));
}

} // namespace

CCorlaTextView::CCorlaTextView(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    m_colours[1] = {QColor(60, 60, 60), QColor(255, 255, 255)};
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    // Every paint draws whole rows over the entire viewport; nothing is erased first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAttribute(Qt::WA_NoSystemBackground);
    viewport()->setCursor(Qt::IBeamCursor);
    SetupScrollBars();
    m_painter.AddDecoration(&m_spellUnderline);
    ResetState();
}

CCorlaTextView::~CCorlaTextView()
{
    m_states.StopAhead(); // its worker reads the buffer
    m_blinkTimer.stop();
    // The bars outlive the members; they must not keep a style that goes with them.
    if (m_barStyle) {
        verticalScrollBar()->setStyle(nullptr);
        horizontalScrollBar()->setStyle(nullptr);
    }
    if (m_fonts[0]) {
        m_fontDescription = m_fonts[0]->ActualDescription();
    }
    if (m_buffer != nullptr) {
        m_buffer->RemoveView(this);
        m_buffer = nullptr;
    }
}

// Buffer link.

void CCorlaTextView::AttachBuffer(CCorlaTextBuffer* buffer)
{
    // Leaving the old buffer first keeps the view registered with one buffer at a time.
    if (m_buffer != nullptr) {
        DetachBuffer();
    }
    // Null asks for the document's own buffer. If that is null too, the view still works, as a
    // single empty line that cannot be edited.
    m_buffer = buffer != nullptr ? buffer : DocumentBuffer();
    if (m_buffer != nullptr) {
        m_buffer->AddView(this);
    }
    ResetState();
    UpdateVertScrollBar();
    // ResetState left one entry in each line cache. This made-up change, without a hint and with
    // line -1 (taken as 0), brings the caches to the buffer's line count and repaints everything.
    OnBufferChanged(this, nullptr, UpdateFlags::LineWidths | UpdateFlags::LineCount, -1);
    UpdateHorzScrollBar();
}

std::vector<CCorlaTextView*> CCorlaTextView::AllViews()
{
    std::vector<CCorlaTextView*> views;
    const CWinApp* app = AfxGetApp();
    const CMultiDocTemplate* docTemplate = app != nullptr ? app->GetDocTemplate() : nullptr;
    if (docTemplate == nullptr) {
        return views;
    }
    for (CDocument* document : docTemplate->Documents()) {
        for (CMDIChildWnd* frame : document->Frames()) {
            if (auto* view = qobject_cast<CCorlaTextView*>(frame->ViewWidget())) {
                views.push_back(view);
            }
        }
    }
    return views;
}

void CCorlaTextView::DetachBuffer()
{
    if (m_buffer != nullptr) {
        m_buffer->RemoveView(this);
    }
    // The pointer is cleared before the reset, so that the reset already sees the empty view and
    // not the text being left.
    m_buffer = nullptr;
    ResetState();
}

void CCorlaTextView::ResetState()
{
    // The text the held keys were typed into is gone (the load stopped, the text was replaced).
    m_heldKeys.Drop();
    m_loadEndAwaited = false;
    LoadSettings();
    m_widths.SetGrowthStep(m_settings.cacheGrowthStep);
    m_states.SetGrowthStep(m_settings.cacheGrowthStep);

    m_sel.Reset();
    m_dragDrop.Reset();
    m_batch = CBatch {};
    m_bulkEdit = false;
    m_overwrite = false;
    m_mouse.Reset();
    m_visibleLines = -1;
    m_widths.Reset();
    m_lineHeight = -1;
    m_charWidth = -1;
    m_topLine = 0;
    m_firstColumn = 0;
    ClearLineCaches();
    m_spelling.Reset();
    m_syntaxCommand = ID_SYNTAX_AUTO;
    m_scheme.Clear();
    m_workerScheme.reset();
    m_parser.Reset();
    ResetFonts();
    m_fontDescription = CFontDescription {};
    // A face named in the settings is taken as written; otherwise the desktop's fixed font,
    // which is crisper than whatever "Courier" happens to resolve to.
    m_fontDescription.faceName =
        m_settings.fontName.empty() ? DesktopFixedFace() : m_settings.fontName;
    // The automatic choice loads the scheme now, when the document has a name; painting
    // never loads one.
    ChooseSchemeByExtension();
    RefreshCaret();
    viewport()->update();
}

void CCorlaTextView::ClearLineCaches()
{
    m_sel.ForgetColumns();
    // One entry for the one line a fresh view shows; it is unknown rather than a made-up width.
    m_widths.Clear();
    m_states.Reset();
}

bool CCorlaTextView::HugeText() const
{
    return m_buffer != nullptr && m_buffer->IsHuge();
}

bool CCorlaTextView::IsEditable() const
{
    // A huge text takes edits in the part indexed so far while the rest is indexed.
    return m_buffer != nullptr && !m_buffer->IsReadOnly() && !m_buffer->IsSaving()
        && ((!m_buffer->IsLoading() && !m_loadEndAwaited) || m_buffer->IsHuge());
}

void CCorlaTextView::OnBufferChanged(
    ICorlaBufferListener* source, const CUpdateHint* hint, UpdateFlags flags, int line)
{
    (void)source;
    if (m_batch.open && !HasFlags(flags, UpdateFlags::Reset)
        && !HasFlags(flags, UpdateFlags::DocumentName)) {
        BatchedChange(hint, flags, line);
        return;
    }
    if (HasFlags(flags, UpdateFlags::SingleLine | UpdateFlags::Gutter)
        && !HasFlags(flags, UpdateFlags::LineWidths)) {
        // A bookmark: only its row changes, and only a row on screen needs painting (Mark All
        // sets thousands).
        if (line >= m_topLine && line <= m_topLine + VisibleLineCount()) {
            InvalidateLineRange(line, line, true);
        }
        return;
    }
    m_sel.TextChanged();
    if (HasFlags(flags, UpdateFlags::Reset)) {
        ResetState();
        UpdateVertScrollBar();
        UpdateHorzScrollBar();
        return;
    }
    if (HasFlags(flags, UpdateFlags::DocumentName)) {
        m_syntaxCommand = ID_SYNTAX_AUTO; // the scheme follows the new name's extension
        ChooseSchemeByExtension();
        viewport()->update();
        return;
    }
    if (line < 0) {
        line = 0;
    }
    if (m_buffer != nullptr && m_buffer->GetLineCount() == 0) {
        return;
    }
    const bool singleLine = HasFlags(flags, UpdateFlags::SingleLine);
    const int count = LineCount();
    if (!singleLine) {
        if (!HugeText()) {
            m_states.Resize(count); // a huge text's states grow as they are asked for
        }
    }
    m_states.InvalidateFrom(line);
    m_widths.Changed(hint, flags, line);

    InvalidateLineRange(line, -1, HasFlags(flags, UpdateFlags::Gutter) || !singleLine);

    if (hint != nullptr) {
        // The top line moves first, so that making the caret visible below works on the
        // rows as they now stand.
        m_topLine =
            std::clamp(hint->AdjustPosition({0, m_topLine}).line, 0, std::max(0, count - 1));
        m_sel.AdjustForEdit(*hint);
        m_heldKeys.AdjustForEdit(*hint);
        m_dragDrop.AdjustForEdit(*hint);
        PlaceCaret(hint->AdjustPosition(m_sel.Caret()), true);
        RefreshCaret();
    }
    if (HasFlags(flags, UpdateFlags::LineCount)) {
        UpdateVertScrollBar();
    }
    if (HasFlags(flags, UpdateFlags::LineWidths) && !m_bulkEdit) {
        UpdateHorzScrollBar();
    }
}

void CCorlaTextView::OnLineToChange(int line)
{
    m_widths.LineToChange(line);
}

void CCorlaTextView::OnBatchBegun()
{
    m_batch = CBatch {};
    m_batch.open = true;
    m_widths.BatchBegun();
}

void CCorlaTextView::BatchedChange(const CUpdateHint* hint, UpdateFlags flags, int line)
{
    m_sel.TextChanged();
    if (m_buffer != nullptr && m_buffer->GetLineCount() == 0) {
        return;
    }
    line = std::max(line, 0);
    m_batch.firstLine = m_batch.firstLine < 0 ? line : std::min(m_batch.firstLine, line);
    const bool singleLine = HasFlags(flags, UpdateFlags::SingleLine);
    const bool widths = HasFlags(flags, UpdateFlags::LineWidths);
    if (singleLine && !widths) {
        return; // a bookmark: its row is repainted at the end
    }
    m_batch.widths = m_batch.widths || widths;
    m_batch.lineCount = m_batch.lineCount || HasFlags(flags, UpdateFlags::LineCount);
    m_batch.firstText = m_batch.firstText < 0 ? line : std::min(m_batch.firstText, line);
    const int count = LineCount();
    if (!singleLine) {
        if (!HugeText()) {
            m_states.Resize(count); // a huge text's states grow as they are asked for
        }
    }
    m_widths.BatchChanged(hint, flags, line);
    if (hint != nullptr) {
        m_topLine =
            std::clamp(hint->AdjustPosition({0, m_topLine}).line, 0, std::max(0, count - 1));
        m_sel.AdjustForEdit(*hint);
        m_sel.AdjustCaretForEdit(*hint);
        m_dragDrop.AdjustForEdit(*hint);
        m_batch.moved = true;
    }
}

// A batch's replacements within lines, a list at a time: positions on their lines move as
// they would have with each, the widths follow each line once, the rest waits for the end.
void CCorlaTextView::OnReplacements(
    std::span<const CUpdateHint> hints, std::string_view removed, std::string_view inserted)
{
    if (hints.empty()) {
        return;
    }
    if (!m_batch.open || HugeText()) {
        for (const CUpdateHint& hint : hints) {
            OnBufferChanged(nullptr, &hint, UpdateFlags::LineWidths | UpdateFlags::SingleLine,
                hint.GetStart().line);
        }
        return;
    }
    m_sel.TextChanged();
    const int first = std::min(hints.front().GetStart().line, hints.back().GetStart().line);
    m_batch.firstLine = m_batch.firstLine < 0 ? first : std::min(m_batch.firstLine, first);
    m_batch.firstText = m_batch.firstText < 0 ? first : std::min(m_batch.firstText, first);
    m_batch.widths = true;
    m_batch.moved = true;
    m_widths.BatchReplaced(hints, removed, inserted);
    m_topLine = std::clamp(m_topLine, 0, std::max(0, LineCount() - 1));
    m_sel.AdjustForEdits(hints);
    m_dragDrop.AdjustForEdits(hints);
}

void CCorlaTextView::OnBatchEnded()
{
    if (!m_batch.open) {
        return;
    }
    m_batch.open = false;
    m_widths.BatchEnded();
    if (m_batch.firstLine >= 0) {
        if (m_batch.firstText >= 0) {
            m_states.InvalidateFrom(m_batch.firstText);
        }
        InvalidateLineRange(m_batch.firstLine, -1, true);
        if (m_batch.moved) {
            PlaceCaret(m_sel.Caret(), true);
            RefreshCaret();
        }
        if (m_batch.lineCount) {
            UpdateVertScrollBar();
        }
        if (m_batch.widths && !m_bulkEdit) {
            UpdateHorzScrollBar();
        }
    }
    m_batch = CBatch {};
}

void CCorlaTextView::OnLoadStarted(int estimatedLines)
{
    (void)estimatedLines;
    // The loader stops counting as loading a little before its end reaches the views: keys
    // typed in between are held too, so that they come after the ones held before.
    m_loadEndAwaited = true;
    m_states.LoadStarted(); // the worker follows the lines as they come
    if (HugeText() && m_syntaxCommand != ID_SYNTAX_NONE) {
        m_syntaxCommand = ID_SYNTAX_AUTO; // which for a huge text is none
        ChooseSchemeByExtension();
    }
    m_widths.ForgetFirst();
    UpdateVertScrollBar();
    UpdateHorzScrollBar();
    RefreshCaret();
}

void CCorlaTextView::OnLinesAppended(int count)
{
    m_sel.ForgetColumns();
    const int lines = LineCount();
    m_widths.LinesAppended(count);
    if (!HugeText()) {
        m_states.Resize(lines);
    }
    m_states.LinesAppended();
    UpdateVertScrollBar();
    UpdateHorzScrollBar();
    viewport()->update();
}

void CCorlaTextView::OnLoadFinished()
{
    m_loadEndAwaited = false;
    m_widths.ForgetFirst();
    UpdateVertScrollBar();
    UpdateHorzScrollBar();
    RefreshCaret();
    m_states.LoadFinished();
    // The caret line's highlight depends on the view being editable, which it is now.
    viewport()->update();
    m_heldKeys.Apply();
}

void CCorlaTextView::OnTextGrown(int oldLastLine)
{
    // A caret on the last line stays at the end, as a log is followed.
    if (!m_sel.HasSelection() && m_sel.Caret().line == oldLastLine && !m_mouse.IsSelecting()) {
        MoveEnd(true, false);
    }
}

void CCorlaTextView::OnBufferReset()
{
    ResetState();
}

// Text through the buffer.

std::string CCorlaTextView::CopyRangeText(CTextPos start, CTextPos end) const
{
    return m_buffer != nullptr ? m_buffer->GetTextRange(start, end, "\r\n") : std::string();
}

int CCorlaTextView::LineCount() const
{
    // Without a buffer the view counts as one empty line, which also meets the selection model's
    // need for at least one line.
    return m_buffer != nullptr ? m_buffer->GetLineCount() : 1;
}

int CCorlaTextView::LineLength(int line) const
{
    if (m_buffer == nullptr || line < 0 || line >= m_buffer->GetLineCount()) {
        return 0;
    }
    return m_buffer->GetLineLength(line);
}

std::string_view CCorlaTextView::LineText(int line) const
{
    if (m_buffer == nullptr || line < 0 || line >= m_buffer->GetLineCount()) {
        return {};
    }
    return m_buffer->GetLineChars(line);
}

int CCorlaTextView::LineDisplayWidth(int line)
{
    return m_widths.Width(line);
}

int CCorlaTextView::CWidthsHost::LoadedWidest() const
{
    const CCorlaTextBuffer* buffer = m_view.m_buffer;
    return buffer != nullptr ? buffer->GetLoadedWidest(m_view.m_settings.tabSize) : -1;
}

int CCorlaTextView::MeasureLine(int line, bool* tabFree)
{
    // Most lines hold no tab, and then their width is their length.
    const std::string_view text = LineText(line);
    const bool noTab = text.empty() || std::memchr(text.data(), '\t', text.size()) == nullptr;
    if (tabFree != nullptr) {
        *tabFree = noTab;
    }
    if (noTab) {
        return static_cast<int>(text.size());
    }
    return IndexToColumn(line, INT_MAX);
}

int CCorlaTextView::MeasureText(std::string_view text) const
{
    return DisplayColumns(CCodePage::Get(kDisplayCodePage), text, m_sel.TabSize());
}

int CCorlaTextView::WidestLineWidth()
{
    return m_widths.Widest();
}

// Metrics and geometry.

int CCorlaTextView::LineHeight()
{
    if (m_lineHeight < 0) {
        const CScreenFont& font = GetFont(false, false);
        // Both metrics are at least 1 because they are used as divisors.
        m_lineHeight = std::max(1, font.Height());
        m_charWidth = std::max(1, font.CharWidth());
    }
    return m_lineHeight;
}

int CCorlaTextView::CharWidth()
{
    // LineHeight sets both metrics, but only when the height is unknown. Whoever forgets one must
    // forget both, or -1 would be returned here.
    if (m_charWidth < 0) {
        LineHeight();
    }
    return m_charWidth;
}

int CCorlaTextView::VisibleLineCount()
{
    if (m_visibleLines < 0) {
        // Only whole rows count: 310 pixels at 16 per row give 19.
        m_visibleLines = viewport()->height() / LineHeight();
    }
    return m_visibleLines;
}

int CCorlaTextView::VisibleColumnCount()
{
    return std::max(0, (viewport()->width() - GutterWidth()) / CharWidth());
}

int CCorlaTextView::GutterWidth()
{
    int digits = 1;
    for (int count = LineCount(); count >= 10; count /= 10) {
        ++digits;
    }
    // Going from 999 to 1000 lines widens the gutter and shifts the text sideways, so the whole
    // viewport needs painting.
    if (digits != m_gutterDigits) {
        m_gutterDigits = digits;
        viewport()->update();
    }
    // For 1000 lines and a character width of 8 this is 4 * 9 + 22 = 58 pixels.
    return m_settings.showGutter ? digits * (CharWidth() + 1) + 22 : 5;
}

int CCorlaTextView::IndexToColumn(int line, int index)
{
    return m_sel.IndexToColumn(line, index);
}

int CCorlaTextView::ColumnToIndex(int line, int column)
{
    return m_sel.ColumnToIndex(line, column);
}

QPoint CCorlaTextView::PositionToPixel(CTextPos pos)
{
    const long long column = IndexToColumn(pos.line, pos.index);
    const long long x = (column - m_firstColumn) * CharWidth() + GutterWidth();
    const long long y = static_cast<long long>(pos.line - m_topLine) * LineHeight();
    return {ClampPixel(x), ClampPixel(y)};
}

CTextPos CCorlaTextView::PixelToPosition(QPoint point)
{
    const int count = LineCount();
    // Points outside the viewport work too: with rows of 16 pixels, y = -20 gives the line above
    // the top one, while y = -5 still gives the top line, because division rounds toward zero.
    const int line = std::clamp(point.y() / LineHeight() + m_topLine, 0, std::max(0, count - 1));
    const int column = std::max(0, (point.x() - GutterWidth()) / CharWidth() + m_firstColumn);
    return {m_sel.IndexAtColumn(line, column), line};
}

// Repaints rows a to b, both included and in either order; b = -1 means down to the bottom of the
// viewport. Rows out of sight are clipped away, and nothing happens if none remain.
void CCorlaTextView::InvalidateLineRange(int a, int b, bool includeGutter)
{
    const int h = LineHeight();
    const int left = includeGutter ? 0 : GutterWidth();
    int first = a;
    int last = b;
    if (b != -1 && b < a) {
        std::swap(first, last);
    }
    const long long top = static_cast<long long>(first - m_topLine) * h;
    const long long bottom =
        b == -1 ? viewport()->height() : static_cast<long long>(last - m_topLine + 1) * h;
    const int y0 = ClampPixel(std::max<long long>(top, 0));
    const int y1 = ClampPixel(std::min<long long>(bottom, viewport()->height()));
    if (y1 <= y0) {
        return;
    }
    viewport()->update(QRect(left, y0, viewport()->width() - left, y1 - y0));
}

// Caret and selection.

void CCorlaTextView::PlaceCaret(CTextPos pos, bool refresh)
{
    InvalidateCaret();
    const CTextPos oldCaret = m_sel.Caret();
    pos = m_sel.MoveCaret(pos);
    m_spelling.CaretMoved(oldCaret);
    if (refresh) {
        RefreshCaret();
        if (!m_dragDrop.IsDragging()) {
            MakeVisible(pos);
        }
    }
    if (m_settings.bracketHighlighting) {
        UpdateBracketPair();
    }
}

void CCorlaTextView::UpdateBracketPair()
{
    // The old pair's lines are repainted before the search replaces the pair, and the new pair's
    // lines after it.
    for (int which = 0; which < 2; ++which) {
        if (const int line = m_sel.Bracket(which).line; line >= 0) {
            InvalidateLineRange(line, line, false);
        }
    }
    m_sel.UpdateBrackets();
    for (int which = 0; which < 2; ++which) {
        if (const int line = m_sel.Bracket(which).line; line >= 0) {
            InvalidateLineRange(line, line, false);
        }
    }
}

void CCorlaTextView::RefreshCaret()
{
    // During a load the caret shows where held keys will go.
    const bool show = !m_caretSuppressed && m_focused && (IsEditable() || HoldsKeys())
        && !m_mouse.IsSelecting()
        && IndexToColumn(m_sel.Caret().line, m_sel.Caret().index) >= m_firstColumn;
    InvalidateCaret();
    m_caretShown = show;
    if (show) {
        RestartCaretBlink();
        InvalidateCaret();
    } else {
        m_blinkTimer.stop();
    }
}

void CCorlaTextView::HideCaret()
{
    InvalidateCaret();
    m_caretShown = false;
    m_blinkTimer.stop();
}

void CCorlaTextView::SuppressCaret(bool suppressed)
{
    m_caretSuppressed = suppressed;
    RefreshCaret();
}

QRect CCorlaTextView::CaretRect()
{
    const QPoint at = PositionToPixel(m_sel.Caret());
    return {at.x(), at.y(), m_overwrite ? CharWidth() : 2, LineHeight()};
}

void CCorlaTextView::InvalidateCaret()
{
    // The place last painted can differ from the current one after a move or scroll, so both are
    // marked.
    if (!m_caretPainted.isNull()) {
        viewport()->update(m_caretPainted);
    }
    if (m_caretShown) {
        viewport()->update(CaretRect());
    }
}

void CCorlaTextView::RestartCaretBlink()
{
    m_caretBlinkOn = true;
    // The flash time covers a full on and off cycle, so 1000 ms gives a timer of 500 ms. Zero or
    // less means a steady caret.
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (flash > 0) {
        m_blinkTimer.start(flash / 2, this);
    } else {
        m_blinkTimer.stop();
    }
}

void CCorlaTextView::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_blinkTimer.timerId()) {
        m_caretBlinkOn = !m_caretBlinkOn;
        InvalidateCaret();
        return;
    }
    QAbstractScrollArea::timerEvent(event);
}

void CCorlaTextView::SetOverwriteMode(bool overwrite)
{
    // The caret's width depends on the mode, so the old shape is marked before the mode changes.
    InvalidateCaret();
    m_overwrite = overwrite;
    RefreshCaret();
}

void CCorlaTextView::SetSelectionRange(CTextPos start, CTextPos end)
{
    const int low =
        std::min({m_sel.SelectionStart().line, m_sel.SelectionEnd().line, start.line, end.line});
    const int high =
        std::max({m_sel.SelectionStart().line, m_sel.SelectionEnd().line, start.line, end.line});
    m_sel.SetSelection(start, end);
    InvalidateLineRange(low, high, false);
}

void CCorlaTextView::GetSelectionAsSet(CTextPos& start, CTextPos& end) const
{
    start = m_sel.SelectionStart();
    end = m_sel.SelectionEnd();
}

void CCorlaTextView::GetOrderedSelection(CTextPos& start, CTextPos& end) const
{
    m_sel.GetOrdered(start, end);
}

bool CCorlaTextView::IsInsideSelection(CTextPos pos) const
{
    return m_sel.IsInside(pos);
}

void CCorlaTextView::SelectAll()
{
    const int last = std::max(0, LineCount() - 1);
    const CTextPos end {LineLength(last), last};
    PlaceCaret(end, true);
    m_sel.SetAnchor({0, 0});
    SetSelectionRange({0, 0}, end);
}

void CCorlaTextView::SelectLines(int fromLine, int toLine)
{
    if (toLine == -1) {
        toLine = fromLine;
    }
    const int last = std::max(0, LineCount() - 1);
    if (toLine < fromLine) {
        m_sel.SetAnchor(fromLine == last || m_mouse.IsGutterSelecting()
                ? CTextPos {LineLength(fromLine), fromLine}
                : CTextPos {0, fromLine});
        PlaceCaret({0, toLine}, true);
    } else {
        m_sel.SetAnchor({0, fromLine});
        PlaceCaret(
            toLine >= last ? CTextPos {LineLength(toLine), toLine} : CTextPos {0, toLine + 1},
            true);
    }
    SetSelectionRange(m_sel.Anchor(), m_sel.Caret());
}

void CCorlaTextView::MakeVisible(CTextPos pos)
{
    const int rows = std::max(1, VisibleLineCount());
    int top = m_topLine;
    if (pos.line >= m_topLine + rows) {
        top = pos.line - rows + 1;
    }
    if (pos.line < m_topLine) {
        top = pos.line;
    }
    top = std::clamp(top, 0, std::max(0, LineCount() - 1));
    if (top != m_topLine) {
        ScrollToTopLine(top, false, true);
    }

    const int column = IndexToColumn(pos.line, pos.index);
    const int columns = VisibleColumnCount();
    int first = m_firstColumn;
    if (column > m_firstColumn + columns) {
        first = column - columns;
    }
    if (column < m_firstColumn) {
        first = column;
    }
    // The widest line may need a full scan, so it is asked for only when a sideways scroll is due.
    // The first column stays below that width, and in an empty text, where this gives -1, it
    // becomes 0.
    if (first != m_firstColumn) {
        const int widest = WidestLineWidth();
        if (first >= widest) {
            first = widest - 1;
        }
        first = std::max(0, first);
    }
    if (first != m_firstColumn) {
        ScrollToFirstColumn(first, false, true);
        // Whether the caret shows depends on the first visible column, which has just changed.
        RefreshCaret();
    }
}

// Window events.

bool CCorlaTextView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        OnSize();
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void CCorlaTextView::resizeEvent(QResizeEvent* event)
{
    // OnSize is not called here because viewportEvent has already run it.
    QAbstractScrollArea::resizeEvent(event);
}

void CCorlaTextView::OnSize()
{
    // Showing or hiding a bar resizes the viewport from inside the bar update; such a nested
    // resize is run again after the current one instead of inside it.
    if (m_sizeDepth > 0) {
        m_sizeAgain = true;
        return;
    }
    ++m_sizeDepth;
    // Each bar can change the room left for the other, so the layout is repeated until no nested
    // resize came in. The limit of four rounds ends it if the bars keep alternating.
    for (int round = 0; round < 4; ++round) {
        m_sizeAgain = false;
        m_rowImage = QImage();
        m_visibleLines = -1;
        UpdateVertScrollBar();
        UpdateHorzScrollBar();
        ScrollToTopLine(m_topLine, true, true);
        if (!m_sizeAgain) {
            break;
        }
    }
    --m_sizeDepth;
    viewport()->update();
}

void CCorlaTextView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    OnSetFocus();
}

void CCorlaTextView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    OnKillFocus();
}

void CCorlaTextView::OnSetFocus()
{
    m_focused = true;
    if (HasSelection()) {
        // The selection's ends may be in reverse order here; InvalidateLineRange swaps them.
        InvalidateLineRange(m_sel.SelectionStart().line, m_sel.SelectionEnd().line, false);
    }
    RefreshCaret();
}

void CCorlaTextView::OnKillFocus()
{
    m_focused = false;
    if (HasSelection()) {
        InvalidateLineRange(m_sel.SelectionStart().line, m_sel.SelectionEnd().line, false);
    }
    RefreshCaret();
    m_mouse.FocusLost();
}

void CCorlaTextView::mousePressEvent(QMouseEvent* event)
{
    m_mouse.Press(event);
}

void CCorlaTextView::mouseMoveEvent(QMouseEvent* event)
{
    m_mouse.Move(event);
}

void CCorlaTextView::mouseReleaseEvent(QMouseEvent* event)
{
    m_mouse.Release(event);
}

void CCorlaTextView::mouseDoubleClickEvent(QMouseEvent* event)
{
    m_mouse.DoubleClick(event);
}

void CCorlaTextView::dragEnterEvent(QDragEnterEvent* event)
{
    m_dragDrop.DragEnter(event);
}

void CCorlaTextView::dragMoveEvent(QDragMoveEvent* event)
{
    m_dragDrop.DragMove(event);
}

void CCorlaTextView::dragLeaveEvent(QDragLeaveEvent* event)
{
    (void)event;
    m_dragDrop.DragLeave();
}

void CCorlaTextView::dropEvent(QDropEvent* event)
{
    m_dragDrop.Drop(event);
}

void CCorlaTextView::contextMenuEvent(QContextMenuEvent* event)
{
    m_contextMenu.OnEvent(event);
}

void CCorlaTextView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        viewport()->update();
    }
}

bool CCorlaTextView::event(QEvent* event)
{
    // Keys bound to the view's own commands reach keyPressEvent even when a window-wide
    // shortcut uses the same key.
    if (event->type() == QEvent::ShortcutOverride) {
        // The probe asks whether the view would take the command, without running it. Accepting
        // the override makes Qt deliver the key as an ordinary key press instead of triggering the
        // shortcut.
        const int id = CommandForKey(IDR_TEXT_ACCEL, *static_cast<QKeyEvent*>(event));
        CCmdMsg probe {id, CCmdMsg::Pass::Probe, nullptr};
        if (id != 0 && OnCmdMsg(probe)) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

bool CCorlaTextView::focusNextPrevChild(bool next)
{
    (void)next;
    return false; // Tab and Shift+Tab are the view's keys
}

void CCorlaTextView::keyPressEvent(QKeyEvent* event)
{
    const int id = CommandForKey(IDR_TEXT_ACCEL, *event);
    if (id != 0) {
        CCmdMsg msg {id, CCmdMsg::Pass::Command, nullptr};
        // The view's own handlers come first, then the command goes on through SendCommand. A key
        // that neither takes is ignored, so that Qt can offer it to the parent widget.
        if (OnCmdMsg(msg) || SendCommand(id)) {
            event->accept();
            return;
        }
    } else if (OnTextInput(event->text(), event->modifiers())) {
        // Only keys outside the key table type: a bound key without a handler
        // (Ctrl+Backspace) does nothing.
        event->accept();
        return;
    }
    event->ignore();
}

} // namespace corla
