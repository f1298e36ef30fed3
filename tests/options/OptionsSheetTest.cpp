#include "options/OptionsSheet.h"

#include "options/PageAppearance.h"
#include "options/PageFileTypes.h"
#include "options/PageTextEditor.h"
#include "tests/app/ShellFixture.h"
#include "view/CorlaTextView.h"
#include "view/FlatScrollBarStyle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

namespace corla {
namespace {

// Check, Edit and AppearanceList go through m_sheet without testing it, so OpenSheet has to come
// before them in a test.
class OptionsSheetTest : public ShellTest
{
protected:
    void TearDown() override
    {
        m_sheet.reset(); // before the main window, which would delete it as its child
        ShellTest::TearDown();
    }

    /// The sheet over the main window, shown without a modal loop.
    COptionsSheet& OpenSheet()
    {
        // The new sheet is built before the assignment deletes the former one, so for a moment
        // both are children of the main window. Control pointers taken from the former sheet
        // dangle from here on.
        m_sheet = std::make_unique<COptionsSheet>(&Frame());
        m_sheet->show();
        Settle();
        return *m_sheet;
    }

    QCheckBox* Check(int id) { return m_sheet->EditorPage().Item<QCheckBox>(id); }
    QLineEdit* Edit(int id) { return m_sheet->EditorPage().Item<QLineEdit>(id); }
    QComboBox* AppearanceList()
    {
        return m_sheet->AppearancePage().Item<QComboBox>(IDC_SCROLLBARS_APPEARANCE);
    }

    // The raw bytes, so that comparing two reads shows a change in values, order or spacing alike.
    QByteArray Settings() { return ReadFile(QString::fromStdString(App().SettingsPath())); }

    /// The section names and keys of the settings file in file order ("[Editor]", "TabSize").
    QStringList SettingsLines()
    {
        QStringList names;
        for (const QByteArray& raw : Settings().split('\n')) {
            // Trimming also drops a carriage return at the end. A line that is neither a section
            // nor holds '=' is skipped, and of "TabSize=4" only "TabSize" is kept.
            const QByteArray line = raw.trimmed();
            if (line.startsWith('[')) {
                names << QString::fromUtf8(line);
            } else if (line.contains('=')) {
                names << QString::fromUtf8(line.left(line.indexOf('=')));
            }
        }
        return names;
    }

    // Goes from each document to its frames and keeps those whose view is a text view; the cast
    // gives null for others. The pointers are not owned and last only as long as the windows stay
    // open.
    std::vector<CCorlaTextView*> Views()
    {
        std::vector<CCorlaTextView*> views;
        for (CDocument* document : Template().Documents()) {
            for (CMDIChildWnd* frame : document->Frames()) {
                if (auto* view = qobject_cast<CCorlaTextView*>(frame->ViewWidget())) {
                    views.push_back(view);
                }
            }
        }
        return views;
    }

    /// The first cell of row 0 after cell 0 (where the caret may blink) that holds a dark
    /// pixel; -1 for none.
    static int FirstInkColumn(CCorlaTextView& view)
    {
        QImage image;
        view.RenderRows(image);
        const int g = view.GutterWidth();
        // Goes column by column, so the leftmost dark pixel decides, whatever its height in the
        // row. With a gutter of 30 and cells 8 wide, ink at x = 65 gives (65 - 30) / 8 = 4, the
        // fifth cell.
        for (int x = g + view.CharWidth(); x < image.width(); ++x) {
            for (int y = 0; y < view.LineHeight(); ++y) {
                // Lightness runs from 0 to 255, so only the darker half counts as ink and paler
                // pixels are passed over.
                if (image.pixelColor(x, y).lightness() < 128) {
                    return (x - g) / view.CharWidth();
                }
            }
        }
        return -1;
    }

    // Held by this pointer although the main window is its Qt parent. Deleting a child takes it
    // off the parent's list, so releasing the sheet first leaves just one delete.
    std::unique_ptr<COptionsSheet> m_sheet;
};

TEST_F(OptionsSheetTest, ShowsThreePagesInATreeWithTheEditorPageFirst)
{
    ASSERT_TRUE(Start());
    COptionsSheet& sheet = OpenSheet();
    EXPECT_EQ(sheet.windowTitle(), "Settings");
    ASSERT_EQ(sheet.GetPageCount(), 3);
    const QStringList titles = {"Editor", "File types", "Appearance"};
    for (int i = 0; i < 3; ++i) {
        const QTreeWidgetItem* item = sheet.PageTree()->topLevelItem(i);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text(0), titles[i]);
        EXPECT_FALSE(item->icon(0).isNull()) << i;
        EXPECT_EQ(sheet.GetPage(i)->Title(), titles[i]);
    }
    EXPECT_EQ(sheet.GetActivePage(), &sheet.EditorPage());
    EXPECT_EQ(sheet.PageCaption()->text(), "Editor");
    EXPECT_EQ(sheet.OkButton()->text(), "OK");
    EXPECT_EQ(sheet.CancelButton()->text(), "Cancel");
    EXPECT_EQ(sheet.ApplyButton()->text(), "&Apply");
    EXPECT_FALSE(sheet.ApplyButton()->isEnabled());
    // Not resizable: the layout fixes the size.
    EXPECT_EQ(sheet.minimumSize(), sheet.maximumSize());

    EXPECT_EQ(Check(IDC_EDITOR_DRAG)->text(), "Text dragging");
    EXPECT_EQ(Check(IDC_EDITOR_INVERT_COLORS)->text(), "Invert the colour of selected text");
    EXPECT_EQ(Check(IDC_EDITOR_REOPEN)->text(), "Reopen the documents of the last run");
    EXPECT_EQ(Edit(IDC_EDITOR_TAB_SIZE)->text(), "4");
    EXPECT_EQ(Edit(IDC_EDITOR_FONT_SIZE)->text(), "15");

    sheet.PageTree()->setCurrentItem(sheet.PageTree()->topLevelItem(2));
    EXPECT_EQ(sheet.GetActivePage(), &sheet.AppearancePage());
    EXPECT_EQ(sheet.PageCaption()->text(), "Appearance");
    QComboBox* list = AppearanceList();
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->itemText(0), "Windows standard");
    EXPECT_EQ(list->itemText(1), "Flat");
    EXPECT_EQ(list->itemText(2), "Flat with hot tracking");
    EXPECT_EQ(list->currentIndex(), 1);

    sheet.PageTree()->setCurrentItem(sheet.PageTree()->topLevelItem(1));
    const CPageFileTypes& fileTypes = sheet.FileTypesPage();
    EXPECT_EQ(fileTypes.Item<QPushButton>(IDC_FILE_TYPES_ASSOCIATE)->text(), "Associate");
    EXPECT_EQ(fileTypes.Item<QLineEdit>(IDC_FILE_TYPES_EXTENSION)->maxLength(), 256);
    EXPECT_FALSE(sheet.ApplyButton()->isEnabled()); // showing pages changes nothing
}

TEST_F(OptionsSheetTest, TextDraggingIsStoredInverted)
{
    ASSERT_TRUE(Start());
    OpenSheet();
    QCheckBox* drag = Check(IDC_EDITOR_DRAG);
    EXPECT_TRUE(drag->isChecked()); // DragAndDrog missing reads 0: dragging on
    drag->click();
    EXPECT_TRUE(m_sheet->ApplyButton()->isEnabled());
    EXPECT_TRUE(m_sheet->PressOk());
    EXPECT_FALSE(m_sheet->isVisible());
    EXPECT_EQ(GetProfileInt("Editor", "DragAndDrog", -1), 1);

    OpenSheet();
    drag = Check(IDC_EDITOR_DRAG);
    EXPECT_FALSE(drag->isChecked());
    drag->click();
    EXPECT_TRUE(m_sheet->PressOk());
    EXPECT_EQ(GetProfileInt("Editor", "DragAndDrog", -1), 0);
}

TEST_F(OptionsSheetTest, InvalidNumbersKeepTheSheetOpenAndWriteNothing)
{
    struct Case
    {
        int field;
        const char* text;
        const char* message;
    };
    // Numbers outside the range and text that is no number get different messages. The eleven
    // digits do not fit an int of 32 bits and still count as out of range, "4x" is not read as 4,
    // and an empty field is not taken as 0.
    const Case cases[] = {
        {IDC_EDITOR_TAB_SIZE, "65", "Please enter an integer between 0 and 64."},
        {IDC_EDITOR_TAB_SIZE, "-1", "Please enter an integer between 0 and 64."},
        {IDC_EDITOR_TAB_SIZE, "99999999999", "Please enter an integer between 0 and 64."},
        {IDC_EDITOR_TAB_SIZE, "4x", "Please enter an integer."},
        {IDC_EDITOR_TAB_SIZE, "", "Please enter an integer."},
        {IDC_EDITOR_FONT_SIZE, "2", "Please enter an integer between 3 and 50."},
        {IDC_EDITOR_FONT_SIZE, "51", "Please enter an integer between 3 and 50."},
        {IDC_EDITOR_FONT_SIZE, "ten", "Please enter an integer."},
    };
    ASSERT_TRUE(Start());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QByteArray before = Settings();
        OpenSheet();
        Check(IDC_EDITOR_MARGIN)->click(); // a change that would be written
        Edit(c.field)->setText(QString::fromLatin1(c.text));
        m_prompts.messages.clear();
        EXPECT_FALSE(m_sheet->PressOk());
        EXPECT_FALSE(m_sheet->PressApply());
        // One message from OK and one from Apply. The list was cleared just before, so nothing
        // from an earlier case is counted.
        EXPECT_EQ(m_prompts.messages, QStringList({c.message, c.message}));
        EXPECT_TRUE(m_sheet->isVisible());
        // The field at fault gets the focus, so the user can type the correction at once.
        EXPECT_EQ(m_sheet->focusWidget(), Edit(c.field));
        // The margin click was valid by itself, so an unchanged file shows that the numbers are
        // checked before anything of the page is written.
        EXPECT_EQ(Settings(), before);
        // Nor can the user leave the page with it.
        m_sheet->PageTree()->setCurrentItem(m_sheet->PageTree()->topLevelItem(2));
        EXPECT_EQ(m_sheet->GetActivePage(), &m_sheet->EditorPage());
        // The selection has to go back too, or the tree would mark one page while another is
        // shown.
        EXPECT_EQ(m_sheet->PageTree()->currentItem(), m_sheet->PageTree()->topLevelItem(0));
        // Cancelling works even with the invalid text still in the field.
        m_sheet->reject();
        EXPECT_EQ(Settings(), before);
    }
    // The ends of the ranges are accepted.
    OpenSheet();
    // Blanks around the number are accepted. 0 is the lower end for the tab size and 50 the upper
    // end for the font size.
    Edit(IDC_EDITOR_TAB_SIZE)->setText(" 0 ");
    Edit(IDC_EDITOR_FONT_SIZE)->setText("50");
    m_prompts.messages.clear();
    EXPECT_TRUE(m_sheet->PressOk());
    EXPECT_TRUE(m_prompts.messages.isEmpty());
    EXPECT_EQ(GetProfileInt("Editor", "TabSize", -1), 0);
    EXPECT_EQ(GetProfileInt("Editor", "FontSize", -1), 50);
}

TEST_F(OptionsSheetTest, OkWritesOnlyThePagesThatWereShownInTheirOrder)
{
    ASSERT_TRUE(Start());
    QFile::remove(QString::fromStdString(App().SettingsPath()));
    OpenSheet();
    EXPECT_TRUE(m_sheet->PressOk());
    EXPECT_EQ(SettingsLines(),
        QStringList({"[Editor]", "DragAndDrog", "Margin", "Autoindent", "ShowInactiveSelection",
            "SmoothScroll", "DrawWhitespaces", "InvertColorsOnSelection", "FontSize", "TabSize",
            "[Main]", "ReopenDocuments"}));
    EXPECT_EQ(GetProfileInt("Editor", "DragAndDrog", -1), 0);
    EXPECT_EQ(GetProfileInt("Main", "ReopenDocuments", -1), 0);
    EXPECT_EQ(GetProfileInt("Editor", "TabSize", -1), 4);
    EXPECT_EQ(GetProfileInt("Editor", "FontSize", -1), 15);

    // Visiting the Appearance page adds its key.
    OpenSheet();
    m_sheet->SetActivePage(2);
    EXPECT_TRUE(m_sheet->PressOk());
    EXPECT_EQ(SettingsLines().mid(12), QStringList({"[Appearance]", "ScrollbarsAppearance"}));
    EXPECT_EQ(GetProfileInt("Appearance", "ScrollbarsAppearance", -1), 1);
}

TEST_F(OptionsSheetTest, ValuesAreReadFromTheSettingsWithTheirDefaults)
{
    ASSERT_TRUE(Start());
    WriteProfileInt("Editor", "DragAndDrog", 1);
    WriteProfileInt("Editor", "Margin", 0);
    WriteProfileInt("Editor", "SmoothScroll", 0);
    WriteProfileInt("Editor", "TabSize", 8);
    WriteProfileInt("Appearance", "ScrollbarsAppearance", 7); // no such entry
    OpenSheet();
    EXPECT_FALSE(Check(IDC_EDITOR_DRAG)->isChecked());
    EXPECT_FALSE(Check(IDC_EDITOR_MARGIN)->isChecked());
    EXPECT_TRUE(Check(IDC_EDITOR_AUTO_INDENT)->isChecked());
    EXPECT_TRUE(Check(IDC_EDITOR_INACTIVE_SELECTION)->isChecked());
    EXPECT_FALSE(Check(IDC_EDITOR_SMOOTH_SCROLL)->isChecked());
    EXPECT_TRUE(Check(IDC_EDITOR_WHITESPACES)->isChecked());
    EXPECT_TRUE(Check(IDC_EDITOR_INVERT_COLORS)->isChecked());
    EXPECT_FALSE(Check(IDC_EDITOR_REOPEN)->isChecked()); // off unless asked for
    EXPECT_EQ(Edit(IDC_EDITOR_TAB_SIZE)->text(), "8");
    EXPECT_FALSE(m_sheet->ApplyButton()->isEnabled());
    m_sheet->SetActivePage(2);
    EXPECT_EQ(AppearanceList()->currentIndex(), 2); // what the views make of 7
    EXPECT_FALSE(m_sheet->ApplyButton()->isEnabled());
}

TEST_F(OptionsSheetTest, ApplyReachesEveryOpenView)
{
    // The line starts with a tab, so the column of the X equals the tab size in force and shows
    // whether a view has really drawn with the new value.
    const QString first = MakeFile("first.txt", "\tX\r\n");
    const QString second = MakeFile("second.txt", "\tX\r\n");
    ASSERT_TRUE(Start({first}));
    ASSERT_TRUE(WaitForLoads()); // one load at a time
    ASSERT_NE(App().OpenDocumentFile(second), nullptr);
    ASSERT_TRUE(WaitForLoads());
    const std::vector<CCorlaTextView*> views = Views();
    ASSERT_EQ(views.size(), 2u);
    for (CCorlaTextView* view : views) {
        EXPECT_EQ(FirstInkColumn(*view), 4);
    }

    OpenSheet();
    Edit(IDC_EDITOR_TAB_SIZE)->setText("8");
    // setText() emits textChanged but not textEdited, which Qt keeps for typing, so the signal is
    // sent by hand.
    emit Edit(IDC_EDITOR_TAB_SIZE)->textEdited("8");
    ASSERT_TRUE(m_sheet->ApplyButton()->isEnabled());
    m_sheet->ApplyButton()->click();
    EXPECT_TRUE(m_sheet->isVisible());
    EXPECT_FALSE(m_sheet->ApplyButton()->isEnabled());
    for (CCorlaTextView* view : views) {
        EXPECT_EQ(view->Settings().tabSize, 8);
        // The setting alone would not show that the text is laid out anew; the drawn X has moved
        // from cell 4 to cell 8.
        EXPECT_EQ(FirstInkColumn(*view), 8);
    }

    // The scroll bar look follows the Appearance page.
    m_sheet->SetActivePage(2);
    // Unlike the text field, the list needs no signal by hand: setting the index enables Apply.
    AppearanceList()->setCurrentIndex(2);
    EXPECT_TRUE(m_sheet->ApplyButton()->isEnabled());
    EXPECT_TRUE(m_sheet->PressApply());
    for (CCorlaTextView* view : views) {
        for (QScrollBar* bar : {view->verticalScrollBar(), view->horizontalScrollBar()}) {
            const auto* style = qobject_cast<const CFlatScrollBarStyle*>(bar->style());
            ASSERT_NE(style, nullptr);
            EXPECT_TRUE(style->HotTracking());
        }
    }
    // Entry 0 takes the flat style off again. OK reaches the views just as Apply does.
    AppearanceList()->setCurrentIndex(0);
    EXPECT_TRUE(m_sheet->PressOk());
    for (CCorlaTextView* view : views) {
        EXPECT_EQ(
            qobject_cast<const CFlatScrollBarStyle*>(view->verticalScrollBar()->style()), nullptr);
        EXPECT_EQ(view->Settings().scrollbarsAppearance, 0);
    }
}

TEST_F(OptionsSheetTest, CancelAfterApplyKeepsWhatApplyWrote)
{
    ASSERT_TRUE(Start());
    OpenSheet();
    // One change is applied and two more are left pending, so Cancel has something to drop and
    // something to keep.
    Check(IDC_EDITOR_AUTO_INDENT)->click();
    EXPECT_TRUE(m_sheet->PressApply());
    EXPECT_EQ(GetProfileInt("Editor", "Autoindent", -1), 0);
    const QByteArray applied = Settings();
    Check(IDC_EDITOR_SMOOTH_SCROLL)->click();
    Edit(IDC_EDITOR_FONT_SIZE)->setText("20");
    m_sheet->CancelButton()->click();
    EXPECT_FALSE(m_sheet->isVisible());
    EXPECT_EQ(Settings(), applied);
    // Apply wrote the whole page, with smooth scrolling still on. The click after it would have
    // made this 0.
    EXPECT_EQ(GetProfileInt("Editor", "SmoothScroll", -1), 1);
}

TEST_F(OptionsSheetTest, CustomizeCommandRunsTheSheetModally)
{
    ASSERT_TRUE(Start());
    QString title;
    bool modal = false;
    // ExecuteCommand does not return while the sheet is open, so the work is queued first and runs
    // inside the sheet's own event loop.
    QTimer::singleShot(0, [&] {
        auto* sheet = qobject_cast<COptionsSheet*>(QApplication::activeModalWidget());
        // Without a sheet the title stays empty and the checks below fail, instead of a null
        // pointer being used.
        if (sheet == nullptr) {
            return;
        }
        title = sheet->windowTitle();
        modal = sheet->isModal();
        sheet->EditorPage().Item<QCheckBox>(IDC_EDITOR_WHITESPACES)->click();
        // Closing the sheet ends the modal loop; without this click the test would hang in
        // ExecuteCommand.
        sheet->OkButton()->click();
    });
    EXPECT_TRUE(Frame().ExecuteCommand(ID_VIEW_CUSTOMIZE));
    EXPECT_EQ(title, "Settings");
    EXPECT_TRUE(modal);
    EXPECT_EQ(GetProfileInt("Editor", "DrawWhitespaces", -1), 0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
} // namespace corla
