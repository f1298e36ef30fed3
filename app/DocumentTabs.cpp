#include "app/DocumentTabs.h"

#include "app/CommandIcons.h"
#include "framework/MDIChildWnd.h"
#include "framework/MDIFrameWnd.h"
#include "platform/ResourceSet.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>
#include <vector>

namespace corla {

namespace {

constexpr const char* kCommandProperty = "corlaCommand";
// The bar's gripper and borders take this much of the main frame's client width.
constexpr int kBarFrameWidth = 12;
// Room the tab control keeps beside its tabs.
constexpr int kControlSpare = 6;

/// The title as the window shows it: a frame doubles "[*]" so that Qt does not read a file
/// name holding it as the modified mark.
QString ShownTitle(const QMdiSubWindow& frame)
{
    const QString raw = frame.windowTitle();
    QString shown;
    shown.reserve(raw.size());
    const QLatin1String mark("[*]");
    for (qsizetype i = 0; i < raw.size();) {
        if (raw.mid(i, 6) == QLatin1String("[*][*]")) {
            shown += mark;
            i += 6;
        } else if (raw.mid(i, 3) == mark) {
            if (frame.isWindowModified()) {
                shown += u'*';
            }
            i += 3;
        } else {
            shown += raw[i];
            ++i;
        }
    }
    return shown;
}

/// Tab text: the title cut to its limit, with "&" kept literal instead of making a mnemonic.
QString TabText(const QString& title)
{
    QString text = title.left(CDocumentTabCtrl::kMaxTitleChars);
    text.replace(u'&', QStringLiteral("&&"));
    return text;
}

} // namespace

CDocumentTabCtrl::CWidths CDocumentTabCtrl::TabWidthRule(int available, int count)
{
    if (count <= 0) {
        return {};
    }
    int width = kMaxTabWidth;
    const int room = available - kControlSpare;
    if (count * kMaxTabWidth > room) {
        // A window narrower than the spare room gives no width, never a negative one.
        width = std::max(room, 0) / count;
    }
    return {width, count * width + kControlSpare};
}

CDocumentTabCtrl::CDocumentTabCtrl(CMDIFrameWnd* mainFrame, QWidget* parent)
    : QTabBar(parent)
    , m_mainFrame(mainFrame)
    , m_mdiClient(mainFrame != nullptr ? mainFrame->MdiArea() : nullptr)
{
    setObjectName(QStringLiteral("DocumentTabCtrl%1").arg(kControlId));
    setFocusPolicy(Qt::NoFocus);
    setDocumentMode(true);
    setExpanding(false);
    setUsesScrollButtons(false);
    setElideMode(Qt::ElideRight);
    setIconSize(QSize(16, 16));
    setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    setGeometry(0, 0, 0, kControlHeight);
    hide();
    connect(this, &QTabBar::currentChanged, this, &CDocumentTabCtrl::OnSelectionChange);
}

QMdiArea* CDocumentTabCtrl::MdiClient() const
{
    return m_mdiClient;
}

CMDIChildWnd* CDocumentTabCtrl::TabFrame(int index) const
{
    if (index < 0 || index >= count()) {
        return nullptr;
    }
    const QPointer<QObject> frame = tabData(index).value<QPointer<QObject>>();
    return qobject_cast<CMDIChildWnd*>(frame.data());
}

int CDocumentTabCtrl::FindTab(const CMDIChildWnd* frame) const
{
    for (int i = 0; i < count(); ++i) {
        if (frame != nullptr && TabFrame(i) == frame) {
            return i;
        }
    }
    return -1;
}

void CDocumentTabCtrl::SetTabFromFrame(int index, CMDIChildWnd* frame, bool withIcon)
{
    const QString title = ShownTitle(*frame);
    setTabText(index, TabText(title));
    setTabToolTip(index, title);
    if (withIcon) {
        setTabIcon(index, frame->windowIcon());
    }
}

void CDocumentTabCtrl::RefreshTabs()
{
    if (m_mdiClient == nullptr) {
        return;
    }
    m_refreshing = true;
    setUpdatesEnabled(false);

    // Topmost first. A frame without a document is closing or not yet joined to one.
    std::vector<CMDIChildWnd*> windows;
    const QList<QMdiSubWindow*> stack = m_mdiClient->subWindowList(QMdiArea::StackingOrder);
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        auto* frame = qobject_cast<CMDIChildWnd*>(*it);
        if (frame != nullptr && frame->GetActiveDocument() != nullptr) {
            windows.push_back(frame);
        }
    }
    CMDIChildWnd* active = qobject_cast<CMDIChildWnd*>(m_mdiClient->currentSubWindow());

    for (int i = count() - 1; i >= 0; --i) {
        CMDIChildWnd* frame = TabFrame(i);
        const auto found = std::find(windows.begin(), windows.end(), frame);
        if (frame == nullptr || found == windows.end()) {
            removeTab(i);
            continue;
        }
        SetTabFromFrame(i, frame, true);
        if (frame == active) {
            setCurrentIndex(i);
        }
        windows.erase(found);
    }
    for (CMDIChildWnd* frame : windows) {
        const int index = addTab(QString());
        setTabData(index, QVariant::fromValue(QPointer<QObject>(frame)));
        SetTabFromFrame(index, frame, true);
        if (frame == active) {
            setCurrentIndex(index);
        }
    }

    // An empty row shows no control; the bar keeps its place under the toolbars.
    setHidden(count() == 0);
    ResizeToRule();
    setUpdatesEnabled(true);
    update();
    m_refreshing = false;
}

void CDocumentTabCtrl::ResizeToRule()
{
    if (m_mainFrame == nullptr) {
        return;
    }
    const CWidths widths = TabWidthRule(m_mainFrame->width() - kBarFrameWidth, count());
    if (count() > 0 && widths.tab != m_tabWidth) {
        m_tabWidth = widths.tab;
        // The tab bar lays its tabs out again only on a change it knows of.
        setElideMode(elideMode());
    }
    resize(widths.control, kControlHeight);
}

QSize CDocumentTabCtrl::tabSizeHint(int index) const
{
    (void)index;
    return QSize(m_tabWidth, kControlHeight);
}

QSize CDocumentTabCtrl::minimumTabSizeHint(int index) const
{
    return tabSizeHint(index);
}

void CDocumentTabCtrl::OnSelectionChange(int index)
{
    // The tab bar also reports selections made by the refresh and by removing tabs; only the
    // user's choice activates a window.
    if (m_refreshing || m_mdiClient == nullptr) {
        return;
    }
    CMDIChildWnd* frame = TabFrame(index);
    if (frame == nullptr) {
        return;
    }
    // Activation alone, as bringing the window to the top: its maximised or restored form
    // stays as it is.
    m_mdiClient->setActiveSubWindow(frame);
    if (QWidget* view = frame->ViewWidget()) {
        view->setFocus();
    }
}

void CDocumentTabCtrl::ToggleSelectedMaximised()
{
    CMDIChildWnd* frame = TabFrame(currentIndex());
    if (frame == nullptr) {
        return;
    }
    if (frame->isMaximized()) {
        frame->showNormal();
    } else {
        frame->showMaximized();
    }
}

void CDocumentTabCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        ToggleSelectedMaximised();
    }
    QTabBar::mouseDoubleClickEvent(event);
}

void CDocumentTabCtrl::contextMenuEvent(QContextMenuEvent* event)
{
    // Off the tabs nothing happens, not even the main window's toolbar menu.
    event->accept();
    ShowTabMenu(event->globalPos());
}

void CDocumentTabCtrl::SetContextMenu(const CMenuResource* menu)
{
    delete m_contextMenu;
    m_contextMenu = nullptr;
    if (menu == nullptr) {
        return;
    }
    const auto popup = std::find_if(menu->items.begin(), menu->items.end(),
        [](const CMenuItem& item) { return item.kind == CMenuItem::Kind::Popup; });
    if (popup == menu->items.end()) {
        return;
    }
    m_contextMenu = new QMenu(QString::fromStdString(popup->text), this);
    for (const CMenuItem& item : popup->items) {
        if (item.kind == CMenuItem::Kind::Separator) {
            m_contextMenu->addSeparator();
            continue;
        }
        if (item.kind != CMenuItem::Kind::Command || item.id == 0) {
            continue; // the tab menu has no nested popups
        }
        QAction* action = m_contextMenu->addAction(QString::fromStdString(item.text));
        action->setProperty(kCommandProperty, item.id);
        action->setIcon(CommandIcon(item.id));
        const int id = item.id;
        connect(action, &QAction::triggered, this, [this, id] { OnTabMenuCommand(id); });
    }
}

bool CDocumentTabCtrl::ShowTabMenu(QPoint screenPos)
{
    if (m_contextMenu == nullptr || m_mainFrame == nullptr) {
        return false;
    }
    CMDIChildWnd* frame = TabFrame(tabAt(mapFromGlobal(screenPos)));
    if (frame == nullptr) {
        return false;
    }
    m_menuTarget = frame;
    // Availability is that of the clicked tab's document, not of the active one.
    for (QAction* action : m_contextMenu->actions()) {
        const QVariant id = action->property(kCommandProperty);
        if (id.isValid()) {
            CCmdUI ui(id.toInt());
            m_mainFrame->RouteUpdateFor(frame, ui);
            action->setEnabled(ui.IsEnabled());
        }
    }
    m_contextMenu->popup(screenPos);
    return true;
}

void CDocumentTabCtrl::OnTabMenuCommand(int id)
{
    // The frame may have closed while the menu was open: then the command goes nowhere.
    CMDIChildWnd* frame = m_menuTarget;
    if (frame == nullptr || m_mainFrame == nullptr) {
        return;
    }
    m_mainFrame->ExecuteCommandFor(frame, id);
}

CNewDocumentsTabs::CNewDocumentsTabs(CMDIFrameWnd* mainFrame)
    : QToolBar(mainFrame)
    , m_mainFrame(mainFrame)
    , m_area(new QWidget(this))
    , m_tabs(new CDocumentTabCtrl(mainFrame, m_area))
{
    setObjectName(QStringLiteral("DocumentTabs%1").arg(kBarId));
    setWindowTitle(QStringLiteral("Document Tabs"));
    setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
    setMovable(true);
    // The bar is laid out for the width of the main frame; floating it has no meaning.
    setFloatable(false);
    setFixedHeight(kBarHeight);
    m_area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_area->setMinimumSize(0, CDocumentTabCtrl::kControlHeight);
    addWidget(m_area);
}

QSize CNewDocumentsTabs::CalcFixedLayout()
{
    if (m_mainFrame == nullptr) {
        return QSize(0, 0);
    }
    m_tabs->move(0, 0);
    m_tabs->ResizeToRule();
    return QSize(m_mainFrame->width(), kBarHeight);
}

} // namespace corla
