#include "resources/ResourceIds.h"
#include "view/CorlaTextView.h"

#include <algorithm>

namespace corla {

namespace {

// Words are divided by spaces and tabs alone, so punctuation belongs to the word it touches.
bool IsBlank(char ch)
{
    return ch == ' ' || ch == '\t';
}

} // namespace

// One table serves all movement ids. The variant flag takes its meaning from the routine: by word
// for left and right, scrolling for up and down, the whole document for home and end, the window
// edge for the page routines. An id that is not in the table gives false, which OnCmdMsg passes on
// as not handled.
bool CCorlaTextView::RunMoveCommand(int id)
{
    struct CMove
    {
        int id;
        void (CCorlaTextView::*routine)(bool variant, bool extend);
        bool variant;
        bool extend;
    };
    static const CMove moves[] = {
        {ID_EDIT_CHAR_LEFT, &CCorlaTextView::MoveLeft, false, false},
        {ID_EDIT_EXT_CHAR_LEFT, &CCorlaTextView::MoveLeft, false, true},
        {ID_EDIT_WORD_LEFT, &CCorlaTextView::MoveLeft, true, false},
        {ID_EDIT_EXT_WORD_LEFT, &CCorlaTextView::MoveLeft, true, true},
        {ID_EDIT_CHAR_RIGHT, &CCorlaTextView::MoveRight, false, false},
        {ID_EDIT_EXT_CHAR_RIGHT, &CCorlaTextView::MoveRight, false, true},
        {ID_EDIT_WORD_RIGHT, &CCorlaTextView::MoveRight, true, false},
        {ID_EDIT_EXT_WORD_RIGHT, &CCorlaTextView::MoveRight, true, true},
        {ID_EDIT_LINE_UP, &CCorlaTextView::MoveUp, false, false},
        {ID_EDIT_EXT_LINE_UP, &CCorlaTextView::MoveUp, false, true},
        {ID_EDIT_SCROLL_UP, &CCorlaTextView::MoveUp, true, false},
        {ID_EDIT_LINE_DOWN, &CCorlaTextView::MoveDown, false, false},
        {ID_EDIT_EXT_LINE_DOWN, &CCorlaTextView::MoveDown, false, true},
        {ID_EDIT_SCROLL_DOWN, &CCorlaTextView::MoveDown, true, false},
        {ID_EDIT_HOME, &CCorlaTextView::MoveHome, false, false},
        {ID_EDIT_EXT_HOME, &CCorlaTextView::MoveHome, false, true},
        {ID_EDIT_TEXT_BEGIN, &CCorlaTextView::MoveHome, true, false},
        {ID_EDIT_EXT_TEXT_BEGIN, &CCorlaTextView::MoveHome, true, true},
        {ID_EDIT_LINE_END, &CCorlaTextView::MoveEnd, false, false},
        {ID_EDIT_EXT_LINE_END, &CCorlaTextView::MoveEnd, false, true},
        {ID_EDIT_TEXT_END, &CCorlaTextView::MoveEnd, true, false},
        {ID_EDIT_EXT_TEXT_END, &CCorlaTextView::MoveEnd, true, true},
        {ID_EDIT_PAGE_UP, &CCorlaTextView::MovePageUp, false, false},
        {ID_EDIT_EXT_PAGE_UP, &CCorlaTextView::MovePageUp, false, true},
        {ID_EDIT_WINDOW_TOP, &CCorlaTextView::MovePageUp, true, false},
        {ID_EDIT_EXT_WINDOW_TOP, &CCorlaTextView::MovePageUp, true, true},
        {ID_EDIT_PAGE_DOWN, &CCorlaTextView::MovePageDown, false, false},
        {ID_EDIT_EXT_PAGE_DOWN, &CCorlaTextView::MovePageDown, false, true},
        {ID_EDIT_WINDOW_BOTTOM, &CCorlaTextView::MovePageDown, true, false},
        {ID_EDIT_EXT_WINDOW_BOTTOM, &CCorlaTextView::MovePageDown, true, true},
    };
    for (const CMove& move : moves) {
        if (move.id == id) {
            (this->*move.routine)(move.variant, move.extend);
            return true;
        }
    }
    return false;
}

bool CCorlaTextView::OnCmdMsg(CCmdMsg& msg)
{
    if (RouteCmdMsg<CCorlaTextView>(*this, EditCommandMap(), msg)
        || RouteCmdMsg<CCorlaTextView>(*this, CaseCommandMap(), msg)
        || RouteCmdMsg<CViewBookmarks>(m_bookmarks, CViewBookmarks::CommandMap(), msg)
        || RouteCmdMsg<CViewClipboard>(m_clipboard, CViewClipboard::CommandMap(), msg)
        || RouteCmdMsg<CViewStatusPanes>(m_statusPanes, CViewStatusPanes::CommandMap(), msg)
        || RouteCmdMsg<CViewChoosers>(m_choosers, CViewChoosers::CommandMap(), msg)
        || RouteCmdMsg<CViewChoosers>(m_choosers, CViewChoosers::RangeMap(), msg)) {
        return true;
    }
    // The movement commands have no update handlers: they are always available, read-only
    // views included.
    if (msg.pass == CCmdMsg::Pass::Update) {
        return false;
    }
    if (msg.pass == CCmdMsg::Pass::Probe) {
        const bool isMove =
            (msg.id >= ID_EDIT_CHAR_LEFT && msg.id <= ID_EDIT_EXT_WINDOW_TOP && msg.id != 20020)
            || msg.id == ID_EDIT_HOME;
        return isMove;
    }
    return RunMoveCommand(msg.id);
}

// The common end of the caret moves. Without extend the anchor goes to p first, so the range set
// from the anchor to p is empty and the old selection is gone. With extend the anchor stays, and
// the range stretches from it to p, in either direction.
void CCorlaTextView::FinishMove(CTextPos p, bool extend)
{
    if (!extend) {
        m_sel.SetAnchor(p);
    }
    m_sel.SetPreferredColumn(IndexToColumn(p.line, p.index));
    SetSelectionRange(m_sel.Anchor(), p);
    PlaceCaret(p, true);
}

void CCorlaTextView::MoveLeft(bool word, bool extend)
{
    CTextPos p = m_sel.Caret();
    // Without extend, a selection is left by going to its start and not one character back from
    // the caret: with 3 to 8 selected on a line, a plain move left lands on 3.
    if (HasSelection() && !extend) {
        CTextPos end;
        GetOrderedSelection(p, end);
    } else if (m_sel.Caret().index > 0) {
        p = {m_sel.Caret().index - 1, m_sel.Caret().line};
    } else if (m_sel.Caret().line > 0) {
        p = {LineLength(m_sel.Caret().line - 1), m_sel.Caret().line - 1};
    }
    // The single step above has already been taken; from there the scan passes blanks and then the
    // word before them. In "ab cd" with the caret at 3, the step gives 2 and the scan ends at 0.
    // From the start of a line the step leads to the end of the line above, and the scan goes on
    // in that line.
    if (word) {
        const std::string_view text = LineText(p.line);
        int i = std::min(p.index, static_cast<int>(text.size()));
        while (i > 0 && IsBlank(text[static_cast<size_t>(i - 1)])) {
            --i;
        }
        while (i > 0 && !IsBlank(text[static_cast<size_t>(i - 1)])) {
            --i;
        }
        p.index = i;
    }
    FinishMove(p, extend);
}

void CCorlaTextView::MoveRight(bool word, bool extend)
{
    CTextPos p = m_sel.Caret();
    // The mirror of MoveLeft: a selection that is not extended is left at its end.
    if (HasSelection() && !extend) {
        CTextPos start;
        GetOrderedSelection(start, p);
    } else if (m_sel.Caret().index < LineLength(m_sel.Caret().line)) {
        p = {m_sel.Caret().index + 1, m_sel.Caret().line};
    } else if (m_sel.Caret().line < LineCount() - 1) {
        p = {0, m_sel.Caret().line + 1};
    }
    // After the single step the scan passes the rest of the word and then the blanks behind it, so
    // it stops at the start of the next word or at the end of the line. In "ab cd" a caret at 0
    // steps to 1, passes "b" and the space, and stops at 3.
    if (word) {
        const std::string_view text = LineText(p.line);
        const int length = static_cast<int>(text.size());
        int i = std::min(p.index, length);
        while (i < length && !IsBlank(text[static_cast<size_t>(i)])) {
            ++i;
        }
        while (i < length && IsBlank(text[static_cast<size_t>(i)])) {
            ++i;
        }
        p.index = i;
    }
    FinishMove(p, extend);
}

void CCorlaTextView::MoveUp(bool scroll, bool extend)
{
    if (scroll) {
        if (m_topLine == 0) {
            return;
        }
        if (m_sel.Caret().line < m_topLine + VisibleLineCount()) {
            ScrollToTopLine(m_topLine - 1, false, true);
            return;
        }
        extend = false;
    }
    const int target = std::max(0, m_sel.Caret().line - 1);
    const int column = IndexToColumn(m_sel.Caret().line, m_sel.Caret().index);
    const CTextPos p {std::min(ColumnToIndex(target, column), LineLength(target)), target};
    FinishMove(p, extend);
    if (scroll) {
        ScrollToTopLine(m_topLine - 1, false, true);
    }
}

void CCorlaTextView::MoveDown(bool scroll, bool extend)
{
    const int count = LineCount();
    if (scroll) {
        // Nothing more to scroll once the last line stands on the last whole row.
        if (m_topLine >= count - VisibleLineCount()) {
            return;
        }
        // With the caret below the top line, scrolling by one leaves it in view and it need not
        // move. With the caret on the top line, say 5, it first goes down to 6, and then the view
        // follows to 6.
        if (m_topLine < m_sel.Caret().line) {
            ScrollToTopLine(m_topLine + 1, false, true);
            return;
        }
        extend = false;
    }
    CTextPos p = m_sel.Caret();
    // On the last line p stays at the caret, but FinishMove still runs, so a plain move down drops
    // the selection there as well.
    if (m_sel.Caret().line < count - 1) {
        const int target = m_sel.Caret().line + 1;
        const int column = IndexToColumn(m_sel.Caret().line, m_sel.Caret().index);
        p = {std::min(ColumnToIndex(target, column), LineLength(target)), target};
    }
    FinishMove(p, extend);
    if (scroll) {
        ScrollToTopLine(m_topLine + 1, false, true);
    }
}

void CCorlaTextView::MoveHome(bool document, bool extend)
{
    CTextPos p {0, 0};
    if (!document) {
        const std::string_view text = LineText(m_sel.Caret().line);
        const int length = static_cast<int>(text.size());
        int first = 0;
        while (first < length && IsBlank(text[static_cast<size_t>(first)])) {
            ++first;
        }
        // Home alternates between the first character that is not blank and the start of the line.
        // In a line indented by 4, a caret at 7 goes to 4, from 4 to 0, and from 0 back to 4. A
        // line of blanks alone has no such character, so the caret goes to 0.
        const bool blank = first == length;
        p = {blank || m_sel.Caret().index == first ? 0 : first, m_sel.Caret().line};
    }
    MakeVisible(p);
    FinishMove(p, extend);
}

void CCorlaTextView::MoveEnd(bool document, bool extend)
{
    const int line = document ? std::max(0, LineCount() - 1) : m_sel.Caret().line;
    const CTextPos p {LineLength(line), line};
    MakeVisible(p);
    FinishMove(p, extend);
}

void CCorlaTextView::MovePageUp(bool window, bool extend)
{
    const int rows = VisibleLineCount();
    const int target = window ? m_topLine : std::max(0, m_sel.Caret().line - rows);
    const int column = IndexToColumn(m_sel.Caret().line, m_sel.Caret().index);
    if (!window) {
        ScrollToTopLine(m_topLine - rows, false, true);
    }
    const CTextPos p {std::min(ColumnToIndex(target, column), LineLength(target)), target};
    FinishMove(p, extend);
}

void CCorlaTextView::MovePageDown(bool window, bool extend)
{
    const int rows = VisibleLineCount();
    const int last = std::max(0, LineCount() - 1);
    // The last visible row of a short document lies past its end: the caret stops on the
    // last line.
    const int target = window ? std::clamp(m_topLine + rows - 1, 0, last)
                              : std::min(last, m_sel.Caret().line + rows);
    const int column = IndexToColumn(m_sel.Caret().line, m_sel.Caret().index);
    if (!window) {
        ScrollToTopLine(m_topLine + rows, false, true);
    }
    const CTextPos p {std::min(ColumnToIndex(target, column), LineLength(target)), target};
    FinishMove(p, extend);
}

} // namespace corla
