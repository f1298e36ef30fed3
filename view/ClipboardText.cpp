#include "view/ClipboardText.h"

#include "view/DisplayCodePage.h"

#include <QMimeData>

namespace corla {

namespace {

// Calls `put` with the display byte of every character of `text`, a surrogate pair counting
// as one character; stops before the first zero character when `stopAtZero`.
template <class Put> void ForEachDisplayChar(const QString& text, bool stopAtZero, Put put)
{
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t ch = text[i].unicode();
        if (ch == 0 && stopAtZero) {
            return;
        }
        if (QChar::isHighSurrogate(ch) && i + 1 < size
            && QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i;
            put('?');
            continue;
        }
        const int byte = UnicodeToDisplayChar(ch);
        put(byte < 0 ? '?' : static_cast<char>(byte));
    }
}

} // namespace

QString DisplayToClipboardText(std::string_view display)
{
    QString out;
    out.reserve(static_cast<qsizetype>(display.size()));
    for (size_t i = 0; i < display.size(); ++i) {
        if (display[i] == '\r' && i + 1 < display.size() && display[i + 1] == '\n') {
            out.append(QChar(u'\n'));
            ++i;
            continue;
        }
        out.append(QChar(DisplayCharToUnicode(static_cast<unsigned char>(display[i]))));
    }
    return out;
}

std::string ClipboardTextToDisplay(const QString& text)
{
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    bool afterCr = false;
    ForEachDisplayChar(text, true, [&](char ch) {
        if (ch == '\n' && afterCr) {
            afterCr = false; // the second half of "\r\n", already written
            return;
        }
        afterCr = ch == '\r';
        if (ch == '\r' || ch == '\n') {
            out.append("\r\n");
        } else {
            out.push_back(ch);
        }
    });
    return out;
}

std::string TypedTextToDisplay(const QString& text)
{
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    ForEachDisplayChar(text, false, [&](char ch) { out.push_back(ch); });
    return out;
}

namespace {

// Beside the desktop's Unicode text, our own copies carry the display bytes as they are:
// the Unicode form ends at a zero character and turns a line feed inside a line into a line
// break, so a copy of such a line pasted back would otherwise not be the text copied.
const QString kDisplayBytesFormat = QStringLiteral("application/x-corla-display-text");

} // namespace

QMimeData* DisplayTextMimeData(std::string_view display)
{
    if (display.empty()) {
        return nullptr;
    }
    auto* mime = new QMimeData;
    mime->setText(DisplayToClipboardText(display));
    mime->setData(
        kDisplayBytesFormat, QByteArray(display.data(), static_cast<qsizetype>(display.size())));
    return mime;
}

bool MimeDataToDisplay(const QMimeData* data, std::string& out)
{
    if (data == nullptr || !data->hasText()) {
        return false;
    }
    if (data->hasFormat(kDisplayBytesFormat)) {
        const QByteArray bytes = data->data(kDisplayBytesFormat);
        out.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
        return true;
    }
    out = ClipboardTextToDisplay(data->text());
    return true;
}

} // namespace corla
