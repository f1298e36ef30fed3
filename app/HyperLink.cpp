/*
 * Turns a plain label into a clickable link: mouse and keyboard both end in Open, and SetLink and
 * Open recolour it through UpdateColour, which follows the visited flag.
 */
#include "app/HyperLink.h"

#include "framework/Prompts.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace corla {

CHyperLink::CHyperLink(QWidget* parent)
    : QLabel(parent)
{
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); // as wide as its text
    UpdateColour();
}

void CHyperLink::SetLink(const QString& address)
{
    setText(address);
    setToolTip(address);
    m_target = QUrl(address);
    m_visited = false;
    UpdateColour();
    adjustSize();
}

bool CHyperLink::Open()
{
    if (!m_target.isValid()) {
        return false;
    }
    // Set before the hand-over, so the link takes the visited colour even when opening then fails.
    m_visited = true;
    UpdateColour();
    return UserPrompts().OpenUrl(m_target);
}

void CHyperLink::mouseReleaseEvent(QMouseEvent* event)
{
    // Letting go outside the label opens nothing, so a press can be taken back by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Open();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

void CHyperLink::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return
        || event->key() == Qt::Key_Enter) {
        Open();
        return;
    }
    QLabel::keyPressEvent(event);
}

void CHyperLink::UpdateColour()
{
    QPalette colours = palette();
    // Only WindowText is overwritten, so both link colours stay readable for the next change.
    colours.setColor(
        QPalette::WindowText, colours.color(m_visited ? QPalette::LinkVisited : QPalette::Link));
    setPalette(colours);
}

} // namespace corla
