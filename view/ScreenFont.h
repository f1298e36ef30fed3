#pragma once

#include <QFont>
#include <QRawFont>

#include <array>
#include <memory>
#include <string>

namespace corla {

/// How the view's screen fonts are made: the fields of the old font record the view keeps.
/// `height` > 0 is the cell height (ascent plus descent) in pixels, < 0 the character height
/// (the font's pixel size), 0 the toolkit's default size.
struct CFontDescription
{
    std::string faceName = "Courier";
    int height = 0;
    int width = 0;
    int weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    int charSet = 0;
    int outPrecision = 0;
    int clipPrecision = 0;
    int quality = 2; // proof quality
    int pitchAndFamily = 0;

    friend bool operator==(const CFontDescription&, const CFontDescription&) = default;
};

/// The face of the desktop's fixed-width font ("monospace" or the face the desktop names),
/// which the view takes when the settings name no face.
std::string DesktopFixedFace();

/// One made screen font with what drawing needs: the cell metrics and, for every display
/// byte, the glyph that stands for it. All characters are drawn in cells of `CharWidth`, so
/// a face whose characters differ in width still keeps the columns.
class CScreenFont
{
public:
    /// Makes the font of `description`. A face that is missing or not fixed-pitch is replaced
    /// by the system's fixed-pitch face (DejaVu Sans Mono on our systems).
    explicit CScreenFont(const CFontDescription& description);

    const QFont& Font() const { return m_font; }
    const QRawFont& RawFont() const { return m_raw; }
    int Height() const { return m_height; }
    int Ascent() const { return m_ascent; }
    int CharWidth() const { return m_charWidth; }
    /// The glyph drawn for display byte `byte`; bytes below 0x1F are drawn as 0x1F, which the
    /// face shows as its missing-character box.
    quint32 Glyph(unsigned char byte) const { return m_glyphs[byte]; }

    /// The description the font was made from, with the face actually used.
    CFontDescription ActualDescription() const;

    /// Whether the ink of the glyph of display byte `byte` stays inside its own cell across,
    /// so that cells holding only such glyphs can be drawn in any order with the same pixels.
    /// Found by drawing the glyph once, with the others of its group of 32 bytes, at the first
    /// question about one of them.
    bool InkStaysInCell(unsigned char byte) const
    {
        if (m_ink[byte] == Ink::Unknown) {
            MeasureInk(byte);
        }
        return m_ink[byte] == Ink::InCell;
    }

private:
    QFont m_font;
    QRawFont m_raw;
    int m_height = 1;
    int m_ascent = 0;
    int m_charWidth = 1;
    std::array<quint32, 256> m_glyphs {};
    CFontDescription m_description;
    enum class Ink : unsigned char
    {
        Unknown,
        InCell,
        OutOfCell,
    };
    void MeasureInk(unsigned char byte) const;
    mutable std::array<Ink, 256> m_ink {};
};

} // namespace corla
