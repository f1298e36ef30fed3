/*
 * Hosts the child frames and connects menus, toolbars and shortcuts to commands. A command id has
 * one shared QAction; triggering it, or pressing its shortcut, reaches ExecuteCommand, which asks
 * the update handlers whether it is enabled and then sends it along a chain from view to
 * application. The same chain supplies the visible state: for menus as they open, for toolbars in
 * an idle pass driven by a timer and queued after input, commands and window changes. Frames that
 * have left their document are treated as gone.
 */
#include "framework/MDIFrameWnd.h"

#include "framework/Document.h"
#include "framework/MDIChildWnd.h"
#include "framework/WinApp.h"
#include "platform/ResourceSet.h"
#include "resources/ResourceIds.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QShortcut>
#include <QTimer>
#include <QToolBar>

#include <set>

namespace corla {

namespace {

// Marks an action as belonging to a command, so the update passes can tell it from separators,
// submenus and window list entries.
constexpr const char* kCommandProperty = "corlaCommand";
constexpr int kIdlePeriodMs = 400;

int ActionCommand(const QAction* action)
{
    const QVariant id = action->property(kCommandProperty);
    return id.isValid() ? id.toInt() : 0;
}

} // namespace

CMDIFrameWnd::CMDIFrameWnd()
    : m_mdiArea(new QMdiArea(this))
    , m_idleTimer(new QTimer(this))
{
    setCentralWidget(m_mdiArea);
    setAcceptDrops(true);
    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, &CMDIFrameWnd::OnSubWindowActivated);
    m_idleTimer->setInterval(kIdlePeriodMs);
    connect(m_idleTimer, &QTimer::timeout, this, &CMDIFrameWnd::UpdateCommandUI);
    m_idleTimer->start();
    // Installed on the application, because input goes to the views and other child widgets and
    // not to this window.
    qApp->installEventFilter(this);
    SetCmdRouter(this);
}

CMDIFrameWnd::~CMDIFrameWnd()
{
    // Done while this class's members still exist; the base destructor would delete the child
    // frames only after m_childOrder is gone.
    DestroyChildFrames();
    // Another window may have become the router or main window since, and its registration must
    // stay.
    if (CmdRouter() == this) {
        SetCmdRouter(nullptr);
    }
    if (AfxGetApp() != nullptr && AfxGetApp()->GetMainWnd() == this) {
        AfxGetApp()->SetMainWnd(nullptr);
    }
}

void CMDIFrameWnd::DestroyChildFrames()
{
    // Child frames going away must not call back into a frame that is being destroyed.
    m_mdiArea->disconnect(this);
    // Works on a copy of guarded pointers, so a frame that disappears while another is deleted
    // reads as null and is skipped.
    const std::vector<QPointer<QObject>> frames = m_childOrder;
    m_childOrder.clear();
    for (const QPointer<QObject>& frame : frames) {
        if (frame != nullptr) {
            frame->disconnect(this);
            delete frame.data();
        }
    }
    m_childOrder.clear();
}

CMDIChildWnd* CMDIFrameWnd::MDIGetActive() const
{
    // The current window stays current while another application has the focus.
    auto* active = qobject_cast<CMDIChildWnd*>(m_mdiArea->currentSubWindow());
    // A frame that has closed but still awaits deletion has no document, and commands must not go
    // to it.
    if (active != nullptr && active->GetActiveDocument() != nullptr) {
        return active;
    }
    return nullptr;
}

std::vector<CMDIChildWnd*> CMDIFrameWnd::ChildFrames() const
{
    std::vector<CMDIChildWnd*> frames;
    for (const QPointer<QObject>& object : m_childOrder) {
        auto* frame = qobject_cast<CMDIChildWnd*>(object.data());
        if (frame != nullptr && frame->GetActiveDocument() != nullptr) {
            frames.push_back(frame);
        }
    }
    return frames;
}

void CMDIFrameWnd::AddChildFrame(CMDIChildWnd* frame)
{
    // Closed frames delete themselves without telling this list, so their null entries are cleared
    // out when the next one arrives.
    std::erase_if(m_childOrder, [](const QPointer<QObject>& p) { return p.isNull(); });
    m_childOrder.emplace_back(frame);
    m_mdiArea->addSubWindow(frame);
    // The frame is already past use when this signal comes, so null is passed and the handler
    // works from the current window.
    connect(frame, &QObject::destroyed, this, [this] { OnSubWindowActivated(nullptr); });
    // The MDI area writes its own form of the title into this window when a child is
    // maximised, restored or renamed; ours comes after it.
    connect(frame, &QMdiSubWindow::windowStateChanged, this, [this] { OnUpdateFrameTitle(); });
    connect(frame, &QWidget::windowTitleChanged, this, [this] { OnUpdateFrameTitle(); });
}

std::array<CCmdTarget*, 5> CMDIFrameWnd::CommandChain() const
{
    return CommandChainFor(MDIGetActive());
}

std::array<CCmdTarget*, 5> CMDIFrameWnd::CommandChainFor(CMDIChildWnd* child) const
{
    // The slots have fixed places: view, document, child frame, this window, application. Without
    // a usable child the first three stay null, and the view slot is also null for a frame without
    // a view.
    std::array<CCmdTarget*, 5> chain {};
    if (child != nullptr && child->GetActiveDocument() != nullptr) {
        chain[0] = child->ViewTarget();
        chain[1] = child->GetActiveDocument();
        chain[2] = child;
    }
    chain[3] = const_cast<CMDIFrameWnd*>(this);
    chain[4] = AfxGetApp();
    return chain;
}

bool CMDIFrameWnd::RouteCommand(int id)
{
    const auto chain = CommandChain();
    // The qualifier is needed: the member function of the same name would otherwise hide the free
    // one.
    const bool handled = corla::RouteCommand(chain, id);
    ScheduleIdleUpdate();
    return handled;
}

void CMDIFrameWnd::RouteUpdate(CCmdUI& ui)
{
    const auto chain = CommandChain();
    corla::RouteUpdate(chain, ui);
}

bool CMDIFrameWnd::ExecuteCommand(int id)
{
    CCmdUI ui(id);
    // The state is asked afresh, because a shortcut can arrive before the idle pass has refreshed
    // the actions. A disabled command is therefore refused here, whatever the toolbar shows.
    RouteUpdate(ui);
    if (!ui.IsEnabled()) {
        return false;
    }
    return RouteCommand(id);
}

void CMDIFrameWnd::RouteUpdateFor(CMDIChildWnd* child, CCmdUI& ui)
{
    const auto chain = CommandChainFor(child);
    corla::RouteUpdate(chain, ui);
}

bool CMDIFrameWnd::ExecuteCommandFor(CMDIChildWnd* child, int id)
{
    CCmdUI ui(id);
    // Check and execution both use the given child, so the command can go to a frame other than
    // the active one.
    RouteUpdateFor(child, ui);
    if (!ui.IsEnabled()) {
        return false;
    }
    const auto chain = CommandChainFor(child);
    const bool handled = corla::RouteCommand(chain, id);
    ScheduleIdleUpdate();
    return handled;
}

QAction* CMDIFrameWnd::CommandAction(int id)
{
    // Menus and toolbars share the action of an id, so one update changes its state in all of
    // them.
    const auto it = m_actions.find(id);
    if (it != m_actions.end()) {
        return it->second;
    }
    auto* action = new QAction(this);
    action->setProperty(kCommandProperty, id);
    const std::string tip = CommandTip(id);
    if (!tip.empty()) {
        action->setToolTip(QString::fromStdString(tip));
    }
    // Checked state comes from update handlers; a click must not toggle it by itself.
    connect(action, &QAction::triggered, this, [this, action, id] {
        if (action->isCheckable()) {
            // Qt has already flipped the check mark when triggered arrives, so the handlers' state
            // is put back before the command runs.
            ApplyUpdate(action, id);
        }
        ExecuteCommand(id);
    });
    m_actions.emplace(id, action);
    return action;
}

std::vector<QMenu*> CMDIFrameWnd::BuildMenus(const CMenuResource& menu, int recentPlaceholderId)
{
    std::vector<QMenu*> menus;
    for (const CMenuItem& item : menu.items) {
        // Only popups are taken from the top level; a plain command or separator there gets no
        // menu.
        if (item.kind == CMenuItem::Kind::Popup) {
            menus.push_back(BuildPopup(item, recentPlaceholderId, this));
        }
    }
    return menus;
}

QMenu* CMDIFrameWnd::BuildPopup(const CMenuItem& popup, int recentPlaceholderId, QWidget* parent)
{
    auto* menu = new QMenu(QString::fromStdString(popup.text), parent);
    QAction* placeholder = nullptr;
    for (const CMenuItem& item : popup.items) {
        switch (item.kind) {
        case CMenuItem::Kind::Separator:
            menu->addSeparator();
            break;
        case CMenuItem::Kind::Popup:
            menu->addMenu(BuildPopup(item, recentPlaceholderId, menu));
            break;
        case CMenuItem::Kind::Command:
            // The placeholder is a plain action without a command id, so UpdateMenu passes over it
            // and it stays disabled. An id of 0 turns the recent-files handling off.
            if (item.id == recentPlaceholderId && recentPlaceholderId != 0) {
                placeholder = menu->addAction(QString::fromStdString(item.text));
                placeholder->setEnabled(false);
                break;
            }
            QAction* action = CommandAction(item.id);
            // The action is shared, so the first text it gets stays; a later menu does not replace
            // it, though an update handler can.
            if (action->text().isEmpty()) {
                action->setText(QString::fromStdString(item.text));
            }
            menu->addAction(action);
            break;
        }
    }
    connect(menu, &QMenu::aboutToShow, this, [this, menu, placeholder] {
        // Filled before the update, so the recent-file entries just inserted get their state in
        // the same pass.
        if (placeholder != nullptr) {
            FillRecentFiles(menu, placeholder);
        }
        UpdateMenu(menu);
    });
    return menu;
}

void CMDIFrameWnd::FillRecentFiles(QMenu* menu, QAction* placeholder)
{
    CWinApp* app = AfxGetApp();
    const int count = app != nullptr ? app->RecentFiles().Count() : 0;
    // All the slots are taken out first, so that a list that has become shorter leaves no old
    // entries behind.
    for (int i = 0; i < ID_FILE_MRU_FILE4 - ID_FILE_MRU_FILE1 + 1; ++i) {
        menu->removeAction(CommandAction(ID_FILE_MRU_FILE1 + i));
    }
    // Inserting each entry before the placeholder keeps them in list order. A longer list stops at
    // the last reserved id, and without an application the count is 0, so app is not used here.
    for (int i = 0; i < count && ID_FILE_MRU_FILE1 + i <= ID_FILE_MRU_FILE4; ++i) {
        QAction* action = CommandAction(ID_FILE_MRU_FILE1 + i);
        action->setText(app->RecentFiles().MenuText(i));
        menu->insertAction(placeholder, action);
    }
    // With an empty list the placeholder shows, disabled, with its own text.
    placeholder->setVisible(count == 0);
}

void CMDIFrameWnd::ShowMenus(const std::vector<QMenu*>& menus)
{
    QMenuBar* bar = menuBar();
    // Clearing takes the menus off the bar without deleting them; those from BuildMenus belong to
    // this window and can be shown again later.
    bar->clear();
    for (QMenu* menu : menus) {
        bar->addMenu(menu);
    }
}

QToolBar* CMDIFrameWnd::BuildToolBar(int id, const QString& title)
{
    const CToolbarResource* resource = Resources().GetToolbar(id);
    if (resource == nullptr) {
        return nullptr;
    }
    auto* bar = new QToolBar(title, this);
    // Qt identifies toolbars by object name when it saves and restores a window layout, so the
    // name is made from the id: 128 gives "ToolBar128".
    bar->setObjectName(QStringLiteral("ToolBar%1").arg(id));
    bar->setIconSize(QSize(16, 16));
    for (int button : resource->buttons) {
        if (button == 0) {
            bar->addSeparator();
            continue;
        }
        QAction* action = CommandAction(button);
        if (action->text().isEmpty()) {
            action->setText(action->toolTip());
        }
        bar->addAction(action);
    }
    m_toolBars.push_back(bar);
    return bar;
}

bool CMDIFrameWnd::InstallKeyTable(int id)
{
    const std::vector<CAccelEntry>* table = Resources().GetAccelTable(id);
    if (table == nullptr) {
        return false;
    }
    std::set<QKeySequence> seen;
    for (const CAccelEntry& entry : *table) {
        const QKeySequence keys(QString::fromStdString(entry.key), QKeySequence::PortableText);
        // The first entry for a key wins. Two shortcuts on the same keys in one window would be
        // ambiguous to Qt, which then activates neither in the normal way.
        if (keys.isEmpty() || !seen.insert(keys).second) {
            continue;
        }
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        const int command = entry.command;
        connect(
            shortcut, &QShortcut::activated, this, [this, command] { ExecuteCommand(command); });
        m_shortcuts.push_back(shortcut);
    }
    return true;
}

void CMDIFrameWnd::ApplyUpdate(QAction* action, int id)
{
    CCmdUI ui(id);
    RouteUpdate(ui);
    action->setEnabled(ui.IsEnabled());
    // When the handlers say nothing about the check mark or the text, the action keeps what it
    // had. Any value other than 0 shows as checked.
    if (ui.Check().has_value()) {
        action->setCheckable(true);
        action->setChecked(*ui.Check() != 0);
    }
    if (ui.Text().has_value()) {
        action->setText(*ui.Text());
    }
}

void CMDIFrameWnd::UpdateMenu(QMenu* menu)
{
    for (QAction* action : menu->actions()) {
        // Submenus carry no command id; those made by BuildPopup are updated when they open
        // themselves.
        if (const int id = ActionCommand(action); id != 0) {
            ApplyUpdate(action, id);
        }
    }
}

void CMDIFrameWnd::UpdateCommandUI()
{
    // An action can sit on several toolbars, and the set keeps it from being routed more than once
    // per pass.
    std::set<QAction*> done;
    for (QToolBar* bar : m_toolBars) {
        for (QAction* action : bar->actions()) {
            const int id = ActionCommand(action);
            if (id != 0 && done.insert(action).second) {
                ApplyUpdate(action, id);
            }
        }
    }
    OnIdleUpdate();
}

void CMDIFrameWnd::ScheduleIdleUpdate()
{
    // Requests made before the event loop runs again share one pass, so a burst of wheel events
    // costs one update.
    if (m_idlePending) {
        return;
    }
    m_idlePending = true;
    QTimer::singleShot(0, this, [this] {
        // Reset before the update, so that a request made during the pass queues another one
        // instead of being lost.
        m_idlePending = false;
        UpdateCommandUI();
    });
}

bool CMDIFrameWnd::eventFilter(QObject* watched, QEvent* event)
{
    // Input changes what the update handlers say (caret, selection, focus): the idle pass
    // follows it at once instead of at the next tick.
    switch (event->type()) {
    case QEvent::KeyRelease:
    case QEvent::MouseButtonRelease:
    case QEvent::Wheel:
    case QEvent::FocusIn:
        // The event has not reached its widget yet, so the update is only queued; it runs after
        // the widget has reacted.
        ScheduleIdleUpdate();
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void CMDIFrameWnd::OnUpdateFrameTitle()
{
    const QString appTitle = QString::fromStdString(LoadString(IDS_APP_TITLE));
    CMDIChildWnd* child = MDIGetActive();
    if (child == nullptr) {
        setWindowTitle(appTitle);
        return;
    }
    // For a document "Doc1" in an application called "App" the result is "App - [Doc1]" when
    // maximised and "App - Doc1" otherwise. MDIGetActive returns only frames with a document, so
    // no null check is needed.
    QString title = child->GetActiveDocument()->GetTitle();
    title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    // The maximised form is the one the MDI area would give: it then adds nothing itself.
    setWindowTitle(child->isMaximized() ? appTitle + QStringLiteral(" - [") + title + u']'
                                        : appTitle + QStringLiteral(" - ") + title);
}

void CMDIFrameWnd::FillWindowList(QMenu* menu)
{
    // The entries of the last call are taken out first, so the list can be refilled without
    // doubling. They are remembered without their menu, so each call must pass the same one.
    for (QAction* action : m_windowListActions) {
        menu->removeAction(action);
        action->deleteLater();
    }
    m_windowListActions.clear();
    const std::vector<CMDIChildWnd*> frames = ChildFrames();
    if (frames.empty()) {
        return;
    }
    m_windowListActions.push_back(menu->addSeparator());
    CMDIChildWnd* active = MDIGetActive();
    int number = 1;
    for (CMDIChildWnd* frame : frames) {
        QString title = frame->windowTitle();
        // A single "&" would mark the next letter as the menu key, so "R&D" is written "R&&D".
        title.replace(u'&', QStringLiteral("&&"));
        // Numbers 1 to 9 become menu keys, as in "&3 notes.txt"; the tenth entry is plain "10
        // notes.txt". The title is filled in last, so a "%1" inside it is left alone.
        const QString text = number <= 9 ? QStringLiteral("&%1 %2").arg(number).arg(title)
                                         : QStringLiteral("%1 %2").arg(number).arg(title);
        QAction* action = menu->addAction(text);
        action->setCheckable(true);
        action->setChecked(frame == active);
        // The frame can close while its entry still exists; the guarded pointer then reads null
        // and the click does nothing.
        QPointer<CMDIChildWnd> target(frame);
        connect(action, &QAction::triggered, this, [target] {
            if (target != nullptr) {
                target->ActivateFrame(-1);
            }
        });
        m_windowListActions.push_back(action);
        ++number;
    }
}

void CMDIFrameWnd::OnSubWindowActivated(QMdiSubWindow* window)
{
    (void)window; // deactivation by another application gives null; the current one counts
    OnActiveChildChanged();
    OnUpdateFrameTitle();
    ScheduleIdleUpdate();
}

namespace {

QStringList DroppedFiles(const QMimeData* data)
{
    QStringList files;
    if (data == nullptr || !data->hasUrls()) {
        return files;
    }
    for (const QUrl& url : data->urls()) {
        // Links that are not local files are left out, so a drag holding only such links yields an
        // empty list and is not accepted.
        if (url.isLocalFile()) {
            files.append(url.toLocalFile());
        }
    }
    return files;
}

} // namespace

void CMDIFrameWnd::dragEnterEvent(QDragEnterEvent* event)
{
    if (!DroppedFiles(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void CMDIFrameWnd::dragMoveEvent(QDragMoveEvent* event)
{
    if (!DroppedFiles(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void CMDIFrameWnd::dropEvent(QDropEvent* event)
{
    const QStringList files = DroppedFiles(event->mimeData());
    if (files.isEmpty()) {
        return;
    }
    event->acceptProposedAction();
    // A drag from another application can leave that one in front, so this window is brought
    // forward before the files open.
    activateWindow();
    if (CWinApp* app = AfxGetApp()) {
        app->OpenDocumentFiles(files);
    }
}

void CMDIFrameWnd::closeEvent(QCloseEvent* event)
{
    CWinApp* app = AfxGetApp();
    if (app != nullptr) {
        // The save questions come before CloseAllDocuments, so a refusal leaves the window open
        // without that call having been made.
        if (!app->SaveAllModified()) {
            event->ignore();
            return;
        }
        app->CloseAllDocuments();
    }
    QMainWindow::closeEvent(event);
}

} // namespace corla
