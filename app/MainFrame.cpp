#include "app/MainFrame.h"

#include "app/ChooserPopups.h"
#include "app/CommandIcons.h"
#include "app/CorlaApp.h"
#include "app/CorlaDoc.h"
#include "app/DocumentTabs.h"
#include "app/KeyIndicators.h"
#include "app/LastRun.h"
#include "app/MainStatusBar.h"
#include "framework/MDIChildWnd.h"
#include "framework/Prompts.h"
#include "framework/UiDispatcher.h"
#include "platform/Profile.h"
#include "platform/ResourceSet.h"
#include "resources/ResourceIds.h"

#include <QAction>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QResizeEvent>
#include <QToolBar>

#include <algorithm>
#include <array>

namespace corla {

namespace {

constexpr std::array<unsigned, 7> kIndicators = {
    ID_INDICATOR_EDIT_MODE,
    ID_INDICATOR_LINE_END,
    ID_INDICATOR_POSITION,
    ID_INDICATOR_OVR,
    ID_INDICATOR_CAPS,
    ID_INDICATOR_NUM,
    ID_INDICATOR_SCRL,
};

// Paired with kIndicators by position: entry i is the tip of pane kIndicators[i], so an id added
// or moved there needs the same change here.
constexpr std::array<int, 7> kIndicatorTips = {
    IDS_TIP_EDIT_MODE,
    IDS_TIP_LINE_END,
    IDS_TIP_POSITION,
    IDS_TIP_OVERWRITE,
    IDS_TIP_CAPS,
    IDS_TIP_NUM,
    IDS_TIP_SCRL,
};

constexpr int kProgressPaneWidth = 150;
// Both ends of the id range count, hence the + 1: ids 10 to 19 would give room for 10 modules.
constexpr int kMaxLanguageModules = ID_LANGUAGE_LAST - ID_LANGUAGE_FIRST + 1;

// Prefers the folder held by the application object and falls back to the platform's answer when
// there is no application or its folder is empty. Callers append "Languages" directly, so the
// result has to end with a separator.
QString ExeFolder()
{
    if (CCorlaApp* app = TheApp(); app != nullptr && !app->ExeFolder().isEmpty()) {
        return app->ExeFolder();
    }
    return QString::fromStdString(ExecutableFolder());
}

/// The popup of `menus` whose position in the menu bar is `index`, or null.
QMenu* TopPopup(const std::vector<QMenu*>& menus, std::size_t index)
{
    // An index past the end gives null, which callers test, so a menu resource with fewer popups
    // merely loses what would have been added to the absent one.
    return index < menus.size() ? menus[index] : nullptr;
}

/// Entry `index` of `menu` counting separators and items alike, as a popup; null otherwise.
QMenu* PopupEntry(QMenu* menu, int index)
{
    if (menu == nullptr) {
        return nullptr;
    }
    const QList<QAction*> actions = menu->actions();
    return index < actions.size() ? actions[index]->menu() : nullptr;
}

} // namespace

CMainFrame::CMainFrame()
{
    setObjectName(QStringLiteral("CMainFrame"));
}

// The child frames go first, while the members of this class still exist; left to the base class,
// they would outlive them. The popups are children of this window and die with it later, so the
// chooser and spelling code is told to forget them beforehand.
CMainFrame::~CMainFrame()
{
    DestroyChildFrames();
    ForgetChooserPopups(m_syntaxSchemes, m_codePages);
    ForgetSpellPopup(m_dictionaries);
}

// Members are filled step by step and a failure returns at once, leaving the later ones null. That
// is why several methods test the bars before using them.
bool CMainFrame::LoadFrame(int resourceId)
{
    const CMenuResource* frameMenu = Resources().GetMenu(resourceId);
    const CMenuResource* documentMenu = Resources().GetMenu(IDR_CORLATYPE);
    if (frameMenu == nullptr || documentMenu == nullptr) {
        return false;
    }
    m_frameMenus = BuildMenus(*frameMenu, ID_FILE_MRU_FILE1);
    m_documentMenus = BuildMenus(*documentMenu, ID_FILE_MRU_FILE1);

    // The Languages popup, shown in the frame menu at once.
    BuildLanguagesPopup();
    // Positions in the menu bar count from 0, so this is the second popup of the frame menu.
    if (QMenu* view = TopPopup(m_frameMenus, 1)) {
        view->addMenu(m_languages);
    }
    m_codePages = new QMenu(this);
    m_syntaxSchemes = new QMenu(this);
    m_dictionaries = new QMenu(this);
    BuildChooserPopups(*this, m_syntaxSchemes, m_codePages);
    BuildSpellPopup(*this, m_dictionaries);
    // Popup 3 is the fourth in the menu bar and entry 2 the third line in it. Both are fixed
    // positions, so reordering the menu resource makes this null or a different popup.
    m_functions = PopupEntry(TopPopup(m_documentMenus, 3), 2);

    if (QMenu* window = TopPopup(m_documentMenus, 4)) {
        // Runs at each opening, so the window list need not be kept current in between.
        connect(window, &QMenu::aboutToShow, this, [this, window] { FillWindowList(window); });
    }
    ShowMenus(m_frameMenus);

    m_standardBar = BuildToolBar(IDR_MAINFRAME, QStringLiteral("Standard"));
    if (m_standardBar == nullptr) {
        return false;
    }
    addToolBar(Qt::TopToolBarArea, m_standardBar);
    ApplyIcons(m_standardBar);

    m_statusBar = new CMainStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("StatusBar%1").arg(IDW_STATUS_BAR));
    setStatusBar(m_statusBar);
    if (!m_statusBar->SetIndicators(kIndicators)) {
        return false;
    }

    // Owned by the status bar and hidden until OnProgressPane attaches it to a pane of its own.
    m_progress = new QProgressBar(m_statusBar);
    m_progress->setTextVisible(false);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->hide();

    // The index is only known once SetIndicators has made the panes. It is looked up by id because
    // a pane inserted later shifts it.
    const int position = m_statusBar->CommandToIndex(ID_INDICATOR_POSITION);
    m_statusBar->SetPaneText(position, QString());
    m_statusBar->ChangePaneStyle(position, SBPS_NOBORDERS | SBPS_STRETCH);
    UpdatePaneTips();

    m_editBar = BuildToolBar(IDR_EDIT_TOOLBAR, QStringLiteral("Edit"));
    if (m_editBar == nullptr) {
        return false;
    }
    addToolBar(Qt::TopToolBarArea, m_editBar);
    ApplyIcons(m_editBar);

    // The tabs take a row of their own under the toolbars; without their menu they still work.
    m_documentTabs = new CNewDocumentsTabs(this);
    addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, m_documentTabs);
    m_documentTabs->TabCtrl()->SetContextMenu(Resources().GetMenu(IDR_TABS_POPUP));

    if (!InstallKeyTable(resourceId)) {
        return false;
    }
    setWindowIcon(ProgramIcon());
    // The tabs exist by now, so this title update also gives them their first refresh.
    OnUpdateFrameTitle();
    UpdateCommandUI();
    return true;
}

void CMainFrame::ApplyIcons(QToolBar* bar)
{
    // The same action sits in the menus, so its menu items show the button's icon too.
    for (QAction* action : bar->actions()) {
        const QVariant id = action->property("corlaCommand");
        // Actions without a command id, and those that already have an icon, are left as they are.
        if (id.isValid() && action->icon().isNull()) {
            action->setIcon(CommandIcon(id.toInt()));
        }
    }
}

void CMainFrame::BuildLanguagesPopup()
{
    m_languages = new QMenu(ResourceText(IDS_LANGUAGES), this);
    QAction* english = CommandAction(ID_LANGUAGE_ENGLISH);
    english->setText(ResourceText(IDS_ENGLISH));
    m_languages->addAction(english);
    m_languages->addSeparator();
    const QDir folder(ExeFolder() + QStringLiteral("Languages"));
    const QStringList modules =
        folder.entryList({QStringLiteral("*.clm")}, QDir::Files, QDir::Unsorted);
    // Ids follow the unsorted folder listing, so a module can get another id at the next start;
    // files beyond the id range are left out. If de.clm is listed second, its action gets
    // ID_LANGUAGE_FIRST + 1 and the text "de", from which OnSelectLanguage rebuilds the path.
    for (int i = 0; i < modules.size() && i < kMaxLanguageModules; ++i) {
        QAction* action = CommandAction(ID_LANGUAGE_FIRST + i);
        action->setText(modules[i].chopped(4));
        m_languages->addAction(action);
    }
    connect(m_languages, &QMenu::aboutToShow, this, [this] { UpdateMenu(m_languages); });
}

void CMainFrame::CompleteDocumentMenu()
{
    // Only the first call has an effect. It must come after LoadFrame: an earlier call would find
    // no popups, yet set the flag and so block the later one.
    if (m_documentMenuComplete) {
        return;
    }
    m_documentMenuComplete = true;
    if (QMenu* view = TopPopup(m_documentMenus, 2)) {
        view->addMenu(m_languages);
    }
    if (QMenu* tools = TopPopup(m_documentMenus, 3)) {
        for (QMenu* chooser : {m_dictionaries, m_syntaxSchemes, m_codePages}) {
            // A chooser with no entries gets no line in the menu, and filling it afterwards does
            // not add one, so the choosers must be filled before this runs.
            if (!chooser->isEmpty()) {
                tools->addMenu(chooser);
            }
        }
    }
}

void CMainFrame::UpdatePaneTips()
{
    for (std::size_t i = 0; i < kIndicators.size(); ++i) {
        m_statusBar->SetPaneTip(kIndicators[i], kIndicatorTips[i]);
    }
}

int CMainFrame::OnProgressPane(bool show)
{
    if (m_statusBar == nullptr) {
        return 0;
    }
    if (show) {
        if (!m_statusBar->InsertPane(ID_INDICATOR_PROGRESS, 0)) {
            MessageBoxId(this, IDS_PANE_INSERT_FAILED, {}, MsgButtons::Ok, MsgIcon::Error);
            return 0;
        }
        m_statusBar->ChangePaneWidth(0, kProgressPaneWidth);
        m_statusBar->AttachPaneWindow(m_progress, ID_INDICATOR_PROGRESS, false);
        // Painted with the next frame: a load goes on meanwhile (a save on the UI thread
        // paints the bar itself as it moves).
        m_statusBar->update();
        return 1;
    }
    if (!m_statusBar->RemovePane(ID_INDICATOR_PROGRESS)) {
        return 0;
    }
    m_statusBar->update();
    return 1;
}

bool CMainFrame::SetPaneText(int paneId, const QString& text)
{
    if (m_statusBar == nullptr) {
        return false;
    }
    const int index = m_statusBar->CommandToIndex(static_cast<unsigned>(paneId));
    return m_statusBar->SetPaneText(index, text);
}

QString CMainFrame::GetPaneText(int paneId) const
{
    if (m_statusBar == nullptr) {
        return {};
    }
    return m_statusBar->GetPaneText(m_statusBar->CommandToIndex(static_cast<unsigned>(paneId)));
}

bool CMainFrame::HasPane(int paneId) const
{
    return m_statusBar != nullptr
        && m_statusBar->CommandToIndex(static_cast<unsigned>(paneId)) >= 0;
}

void CMainFrame::OnUpdateFrameTitle()
{
    CMDIFrameWnd::OnUpdateFrameTitle();
    // Null until LoadFrame has made the tabs; before that only the title is updated.
    if (m_documentTabs != nullptr) {
        m_documentTabs->RefreshTabs();
    }
}

void CMainFrame::OnActiveChildChanged()
{
    const bool documents = !ChildFrames().empty();
    // Menus are swapped only when the number of child frames goes from none to some or back; a
    // second document changes nothing. The flag starts as false to match LoadFrame, which shows
    // the frame menus.
    if (documents != m_documentMenuShown) {
        m_documentMenuShown = documents;
        ShowMenus(documents ? m_documentMenus : m_frameMenus);
    }
}

void CMainFrame::OnIdleUpdate()
{
    UpdatePanes();
    // A huge text reads its file as it is shown: a read that failed meanwhile is told here.
    if (CMultiDocTemplate* docs = AfxGetApp() ? AfxGetApp()->GetDocTemplate() : nullptr) {
        for (CDocument* document : docs->Documents()) {
            if (auto* corla = dynamic_cast<CCorlaDoc*>(document); corla != nullptr) {
                corla->CheckSourceReadable();
            }
        }
    }
}

void CMainFrame::UpdatePanes()
{
    if (m_statusBar == nullptr) {
        return;
    }
    for (unsigned id : kIndicators) {
        const int index = m_statusBar->CommandToIndex(id);
        if (index < 0) {
            continue;
        }
        CCmdUI ui(static_cast<int>(id));
        RouteUpdate(ui);
        PaneState state;
        m_statusBar->ReadPaneState(index, state);
        const unsigned style =
            ui.IsEnabled() ? (state.style & ~SBPS_DISABLED) : (state.style | SBPS_DISABLED);
        if (style != state.style) {
            m_statusBar->ChangePaneStyle(index, style);
        }
        if (ui.Text().has_value()) {
            m_statusBar->SetPaneText(index, *ui.Text());
            if (id == ID_INDICATOR_EDIT_MODE) {
                // " Huge file " follows the edit mode of a huge text: the pane grows to say it.
                m_statusBar->FitPaneToText(index);
            }
        }
    }
}

void CMainFrame::resizeEvent(QResizeEvent* event)
{
    // The base class goes first, so that the tabs are laid out for the new window size.
    CMDIFrameWnd::resizeEvent(event);
    if (m_statusBar != nullptr) {
        UpdatePaneTips();
    }
    if (m_documentTabs != nullptr) {
        m_documentTabs->CalcFixedLayout();
    }
}

void CMainFrame::OnFunctions()
{
    if (m_functions != nullptr) {
        // Not modal: the chosen command arrives through the routing like any menu choice.
        m_functions->popup(QCursor::pos());
    }
}

void CMainFrame::OnSelectLanguage(int id)
{
    if (id == ID_LANGUAGE_ENGLISH) {
        WriteProfileString("Main", "LangDLL", "");
    } else {
        // The action's text is the file name without its ending, as BuildLanguagesPopup set it.
        // The path is stored and not the id, since ids depend on the folder listing.
        const QString name = CommandAction(id)->text();
        const QString path =
            ExeFolder() + QStringLiteral("Languages/") + name + QStringLiteral(".clm");
        WriteProfileString("Main", "LangDLL", QFile::encodeName(path).toStdString());
    }
    MessageBoxId(this, IDS_RESTART_TO_TAKE_EFFECT, {}, MsgButtons::Ok, MsgIcon::Information);
}

void CMainFrame::OnWindowCascade()
{
    // The MDI area places the windows but keeps each one's own size, which is small for a
    // window that was only ever shown maximised: they are made to reach the far corner.
    MdiArea()->cascadeSubWindows();
    std::vector<QMdiSubWindow*> windows;
    QPoint furthest(0, 0);
    for (CMDIChildWnd* frame : ChildFrames()) {
        // Minimised and hidden frames are neither resized nor counted for the furthest corner.
        if (!frame->isMinimized() && frame->isVisible()) {
            windows.push_back(frame);
            furthest.setX(std::max(furthest.x(), frame->x()));
            furthest.setY(std::max(furthest.y(), frame->y()));
        }
    }
    const QRect area = MdiArea()->viewport()->rect();
    // Every window gets the same size, measured from the furthest corner but at least half the
    // area. In an area 800 wide with the furthest window at x = 60 the width is 740; at x = 500
    // only 300 would be left, so it is 400.
    const QSize size(std::max(area.width() - furthest.x(), area.width() / 2),
        std::max(area.height() - furthest.y(), area.height() / 2));
    for (QMdiSubWindow* window : windows) {
        window->resize(size);
    }
}

void CMainFrame::OnWindowTileHorz()
{
    TileChildren(true);
}

void CMainFrame::OnWindowTileVert()
{
    TileChildren(false);
}

void CMainFrame::TileChildren(bool horizontally)
{
    std::vector<QMdiSubWindow*> windows;
    for (CMDIChildWnd* frame : ChildFrames()) {
        if (!frame->isMinimized() && frame->isVisible()) {
            windows.push_back(frame);
        }
    }
    if (windows.empty()) {
        return;
    }
    const QRect area = MdiArea()->viewport()->rect();
    const int count = static_cast<int>(windows.size());
    // Each cell ends where the next begins, because its size is the difference of two rounded
    // edges. For height 100 and three windows the tops are 0, 33 and 66 and the heights 33, 33 and
    // 34, so no pixel row is lost to rounding.
    for (int i = 0; i < count; ++i) {
        QMdiSubWindow* window = windows[static_cast<std::size_t>(i)];
        // Restored first, so that the cell is applied to a normal window and not to a maximised
        // one.
        window->showNormal();
        // One above the other for "horizontally", side by side otherwise.
        const QRect cell = horizontally
            ? QRect(area.left(), area.top() + area.height() * i / count, area.width(),
                area.height() * (i + 1) / count - area.height() * i / count)
            : QRect(area.left() + area.width() * i / count, area.top(),
                area.width() * (i + 1) / count - area.width() * i / count, area.height());
        window->setGeometry(cell);
    }
}

void CMainFrame::OnUpdateKeyIndicator(CCmdUI& ui)
{
    // Any id other than caps or num is read as scroll lock, so another pane sent here through the
    // map needs its own case.
    const LockKey key = ui.Id() == static_cast<int>(ID_INDICATOR_CAPS) ? LockKey::CapsLock
        : ui.Id() == static_cast<int>(ID_INDICATOR_NUM)                ? LockKey::NumLock
                                                                       : LockKey::ScrollLock;
    // A display that cannot tell leaves the pane empty rather than showing a guess.
    ui.Enable(LockKeyState(key).value_or(false));
}

std::span<const CCmdEntry<CMainFrame>> CMainFrame::CommandMap()
{
    // Each entry has a command handler or an update handler and null for the other. The table is
    // static because the returned span only points at it.
    static const CCmdEntry<CMainFrame> map[] = {
        {ID_TOOLS_FUNCTIONS, &CMainFrame::OnFunctions, nullptr},
        {ID_WINDOW_CASCADE, &CMainFrame::OnWindowCascade, nullptr},
        {ID_WINDOW_TILE_HORZ, &CMainFrame::OnWindowTileHorz, nullptr},
        {ID_WINDOW_TILE_VERT, &CMainFrame::OnWindowTileVert, nullptr},
        {static_cast<int>(ID_INDICATOR_CAPS), nullptr, &CMainFrame::OnUpdateKeyIndicator},
        {static_cast<int>(ID_INDICATOR_NUM), nullptr, &CMainFrame::OnUpdateKeyIndicator},
        {static_cast<int>(ID_INDICATOR_SCRL), nullptr, &CMainFrame::OnUpdateKeyIndicator},
    };
    return map;
}

std::span<const CCmdRangeEntry<CMainFrame>> CMainFrame::RangeMap()
{
    // One entry serves English and the modules alike; OnSelectLanguage tells them apart by the id
    // it receives.
    static const CCmdRangeEntry<CMainFrame> map[] = {
        {ID_LANGUAGE_ENGLISH, ID_LANGUAGE_LAST, &CMainFrame::OnSelectLanguage, nullptr},
    };
    return map;
}

bool CMainFrame::OnCmdMsg(CCmdMsg& msg)
{
    // The search stops at the first taker, so the base class only sees messages that neither map
    // has handled.
    return RouteCmdMsg(*this, CommandMap(), msg) || RouteCmdMsg(*this, RangeMap(), msg)
        || CMDIFrameWnd::OnCmdMsg(msg);
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (CCorlaDoc::SaveRunning()) {
        // Quitting waits for the save: the window closes once it is over.
        QPointer<CMainFrame> frame(this);
        CCorlaDoc::AfterSaves([frame] {
            if (frame != nullptr) {
                frame->close();
            }
        });
        event->ignore();
        return;
    }
    RememberOpenDocuments(*this);
    CMDIFrameWnd::closeEvent(event);
}

} // namespace corla
