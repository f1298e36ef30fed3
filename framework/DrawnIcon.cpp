#include "framework/DrawnIcon.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>

namespace corla {

namespace {

class CDrawnIconEngine final : public QIconEngine
{
public:
    explicit CDrawnIconEngine(std::function<void(QPainter&)> draw)
        : m_draw(std::move(draw))
    { }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(rect.topLeft());
        painter->scale(rect.width() / 16.0, rect.height() / 16.0);
        if (mode == QIcon::Disabled) {
            painter->setOpacity(0.4);
        }
        m_draw(*painter);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // `size` is in device pixels already; the icon gives the pixmap its ratio.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal) override
    {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        {
            QPainter painter(&pixmap);
            paint(&painter, QRect(QPoint(), size), QIcon::Normal, state);
        }
        if (mode == QIcon::Disabled || mode == QIcon::Selected) {
            // Greyed or tinted the way the style does it for every other icon.
            const QStyleOption option;
            pixmap = QApplication::style()->generatedIconPixmap(mode, pixmap, &option);
        }
        return pixmap;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new CDrawnIconEngine(m_draw); }
    QString key() const override { return QStringLiteral("corla-drawn"); }

private:
    std::function<void(QPainter&)> m_draw;
};

} // namespace

QIcon DrawnIcon(const std::function<void(QPainter&)>& draw)
{
    return QIcon(new CDrawnIconEngine(draw));
}

} // namespace corla
