#pragma once

#include <QPointer>
#include <QTabBar>
#include <QToolBar>

class QMdiArea;
class QMenu;

namespace corla {

class CMDIChildWnd;
class CMDIFrameWnd;
struct CMenuResource;

/// The row of document tabs: one tab per child frame of the main frame's MDI area, in the
/// order in which the frames first appeared, with the frame's title, icon and a tip holding
/// the full title. The row is not kept in step by notifications: RefreshTabs compares it with
/// the MDI area's children and is called on every title update of the main frame.
/// UI thread only.
class CDocumentTabCtrl : public QTabBar
{
    Q_OBJECT

public:
    static constexpr int kControlId = 42;
    static constexpr int kMaxTabWidth = 150;
    static constexpr int kControlHeight = 21;
    /// Longest title a tab takes; the tip keeps the full title.
    static constexpr int kMaxTitleChars = 255;

    /// Width of each tab and of the whole control for `count` tabs in `available` pixels:
    /// 150 each while they fit in available - 6, else (available - 6) / count; the control
    /// is count * width + 6. Zero tabs give zero widths.
    struct CWidths
    {
        int tab = 0;
        int control = 0;
    };
    static CWidths TabWidthRule(int available, int count);

    /// `mainFrame` gives the MDI area (none: the control stays empty) and the width.
    CDocumentTabCtrl(CMDIFrameWnd* mainFrame, QWidget* parent);

    /// The main frame's MDI area; null when there was none at creation.
    QMdiArea* MdiClient() const;
    /// The child frame of tab `index`, or null (no such tab, frame gone).
    CMDIChildWnd* TabFrame(int index) const;
    /// The tab of `frame`, or -1.
    int FindTab(const CMDIChildWnd* frame) const;
    /// Current fixed width of every tab, pixels.
    int TabWidth() const { return m_tabWidth; }

    /// Brings the row up to date with the MDI area's child frames (see class comment).
    void RefreshTabs();
    /// Applies the width rule for the main frame's client width - 12 and resizes the control
    /// in place to that width and kControlHeight.
    void ResizeToRule();

    /// Takes the first popup of `menu` as the tab menu; null unloads it.
    void SetContextMenu(const CMenuResource* menu);
    QMenu* ContextMenu() const { return m_contextMenu; }
    /// Opens the tab menu at screen point `screenPos` for the tab under it; its commands go to
    /// that tab's frame, active or not. False (nothing shown) off the tabs or with no menu.
    bool ShowTabMenu(QPoint screenPos);
    /// The frame the open (or last) tab menu acts on; null once that frame is gone.
    CMDIChildWnd* MenuTarget() const { return m_menuTarget; }

    /// Switches the selected tab's frame between maximised and restored.
    void ToggleSelectedMaximised();

protected:
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void OnSelectionChange(int index);
    void OnTabMenuCommand(int id);
    void SetTabFromFrame(int index, CMDIChildWnd* frame, bool withIcon);

    QPointer<CMDIFrameWnd> m_mainFrame;
    QPointer<QMdiArea> m_mdiClient;
    int m_tabWidth = kMaxTabWidth;
    QMenu* m_contextMenu = nullptr;
    QPointer<CMDIChildWnd> m_menuTarget;
    bool m_refreshing = false;
};

/// The bar holding the tab control: docked under the toolbars (top or bottom only), as wide
/// as the main frame's client area and kBarHeight pixels high.
class CNewDocumentsTabs : public QToolBar
{
    Q_OBJECT

public:
    static constexpr int kBarId = 59418;
    static constexpr int kBarHeight = 26;

    explicit CNewDocumentsTabs(CMDIFrameWnd* mainFrame);

    CDocumentTabCtrl* TabCtrl() const { return m_tabs; }
    void RefreshTabs() { m_tabs->RefreshTabs(); }
    /// The bar's fixed size (main frame client width by 26; 0 x 0 without a main frame);
    /// places the tab control by the width rule.
    QSize CalcFixedLayout();

private:
    QPointer<CMDIFrameWnd> m_mainFrame;
    QWidget* m_area;
    CDocumentTabCtrl* m_tabs;
};

} // namespace corla
