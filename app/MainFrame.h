#pragma once

#include "framework/MDIFrameWnd.h"

#include <QPointer>

#include <vector>

class QMenu;
class QProgressBar;
class QToolBar;

namespace corla {

class CMainStatusBar;
class CNewDocumentsTabs;

/// Message id of the progress pane protocol (shown, removed), kept for the record of the
/// protocol; the frame takes it as OnProgressPane.
constexpr unsigned WM_PROGRESSPANE = 0x0401;

/// The program's top-level window: menus 100 (no document) and 101 (a document open), the
/// standard and edit toolbars, the document tabs, the status bar with its seven indicator panes and the progress
/// pane, the Languages popup and the frame's own commands. UI thread only.
class CMainFrame : public CMDIFrameWnd
{
    Q_OBJECT

public:
    CMainFrame();
    ~CMainFrame() override;

    /// Builds menus, bars and keys from resource `resourceId` (menu, key table and standard
    /// toolbar 100). False when a part is missing; the frame is then unusable.
    bool LoadFrame(int resourceId);
    /// After the window is first shown: the Languages popup joins the document menu's View
    /// popup, and the chooser popups its Tools popup.
    void CompleteDocumentMenu();

    CMainStatusBar* StatusBar() const { return m_statusBar; }
    QProgressBar* ProgressCtrl() const override { return m_progress; }
    QToolBar* StandardToolBar() const { return m_standardBar; }
    QToolBar* EditToolBar() const { return m_editBar; }
    /// The document tabs under the toolbars.
    CNewDocumentsTabs* DocumentTabs() const { return m_documentTabs; }
    QMenu* LanguagesPopup() const { return m_languages; }
    /// The "&Functions" popup of the document menu (third entry of its "&Tools" popup).
    QMenu* FunctionsPopup() const { return m_functions; }
    /// The top-level popups of menu 100 and of menu 101.
    const std::vector<QMenu*>& FrameMenus() const { return m_frameMenus; }
    const std::vector<QMenu*>& DocumentMenus() const { return m_documentMenus; }
    /// Empty popups for the chooser menus; their owner fills them.
    QMenu* CodePagePopup() const { return m_codePages; }
    QMenu* SyntaxPopup() const { return m_syntaxSchemes; }
    QMenu* DictionaryPopup() const { return m_dictionaries; }

    int OnProgressPane(bool show) override;
    bool SetPaneText(int paneId, const QString& text) override;
    QString GetPaneText(int paneId) const override;
    bool HasPane(int paneId) const override;

    /// Renews the tips of the seven indicator panes.
    void UpdatePaneTips();
    void OnUpdateFrameTitle() override;

    bool OnCmdMsg(CCmdMsg& msg) override;

protected:
    void OnIdleUpdate() override;
    void OnActiveChildChanged() override;
    void resizeEvent(QResizeEvent* event) override;
    /// The documents open now are remembered for the next start (when wanted) before the
    /// framework asks about changes and closes them.
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildLanguagesPopup();
    void OnFunctions();
    void OnSelectLanguage(int id);
    void OnWindowCascade();
    void OnWindowTileHorz();
    void OnWindowTileVert();
    void OnUpdateKeyIndicator(CCmdUI& ui);
    void TileChildren(bool horizontally);
    void ApplyIcons(QToolBar* bar);
    void UpdatePanes();

    static std::span<const CCmdEntry<CMainFrame>> CommandMap();
    static std::span<const CCmdRangeEntry<CMainFrame>> RangeMap();

    QMenu* m_languages = nullptr;
    QMenu* m_codePages = nullptr;
    QMenu* m_syntaxSchemes = nullptr;
    QMenu* m_dictionaries = nullptr;
    QMenu* m_functions = nullptr;
    QToolBar* m_standardBar = nullptr;
    QToolBar* m_editBar = nullptr;
    CNewDocumentsTabs* m_documentTabs = nullptr;
    CMainStatusBar* m_statusBar = nullptr;
    QProgressBar* m_progress = nullptr;
    std::vector<QMenu*> m_frameMenus;
    std::vector<QMenu*> m_documentMenus;
    bool m_documentMenuShown = false;
    bool m_documentMenuComplete = false;
};

} // namespace corla
