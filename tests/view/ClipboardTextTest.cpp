/*
 * Checks how text changes between the view's one-byte display code page and the Unicode clipboard,
 * in both directions, and how typed characters arrive. Copying turns CRLF into a line feed, while
 * pasting brings every tested kind of line break to CRLF, so a bare line feed comes back from the
 * trip as CRLF.
 */
#include "view/ClipboardText.h"

#include "view/DisplayCodePage.h"

#include <gtest/gtest.h>

namespace corla {
namespace {

std::string Cp(const char* utf8)
{
    return QStringToDisplay(QString::fromUtf8(utf8));
}

TEST(ClipboardText, CopyGivesUnicodeWithLineFeeds)
{
    EXPECT_EQ(DisplayToClipboardText(Cp("Привет\r\nмир\r\n")), QString::fromUtf8("Привет\nмир\n"));
    // A line feed inside a line is a character of its own and crosses as one.
    EXPECT_EQ(DisplayToClipboardText("a\nb"), QStringLiteral("a\nb"));
    EXPECT_EQ(DisplayToClipboardText("\x88\x96\xB9"), QString::fromUtf8("€–№"));
    EXPECT_TRUE(DisplayToClipboardText("").isEmpty());
}

TEST(ClipboardText, PasteGivesDisplayTextWithCrLf)
{
    struct Case
    {
        const char* name;
        QString clipboard;
        std::string display;
    };
    // In EmptyLines the lone CR before CRLF is a break of its own, so two breaks come out. The
    // emoji is two UTF-16 units yet gives one question mark.
    const Case cases[] = {
        {"LineFeed", QStringLiteral("a\nb"), "a\r\nb"},
        {"CrLfStays", QStringLiteral("a\r\nb"), "a\r\nb"},
        {"LoneCr", QStringLiteral("a\rb"), "a\r\nb"},
        {"EmptyLines", QStringLiteral("a\n\nb\r\r\nc"), "a\r\n\r\nb\r\n\r\nc"},
        {"TrailingBreak", QStringLiteral("x\n"), "x\r\n"},
        {"Cyrillic", QString::fromUtf8("Ёж\nёж"), Cp("Ёж\r\nёж")},
        {"MissingCharacters", QString::fromUtf8("€→ä😀."), "\x88???."},
        {"EndsAtZero", QString::fromUtf8("ab\0cd", 5), "ab"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClipboardTextToDisplay(c.clipboard), c.display) << c.name;
    }
}

TEST(ClipboardText, EveryDisplayByteRoundTrips)
{
    std::string all;
    for (int b = 1; b < 256; ++b) {
        // CR and LF are left out because pasting rewrites them, and zero because pasting stops
        // there.
        if (b != '\r' && b != '\n') {
            all.push_back(static_cast<char>(b));
        }
    }
    const std::string text = all + "\r\n" + all + "\r\n";
    EXPECT_EQ(ClipboardTextToDisplay(DisplayToClipboardText(text)), text);
}

TEST(ClipboardText, TypedCharacters)
{
    EXPECT_EQ(TypedTextToDisplay(QString::fromUtf8("ж")), "\xE6");
    EXPECT_EQ(TypedTextToDisplay(QString::fromUtf8("a→😀b")), "a??b");
    // A typed CR stays one byte; pasted, it would become CRLF.
    EXPECT_EQ(TypedTextToDisplay(QStringLiteral("\r")), "\r");
}

} // namespace
} // namespace corla
