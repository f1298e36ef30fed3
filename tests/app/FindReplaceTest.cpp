#include "framework/UndoNames.h"
#include "tests/app/ShellFixture.h"
#include "view/CorlaView.h"
#include "view/FindReplaceDialog.h"
#include "view/SearchRunner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace corla {
namespace {

/// The Find/Replace dialog in the running program, driven through its keys and buttons.
class FindReplaceTest : public ShellTest
{
protected:
    /// Starts the program (or opens one more document) on a file holding `text` and gives its
    /// view the keyboard.
    CCorlaView* OpenText(const QString& name, const QByteArray& text)
    {
        const QString path = MakeFile(name, text);
        if (App().MainWindow() == nullptr) {
            EXPECT_TRUE(Start({path}));
        } else {
            EXPECT_NE(App().OpenDocumentFile(path), nullptr);
        }
        EXPECT_TRUE(WaitForLoads());
        CMDIChildWnd* child = Frame().MDIGetActive();
        // The cast gives null for another kind of view; the tests check for it before they go on.
        auto* view = child != nullptr ? dynamic_cast<CCorlaView*>(child->ViewTarget()) : nullptr;
        if (view != nullptr) {
            Focus(view);
        }
        return view;
    }

    void Focus(CCorlaView* view)
    {
        // The dialog is a window of its own and may be the active one, so the frame has to be made
        // active before its view can take the focus.
        Frame().activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&Frame()));
        view->setFocus();
        Settle();
    }

    static void Key(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(target, key, modifiers);
        Settle();
    }

    // To be called only while the dialog exists, from the first Ctrl+F on; a null instance is
    // recorded as a failure and then dereferenced. It is asked for anew each time, since closing
    // the last view destroys it.
    static CFindReplaceDialog& Dialog()
    {
        CFindReplaceDialog* dialog = CFindReplaceDialog::Instance();
        EXPECT_NE(dialog, nullptr);
        return *dialog;
    }
    // Null when the control is of another class than T, and the callers dereference the result
    // unchecked.
    template <class T> static T* Control(int id) { return qobject_cast<T*>(Dialog().Control(id)); }
    static QString FindWhat() { return Control<QPlainTextEdit>(IDC_FIND_TEXT)->toPlainText(); }
    static void SetFindWhat(const QString& text)
    {
        Control<QPlainTextEdit>(IDC_FIND_TEXT)->setPlainText(text);
        Settle();
    }
    static void Click(int id)
    {
        // click() does nothing on a disabled button, so the search text has to be set first.
        Control<QPushButton>(id)->click();
        Settle();
    }
    /// Find Next, Mark All, Replace and Replace All as enabled or not.
    static std::vector<bool> Buttons()
    {
        std::vector<bool> enabled;
        for (int id : {IDC_FIND_NEXT, IDC_FIND_MARK_ALL, IDC_FIND_REPLACE, IDC_FIND_REPLACE_ALL}) {
            enabled.push_back(Control<QPushButton>(id)->isEnabled());
        }
        return enabled;
    }
    static std::string Selected(CCorlaView* view)
    {
        CTextPos start;
        CTextPos end;
        view->GetOrderedSelection(start, end);
        return view->CopyRangeText(start, end);
    }
    QString Ini() { return QString::fromStdString(GetProfilePath()); }
};

TEST_F(FindReplaceTest, CtrlFAgainWithoutSelectionEmptiesFindWhatAndDisablesTheButtons)
{
    CCorlaView* view = OpenText("a.txt", "one two\r\ntwo\r\n");
    ASSERT_NE(view, nullptr);
    view->SelectAll();
    view->SetSelectionRange({4, 0}, {7, 0});
    view->PlaceCaret({7, 0}, true);
    Key(view, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(Dialog().isVisible());
    EXPECT_EQ(FindWhat(), "two");
    EXPECT_EQ(Buttons(), (std::vector<bool> {true, true, true, true}));

    Focus(view);
    // Equal ends make an empty selection. Ctrl+F then clears the earlier "two" instead of keeping
    // it, and an empty search text disables all four buttons.
    view->SetSelectionRange({0, 1}, {0, 1});
    view->PlaceCaret({0, 1}, true);
    Key(view, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(FindWhat(), "");
    EXPECT_EQ(Buttons(), (std::vector<bool> {false, false, false, false}));
}

TEST_F(FindReplaceTest, ScopeSelectionEnablesOnlyMarkAllAndReplaceAll)
{
    CCorlaView* view = OpenText("a.txt", "cat cat\r\ncat\r\n");
    ASSERT_NE(view, nullptr);
    view->SelectAll();
    Key(view, Qt::Key_F, Qt::ControlModifier);
    SetFindWhat("cat");
    // Index 1 limits the work to the selection. Mark All and Replace All can work inside it,
    // whereas Find Next and Replace would move the selection that bounds them.
    Control<QComboBox>(IDC_FIND_SCOPE)->setCurrentIndex(1);
    Settle();
    EXPECT_EQ(Buttons(), (std::vector<bool> {false, true, false, true}));
    Control<QComboBox>(IDC_FIND_SCOPE)->setCurrentIndex(0);
    Settle();
    EXPECT_EQ(Buttons(), (std::vector<bool> {true, true, true, true}));
}

TEST_F(FindReplaceTest, FreshSettingsStartWithOnlyIgnoreWhitespace)
{
    CCorlaView* view = OpenText("a.txt", "x\r\n");
    ASSERT_NE(view, nullptr);
    Key(view, Qt::Key_F, Qt::ControlModifier);
    EXPECT_FALSE(Control<QCheckBox>(IDC_FIND_MATCH_CASE)->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(IDC_FIND_WHOLE_WORD)->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(IDC_FIND_IGNORE_WHITESPACE)->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(IDC_FIND_REGULAR_EXPRESSION)->isChecked());
    EXPECT_EQ(Control<QComboBox>(IDC_FIND_SCOPE)->currentIndex(), 0);
    EXPECT_EQ(Dialog().windowTitle(), "Find/Replace");
}

TEST_F(FindReplaceTest, MultiLineSelectionIsSavedWithLineMarksAndComesBackAtTheNextStart)
{
    CCorlaView* view = OpenText("a.txt", "abc\r\ndef\r\n");
    ASSERT_NE(view, nullptr);
    view->SetAnchor({0, 0});
    view->SetSelectionRange({0, 0}, {3, 1});
    view->PlaceCaret({3, 1}, true);
    Key(view, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(FindWhat(), "abc\ndef");
    Click(IDC_FIND_CANCEL);
    EXPECT_FALSE(Dialog().isVisible());
    EXPECT_TRUE(view->LastSearch().defined);
    // One text in three forms: "\n" in the edit field, "\r\n" in the search and "#line#" in the
    // settings file, where a value has to fit on one line.
    EXPECT_EQ(view->LastSearch().searchText, "abc\r\ndef");
    EXPECT_TRUE(ReadFile(Ini()).contains("FindString=abc#line#def"));
    // The key is matched letter for letter as MacthCase; an unchecked box is stored as 0.
    EXPECT_TRUE(ReadFile(Ini()).contains("MacthCase=0"));

    // Ends the program inside the test process, and the dialog with it. The text seen after the
    // next Ctrl+F can therefore come only from the settings file.
    App().ExitInstance();
    Settle();
    EXPECT_EQ(CFindReplaceDialog::Instance(), nullptr);
    view = OpenText("b.txt", "xyz\r\n");
    ASSERT_NE(view, nullptr);
    Key(view, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(FindWhat(), "abc\ndef");
}

TEST_F(FindReplaceTest, FindNextAfterSwitchingDocumentsSearchesTheOneThatLastHadTheFocus)
{
    CCorlaView* first = OpenText("a.txt", "nothing here\r\n");
    ASSERT_NE(first, nullptr);
    Key(first, Qt::Key_F, Qt::ControlModifier);
    SetFindWhat("needle");
    // Opened while the dialog is showing. OpenText() focuses the new view, which makes it the
    // target without another Ctrl+F.
    CCorlaView* second = OpenText("b.txt", "hay\r\nhay needle\r\n");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Dialog().TargetView(), second);
    Click(IDC_FIND_NEXT);
    EXPECT_EQ(Selected(second), "needle");
    EXPECT_TRUE(m_prompts.messages.isEmpty());

    Focus(first);
    Click(IDC_FIND_NEXT);
    ASSERT_EQ(m_prompts.messages.size(), 1);
    // The first document has no "needle"; a search that still went to the second would give no
    // message.
    EXPECT_EQ(m_prompts.messages[0], "Can not find following text:\nneedle");
}

TEST_F(FindReplaceTest, EnterFindsTheTextAndF3FindsTheNextOne)
{
    CCorlaView* view = OpenText("a.txt", "cat one\r\ncat two\r\n");
    ASSERT_NE(view, nullptr);
    Key(view, Qt::Key_F, Qt::ControlModifier);
    auto* edit = Control<QPlainTextEdit>(IDC_FIND_TEXT);
    SetFindWhat("cat");
    Key(edit, Qt::Key_Return);
    EXPECT_EQ(FindWhat(), "cat"); // Enter pressed Find Next instead of breaking the line
    EXPECT_EQ(view->GetCaret(), (CTextPos {3, 1}));
    // Moved to the end first, so that the break made by Ctrl+Enter comes after "cat" and not
    // inside or before it.
    edit->moveCursor(QTextCursor::End);
    Key(edit, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(FindWhat(), "cat\n");
    // Takes the line break out again; "cat" followed by a break occurs nowhere in the file.
    SetFindWhat("cat");

    Focus(view);
    view->PlaceCaret({0, 0}, true);
    Key(view, Qt::Key_F3);
    EXPECT_EQ(view->GetCaret(), (CTextPos {3, 0}));
    Key(view, Qt::Key_F3);
    EXPECT_EQ(view->GetCaret(), (CTextPos {3, 1}));
    EXPECT_TRUE(m_prompts.messages.isEmpty());
}

TEST_F(FindReplaceTest, F3WithoutASearchDoesNothingAndAMissingTextSaysSo)
{
    CCorlaView* view = OpenText("a.txt", "abc\r\n");
    ASSERT_NE(view, nullptr);
    Key(view, Qt::Key_F3);
    EXPECT_TRUE(m_prompts.messages.isEmpty());
    Key(view, Qt::Key_F, Qt::ControlModifier);
    SetFindWhat("zzz");
    // No search has been run yet. Closing the dialog is enough to hand "zzz" to the view, where F3
    // picks it up.
    Click(IDC_FIND_CANCEL);
    Focus(view);
    Key(view, Qt::Key_F3);
    ASSERT_EQ(m_prompts.messages.size(), 1);
    EXPECT_EQ(m_prompts.messages[0], "Can not find following text:\nzzz");
}

TEST_F(FindReplaceTest, ReplaceAllIsOneStepNamedReplacingThatUndoesToTheSameBytes)
{
    const QByteArray text = "a cat\r\n\tcat's cat\r\nconcat\r\n";
    CCorlaView* view = OpenText("a.txt", text);
    ASSERT_NE(view, nullptr);
    Key(view, Qt::Key_F, Qt::ControlModifier);
    SetFindWhat("cat");
    Control<QPlainTextEdit>(IDC_FIND_REPLACE_TEXT)->setPlainText("dog");
    // By whole words only two of the four matches count: the apostrophe belongs to the word in
    // "cat's", and in "concat" a letter comes before the match.
    Control<QCheckBox>(IDC_FIND_WHOLE_WORD)->setChecked(true);
    Click(IDC_FIND_REPLACE_ALL);
    CCorlaTextBuffer& buffer = *view->GetBuffer();
    const QString saved = Path("saved.txt");
    // Saving gives the exact bytes, line ends included. It must leave the buffer's saved state
    // alone, or the undo below would end in a modified buffer.
    ASSERT_TRUE(buffer.SaveToFile(saved.toStdString(), -1, false));
    EXPECT_EQ(ReadFile(saved), "a dog\r\n\tcat's dog\r\nconcat\r\n");
    EXPECT_EQ(view->GetCaret(), (CTextPos {0, 0}));
    EXPECT_FALSE(view->HasSelection());
    EXPECT_EQ(UndoActionName(buffer.GetUndoAction()), "Replacing");

    Focus(view);
    // A single undo has to take back both replacements, which shows that they were recorded as one
    // step.
    Key(view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(buffer.IsModified());
    ASSERT_TRUE(buffer.SaveToFile(saved.toStdString(), -1, false));
    EXPECT_EQ(ReadFile(saved), text);
}

TEST_F(FindReplaceTest, InvalidRegularExpressionShowsWhyAndDisablesTheButtons)
{
    CCorlaView* view = OpenText("a.txt", "a1 b22\r\n");
    ASSERT_NE(view, nullptr);
    Key(view, Qt::Key_F, Qt::ControlModifier);
    Control<QCheckBox>(IDC_FIND_REGULAR_EXPRESSION)->setChecked(true);
    // Both options are ruled out while the text is a regular expression, and come up disabled as
    // soon as the box is checked.
    EXPECT_FALSE(Control<QCheckBox>(IDC_FIND_WHOLE_WORD)->isEnabled());
    EXPECT_FALSE(Control<QCheckBox>(IDC_FIND_IGNORE_WHITESPACE)->isEnabled());
    SetFindWhat("b(\\d");
    EXPECT_EQ(Buttons(), (std::vector<bool> {false, false, false, false}));
    auto* error = Dialog().findChild<QLabel*>();
    ASSERT_NE(error, nullptr);
    bool shown = false;
    // The dialog has several labels, so the error is looked for by its text among the visible
    // ones. `shown` catches the case where none matches and the inner check never runs.
    for (QLabel* label : Dialog().findChildren<QLabel*>()) {
        if (label->isVisible() && label->text().contains("parenthesis")) {
            shown = true;
            EXPECT_TRUE(label->text().contains("at character 4"));
        }
    }
    EXPECT_TRUE(shown);

    SetFindWhat("b(\\d+)");
    EXPECT_EQ(Buttons(), (std::vector<bool> {true, true, true, true}));
    // \1 stands for the first group. In "b22" the group holds "22", so the whole match becomes
    // "[22]"; "a1" has no b and stays.
    Control<QPlainTextEdit>(IDC_FIND_REPLACE_TEXT)->setPlainText("[\\1]");
    Click(IDC_FIND_REPLACE_ALL);
    CCorlaTextBuffer& buffer = *view->GetBuffer();
    EXPECT_EQ(buffer.GetLineChars(0), "a1 [22]");
}

// A line on which `(a+)+$` backtracks without end: the expression gives up on it.
const std::string kRunaway = std::string(28, 'a') + "!";
const QByteArray kRunawayLine = QByteArray::fromStdString(kRunaway + "\r\n");

TEST_F(FindReplaceTest, ARunawayExpressionRunsOnAWorkerWhileTheWindowWorksAndEscapeStopsIt)
{
    CCorlaView* view = OpenText("runaway.txt", kRunawayLine.repeated(2000));
    ASSERT_NE(view, nullptr);
    Key(view, Qt::Key_F, Qt::ControlModifier);
    SetFindWhat("(a+)+$");
    Control<QCheckBox>(IDC_FIND_REGULAR_EXPRESSION)->setChecked(true);
    Click(IDC_FIND_CANCEL);
    Focus(view);
    view->PlaceCaret({3, 5}, true);

    // While the search runs (about 40 s whole), the window serves its events: a timer fires,
    // typing is refused, and Escape ends the search.
    bool running = false;
    bool typingRefused = false;
    QElapsedTimer clock;
    qint64 escapeAt = -1;
    QTimer::singleShot(200, view, [&] {
        running = CSearchRunner::Instance().IsRunning();
        QTest::keyClick(view, Qt::Key_X);
        typingRefused = view->GetBuffer()->GetLineChars(5) == kRunaway;
        escapeAt = clock.elapsed();
        QTest::keyClick(view, Qt::Key_Escape);
    });
    // The longest the window went without serving a 5 ms timer, from F3 to the end.
    QElapsedTimer sinceTick;
    qint64 longestPause = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, view,
        [&] { longestPause = std::max(longestPause, sinceTick.restart()); });
    ticker.start(5);
    clock.start();
    sinceTick.start();
    QTest::keyClick(view, Qt::Key_F3);
    const qint64 endedAt = clock.elapsed();
    longestPause = std::max(longestPause, sinceTick.elapsed());
    ticker.stop();
    std::printf("F3 over 2,000 runaway lines: longest pause %lld ms, Escape to the end %lld ms\n",
        static_cast<long long>(longestPause), static_cast<long long>(endedAt - escapeAt));
    EXPECT_LT(longestPause, 1000); // about kWaitMs; generous for a loaded machine
    EXPECT_TRUE(running);
    EXPECT_TRUE(typingRefused);
    ASSERT_GE(escapeAt, 0);
    EXPECT_LT(endedAt - escapeAt, 2000); // about 20 ms: one line's budget
    EXPECT_FALSE(CSearchRunner::Instance().IsRunning());
    EXPECT_TRUE(m_prompts.messages.isEmpty()); // a stopped search says nothing
    EXPECT_EQ(view->GetCaret(), (CTextPos {3, 5}));
    EXPECT_FALSE(view->GetBuffer()->IsHeld());
    Key(view, Qt::Key_X);
    EXPECT_EQ(view->GetBuffer()->GetLineChars(5), "aaax" + kRunaway.substr(3));
}

TEST_F(FindReplaceTest, F3ReportsALineGivenUpOnAndFindsTheOrdinaryLineAfterIt)
{
    CCorlaView* view = OpenText("runaway.txt", kRunawayLine + "xaa\r\n");
    ASSERT_NE(view, nullptr);
    Key(view, Qt::Key_F, Qt::ControlModifier);
    SetFindWhat("(a+)+$");
    Control<QCheckBox>(IDC_FIND_REGULAR_EXPRESSION)->setChecked(true);
    Click(IDC_FIND_CANCEL);
    Focus(view);
    view->PlaceCaret({0, 0}, true);
    Key(view, Qt::Key_F3);
    EXPECT_EQ(Selected(view), "aa");
    ASSERT_EQ(m_prompts.messages.size(), 1);
    EXPECT_EQ(m_prompts.messages[0], "Lines too complex for this expression: 1.");
}

TEST_F(FindReplaceTest, ReplaceAllFindsItsLinesOnTheWorkerAndPassesTheLinesGivenUpOn)
{
    CCorlaView* view = OpenText("runaway.txt", kRunawayLine.repeated(3) + "xaa\r\n");
    ASSERT_NE(view, nullptr);
    Key(view, Qt::Key_F, Qt::ControlModifier);
    SetFindWhat("(a+)+$");
    Control<QPlainTextEdit>(IDC_FIND_REPLACE_TEXT)->setPlainText("<\\0>");
    Control<QCheckBox>(IDC_FIND_REGULAR_EXPRESSION)->setChecked(true);
    Click(IDC_FIND_REPLACE_ALL);
    CCorlaTextBuffer& buffer = *view->GetBuffer();
    EXPECT_EQ(buffer.GetLineChars(3), "x<aa>");
    EXPECT_EQ(buffer.GetLineChars(0), kRunaway);
    EXPECT_FALSE(buffer.IsHeld());
    EXPECT_TRUE(m_prompts.messages.isEmpty()); // said under the options: something was found
    EXPECT_EQ(UndoActionName(buffer.GetUndoAction()), "Replacing");
}

TEST_F(FindReplaceTest, TheDialogGoesWithTheLastView)
{
    CCorlaView* view = OpenText("a.txt", "x\r\n");
    ASSERT_NE(view, nullptr);
    Key(view, Qt::Key_F, Qt::ControlModifier);
    ASSERT_NE(CFindReplaceDialog::Instance(), nullptr);
    // The only document, so its view is the last one and the dialog has nothing left to search.
    Frame().MDIGetActive()->close();
    Settle();
    EXPECT_EQ(CFindReplaceDialog::Instance(), nullptr);
}

} // namespace
} // namespace corla
