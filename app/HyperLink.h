#pragma once

#include <QLabel>
#include <QUrl>

namespace corla {

/// A link as a line of text: the address it shows is also its target. Underlined, in the
/// palette's link colour until it has been opened once, then in the visited-link colour.
/// A click (or Space or Enter while it has the focus) hands the target to the desktop's
/// handler through the user prompts. UI thread only.
class CHyperLink : public QLabel
{
    Q_OBJECT

public:
    explicit CHyperLink(QWidget* parent = nullptr);

    /// Shows `address` and makes it the target; the link counts as not visited again.
    void SetLink(const QString& address);
    QUrl Target() const { return m_target; }
    bool IsVisited() const { return m_visited; }
    /// Opens the target as a click does; false when the desktop could not.
    bool Open();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void UpdateColour();

    QUrl m_target;
    bool m_visited = false;
};

} // namespace corla
