#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corla {

/// A rectangle in device units of the printer; right and bottom are one past the last unit.
struct CPrintRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    /// Left not greater than right, top not greater than bottom.
    CPrintRect Normalized() const;
    friend constexpr bool operator==(const CPrintRect&, const CPrintRect&) = default;
};

/// Page margins, in hundredths of a millimetre or, once converted, in device units.
struct CPageMargins
{
    int left = 1000;
    int top = 1000;
    int right = 1000;
    int bottom = 1000;
    friend constexpr bool operator==(const CPageMargins&, const CPageMargins&) = default;
};

/// What the page layout needs to know of the printer font. Widths and heights in device units.
class IPrintTextMetrics
{
public:
    /// Height of the text "X".
    virtual int TextHeight() = 0;
    /// Width of a run of display characters (Windows-1251) without tabs.
    virtual int TextWidth(std::string_view run) = 0;

protected:
    ~IPrintTextMetrics() = default; // never deleted through this interface
};

/// The document's lines as the layout reads them, in display characters.
class IPrintLines
{
public:
    /// At least 1: an empty document has one empty line.
    virtual int PrintLineCount() = 0;
    /// Valid until the next call.
    virtual std::string_view PrintLineText(int line) = 0;

protected:
    ~IPrintLines() = default;
};

/// One printed row of a line: `length` characters from `start` of the line's expanded text.
struct CPrintRowSpan
{
    int start = 0;
    int length = 0;
    friend constexpr bool operator==(CPrintRowSpan, CPrintRowSpan) = default;
};

/// A row as it is drawn: its text (display characters, tabs expanded) with the top left corner
/// of its cell, one line height tall.
struct CPrintedRow
{
    int line = 0;
    int x = 0;
    int y = 0;
    std::string text;
};

/// Hundredths of a millimetre to device units at `dotsPerInch`, rounded to the nearest unit.
int HimetricToDevice(int himetric, int dotsPerInch);

/// value * numerator / denominator rounded half away from zero; -1 when `denominator` is 0.
int MulDiv(int value, int numerator, int denominator);

/// The footer of page `page`: each "%d" of `format` (string 20328, "Page %d/%d") takes the page
/// and then the page count, "%%" gives "%"; anything else stays as written, so a language
/// module's text can never read more numbers than there are.
std::string PageFooterText(std::string_view format, int page, int pageCount);

/// The pages of one print job: the text area inside the margins and the header and footer
/// bands, each line's rows wrapped at the text area's width, and the first line of every page.
/// It keeps references to the metrics and the lines; both must outlive it. Not thread-safe.
class CPageLayout
{
public:
    CPageLayout(IPrintTextMetrics& metrics, IPrintLines& lines);

    /// Lays the pages out afresh. `drawing` is normalised first; `margins` are in device units
    /// (negative ones count as 0); `tabSize` columns per tab stop (at least 1).
    void Layout(const CPrintRect& drawing, const CPageMargins& margins, bool header, bool footer,
        int tabSize);
    /// Back to the state before Layout: no pages, line height 0.
    void Clear();
    bool IsLaidOut() const { return !m_pageStarts.empty(); }

    /// Height of "X"; 0 before Layout.
    int LineHeight() const { return m_lineHeight; }
    /// The drawing rectangle (normalised) less the margins and the bands; never inverted.
    const CPrintRect& TextArea() const { return m_textArea; }
    /// One and a half line heights above and below the text area; empty when switched off.
    const CPrintRect& HeaderBand() const { return m_header; }
    const CPrintRect& FooterBand() const { return m_footer; }

    int PageCount() const { return static_cast<int>(m_pageStarts.size()); }
    /// First line of page `page` (from 1); the line count for the page after the last.
    int PageStart(int page) const;
    const std::vector<int>& PageStarts() const { return m_pageStarts; }

    /// Expands the tabs of `text` into `expanded` and cuts it into rows that fit the text
    /// area's width: at the last blank before a word that would not fit (the blanks at a break
    /// are left out), inside a word only when it is wider than a row on its own. Every row but
    /// an empty line's holds at least one character.
    std::vector<CPrintRowSpan> WrapLine(std::string_view text, std::string& expanded);
    /// The height of `line`: its row count times the line height.
    long long LineExtent(int line);

    /// The rows drawn on page `page` (from 1), top to bottom; a row that starts below the text
    /// area's bottom (the rest of a line taller than a page) is left out.
    std::vector<CPrintedRow> PageRows(int page);

private:
    int CharWidth(unsigned char ch);
    int RunWidth(std::string_view run);

    IPrintTextMetrics& m_metrics;
    IPrintLines& m_lines;
    int m_lineHeight = 0;
    int m_tabSize = 4;
    CPrintRect m_textArea;
    CPrintRect m_header;
    CPrintRect m_footer;
    std::vector<int> m_pageStarts;
    int m_charWidths[256];
    std::string m_expanded;
};

} // namespace corla
