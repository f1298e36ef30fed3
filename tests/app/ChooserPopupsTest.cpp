/*
 * Checks the encoding and syntax popups as the user meets them: their items, their check marks,
 * the commands behind them and the toolbar buttons that open them. A test writes files, starts the
 * program with them and waits for the loads, since the marks and the buffer contents depend on
 * finished documents. Commands go through the main frame to the active view, and UpdateMenu then
 * refreshes the marks that the test reads. Buffer texts are compared in Windows-1251, the display
 * code page, while saved files are compared in the code page of the document.
 */
#include "resources/ResourceIds.h"
#include "syntax/SyntaxScheme.h"
#include "tests/app/ShellFixture.h"
#include "text/CodePage.h"
#include "view/ChooserMenus.h"
#include "view/CorlaTextView.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>

namespace corla {
namespace {

/// The "Syntax Highlight" and "Text Encoding" popups of the running program.
class ChooserPopupsTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // The tests expect real schemes such as Python, so the program's catalog is pointed at the
        // shipped folder before any test calls Start.
        CSchemeCatalog::Program().Discover(CORLA_SHIPPED_SYNTAX);
        // Loaded files keep the default code page, so a file can be read wrongly on purpose.
        MakeFile("Corla.ini", "[FileWorks]\nAutodetectCodePage=0\nDefaultCodePage=1251\n");
    }
    // The catalog is shared by the whole process, so it is read again from the folder beside the
    // executable; otherwise later tests would still see the shipped schemes.
    void TearDown() override
    {
        ShellTest::TearDown();
        CSchemeCatalog::Program().Discover(ExecutableFolder() + "Syntax/");
    }

    // Null when no child window is open or when the active child's view is of another class.
    CCorlaTextView* ActiveView()
    {
        CMDIChildWnd* child = Frame().MDIGetActive();
        return child != nullptr ? dynamic_cast<CCorlaTextView*>(child->ViewTarget()) : nullptr;
    }

    /// Texts of the popup's items, separators as "-".
    static QStringList Texts(const QMenu* popup)
    {
        QStringList texts;
        for (const QAction* action : popup->actions()) {
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        }
        return texts;
    }

    /// The texts of the checked items after the popup's update handlers ran.
    QStringList CheckedTexts(QMenu* popup)
    {
        Frame().UpdateMenu(popup);
        QStringList texts;
        for (const QAction* action : popup->actions()) {
            if (action->isChecked()) {
                texts << action->text();
            }
        }
        return texts;
    }

    // The command id of an encoding is ID_ENCODING_FIRST plus its row in the code page table, so
    // it is looked up rather than written down. An unlisted code page fails the test and gives 0.
    static int EncodingId(int codePage)
    {
        const std::vector<CEncodingEntry>& table = CodePageTable();
        for (size_t i = 0; i < table.size(); ++i) {
            if (table[i].codePage == codePage) {
                return ID_ENCODING_FIRST + static_cast<int>(i);
            }
        }
        ADD_FAILURE() << "no entry for " << codePage;
        return 0;
    }

    /// Code page 866 bytes of UTF-8 text (ASCII and А..я without Ё).
    static QByteArray Cp866(const char* utf8)
    {
        QByteArray out;
        for (const QChar ch : QString::fromUtf8(utf8)) {
            const char16_t u = ch.unicode();
            // Code page 866 splits the alphabet: the 48 letters А to п lie from 0x80 on, and р to
            // я from 0xE0 on. So в (U+0432) has offset 34 and gives 0xA2, while р (U+0440) has
            // offset 48 and gives 0xE0.
            const int letter = u - 0x0410;
            out.append(u < 0x80   ? static_cast<char>(u)
                    : letter < 48 ? static_cast<char>(0x80 + letter)
                                  : static_cast<char>(0xE0 + letter - 48));
        }
        return out;
    }
    // Windows-1251 bytes of ASCII and А to я. These letters are contiguous from 0xC0 on, so Ж
    // (U+0416) has offset 6 and gives 0xC6. Other characters, Ё among them, are outside its range.
    static std::string Cp1251(const char* utf8)
    {
        std::string out;
        for (const QChar ch : QString::fromUtf8(utf8)) {
            const char16_t u = ch.unicode();
            out += u < 0x80 ? static_cast<char>(u) : static_cast<char>(0xC0 + (u - 0x0410));
        }
        return out;
    }
};

TEST_F(ChooserPopupsTest, PopupsListTheirItemsInTheToolsPopup)
{
    ASSERT_TRUE(Start({MakeFile("a.txt", "text")}));
    ASSERT_TRUE(WaitForLoads());
    EXPECT_EQ(Texts(Frame().CodePagePopup()),
        (QStringList {"Windows", "Dos", "Koi-u", "Koi-r", "Unicode (UTF-7)", "Unicode (UTF-8)"}));
    QStringList schemes {"None", "-", "Auto", "-"};
    for (const std::string& name : CSchemeCatalog::Program().Names()) {
        schemes << QString::fromStdString(name);
    }
    // The fixed entries alone make four, so a larger count proves that the shipped folder gave at
    // least one scheme.
    EXPECT_GT(schemes.size(), 4);
    EXPECT_EQ(Texts(Frame().SyntaxPopup()), schemes);
    EXPECT_EQ(g_pEncodingMenu, Frame().CodePagePopup());
    EXPECT_EQ(g_pSyntaxMenu, Frame().SyntaxPopup());

    QMenu* tools = Frame().DocumentMenus().at(3);
    QStringList titles;
    for (const QAction* action : tools->actions()) {
        if (action->menu() == Frame().SyntaxPopup() || action->menu() == Frame().CodePagePopup()) {
            titles << action->text();
        }
    }
    EXPECT_EQ(titles, (QStringList {"Syntax Highlight", "Text Encoding"}));
}

TEST_F(ChooserPopupsTest, ChoosingDosShowsTheCyrillicAndSavingKeepsTheBytes)
{
    const QByteArray bytes = Cp866("Привет, мир\r\nвторая");
    const QString path = MakeFile("dos.txt", bytes);
    ASSERT_TRUE(Start({path}));
    ASSERT_TRUE(WaitForLoads());
    CCorlaDoc* document = ActiveDocument();
    ASSERT_NE(document, nullptr);
    CCorlaTextBuffer& buffer = document->DocumentBuffer();
    ASSERT_EQ(buffer.GetCodePage(), 1251);
    EXPECT_EQ(CheckedTexts(Frame().CodePagePopup()), QStringList {"Windows"});
    // The bytes of code page 866 were read as 1251, so the line must be wrong at first; without
    // this the later match would prove nothing.
    EXPECT_NE(std::string(buffer.GetLineChars(0)), Cp1251("Привет, мир"));

    // Choosing an encoding decodes the loaded text again: the buffer now holds the right letters
    // in the display code page, whichever code page the file uses.
    ASSERT_TRUE(Frame().ExecuteCommand(EncodingId(866)));
    EXPECT_EQ(buffer.GetCodePage(), 866);
    EXPECT_EQ(std::string(buffer.GetLineChars(0)), Cp1251("Привет, мир"));
    EXPECT_EQ(std::string(buffer.GetLineChars(1)), Cp1251("вторая"));
    EXPECT_EQ(CheckedTexts(Frame().CodePagePopup()), QStringList {"Dos"});

    // The choice changes how the bytes are read, not the bytes themselves, so saving must give
    // back the same file.
    Frame().ExecuteCommand(ID_FILE_SAVE);
    EXPECT_EQ(ReadFile(path), bytes);

    // Typing now stores the letters of the new code page.
    CCorlaTextView* view = ActiveView();
    ASSERT_NE(view, nullptr);
    // The view takes a character of the display code page, here 0xC6, and saving turns it into
    // 0x86. The cast keeps the value positive where char is signed. The letter is expected ahead
    // of the old bytes because the caret is still at the start.
    view->TypedChar(static_cast<unsigned char>(Cp1251("Ж")[0]));
    ASSERT_TRUE(Frame().ExecuteCommand(ID_FILE_SAVE));
    EXPECT_EQ(ReadFile(path), Cp866("Ж") + bytes);
}

TEST_F(ChooserPopupsTest, MarksFollowTheActiveView)
{
    ASSERT_TRUE(Start({MakeFile("plain.txt", "one")}));
    ASSERT_TRUE(WaitForLoads());
    CMDIChildWnd* plain = Frame().MDIGetActive();
    ASSERT_NE(App().OpenDocumentFile(MakeFile("script.py", "def f():\r\n    return 1")), nullptr);
    ASSERT_TRUE(WaitForLoads());
    CMDIChildWnd* script = Frame().MDIGetActive();
    ASSERT_NE(plain, script);
    // The newly opened script is active, so the encoding goes to it and the plain file must keep
    // Windows.
    ASSERT_TRUE(Frame().ExecuteCommand(EncodingId(20866)));
    // Painting makes the automatic choice.
    ActiveView()->GetLineEndState(0);

    // The plain file comes up twice, so the marks are seen to change in both directions.
    const struct
    {
        CMDIChildWnd* child;
        QStringList encoding;
        QStringList scheme;
    } cases[] = {
        {plain, {"Windows"}, {"None"}},
        {script, {"Koi-r"}, {"Python"}},
        {plain, {"Windows"}, {"None"}},
    };
    for (const auto& c : cases) {
        Frame().MdiArea()->setActiveSubWindow(c.child);
        Settle();
        ASSERT_EQ(Frame().MDIGetActive(), c.child);
        EXPECT_EQ(CheckedTexts(Frame().CodePagePopup()), c.encoding);
        EXPECT_EQ(CheckedTexts(Frame().SyntaxPopup()), c.scheme);
    }

    // One close for each of the two documents; with no view left, the encoding items must be
    // disabled.
    ASSERT_TRUE(Frame().ExecuteCommand(ID_FILE_CLOSE));
    ASSERT_TRUE(Frame().ExecuteCommand(ID_FILE_CLOSE));
    Settle();
    Frame().UpdateMenu(Frame().CodePagePopup());
    for (const QAction* action : Frame().CodePagePopup()->actions()) {
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    }
}

TEST_F(ChooserPopupsTest, ToolbarButtonsOpenTheirPopups)
{
    ASSERT_TRUE(Start({MakeFile("a.txt", "text")}));
    ASSERT_TRUE(WaitForLoads());
    for (const auto& [button, popup] : {std::pair {ID_TOOLS_CODE_PAGE, Frame().CodePagePopup()},
             std::pair {ID_TOOLS_SYNTAX, Frame().SyntaxPopup()}}) {
        ASSERT_TRUE(Frame().ExecuteCommand(button)) << button;
        // Checked after the command returned, so the command must leave the popup open without
        // waiting for a choice. It is hidden before the next button is tried.
        EXPECT_TRUE(popup->isVisible()) << button;
        popup->hide();
    }
}

} // namespace
} // namespace corla
