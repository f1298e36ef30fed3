#include "EditFixture.h"
#include "resources/ResourceIds.h"

#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>

namespace corla::test {
namespace {

class ClipboardCommands : public EditFixture
{
protected:
    static QClipboard& Clipboard() { return *QApplication::clipboard(); }
    static void SetClipboard(const char* utf8) { Clipboard().setText(QString::fromUtf8(utf8)); }
    static std::string ClipboardUtf8() { return Clipboard().text().toStdString(); }
};

TEST_F(ClipboardCommands, CopyAndPasteCyrillicLinesRoundTrip)
{
    OpenMarked("x^Привет,\nмир!|y");
    Type("{C-c}");
    EXPECT_EQ(ClipboardUtf8(), "Привет,\nмир!");
    // Copying changes no text and must leave no undo step.
    EXPECT_FALSE(m_buffer->CanUndo());

    Type("{End}{Enter}{C-v}");
    EXPECT_EQ(Marked(), "xПривет,\nмир!y\nПривет,\nмир!|");
    EXPECT_EQ(UndoName(), "Pasting");

    // Line breaks of every kind arrive as line breaks, characters without a Windows-1251 byte
    // as "?".
    OpenMarked("<|>");
    SetClipboard("Ёж\nёж\r\nx\ry €→");
    Type("{C-v}");
    // The euro sign has a Windows-1251 byte and survives, while the arrow has none. The loss
    // happens on pasting, so the copy made next also holds "?".
    EXPECT_EQ(Marked(), "<Ёж\nёж\nx\ny €?|>");
    Type("{C-a}{C-c}");
    EXPECT_EQ(ClipboardUtf8(), "<Ёж\nёж\nx\ny €?>");
}

TEST_F(ClipboardCommands, LetterAfterPasteJoinsThePasteStep)
{
    OpenMarked("a|b");
    SetClipboard("XY");
    Type("{C-v}z");
    EXPECT_EQ(Marked(), "aXYz|b");
    // The "z" merged into the paste, so one Undo removes "XY" and "z" together.
    Type("{C-z}");
    EXPECT_EQ(Marked(), "a|b");
    EXPECT_FALSE(m_buffer->CanUndo());
}

TEST_F(ClipboardCommands, PasteOverSelectionIsOneStepNamedForTheDeletion)
{
    OpenMarked("a^bc|d");
    SetClipboard("1\n2");
    Type("{C-v}");
    EXPECT_EQ(Marked(), "a1\n2|d");
    // Deletion and insertion share one step, and a step is named by its first action, here the
    // removal of "bc".
    EXPECT_EQ(UndoName(), "Deleting Selection");
    Type("{C-z}");
    EXPECT_EQ(Text(), "abcd");
    EXPECT_FALSE(m_buffer->CanUndo());

    // Without text on the clipboard the selection still goes.
    OpenMarked("a^bc|d");
    Clipboard().clear();
    EXPECT_FALSE(Update(ID_EDIT_PASTE).IsEnabled());
    // The disabled menu item does not hold the key back: the command still runs and deletes the
    // selection, with nothing to insert.
    Type("{C-v}");
    EXPECT_EQ(Marked(), "a|d");
}

TEST_F(ClipboardCommands, CutPutsTheTextOnTheClipboardAndDeletesIt)
{
    OpenMarked("one |two\nthr^ee");
    EXPECT_TRUE(Update(ID_EDIT_CUT).IsEnabled());
    Type("{C-x}");
    EXPECT_EQ(ClipboardUtf8(), "two\nthr");
    EXPECT_EQ(Marked(), "one |ee");
    EXPECT_EQ(UndoName(), "Cutting");
    EXPECT_FALSE(Update(ID_EDIT_CUT).IsEnabled());
    EXPECT_FALSE(Update(ID_EDIT_COPY).IsEnabled());
}

TEST_F(ClipboardCommands, ReadOnlyViewCopiesButNeitherCutsNorPastes)
{
    OpenMarked("^ab|c");
    m_buffer->SetReadOnly(true);
    SetClipboard("old");
    EXPECT_FALSE(Update(ID_EDIT_CUT).IsEnabled());
    EXPECT_FALSE(Update(ID_EDIT_PASTE).IsEnabled());
    EXPECT_TRUE(Update(ID_EDIT_COPY).IsEnabled());
    Type("{C-x}{C-v}");
    // The old text is still there, so a cut in a read-only view does not even copy.
    EXPECT_EQ(ClipboardUtf8(), "old");
    EXPECT_EQ(Marked(), "^ab|c");
    Type("{C-c}");
    EXPECT_EQ(ClipboardUtf8(), "ab");
}

TEST_F(ClipboardCommands, CommandsNeedTheFocus)
{
    OpenMarked("^abc|");
    SetClipboard("old");
    QLineEdit search;
    search.show();
    search.activateWindow();
    search.setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&search));
    QApplication::processEvents();
    ASSERT_FALSE(m_view->HasFocusFlag());

    for (int id : {ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, ID_EDIT_SELECT_ALL}) {
        // True means that the view takes the command as handled, although without the focus it
        // does nothing.
        EXPECT_TRUE(Command(id)) << id;
    }
    EXPECT_EQ(ClipboardUtf8(), "old");
    EXPECT_EQ(Marked(), "^abc|");
    Focus();
    Type("{C-c}");
    EXPECT_EQ(ClipboardUtf8(), "abc");
}

TEST_F(ClipboardCommands, EmptyTextLeavesTheClipboardAlone)
{
    OpenMarked("|");
    SetClipboard("keep");
    EXPECT_FALSE(m_view->Clipboard().Put(""));
    EXPECT_EQ(ClipboardUtf8(), "keep");
    std::string text;
    EXPECT_TRUE(m_view->Clipboard().Get(text));
    EXPECT_EQ(text, "keep");
    Clipboard().clear();
    EXPECT_FALSE(m_view->Clipboard().Get(text));
}

TEST_F(ClipboardCommands, ReplaceSelectionSelectsTheNewText)
{
    OpenMarked("a^bc|d");
    EXPECT_TRUE(m_view->ReplaceSelection("XYZ\r\nW", true));
    EXPECT_EQ(Marked(), "a^XYZ\nW|d");
    // The selected "bc" is deleted first and gives the step its name. Without a selection, as
    // further down, the insertion is the first action and the name is "Replacing".
    EXPECT_EQ(UndoName(), "Unknown Action");
    Type("{C-z}");
    EXPECT_EQ(Text(), "abcd");
    EXPECT_FALSE(m_buffer->CanUndo());

    OpenMarked("ab|c");
    EXPECT_TRUE(m_view->ReplaceSelection("Z", true));
    EXPECT_EQ(Marked(), "ab^Z|c");
    EXPECT_EQ(UndoName(), "Replacing");
    m_buffer->SetReadOnly(true);
    EXPECT_FALSE(m_view->ReplaceSelection("Q", true));
    EXPECT_FALSE(m_view->DeleteSelection());
    EXPECT_EQ(Marked(), "ab^Z|c");
}

// A line holding a zero byte or a line feed of its own comes back from the clipboard as it
// was copied.
TEST_F(ClipboardCommands, OwnCopyPastesBackZeroBytesAndLoneLineFeeds)
{
    const std::string odd("a\0b\nc", 5);
    Open({odd, "d"});
    m_buffer->ResetUndo();
    Type("{C-a}{C-c}");
    EXPECT_EQ(ClipboardUtf8(), std::string("a\0b\nc\nd", 7));
    Type("{Down}{End}{Enter}{C-v}");
    ASSERT_EQ(m_buffer->GetLineCount(), 4);
    EXPECT_EQ(m_buffer->GetLineChars(2), odd);
    EXPECT_EQ(m_buffer->GetLineChars(3), "d");
    EXPECT_EQ(m_view->GetCaret(), (CTextPos {1, 3}));

    // Text from elsewhere is converted as before.
    SetClipboard("x\ny");
    std::string text;
    ASSERT_TRUE(m_view->Clipboard().Get(text));
    EXPECT_EQ(text, "x\r\ny");
}

} // namespace
} // namespace corla::test
