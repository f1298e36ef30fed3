#pragma once

// Text crossing between the view's display bytes (Windows-1251, lines joined by "\r\n") and
// the desktop's Unicode text (lines joined by "\n"): the clipboard, drops and typed characters.

#include <QString>

class QMimeData;

#include <string>
#include <string_view>

namespace corla {

/// Display text as the desktop's clipboard text: each byte as its Unicode character, each
/// "\r\n" as one line feed.
QString DisplayToClipboardText(std::string_view display);

/// Clipboard text as display text: characters Windows-1251 lacks become "?" (one for each
/// character, also outside the Basic Multilingual Plane); every line break ("\r\n", "\n" or
/// "\r") becomes "\r\n". The text ends at its first zero character, as a zero-terminated
/// clipboard text would.
std::string ClipboardTextToDisplay(const QString& text);

/// Typed text as display characters: "?" for each character Windows-1251 lacks, other
/// characters (control characters included) as their display bytes.
std::string TypedTextToDisplay(const QString& text);

/// The form our own copies and drags carry display text in: the desktop's Unicode text and,
/// beside it, the display bytes as they are. Null for empty text; the caller owns the result.
QMimeData* DisplayTextMimeData(std::string_view display);

/// The display text that `data` carries: our display bytes when present, else its Unicode
/// text converted as ClipboardTextToDisplay does. False when it carries no text.
bool MimeDataToDisplay(const QMimeData* data, std::string& out);

} // namespace corla
