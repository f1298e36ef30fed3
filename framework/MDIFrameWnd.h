#pragma once

#include "framework/CmdTarget.h"

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <map>
#include <vector>

class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QShortcut;
class QTimer;
class QToolBar;

class QProgressBar;

namespace corla {

class CMDIChildWnd;
struct CMenuItem;
struct CMenuResource;

/// The top-level window of the framework: an MDI area for the child frames, one QAction per
/// command id shared by menus and toolbars, key tables as shortcuts, and the routing of
/// commands and update handlers along active view, its document, its frame, this frame and
/// the application. UI thread only.
class CMDIFrameWnd : public QMainWindow, public CCmdTarget, public ICmdRouter
{
    Q_OBJECT

public:
    CMDIFrameWnd();
    ~CMDIFrameWnd() override;

    QMdiArea* MdiArea() const { return m_mdiArea; }
    /// The active child frame, or null when no document is open.
    CMDIChildWnd* MDIGetActive() const;
    /// All child frames in the order in which they were added.
    std::vector<CMDIChildWnd*> ChildFrames() const;
    /// Puts a new child frame into the MDI area (not shown yet).
    void AddChildFrame(CMDIChildWnd* frame);

    /// The routing chain of the moment: active view, its document, its frame, this frame, the
    /// application (null where missing).
    std::array<CCmdTarget*, 5> CommandChain() const;
    /// The same chain through `child` instead of the active frame (a menu owned by one child
    /// frame, such as a document tab's); `child` null gives only this frame and the application.
    std::array<CCmdTarget*, 5> CommandChainFor(CMDIChildWnd* child) const;
    bool RouteCommand(int id) override;
    void RouteUpdate(CCmdUI& ui) override;
    /// Carries out `id` like a menu choice: nothing happens while its update says disabled.
    bool ExecuteCommand(int id);
    /// Update and command of `id` along CommandChainFor(child), whether or not it is active.
    void RouteUpdateFor(CMDIChildWnd* child, CCmdUI& ui);
    bool ExecuteCommandFor(CMDIChildWnd* child, int id);

    /// The action of command `id` (made on first use); triggering it routes the command.
    QAction* CommandAction(int id);
    /// Builds the popups of a menu resource. Every command item uses CommandAction; the items
    /// with `recentPlaceholderId` stand for the recent-files list.
    std::vector<QMenu*> BuildMenus(const CMenuResource& menu, int recentPlaceholderId);
    /// Shows `menus` as the menu bar.
    void ShowMenus(const std::vector<QMenu*>& menus);
    /// A toolbar of the buttons of toolbar resource `id`, each the command's action with its
    /// tip; null when the resource is missing.
    QToolBar* BuildToolBar(int id, const QString& title);
    /// Shortcuts for key table `id` (the first entry of a key wins); false when missing.
    bool InstallKeyTable(int id);

    /// Runs the update handlers of every item of `menu` and its popups.
    void UpdateMenu(QMenu* menu);
    /// The idle pass: toolbar buttons and whatever derived frames add (OnIdleUpdate).
    void UpdateCommandUI();
    /// Schedules one idle pass soon (at the next turn of the event loop, within the frame);
    /// repeated calls before it runs give one pass.
    void ScheduleIdleUpdate();

    /// The window title from the active document; derived frames refresh their bars first.
    virtual void OnUpdateFrameTitle();

    /// The progress pane protocol: `show` inserts the progress pane, otherwise it is removed.
    /// Non-zero on success. The base frame has no status bar and returns 0.
    virtual int OnProgressPane(bool show)
    {
        (void)show;
        return 0;
    }
    /// The control the progress pane shows, owned by the frame; null without one.
    virtual QProgressBar* ProgressCtrl() const { return nullptr; }
    /// Text of the status bar pane `paneId`; false (and empty) when there is no such pane.
    virtual bool SetPaneText(int paneId, const QString& text)
    {
        (void)paneId;
        (void)text;
        return false;
    }
    virtual QString GetPaneText(int paneId) const
    {
        (void)paneId;
        return {};
    }
    virtual bool HasPane(int paneId) const
    {
        (void)paneId;
        return false;
    }

protected:
    /// Extra idle work of derived frames (status bar panes).
    virtual void OnIdleUpdate() { }
    /// After the active child changed (also to none).
    virtual void OnActiveChildChanged() { }
    /// Lists the open windows at the end of `menu` (the Window popup); called when it opens.
    void FillWindowList(QMenu* menu);
    /// Deletes every child frame without calling back; a derived frame's destructor calls it
    /// before its own members go.
    void DestroyChildFrames();

    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void OnSubWindowActivated(QMdiSubWindow* window);
    QMenu* BuildPopup(const CMenuItem& popup, int recentPlaceholderId, QWidget* parent);
    void FillRecentFiles(QMenu* menu, QAction* placeholder);
    void ApplyUpdate(QAction* action, int id);

    QMdiArea* m_mdiArea;
    QTimer* m_idleTimer;
    bool m_idlePending = false;
    std::map<int, QAction*> m_actions;
    std::vector<QToolBar*> m_toolBars;
    std::vector<QShortcut*> m_shortcuts;
    // QObject pointers: a frame being destroyed is no CMDIChildWnd any more (qobject_cast).
    std::vector<QPointer<QObject>> m_childOrder;
    std::vector<QAction*> m_windowListActions;
};

} // namespace corla
