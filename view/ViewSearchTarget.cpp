#include "view/ViewSearchTarget.h"

#include "framework/UiDispatcher.h"
#include "platform/Assert.h"
#include "search/BufferSearchText.h"
#include "search/HugeSearchText.h"
#include "text/CodePage.h"
#include "text/CorlaTextBuffer.h"
#include "view/CorlaTextView.h"
#include "view/SearchRunner.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <vector>

namespace corla {

// The buffer held for one search: its lines read by the worker, every change refused. Should
// the lines go meanwhile (the document closes, a reload), the search is stopped first; should
// the view go, the search's result is dropped.
class CViewSearchTarget::CHold final : public ISearchTextHold, private ILinesHold
{
public:
    CHold(CViewSearchTarget& target, CCorlaTextBuffer& buffer)
        : m_target(&target)
        , m_buffer(&buffer)
        , m_text(buffer)
    {
        // A huge text's lines come from a reader of the file of the search's own.
        if (buffer.IsHuge())
            m_huge = std::make_unique<CHugeSearchText>(buffer);
    }
    ~CHold() override
    {
        if (m_buffer != nullptr)
            m_buffer->DropLinesHold(this);
        if (m_target != nullptr)
            m_target->m_hold = nullptr;
    }
    CHold(const CHold&) = delete;
    CHold& operator=(const CHold&) = delete;

    bool Take() { return m_buffer->HoldLines(this); }
    const ISearchText& Text() const override
    {
        if (m_huge != nullptr)
            return *m_huge;
        return m_text;
    }
    bool Gone() const override { return m_target == nullptr || m_buffer == nullptr; }
    void TargetGone() { m_target = nullptr; }

private:
    void ReleaseLines() noexcept override
    {
        CSearchRunner::Instance().StopAndWait();
        m_buffer = nullptr;
    }

    CViewSearchTarget* m_target;
    CCorlaTextBuffer* m_buffer;
    CBufferSearchText m_text;
    std::unique_ptr<CHugeSearchText> m_huge;
};

// A huge Replace All or Mark All between its slices: the events are served with the progress pane shown,
// while keys, clicks into the text and drops are refused (the text is mid-step), Escape stops
// it and a window's close waits for its end.
class CViewSearchTarget::CSlices final : public QObject
{
public:
    CSlices(CViewSearchTarget& target, std::size_t total)
        : m_target(target)
        , m_total(std::max<std::size_t>(total, 1))
        , m_start(std::chrono::steady_clock::now())
    {
        ++s_slicesRunning;
    }
    ~CSlices() override
    {
        --s_slicesRunning;
        if (m_shown) {
            qApp->removeEventFilter(this);
            ProgressSink().ShowProgressPane(false);
        }
        for (const QPointer<QWidget>& window : m_closes) {
            if (window != nullptr)
                QTimer::singleShot(0, window.data(), [window] { window->close(); });
        }
    }
    CSlices(const CSlices&) = delete;
    CSlices& operator=(const CSlices&) = delete;

    bool Next(std::size_t done)
    {
        if (m_target.m_stopChanging)
            return false;
        using Clock = std::chrono::steady_clock;
        if (m_lines++ < m_target.m_sliceLines
            && Clock::now() - m_start < std::chrono::milliseconds(kSliceMs))
            return true;
        IProgressSink& progress = ProgressSink();
        if (!m_shown) {
            m_shown = true;
            progress.ShowProgressPane(true);
            progress.SetProgressRange(0, kScale);
            qApp->installEventFilter(this);
        }
        progress.SetProgressPos(static_cast<int>(done * kScale / m_total));
        ++m_slice;
        if (m_target.m_onSlice)
            m_target.m_onSlice(m_slice);
        const QPointer<CCorlaTextView> view(&m_target.m_view);
        QCoreApplication::processEvents();
        if (view == nullptr)
            return false;
        m_lines = 1; // this line is the next slice's first
        m_start = Clock::now();
        return !m_target.m_stopChanging;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A message box opened meanwhile takes its answers.
        if (QApplication::activeModalWidget() != nullptr)
            return QObject::eventFilter(watched, event);
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
                m_target.m_stopChanging = true;
            return true;
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::InputMethod:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
            // The scroll bars go on working.
            return qobject_cast<QScrollBar*>(watched) == nullptr;
        case QEvent::Close:
            if (watched->isWidgetType()) {
                m_target.m_stopChanging = true;
                m_closes.emplace_back(static_cast<QWidget*>(watched));
                event->ignore();
                return true;
            }
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static constexpr int kScale = 1000;

    CViewSearchTarget& m_target;
    std::size_t m_total;
    std::chrono::steady_clock::time_point m_start;
    std::size_t m_lines = 0; // visited in this slice
    int m_slice = 0;
    bool m_shown = false;
    std::vector<QPointer<QWidget>> m_closes;
};

bool CViewSearchTarget::GoOnChanging(std::size_t done, std::size_t total)
{
    const CCorlaTextBuffer* buffer = m_view.m_buffer;
    if (buffer == nullptr || !buffer->IsHuge())
        return true;
    if (m_slices == nullptr) {
        m_stopChanging = false;
        m_slices = std::make_unique<CSlices>(*this, total);
    }
    m_editableKnown = false; // the events between slices may have changed it
    return m_slices->Next(done);
}

void CViewSearchTarget::EndChanging()
{
    m_slices.reset();
}

void CViewSearchTarget::TakeBackUndoGroup()
{
    CCorlaTextBuffer* buffer = m_view.m_buffer;
    if (buffer != nullptr && buffer->Undo().has_value())
        buffer->DropRedo();
}

CViewSearchTarget::CViewSearchTarget(CCorlaTextView& view)
    : m_view(view)
{ }

CViewSearchTarget::~CViewSearchTarget()
{
    if (m_hold != nullptr)
        m_hold->TargetGone();
}

std::unique_ptr<ISearchTextHold> CViewSearchTarget::HoldForSearch()
{
    if (m_view.m_buffer == nullptr || m_hold != nullptr)
        return nullptr;
    auto hold = std::make_unique<CHold>(*this, *m_view.m_buffer);
    if (!hold->Take())
        return nullptr;
    m_hold = hold.get();
    return hold;
}

int CViewSearchTarget::ReadLines(int first, int count, std::string_view* out, bool& oneBlock) const
{
    // The stored bytes are the display characters in the display code page.
    const CCorlaTextBuffer* buffer = m_view.m_buffer;
    if (buffer == nullptr || !buffer->GetCodePageTable().IsIdentity())
        return ISearchText::ReadLines(first, count, out, oneBlock);
    const int got = buffer->GetLinesBytes(first, count, out, oneBlock);
    if (got == 0)
        out[0] = {};
    return std::max(got, 1);
}

std::uint64_t CViewSearchTarget::ChangeLimitBytes() const
{
    const CCorlaTextBuffer* buffer = m_view.m_buffer;
    return buffer != nullptr && buffer->IsHuge() ? m_hugeChangeLimit : 0;
}

int CViewSearchTarget::LineCount() const
{
    return m_view.LineCount();
}

// The search reads every line of its scope: straight from the buffer, which reads a line
// outside the text as empty just as the view does.
std::string_view CViewSearchTarget::LineText(int line) const
{
    return m_view.m_buffer != nullptr ? m_view.m_buffer->GetLineChars(line) : std::string_view();
}

CTextPos CViewSearchTarget::GetCaret() const
{
    if (m_held)
        return m_heldEnd;
    FlushReplacements();
    return m_view.GetCaret();
}

void CViewSearchTarget::GetSelection(CTextPos& start, CTextPos& end) const
{
    if (m_held) {
        start = m_heldStart;
        end = m_heldEnd;
    } else {
        FlushReplacements();
        m_view.GetOrderedSelection(start, end);
    }
}

// Within a group the view's positions may wait for the replacements made so far.
void CViewSearchTarget::FlushReplacements() const
{
    if (m_groupDepth > 0 && m_view.m_buffer != nullptr)
        m_view.m_buffer->FlushReplacements();
}

void CViewSearchTarget::Show(CTextPos start, CTextPos end, bool reveal)
{
    FlushReplacements();
    m_held = false;
    m_view.m_sel.SetAnchor(start);
    m_view.SetSelectionRange(start, end);
    m_view.PlaceCaret(end, reveal);
    if (!reveal) {
        m_view.RefreshCaret();
    }
}

// The nearest position of the text, as the view's selection takes it; cheaper than asking
// the selection, which reads the line's characters (Replace All selects every match).
CTextPos CViewSearchTarget::ClampToText(CTextPos pos) const
{
    pos.line = std::clamp(pos.line, 0, std::max(0, m_view.LineCount() - 1));
    pos.index = std::clamp(pos.index, 0, m_view.LineLength(pos.line));
    return pos;
}

bool CViewSearchTarget::Editable()
{
    // Within a group nothing but its own replacements runs between two of them (a huge text's
    // slices serve events, and GoOnChanging asks again after them).
    if (m_groupDepth == 0)
        return m_view.IsEditable();
    if (!m_editableKnown) {
        m_editable = m_view.IsEditable();
        m_editableKnown = true;
    }
    return m_editable;
}

void CViewSearchTarget::Select(CTextPos start, CTextPos end, bool reveal)
{
    start.line = std::clamp(start.line, 0, std::max(0, m_view.LineCount() - 1));
    const int length = m_view.LineLength(start.line);
    start.index = std::clamp(start.index, 0, length);
    if (end.line == start.line)
        end.index = std::clamp(end.index, 0, length); // a match within one line
    else
        end = ClampToText(end);
    if (reveal) {
        Show(start, end, true);
        return;
    }
    m_held = true;
    m_heldStart = start;
    m_heldEnd = end;
}

// The replacement carries the action Replace, so that the step is named "Replacing".
bool CViewSearchTarget::ReplaceSelection(std::string_view text)
{
    if (!Editable()) {
        return false;
    }
    CTextPos start;
    CTextPos end;
    GetSelection(start, end);
    CTextPos inserted = start;
    if (!m_view.m_buffer->ReplaceText(&m_view, start, end, text, UndoAction::Replace, &inserted)) {
        return false;
    }
    if (m_held) {
        m_heldStart = start;
        m_heldEnd = inserted;
    } else {
        Show(start, inserted, true);
    }
    return true;
}

// A match the search found lies in the text: no clamping, and the selection stays held.
bool CViewSearchTarget::ReplaceMatch(
    CTextPos start, CTextPos end, std::string_view text, CTextPos& insertedEnd)
{
    m_held = true;
    m_heldStart = start;
    m_heldEnd = end;
    if (!Editable())
        return false;
    CTextPos inserted = start;
    if (!m_view.m_buffer->ReplaceText(&m_view, start, end, text, UndoAction::Replace, &inserted))
        return false;
    m_heldEnd = inserted;
    insertedEnd = inserted;
    return true;
}

void CViewSearchTarget::SetBookmark(int line)
{
    if (CCorlaTextBuffer* buffer = m_view.m_buffer; buffer != nullptr) {
        buffer->MarkUnmarkedLine(line, 1);
    }
}

// The buffer's steps do not nest; should groups nest, only the outermost opens and closes one.
void CViewSearchTarget::BeginUndoGroup()
{
    if (m_groupDepth++ == 0 && m_view.m_buffer != nullptr) {
        m_view.m_buffer->BeginEditStep();
        // The views follow the replacements as one batch: one repaint, one look at the widths.
        m_view.m_buffer->BeginChangeBatch();
    }
}

void CViewSearchTarget::EndUndoGroup()
{
    CORLA_ASSERT(m_groupDepth > 0, return );
    if (--m_groupDepth == 0) {
        m_editableKnown = false;
        if (m_view.m_buffer != nullptr) {
            m_view.m_buffer->EndEditStep(&m_view);
            m_view.m_buffer->EndChangeBatch();
        }
        if (m_held) {
            Show(m_heldStart, m_heldEnd, false);
        }
    }
}

} // namespace corla
