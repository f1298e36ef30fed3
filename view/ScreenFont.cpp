#include "view/ScreenFont.h"

#include "view/DisplayCodePage.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>

#include <algorithm>

namespace corla {

namespace {

QFont FontAtPixelSize(QFont font, int pixelSize)
{
    font.setPixelSize(std::max(1, pixelSize));
    return font;
}

// The largest pixel size whose cell (ascent plus descent) is at most `cellHeight`. The ratio
// of the two is nearly constant for a face, so one estimate and a few steps find it.
int PixelSizeForCell(const QFont& font, int cellHeight)
{
    const int measured = QFontMetrics(FontAtPixelSize(font, cellHeight)).height();
    int size = measured > 0 ? std::max(1, cellHeight * cellHeight / measured) : cellHeight;
    for (int step = 0;
         step < 16 && size > 1 && QFontMetrics(FontAtPixelSize(font, size)).height() > cellHeight;
         ++step) {
        --size;
    }
    for (int step = 0;
         step < 16 && QFontMetrics(FontAtPixelSize(font, size + 1)).height() <= cellHeight;
         ++step) {
        ++size;
    }
    return size;
}

} // namespace

std::string DesktopFixedFace()
{
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family().toStdString();
}

CScreenFont::CScreenFont(const CFontDescription& description)
    : m_description(description)
{
    QFont font(QString::fromUtf8(description.faceName));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    if (!QFontInfo(font).fixedPitch()) {
        font.setFamily(QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
        if (!QFontInfo(font).fixedPitch()) {
            font.setFamily(QStringLiteral("DejaVu Sans Mono"));
        }
    }
    font.setWeight(static_cast<QFont::Weight>(std::clamp(description.weight, 1, 1000)));
    font.setItalic(description.italic);
    font.setUnderline(description.underline);
    font.setStrikeOut(description.strikeOut);
    font.setKerning(false);
    const int cell = std::min(description.height, 1000);
    if (cell > 0) {
        font.setPixelSize(PixelSizeForCell(font, cell));
    } else if (cell < 0) {
        font.setPixelSize(std::min(-description.height, 1000));
    }
    m_font = font;

    const QFontMetrics metrics(m_font);
    m_height = std::max(1, metrics.height());
    m_ascent = metrics.ascent();
    m_charWidth = std::max(1, metrics.horizontalAdvance(QLatin1Char('A')));

    m_raw = QRawFont::fromFont(m_font);
    QString all(256, Qt::Uninitialized);
    for (int byte = 0; byte < 256; ++byte) {
        const int shown = byte < 0x1F ? 0x1F : byte;
        all[byte] = QChar(DisplayCharToUnicode(static_cast<unsigned char>(shown)));
    }
    if (m_raw.isValid()) {
        const QList<quint32> glyphs = m_raw.glyphIndexesForString(all);
        for (int byte = 0; byte < 256 && byte < glyphs.size(); ++byte) {
            m_glyphs[byte] = glyphs[byte];
        }
    }
    m_description.faceName = QFontInfo(m_font).family().toStdString();
}

CFontDescription CScreenFont::ActualDescription() const
{
    return m_description;
}

// The glyphs of the 32 bytes from `byte & ~31` are drawn as the row painter draws them, each
// in the middle cell of a box three cells wide and three rows high; a pixel touched left or
// right of a box's middle cell means its glyph reaches out of its cell. One drawing for 32
// glyphs: most of a group is shown soon after one of it, and the drawing's set-up costs more
// than a glyph (which the glyph cache then keeps for the paint that asked).
void CScreenFont::MeasureInk(unsigned char byte) const
{
    constexpr int kGroup = 32;
    const int first = byte & ~(kGroup - 1);
    for (int i = 0; i < kGroup; ++i) {
        m_ink[static_cast<size_t>(first + i)] = Ink::OutOfCell;
    }
    if (!m_raw.isValid()) {
        return;
    }
    const int cw = m_charWidth;
    QImage image(kGroup * 3 * cw, 3 * m_height, QImage::Format_RGB32);
    image.fill(QColor(255, 255, 255));
    std::array<QPointF, kGroup> positions;
    for (int i = 0; i < kGroup; ++i) {
        positions[static_cast<size_t>(i)] = QPointF((3 * i + 1) * cw, m_height + m_ascent);
    }
    QGlyphRun run;
    run.setRawFont(m_raw);
    run.setRawData(m_glyphs.data() + first, positions.data(), kGroup);
    {
        QPainter painter(&image);
        painter.setPen(QColor(0, 0, 0));
        painter.drawGlyphRun(QPointF(0, 0), run);
    }
    std::array<bool, kGroup> out {};
    const QRgb white = QColor(255, 255, 255).rgb();
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int i = 0; i < kGroup; ++i) {
            const QRgb* box = pixels + 3 * i * cw;
            for (int x = 0; x < cw && !out[static_cast<size_t>(i)]; ++x) {
                out[static_cast<size_t>(i)] = box[x] != white || box[2 * cw + x] != white;
            }
        }
    }
    for (int i = 0; i < kGroup; ++i) {
        m_ink[static_cast<size_t>(first + i)] =
            out[static_cast<size_t>(i)] ? Ink::OutOfCell : Ink::InCell;
    }
}

} // namespace corla
