#include "view/ScreenFont.h"

#include "view/DisplayCodePage.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>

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

} // namespace corla
