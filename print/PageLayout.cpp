#include "print/PageLayout.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace corla {

namespace {

// Words longer than this are measured character by character: they are cut anyway, and one
// measurement of a word of megabytes would cost as much as the whole line.
constexpr std::size_t kLongWord = 256;

int ClampToInt(long long value)
{
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

} // namespace

CPrintRect CPrintRect::Normalized() const
{
    return {
        std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
}

int MulDiv(int value, int numerator, int denominator)
{
    if (denominator == 0) {
        return -1;
    }
    const long long product = static_cast<long long>(value) * numerator;
    const long long divisor = std::llabs(denominator);
    const long long quotient = (std::llabs(product) + divisor / 2) / divisor;
    return ClampToInt((product < 0) != (denominator < 0) ? -quotient : quotient);
}

std::string PageFooterText(std::string_view format, int page, int pageCount)
{
    std::string text;
    const int numbers[] = {page, pageCount};
    std::size_t used = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char ch = format[i];
        if (ch == '%' && i + 1 < format.size()) {
            if (format[i + 1] == '%') {
                text.push_back('%');
                ++i;
                continue;
            }
            if (format[i + 1] == 'd' && used < std::size(numbers)) {
                text += std::to_string(numbers[used++]);
                ++i;
                continue;
            }
        }
        text.push_back(ch);
    }
    return text;
}

int HimetricToDevice(int himetric, int dotsPerInch)
{
    // 2540 hundredths of a millimetre to the inch.
    return MulDiv(himetric, dotsPerInch, 2540);
}

CPageLayout::CPageLayout(IPrintTextMetrics& metrics, IPrintLines& lines)
    : m_metrics(metrics)
    , m_lines(lines)
{
    std::fill(std::begin(m_charWidths), std::end(m_charWidths), -1);
}

void CPageLayout::Clear()
{
    m_pageStarts.clear();
    m_lineHeight = 0;
    m_textArea = m_header = m_footer = {};
}

void CPageLayout::Layout(
    const CPrintRect& drawing, const CPageMargins& margins, bool header, bool footer, int tabSize)
{
    Clear();
    // The font may have changed since the last job.
    std::fill(std::begin(m_charWidths), std::end(m_charWidths), -1);
    m_tabSize = std::max(1, tabSize);
    m_lineHeight = std::max(1, m_metrics.TextHeight());

    const CPrintRect page = drawing.Normalized();
    // Margins wider than the page leave an empty area, not an inverted one.
    auto inset = [](int margin, int room) { return std::clamp(margin, 0, room); };
    CPrintRect area = page;
    area.left += inset(margins.left, page.Width());
    area.right -= inset(margins.right, area.Width());
    area.top += inset(margins.top, page.Height());
    area.bottom -= inset(margins.bottom, area.Height());
    const int band = m_lineHeight + m_lineHeight / 2;
    const int headerBand = header ? std::min(band, area.Height()) : 0;
    area.top += headerBand;
    const int footerBand = footer ? std::min(band, area.Height()) : 0;
    area.bottom -= footerBand;
    m_textArea = area;
    if (header) {
        m_header = {area.left, area.top - headerBand, area.right, area.top};
    }
    if (footer) {
        m_footer = {area.left, area.bottom, area.right, area.bottom + footerBand};
    }

    // A line that ends exactly on the bottom still fits; one taller than the area stands alone
    // on its page, since the line after it passes the bottom at once.
    const int count = std::max(1, m_lines.PrintLineCount());
    m_pageStarts.push_back(0);
    long long bottom = area.top + LineExtent(0);
    for (int line = 1; line < count; ++line) {
        const long long height = LineExtent(line);
        if (bottom + height > area.bottom) {
            m_pageStarts.push_back(line);
            bottom = area.top + height;
        } else {
            bottom += height;
        }
    }
}

int CPageLayout::PageStart(int page) const
{
    if (page < 1 || m_pageStarts.empty()) {
        return 0;
    }
    if (page > PageCount()) {
        return std::max(1, m_lines.PrintLineCount());
    }
    return m_pageStarts[static_cast<std::size_t>(page - 1)];
}

int CPageLayout::CharWidth(unsigned char ch)
{
    int& width = m_charWidths[ch];
    if (width < 0) {
        const char c = static_cast<char>(ch);
        width = std::max(0, m_metrics.TextWidth(std::string_view(&c, 1)));
    }
    return width;
}

int CPageLayout::RunWidth(std::string_view run)
{
    if (run.size() <= kLongWord) {
        return std::max(0, m_metrics.TextWidth(run));
    }
    long long width = 0;
    for (const char ch : run) {
        width += CharWidth(static_cast<unsigned char>(ch));
    }
    return ClampToInt(width);
}

std::vector<CPrintRowSpan> CPageLayout::WrapLine(std::string_view text, std::string& expanded)
{
    expanded.clear();
    for (const char ch : text) {
        if (ch == '\t') {
            const std::size_t spaces = static_cast<std::size_t>(m_tabSize)
                - expanded.size() % static_cast<std::size_t>(m_tabSize);
            expanded.append(spaces, ' ');
        } else {
            expanded.push_back(ch);
        }
    }

    std::vector<CPrintRowSpan> rows;
    const int n = static_cast<int>(expanded.size());
    if (n == 0) {
        rows.push_back({0, 0});
        return rows;
    }
    const long long width = m_textArea.Width();
    const std::string_view all = expanded;
    auto isBlank = [&](int i) { return all[static_cast<std::size_t>(i)] == ' '; };
    // The width of the run of blanks (or of non-blanks) from `from`, and in `end` where the
    // run ends. A long run is summed character by character and only until it is wider than
    // `limit`: then `end` stops inside it, and a word of megabytes costs one row's width.
    auto measure = [&](int from, bool blank, long long limit, int& end) -> long long {
        int i = from;
        while (i < n && isBlank(i) == blank && i - from <= static_cast<int>(kLongWord)) {
            ++i;
        }
        if (i - from <= static_cast<int>(kLongWord) && (i == n || isBlank(i) != blank)) {
            end = i;
            return i == from ? 0
                             : RunWidth(all.substr(static_cast<std::size_t>(from),
                                 static_cast<std::size_t>(i - from)));
        }
        long long sum = 0;
        for (i = from; i < n && isBlank(i) == blank && sum <= limit; ++i) {
            sum += CharWidth(static_cast<unsigned char>(all[static_cast<std::size_t>(i)]));
        }
        end = i;
        return sum;
    };
    // Not even the row's first word fits: it is cut where the row is full, after one
    // character at least, so that every row makes progress.
    auto cut = [&](int from) {
        long long used = 0;
        int i = from;
        while (i < n) {
            const int w = CharWidth(static_cast<unsigned char>(all[static_cast<std::size_t>(i)]));
            if (i > from && used + w > width) {
                break;
            }
            used += w;
            ++i;
        }
        return i;
    };

    int p = 0;
    while (p < n) {
        const int rowStart = p;
        long long used = 0;
        int rowEnd = rowStart; // end of the last word that fits
        int next = n;
        int q = rowStart;
        while (true) {
            int spaceEnd = q;
            const long long spaces = measure(q, true, width - used, spaceEnd);
            const bool spacesWhole = spaceEnd == n || !isBlank(spaceEnd);
            if (spacesWhole && spaceEnd == n) {
                // Blanks at the line's end stay on its last row, where they show nothing.
                rowEnd = n;
                next = n;
                break;
            }
            int wordEnd = spaceEnd;
            const long long word = spacesWhole && used + spaces <= width
                ? measure(spaceEnd, false, width - used - spaces, wordEnd)
                : 0;
            const bool wordWhole = wordEnd > spaceEnd && (wordEnd == n || isBlank(wordEnd));
            if (wordWhole && used + spaces + word <= width) {
                used += spaces + word;
                rowEnd = q = next = wordEnd;
                if (q == n) {
                    break;
                }
                continue;
            }
            if (rowEnd > rowStart) {
                // The blanks before the word that does not fit are the break.
                next = spaceEnd;
                while (next < n && isBlank(next)) {
                    ++next;
                }
                break;
            }
            rowEnd = next = cut(rowStart);
            break;
        }
        rows.push_back({rowStart, rowEnd - rowStart});
        p = next;
    }
    return rows;
}

long long CPageLayout::LineExtent(int line)
{
    const std::size_t rows = WrapLine(m_lines.PrintLineText(line), m_expanded).size();
    return static_cast<long long>(rows) * m_lineHeight;
}

std::vector<CPrintedRow> CPageLayout::PageRows(int page)
{
    std::vector<CPrintedRow> printed;
    if (page < 1 || page > PageCount()) {
        return printed;
    }
    const int first = PageStart(page);
    const int end = PageStart(page + 1);
    long long y = m_textArea.top;
    for (int line = first; line < end && y < m_textArea.bottom; ++line) {
        const std::vector<CPrintRowSpan> rows = WrapLine(m_lines.PrintLineText(line), m_expanded);
        for (const CPrintRowSpan& row : rows) {
            if (y >= m_textArea.bottom) {
                break;
            }
            printed.push_back({line, m_textArea.left, static_cast<int>(y),
                m_expanded.substr(
                    static_cast<std::size_t>(row.start), static_cast<std::size_t>(row.length))});
            y += m_lineHeight;
        }
    }
    return printed;
}

} // namespace corla
