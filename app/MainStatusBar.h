#pragma once

#include <QPointer>
#include <QStatusBar>
#include <QString>

#include <map>
#include <span>
#include <vector>

namespace corla {

/// Pane style bits.
constexpr unsigned SBPS_NORMAL = 0x0000;
constexpr unsigned SBPS_NOBORDERS = 0x0100;
constexpr unsigned SBPS_POPOUT = 0x0200;
constexpr unsigned SBPS_DISABLED = 0x04000000;
constexpr unsigned SBPS_STRETCH = 0x08000000;

/// The full state of one pane, as kept when the panes are rebuilt. Width in pixels.
struct PaneState
{
    unsigned id = 0;
    int width = 0;
    unsigned style = SBPS_NORMAL;
    QString text;
};

/// The main frame's status bar: indicator panes drawn by the bar itself, each with an
/// optional tip, and child windows placed inside panes. Pane texts use tabs as alignment
/// marks: text before the first tab is left-aligned, between two tabs centred, after the
/// second right-aligned. A disabled pane shows no text. UI thread only.
class CMainStatusBar : public QStatusBar
{
    Q_OBJECT

public:
    explicit CMainStatusBar(QWidget* parent = nullptr);
    ~CMainStatusBar() override;

    /// One pane per id, its text the string of that id from the resource set and its width
    /// that text's width; every pane gets the no-borders style and the windows of each pane
    /// are enabled unless the pane is disabled. False for an empty list.
    bool SetIndicators(std::span<const unsigned> ids);

    int GetCount() const { return static_cast<int>(m_panes.size()); }
    /// Index of the pane `id`, or -1.
    int CommandToIndex(unsigned id) const;
    unsigned GetItemID(int index) const;
    /// The pane's rectangle in the bar's coordinates (empty for a bad index).
    QRect GetItemRect(int index) const;
    QString GetPaneText(int index) const;
    bool SetPaneText(int index, const QString& text);

    /// A new pane `id` at `index` (no text, width 0, no style bits); false if index < 0,
    /// index > count, or a pane `id` exists. The other panes keep their state.
    bool InsertPane(unsigned id, int index);
    /// Removes pane `id`; false if there is none or it is the only one. Windows attached to
    /// it are hidden, those marked to be destroyed with it destroyed.
    bool RemovePane(unsigned id);
    /// Shows `window` inside pane `paneId` from now on; false if no such pane. With
    /// `destroyWithPane` the bar deletes the window when the pane or the bar goes.
    bool AttachPaneWindow(QWidget* window, unsigned paneId, bool destroyWithPane);

    bool ReadPaneState(int index, PaneState& state) const;
    bool WritePaneState(int index, const PaneState& state);
    void ChangePaneWidth(int index, int width);
    /// The pane's width becomes the width of its text.
    void FitPaneToText(int index);
    void ChangePaneStyle(int index, unsigned style);
    /// The tip of pane `paneId` becomes string `stringId`; it shows over the pane's current
    /// rectangle. False if no such pane.
    bool SetPaneTip(unsigned paneId, int stringId);
    /// The tip text of pane `paneId`, or empty.
    QString PaneTip(unsigned paneId) const;
    /// The tip that shows at `pos` (bar coordinates): the tip of the pane under it, or empty.
    QString TipAt(const QPoint& pos) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct PaneWindowEntry
    {
        QPointer<QWidget> window;
        unsigned paneId = 0;
        bool destroyWithPane = false;
    };

    std::vector<QRect> Layout() const;
    void PlacePaneWindows();
    void EnablePaneWindows(unsigned paneId, bool enabled);
    bool RebuildPanes(const std::vector<unsigned>& ids);
    int TextWidth(const QString& text) const;

    std::vector<PaneState> m_panes;
    std::vector<PaneWindowEntry> m_paneWindows;
    std::map<unsigned, QString> m_tips;
};

} // namespace corla
