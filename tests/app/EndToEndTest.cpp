#include "tests/app/ShellFixture.h"
#include "view/CorlaTextView.h"

#include <QFile>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

namespace corla {
namespace {

/// A user at the keyboard of the real program: open a file, edit it, undo and redo, save,
/// close, open it again.
class EndToEndTest : public ShellTest
{
protected:
    // Null when no window is open, and also when the active window holds another kind of view.
    CCorlaTextView* ActiveView()
    {
        CMDIChildWnd* child = Frame().MDIGetActive();
        return child != nullptr ? dynamic_cast<CCorlaTextView*>(child->ViewTarget()) : nullptr;
    }

    /// Opens `path` in the program and gives its view the keyboard.
    CCorlaTextView* OpenAndFocus(const QString& path)
    {
        if (App().MainWindow() == nullptr) {
            // The ASSERT macros return void and cannot be used in a function with a result. EXPECT
            // records the failure, and the null view is what makes the tests stop.
            EXPECT_TRUE(Start({path}));
        } else {
            EXPECT_NE(App().OpenDocumentFile(path), nullptr);
        }
        EXPECT_TRUE(WaitForLoads());
        CCorlaTextView* view = ActiveView();
        if (view == nullptr) {
            return nullptr;
        }
        Frame().activateWindow();
        // A widget gets the keyboard focus only in the active window, so the window is waited for
        // before setFocus().
        EXPECT_TRUE(QTest::qWaitForWindowActive(&Frame()));
        view->setFocus();
        Settle();
        EXPECT_TRUE(view->HasFocusFlag());
        return view;
    }

    /// Types UTF-8 text, one key event a character, into the focused widget.
    static void TypeText(QWidget* target, const char* utf8)
    {
        for (const QChar ch : QString::fromUtf8(utf8)) {
            // The character travels as the event's text under an unknown key code, so letters
            // without a key of their own can be typed. A character beyond 16 bits would arrive as
            // two halves.
            QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        }
        Settle();
    }

    static void Press(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(target, key, modifiers);
        Settle();
    }

    /// The state of status pane `id` after an idle update.
    PaneState Pane(unsigned id)
    {
        // Pane texts and styles are brought up to date by this call; without it the state from
        // before the last key could be read.
        Frame().UpdateCommandUI();
        for (const PaneState& pane : Panes()) {
            if (pane.id == id) {
                return pane;
            }
        }
        // Records the failure and goes on with an empty state, since a function with a result
        // cannot assert.
        ADD_FAILURE() << "no pane " << id;
        return {};
    }

    // Copies the lines without their line ends. A final line end adds no empty last line: the
    // three-line file below gives three entries.
    static std::vector<std::string> Lines(const CCorlaTextBuffer& buffer)
    {
        std::vector<std::string> lines;
        for (int line = 0; line < buffer.GetLineCount(); ++line) {
            lines.emplace_back(buffer.GetLineChars(line));
        }
        return lines;
    }

    /// Windows-1251 bytes of UTF-8 text.
    static QByteArray Cp1251(const char* utf8)
    {
        QByteArray out;
        for (const QChar ch : QString::fromUtf8(utf8)) {
            const char16_t u = ch.unicode();
            // А..я are contiguous in both sets: П is U+041F, so 0xC0 + 0x0F = 0xCF. ё lies outside
            // the run: U+0451 would give 0x101, which does not fit a byte.
            out.append(u < 0x80 ? static_cast<char>(u)
                                : static_cast<char>(0xC0 + (u - 0x0410))); // А..я only
        }
        return out;
    }
};

TEST_F(EndToEndTest, Windows1251CrLfFile)
{
    const QString path = MakeFile("письмо.txt", Cp1251("Привет\r\n    {мир\r\n"));
    CCorlaTextView* view = OpenAndFocus(path);
    ASSERT_NE(view, nullptr);
    CCorlaDoc* document = ActiveDocument();
    ASSERT_EQ(document->DocumentBuffer().GetCodePage(), 1251);
    ASSERT_EQ(document->DocumentBuffer().GetLineEndStyle(), kLineEndDos);

    TypeText(view, "Ой, ");
    // Both numbers count from 1. Four typed characters put the caret at symbol 5, and "Ой, Привет"
    // has 10 characters and so 11 caret places.
    EXPECT_EQ(Pane(ID_INDICATOR_POSITION).text, "\tLine: 1/2, symbol: 5/11, selected: 0\t");
    EXPECT_EQ(Pane(ID_INDICATOR_EDIT_MODE).text, " Write ");
    EXPECT_EQ(Pane(ID_INDICATOR_EDIT_MODE).style & SBPS_DISABLED, 0u);
    EXPECT_EQ(Pane(ID_INDICATOR_LINE_END).text, " DOS ");
    // The overwrite pane is disabled while typing inserts. Insert is pressed twice below, so that
    // the rest of the test inserts again.
    EXPECT_NE(Pane(ID_INDICATOR_OVR).style & SBPS_DISABLED, 0u);
    Press(view, Qt::Key_Insert);
    EXPECT_EQ(Pane(ID_INDICATOR_OVR).style & SBPS_DISABLED, 0u);
    Press(view, Qt::Key_Insert);
    Press(view, Qt::Key_End, Qt::ControlModifier);
    Press(view, Qt::Key_Return); // four spaces and a tab of indentation
    TypeText(view, "да}"); // the brace takes the first of them away
    Press(view, Qt::Key_Return);
    TypeText(view, "лишнее слово");
    // Steps, newest first: " слово"; the indentation with "лишнее"; the line break; the
    // brace's unindent.
    for (int i = 0; i < 4; ++i) {
        Press(view, Qt::Key_Z, Qt::ControlModifier);
    }
    // The fourth undo gave the brace's line its fourth space back. This redo takes it away again,
    // which leaves the three spaces and a tab expected in the file.
    Press(view, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_TRUE(document->IsModified());
    EXPECT_TRUE(Frame().ExecuteCommand(ID_FILE_SAVE));
    EXPECT_FALSE(document->IsModified());

    // The last line keeps the file's final line end; the line the user made takes the
    // document's.
    const QByteArray expected = Cp1251("Ой, Привет\r\n    {мир\r\n   \tда}\r\n");
    EXPECT_EQ(ReadFile(path), expected);

    ASSERT_TRUE(Frame().ExecuteCommand(ID_FILE_CLOSE));
    Settle();
    // The view is fetched anew and the document asked for again, because the earlier pointers
    // belong to the window just closed.
    view = OpenAndFocus(path);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(Lines(ActiveDocument()->DocumentBuffer()),
        (std::vector<std::string> {Cp1251("Ой, Привет").toStdString(),
            Cp1251("    {мир").toStdString(), Cp1251("   \tда}").toStdString()}));
    EXPECT_FALSE(ActiveDocument()->IsModified());
    // Opening alone must neither mark the document as modified nor write to the file.
    EXPECT_EQ(ReadFile(path), expected);
}

TEST_F(EndToEndTest, Utf8LineFeedFileKeepsCharactersTheViewCannotShow)
{
    const QString path = MakeFile("notes.txt", "日本語 строка\nвторая\n");
    CCorlaTextView* view = OpenAndFocus(path);
    ASSERT_NE(view, nullptr);
    CCorlaDoc* document = ActiveDocument();
    ASSERT_EQ(document->DocumentBuffer().GetCodePage(), 65001);
    // kLineEndMac is the style reported for lines that end in a lone \n, as they do here.
    ASSERT_EQ(document->DocumentBuffer().GetLineEndStyle(), kLineEndMac);

    Press(view, Qt::Key_Down);
    Press(view, Qt::Key_End);
    TypeText(view, " и ещё");
    Press(view, Qt::Key_Return);
    TypeText(view, "€ → ok"); // the arrow has no Windows-1251 character: "?"
    // Two undos and two redos cancel out, so the text must come back unchanged, the "?" included.
    Press(view, Qt::Key_Z, Qt::ControlModifier);
    Press(view, Qt::Key_Z, Qt::ControlModifier);
    Press(view, Qt::Key_Y, Qt::ControlModifier);
    Press(view, Qt::Key_Y, Qt::ControlModifier);
    // Upper case over the whole text leaves the three characters it cannot show alone.
    Press(view, Qt::Key_A, Qt::ControlModifier);
    Press(view, Qt::Key_U, Qt::ControlModifier);
    EXPECT_TRUE(Frame().ExecuteCommand(ID_FILE_SAVE));

    // The three characters come through editing, upper-casing and saving because their line keeps
    // them. The arrow was lost when it was typed, so a real "?" is saved for it.
    const QByteArray expected = "日本語 СТРОКА\nВТОРАЯ И ЕЩЁ\n€ ? OK\n";
    EXPECT_EQ(ReadFile(path), expected);

    ASSERT_TRUE(Frame().ExecuteCommand(ID_FILE_CLOSE));
    Settle();
    view = OpenAndFocus(path);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(ActiveDocument()->DocumentBuffer().GetLineCount(), 3);
    // The literal is UTF-8, so it is compared with GetLineBytes(), which gives this line in the
    // file's encoding.
    EXPECT_EQ(std::string(ActiveDocument()->DocumentBuffer().GetLineBytes(2)), "€ ? OK");
    EXPECT_EQ(ReadFile(path), expected);
}

TEST_F(EndToEndTest, BytesTheUserDidNotTouchAreSavedAsTheyWere)
{
    QByteArray program;
    QFile ls(QStringLiteral("/usr/bin/ls"));
    if (ls.open(QIODevice::ReadOnly)) {
        program = ls.readAll();
    }
    // Holds \r\n, \n, \r, \n\r, an empty line and a zero byte. The length is given because a
    // literal without one would end at the \0: 7 + 10 + 12 + 10 + 6 + 1 + 5 = 51.
    const QByteArray mixed("first\r\nlone feed\nlone return\rreversed\n\r\0nul\r\n\nlast\n", 51);
    for (const auto& [name, bytes] : {std::pair {"mixed.txt", mixed}, std::pair {"ls", program}}) {
        if (bytes.isEmpty()) {
            continue; // no /usr/bin/ls on this system
        }
        SCOPED_TRACE(name);
        const QString path = MakeFile(name, bytes);
        CCorlaTextView* view = OpenAndFocus(path);
        ASSERT_NE(view, nullptr);
        TypeText(view, "x");
        EXPECT_TRUE(Frame().ExecuteCommand(ID_FILE_SAVE));
        // Compared inside EXPECT_TRUE, so that a failure does not print a whole binary.
        EXPECT_TRUE(ReadFile(path) == "x" + bytes);
        Press(view, Qt::Key_Z, Qt::ControlModifier);
        // The saved state is the one with the "x", so undoing past it makes the document modified
        // and the next save writes the original bytes.
        EXPECT_TRUE(ActiveDocument()->IsModified());
        EXPECT_TRUE(Frame().ExecuteCommand(ID_FILE_SAVE));
        EXPECT_TRUE(ReadFile(path) == bytes)
            << "the file changed by " << ReadFile(path).size() - bytes.size() << " bytes";
        ASSERT_TRUE(Frame().ExecuteCommand(ID_FILE_CLOSE));
        Settle();
    }
}

TEST_F(EndToEndTest, ReloadAfterSaveAsReadsTheNewFile)
{
    const QString first = MakeFile("first.txt", "old");
    CCorlaTextView* view = OpenAndFocus(first);
    ASSERT_NE(view, nullptr);
    TypeText(view, "new ");
    const QString second = Path("second.txt");
    m_prompts.saveNames.push_back(second);
    EXPECT_TRUE(Frame().ExecuteCommand(ID_FILE_SAVE_AS));
    ASSERT_EQ(ReadFile(second), "new old");
    EXPECT_TRUE(Frame().ExecuteCommand(ID_FILE_RELOAD));
    ASSERT_TRUE(WaitForLoads());
    // Text and file both hold "new old", so only a reload from the first path would show here, as
    // "old".
    EXPECT_EQ(std::string(ActiveDocument()->DocumentBuffer().GetLineChars(0)), "new old");
    EXPECT_EQ(ReadFile(first), "old");
}

TEST_F(EndToEndTest, TheEditModePaneShowsAllItSaysForAHugeFile)
{
    MakeFile("Corla.ini", "[FileWorks]\r\nHugeFileMB=1\r\n");
    const QString path = MakeBigFile("huge.txt", 100000); // about 1.2 MB
    ASSERT_NE(OpenAndFocus(path), nullptr);
    const PaneState pane = Pane(ID_INDICATOR_EDIT_MODE);
    EXPECT_EQ(pane.text, " Write  Huge file ");
    const int index = Bar().CommandToIndex(ID_INDICATOR_EDIT_MODE);
    EXPECT_GE(Bar().GetItemRect(index).width(), Bar().fontMetrics().horizontalAdvance(pane.text));
}

// A huge text saves on the worker while the window goes on: during the save a key changes
// nothing and File > Close waits; afterwards the file holds the edit and the document closes
// without a question.
TEST_F(EndToEndTest, AHugeTextSavesOnTheWorkerAndCloseWaitsForTheSave)
{
    MakeFile("Corla.ini", "[FileWorks]\r\nHugeFileMB=1\r\n");
    const QString path = MakeBigFile("huge.txt", 100000); // about 1.2 MB
    const QByteArray bytes = ReadFile(path);
    CCorlaTextView* view = OpenAndFocus(path);
    ASSERT_NE(view, nullptr);
    QPointer<CCorlaDoc> document(ActiveDocument());
    CCorlaTextBuffer& buffer = document->DocumentBuffer();
    ASSERT_TRUE(buffer.IsHuge());
    TypeText(view, "x");
    bool sawSave = false;
    std::string lineDuringSave;
    // Runs inside the save: queued before its end.
    QTimer::singleShot(0, view, [&] {
        sawSave = buffer.IsSaving();
        QTest::sendKeyEvent(
            QTest::Click, view, Qt::Key_unknown, QStringLiteral("y"), Qt::NoModifier);
        lineDuringSave = std::string(buffer.GetLineChars(0));
        EXPECT_TRUE(Frame().ExecuteCommand(ID_FILE_CLOSE));
        EXPECT_FALSE(document.isNull());
    });
    EXPECT_TRUE(Frame().ExecuteCommand(ID_FILE_SAVE));
    EXPECT_TRUE(sawSave);
    EXPECT_EQ(lineDuringSave, "xline 0");
    EXPECT_TRUE(ReadFile(path) == "x" + bytes);
    for (int i = 0; i < 100 && !document.isNull() && !document->IsClosing(); ++i) {
        Settle();
    }
    EXPECT_TRUE(document.isNull() || document->IsClosing());
    EXPECT_TRUE(m_prompts.messages.isEmpty());
}

// Closing the main window during a huge text's save waits for it: the window stays until the
// save is over, then closes without a question, the file holding the edit.
TEST_F(EndToEndTest, QuittingDuringAHugeTextsSaveWaitsForIt)
{
    MakeFile("Corla.ini", "[FileWorks]\r\nHugeFileMB=1\r\n");
    const QString path = MakeBigFile("huge.txt", 100000);
    const QByteArray bytes = ReadFile(path);
    CCorlaTextView* view = OpenAndFocus(path);
    ASSERT_NE(view, nullptr);
    TypeText(view, "x");
    bool closedDuringSave = true;
    QTimer::singleShot(0, view, [&] {
        EXPECT_TRUE(ActiveDocument()->DocumentBuffer().IsSaving());
        Frame().close();
        closedDuringSave = !Frame().isVisible() || Template().Documents().empty();
    });
    EXPECT_TRUE(Frame().ExecuteCommand(ID_FILE_SAVE));
    EXPECT_FALSE(closedDuringSave);
    for (int i = 0; i < 100 && Frame().isVisible(); ++i) {
        Settle();
    }
    EXPECT_FALSE(Frame().isVisible());
    EXPECT_TRUE(Template().Documents().empty());
    EXPECT_TRUE(ReadFile(path) == "x" + bytes);
    EXPECT_TRUE(m_prompts.messages.isEmpty());
    App().ExitInstance();
}

// Enter in a text that holds the most lines it may is refused with a message each time, and
// changes nothing; typing within a line goes on.
TEST_F(EndToEndTest, EnterInAFullTextIsRefusedWithAMessage)
{
    const QString path = MakeFile("full.txt", "one\r\ntwo\r\nthree");
    CCorlaTextView* view = OpenAndFocus(path);
    ASSERT_NE(view, nullptr);
    CCorlaTextBuffer& buffer = ActiveDocument()->DocumentBuffer();
    CBufferTuning tuning = buffer.GetTuning();
    tuning.maxLines = 3;
    buffer.SetTuning(tuning);
    const QString refused = "The text would have more than 2147483646 lines: nothing was inserted.";
    for (const int round : {1, 2}) {
        Press(view, Qt::Key_Return);
        EXPECT_EQ(m_prompts.messages.size(), round);
        EXPECT_EQ(m_prompts.messages.value(round - 1), refused);
    }
    EXPECT_EQ(Lines(buffer), (std::vector<std::string> {"one", "two", "three"}));
    EXPECT_FALSE(buffer.IsModified());
    TypeText(view, "x");
    EXPECT_EQ(buffer.GetLineChars(0), std::string_view("xone"));
    EXPECT_EQ(m_prompts.messages.size(), 2);
}

} // namespace
} // namespace corla
