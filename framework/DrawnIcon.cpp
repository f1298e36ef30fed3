/*
 * Runs the same drawing once per pixmap size, with the painter scaled by 1 and then by 2, so
 * callers use one set of coordinates.
 */
#include "framework/DrawnIcon.h"

#include <QPainter>
#include <QPixmap>

namespace corla {

QIcon DrawnIcon(const std::function<void(QPainter&)>& draw)
{
    QIcon icon;
    for (int size : {16, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(size / 16.0, size / 16.0);
        draw(painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace corla
