#include "app/MainStatusBar.h"

#include "platform/ResourceSet.h"

#include <QHelpEvent>
#include <QPainter>
#include <QSizeGrip>
#include <QToolTip>

#include <algorithm>

namespace corla {

namespace {

constexpr int kEdge = 2; // edge width of a pane window's inset
constexpr int kSmallIcon = 16; // room left for the size grip
constexpr int kPanePadding = 6; // pane width beyond its text
// Serves both as the margin left of the first pane and as the space after each pane.
constexpr int kPaneGap = 2;
// Applies to the painted frame of the last pane only; Layout(), and so tips and GetItemRect(), do
// not include it.
constexpr int kLastPaneWidening = 15;

} // namespace

CMainStatusBar::CMainStatusBar(QWidget* parent)
    : QStatusBar(parent)
{
    // Layout() and PlacePaneWindows() ask for this state and keep 18 pixels free on the right
    // while the grip is on.
    setSizeGripEnabled(true);
}

CMainStatusBar::~CMainStatusBar()
{
    for (PaneWindowEntry& entry : m_paneWindows) {
        // The QPointer turns null when a window was deleted elsewhere, so a dead window is neither
        // hidden nor deleted twice.
        if (entry.window != nullptr) {
            entry.window->hide();
            if (entry.destroyWithPane) {
                delete entry.window.data();
            }
        }
    }
}

// Tabs are alignment marks and take no room, so the result is the width of the joined parts:
// "Ln\t5" measures as "Ln5".
int CMainStatusBar::TextWidth(const QString& text) const
{
    QString plain = text;
    plain.remove(u'\t');
    return fontMetrics().horizontalAdvance(plain);
}

bool CMainStatusBar::SetIndicators(std::span<const unsigned> ids)
{
    // An empty list leaves the present panes as they were.
    if (ids.empty()) {
        return false;
    }
    m_panes.clear();
    for (unsigned id : ids) {
        PaneState pane;
        pane.id = id;
        pane.text = QString::fromStdString(LoadString(static_cast<int>(id)));
        // The bare text width is stored; Layout() adds the padding.
        pane.width = TextWidth(pane.text);
        pane.style = SBPS_NOBORDERS;
        m_panes.push_back(pane);
    }
    for (const PaneState& pane : m_panes) {
        EnablePaneWindows(pane.id, (pane.style & SBPS_DISABLED) == 0);
    }
    PlacePaneWindows();
    update();
    return true;
}

int CMainStatusBar::CommandToIndex(unsigned id) const
{
    // The first match wins, should an id occur twice.
    for (std::size_t i = 0; i < m_panes.size(); ++i) {
        if (m_panes[i].id == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

unsigned CMainStatusBar::GetItemID(int index) const
{
    // A bad index gives 0, so 0 is ambiguous if a pane has that id.
    return index >= 0 && index < GetCount() ? m_panes[static_cast<std::size_t>(index)].id : 0;
}

QString CMainStatusBar::GetPaneText(int index) const
{
    return index >= 0 && index < GetCount() ? m_panes[static_cast<std::size_t>(index)].text
                                            : QString();
}

bool CMainStatusBar::SetPaneText(int index, const QString& text)
{
    if (index < 0 || index >= GetCount()) {
        return false;
    }
    PaneState& pane = m_panes[static_cast<std::size_t>(index)];
    if (pane.text != text) {
        pane.text = text;
        // A fixed pane grows to a longer text than the one it was made for (the edit mode of
        // a huge text says so too), so that nothing of it is cut off.
        const int wanted = TextWidth(text);
        if ((pane.style & SBPS_STRETCH) == 0 && wanted > pane.width) {
            pane.width = wanted;
            PlacePaneWindows();
            update();
        } else {
            update(GetItemRect(index));
        }
    }
    return true;
}

// Returns one rectangle per pane, in the order of m_panes, so callers may use the same index for
// both. For an area 400 wide with a grip and text widths 50 and 30, fixed is 58 + 38 = 96 and
// spare is 400 - 18 - 96 = 286. If the first pane stretches it becomes 56 + 286 = 342 wide, and
// the second starts 344 from the left and stays 36 wide.
std::vector<QRect> CMainStatusBar::Layout() const
{
    std::vector<QRect> rects;
    rects.reserve(m_panes.size());
    const QRect area = contentsRect().adjusted(kPaneGap, 1, 0, -1);
    int fixed = 0;
    for (const PaneState& pane : m_panes) {
        fixed += pane.width + kPanePadding + kPaneGap;
    }
    const int grip = isSizeGripEnabled() ? kSmallIcon + kEdge : 0;
    // In a bar too narrow for its panes the spare room is 0, not negative: panes keep their widths
    // and run past the right edge.
    const int spare = std::max(0, area.width() - grip - fixed);
    int x = area.left();
    bool stretched = false;
    for (const PaneState& pane : m_panes) {
        int width = pane.width + kPanePadding;
        if ((pane.style & SBPS_STRETCH) != 0 && !stretched) {
            width += spare;
            stretched = true; // only the first stretching pane takes the room
        }
        rects.emplace_back(x, area.top(), width, area.height());
        x += width + kPaneGap;
    }
    return rects;
}

QRect CMainStatusBar::GetItemRect(int index) const
{
    if (index < 0 || index >= GetCount()) {
        return {};
    }
    return Layout()[static_cast<std::size_t>(index)];
}

bool CMainStatusBar::ReadPaneState(int index, PaneState& state) const
{
    if (index < 0 || index >= GetCount()) {
        return false;
    }
    // Hands out a copy; changes reach the bar only through WritePaneState().
    state = m_panes[static_cast<std::size_t>(index)];
    return true;
}

bool CMainStatusBar::WritePaneState(int index, const PaneState& state)
{
    if (index < 0 || index >= GetCount()) {
        return false;
    }
    PaneState& pane = m_panes[static_cast<std::size_t>(index)];
    // The id may change too. Attached windows and tips are looked up by id, so they follow the id
    // and not the position.
    pane.id = state.id;
    pane.style = state.style;
    pane.width = state.width;
    pane.text = state.text;
    EnablePaneWindows(pane.id, (pane.style & SBPS_DISABLED) == 0);
    PlacePaneWindows();
    update();
    return true;
}

// Goes through a read and a write of the full state so that WritePaneState() does the new
// placement and the repaint. The width excludes padding: 50 gives a rectangle of 56.
void CMainStatusBar::ChangePaneWidth(int index, int width)
{
    PaneState state;
    if (ReadPaneState(index, state)) {
        state.width = width;
        WritePaneState(index, state);
    }
}

void CMainStatusBar::FitPaneToText(int index)
{
    PaneState state;
    if (ReadPaneState(index, state) && state.width != TextWidth(state.text)) {
        ChangePaneWidth(index, TextWidth(state.text));
    }
}

void CMainStatusBar::ChangePaneStyle(int index, unsigned style)
{
    if (index < 0 || index >= GetCount()) {
        return;
    }
    PaneState& pane = m_panes[static_cast<std::size_t>(index)];
    pane.style = style;
    // Child widgets do not look at the pane style, so the disabled bit has to be passed on to them
    // here.
    EnablePaneWindows(pane.id, (style & SBPS_DISABLED) == 0);
    PlacePaneWindows();
    update();
}

// Makes m_panes follow the order of `ids`: a known id keeps its text, width and style, an unknown
// one starts with the defaults of PaneState, and a pane whose id is not listed is dropped.
bool CMainStatusBar::RebuildPanes(const std::vector<unsigned>& ids)
{
    const std::vector<PaneState> saved = m_panes;
    std::vector<PaneState> rebuilt;
    rebuilt.reserve(ids.size());
    for (unsigned id : ids) {
        const auto old = std::find_if(
            saved.begin(), saved.end(), [id](const PaneState& p) { return p.id == id; });
        if (old != saved.end()) {
            rebuilt.push_back(*old);
        } else {
            PaneState fresh;
            fresh.id = id;
            rebuilt.push_back(fresh);
        }
    }
    m_panes = std::move(rebuilt);
    for (const PaneState& pane : m_panes) {
        EnablePaneWindows(pane.id, (pane.style & SBPS_DISABLED) == 0);
    }
    return true;
}

bool CMainStatusBar::InsertPane(unsigned id, int index)
{
    // An index equal to the count is valid and appends. A second pane with the same id is refused
    // because the id is what ties windows and tips to a pane.
    if (index < 0 || index > GetCount() || CommandToIndex(id) >= 0) {
        return false;
    }
    std::vector<unsigned> ids;
    for (const PaneState& pane : m_panes) {
        ids.push_back(pane.id);
    }
    ids.insert(ids.begin() + index, id);
    RebuildPanes(ids);
    PlacePaneWindows();
    update();
    return true;
}

bool CMainStatusBar::RemovePane(unsigned id)
{
    // The bar never drops its last pane this way.
    if (CommandToIndex(id) < 0 || GetCount() <= 1) {
        return false;
    }
    std::vector<unsigned> ids;
    for (const PaneState& pane : m_panes) {
        if (pane.id != id) {
            ids.push_back(pane.id);
        }
    }
    RebuildPanes(ids);
    // Several windows may belong to one pane, so the whole list is walked; erase() returns the
    // next entry, which is why only the other branch advances.
    for (auto it = m_paneWindows.begin(); it != m_paneWindows.end();) {
        if (it->paneId != id) {
            ++it;
            continue;
        }
        if (it->window != nullptr) {
            // A window not marked for destruction remains a child of the bar, so it would stay
            // visible over the remaining panes if it were not hidden.
            it->window->hide();
            if (it->destroyWithPane) {
                delete it->window.data();
            }
        }
        it = m_paneWindows.erase(it);
    }
    PlacePaneWindows();
    update();
    return true;
}

bool CMainStatusBar::AttachPaneWindow(QWidget* window, unsigned paneId, bool destroyWithPane)
{
    const int index = CommandToIndex(paneId);
    if (index < 0 || window == nullptr) {
        return false;
    }
    if (window->parentWidget() != this) {
        // setParent() hides a widget; PlacePaneWindows() below shows it again at its place.
        window->setParent(this);
    }
    m_paneWindows.push_back({window, paneId, destroyWithPane});
    // A window attached to a pane that is already disabled starts out disabled as well.
    window->setEnabled((m_panes[static_cast<std::size_t>(index)].style & SBPS_DISABLED) == 0);
    PlacePaneWindows();
    return true;
}

void CMainStatusBar::EnablePaneWindows(unsigned paneId, bool enabled)
{
    for (PaneWindowEntry& entry : m_paneWindows) {
        if (entry.paneId == paneId && entry.window != nullptr) {
            entry.window->setEnabled(enabled);
        }
    }
}

// Moves each attached window into its pane's current rectangle and shows it. These windows are in
// no Qt layout, so nothing else moves them when panes or the bar change.
void CMainStatusBar::PlacePaneWindows()
{
    const std::vector<QRect> rects = Layout();
    const int grip = isSizeGripEnabled() ? kEdge + kSmallIcon : 0;
    for (PaneWindowEntry& entry : m_paneWindows) {
        const int index = CommandToIndex(entry.paneId);
        if (index < 0 || entry.window == nullptr) {
            continue;
        }
        const PaneState& pane = m_panes[static_cast<std::size_t>(index)];
        QRect rect = rects[static_cast<std::size_t>(index)];
        // The last pane's window gets its own right edge. A stretching pane reaches up to the
        // grip. Otherwise, with left 100 and width 30, the edge is 100 + 30 + 6 = 136, one pixel
        // beyond the 135 of Layout().
        if (index == GetCount() - 1) {
            if ((pane.style & SBPS_STRETCH) != 0) {
                rect.setRight(contentsRect().right() - grip);
            } else {
                rect.setRight(rect.left() + pane.width + 3 * kEdge);
            }
        }
        // The inset leaves the painted frame visible around the window; without borders one pixel
        // is enough above and below.
        if ((pane.style & SBPS_NOBORDERS) != 0) {
            rect.adjust(kEdge, 1, -kEdge, -1);
        } else {
            rect.adjust(kEdge, kEdge, -kEdge, -kEdge);
        }
        entry.window->setGeometry(rect);
        entry.window->show();
        entry.window->update();
    }
}

bool CMainStatusBar::SetPaneTip(unsigned paneId, int stringId)
{
    if (CommandToIndex(paneId) < 0) {
        return false;
    }
    // Setting a tip again replaces the earlier one.
    m_tips[paneId] = QString::fromStdString(LoadString(stringId));
    return true;
}

QString CMainStatusBar::PaneTip(unsigned paneId) const
{
    const auto it = m_tips.find(paneId);
    return it != m_tips.end() ? it->second : QString();
}

QString CMainStatusBar::TipAt(const QPoint& pos) const
{
    const std::vector<QRect> rects = Layout();
    for (std::size_t i = 0; i < rects.size(); ++i) {
        // The gaps between panes belong to no rectangle, so they have no tip.
        if (rects[i].contains(pos)) {
            return PaneTip(m_panes[i].id);
        }
    }
    return {};
}

bool CMainStatusBar::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const std::vector<QRect> rects = Layout();
        for (std::size_t i = 0; i < rects.size(); ++i) {
            if (rects[i].contains(help->pos())) {
                const QString tip = PaneTip(m_panes[i].id);
                if (!tip.isEmpty()) {
                    // The tip belongs to this pane's rectangle only.
                    QToolTip::showText(help->globalPos(), tip, this, rects[i]);
                    return true;
                }
                // Rectangles do not overlap, so once the pane under the mouse has no tip the
                // search can stop.
                break;
            }
        }
        QToolTip::hideText();
        // An ignored tooltip event is offered to the parent widget, although it counts as handled
        // here.
        event->ignore();
        return true;
    }
    return QStatusBar::event(event);
}

// Paints texts first and frames second. QStatusBar::paintEvent() is not called, so what the bar
// shows comes from here and from its child widgets.
void CMainStatusBar::paintEvent(QPaintEvent* event)
{
    (void)event;
    QPainter painter(this);
    const std::vector<QRect> rects = Layout();
    painter.setPen(palette().color(QPalette::WindowText));
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const PaneState& pane = m_panes[i];
        const QRect rect = rects[i];
        if ((pane.style & SBPS_DISABLED) != 0 || pane.text.isEmpty()) {
            continue;
        }
        const QRect inner = rect.adjusted(3, 0, -3, 0);
        // "a\tb\tc" gives a on the left, b in the centre and c on the right; parts after a third
        // tab are not drawn.
        const QStringList parts = pane.text.split(u'\t');
        // Keeps a long text inside its own pane, 3 pixels from either side.
        painter.setClipRect(inner);
        painter.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, parts.value(0));
        if (parts.size() > 1) {
            painter.drawText(inner, Qt::AlignHCenter | Qt::AlignVCenter, parts.value(1));
        }
        if (parts.size() > 2) {
            painter.drawText(inner, Qt::AlignRight | Qt::AlignVCenter, parts.value(2));
        }
        // The clip has to go before the frames are drawn, as they lie outside it.
        painter.setClipping(false);
    }
    // Every pane has the no-borders style, so these rectangles are the only pane frames.
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.setBrush(Qt::NoBrush);
    for (std::size_t i = 0; i < rects.size(); ++i) {
        QRect rect = rects[i];
        if (i + 1 == rects.size()) {
            // A last pane ending at 135 gets a frame ending at 150, or at the bar's last pixel if
            // that comes first.
            rect.setRight(std::min(rect.right() + kLastPaneWidening, width() - 1));
        }
        // A one pixel pen draws a rectangle one pixel wider and higher than its size, hence the
        // reduction.
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
    }
}

void CMainStatusBar::resizeEvent(QResizeEvent* event)
{
    QStatusBar::resizeEvent(event);
    // Runs after the base class has handled the resize; a stretching pane changes its width here,
    // and its window must follow.
    PlacePaneWindows();
}

QSize CMainStatusBar::sizeHint() const
{
    const QSize base = QStatusBar::sizeHint();
    // Leaves at least 8 pixels beyond the font height: a font 16 high asks for a bar of 24, of
    // which Layout() uses 22.
    return {base.width(), std::max(base.height(), fontMetrics().height() + 8)};
}

QSize CMainStatusBar::minimumSizeHint() const
{
    const QSize base = QStatusBar::minimumSizeHint();
    return {base.width(), std::max(base.height(), fontMetrics().height() + 8)};
}

} // namespace corla
