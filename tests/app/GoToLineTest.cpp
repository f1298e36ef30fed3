#include "tests/app/ShellFixture.h"
#include "view/CorlaView.h"
#include "view/GoToLineDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>

namespace corla {
namespace {

/// Edit > Go to Line in the running program: the key, the menu, the dialog and where it leads.
class GoToLineTest : public ShellTest
{
protected:
    CCorlaView* OpenLines(int lines)
    {
        EXPECT_TRUE(Start({MakeBigFile("lines.txt", lines)}));
        EXPECT_TRUE(WaitForLoads());
        CMDIChildWnd* child = Frame().MDIGetActive();
        auto* view = child != nullptr ? dynamic_cast<CCorlaView*>(child->ViewTarget()) : nullptr;
        if (view != nullptr) {
            Focus(view);
        }
        return view;
    }
    void Focus(CCorlaView* view)
    {
        Frame().activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&Frame()));
        view->setFocus();
        Settle();
    }
    static CGoToLineDialog* Dialog(CCorlaView* view)
    {
        Settle();
        auto* dialog = view->findChild<CGoToLineDialog*>();
        return dialog != nullptr && dialog->isVisible() ? dialog : nullptr;
    }
    static QPushButton* OkButton(CGoToLineDialog* dialog)
    {
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (button->text() == "OK") {
                return button;
            }
        }
        return nullptr;
    }
    /// Types `text` into the emptied field, key by key, and presses Enter.
    static void Enter(CGoToLineDialog* dialog, const QString& text)
    {
        QLineEdit* field = dialog->NumberField();
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        Settle();
    }
};

TEST_F(GoToLineTest, CtrlGGoesToTheLineStartAndCentresIt)
{
    CCorlaView* view = OpenLines(1000);
    ASSERT_NE(view, nullptr);
    const int rows = view->VisibleLineCount();
    ASSERT_GT(rows, 4);

    QTest::keyClick(view, Qt::Key_G, Qt::ControlModifier);
    CGoToLineDialog* dialog = Dialog(view);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Go to Line");
    EXPECT_TRUE(dialog->findChild<QLabel*>()->text().contains("1000")) << "the line count";
    EXPECT_EQ(dialog->NumberField()->text(), "1") << "the caret's line";
    view->SetSelectionRange({0, 0}, {3, 0});
    Enter(dialog, "500");
    EXPECT_EQ(Dialog(view), nullptr);
    EXPECT_EQ(view->GetCaret(), (CTextPos {0, 499}));
    EXPECT_FALSE(view->HasSelection());
    EXPECT_EQ(view->GetTopLine(), 499 - rows / 2);
}

// Not a number from 1 on: the dialog takes no letters and keeps OK off, and Enter leaves it
// open; a number past the end goes to the last line.
TEST_F(GoToLineTest, BadInputIsRefusedAndANumberPastTheEndGoesToTheLastLine)
{
    CCorlaView* view = OpenLines(300);
    ASSERT_NE(view, nullptr);
    QAction* action = Frame().CommandAction(ID_EDIT_GOTO_LINE);
    bool inEditMenu = false;
    for (QAction* menu : Frame().menuBar()->actions()) {
        if (menu->menu() != nullptr && menu->menu()->actions().contains(action)) {
            inEditMenu = menu->text() == "&Edit";
        }
    }
    EXPECT_TRUE(inEditMenu);
    action->trigger();
    CGoToLineDialog* dialog = Dialog(view);
    ASSERT_NE(dialog, nullptr);
    for (const char* bad : {"abc", "-", "", "0"}) {
        SCOPED_TRACE(bad);
        Enter(dialog, bad);
        ASSERT_EQ(Dialog(view), dialog) << "still open";
        EXPECT_FALSE(OkButton(dialog)->isEnabled());
        EXPECT_EQ(view->GetCaret(), (CTextPos {0, 0}));
    }
    EXPECT_EQ(dialog->NumberField()->text(), "0") << "only digits were typed";
    Enter(dialog, "123456789012");
    EXPECT_EQ(Dialog(view), nullptr);
    EXPECT_EQ(view->GetCaret(), (CTextPos {0, 299}));
    EXPECT_EQ(view->GetTopLine(), 300 - view->VisibleLineCount());

    // Escape leaves the caret where it is.
    Focus(view);
    QTest::keyClick(view, Qt::Key_G, Qt::ControlModifier);
    dialog = Dialog(view);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->NumberField()->text(), "300");
    QTest::keyClick(dialog->NumberField(), Qt::Key_Escape);
    EXPECT_EQ(Dialog(view), nullptr);
    EXPECT_EQ(view->GetCaret(), (CTextPos {0, 299}));
}

} // namespace
} // namespace corla
