#pragma once

#include "search/SearchEngine.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace corla {

class CCorlaView;

/// What a view's Find Next (F3) repeats: the dialog's values as last copied into the view.
struct CLastSearch
{
    std::string searchText; // display code page, lines joined by "\r\n"
    std::string replaceText;
    unsigned flags = 0;
    bool defined = false;
};

/// Section "Find" of the settings file: texts with "#line#" for each line break (UTF-8 in the
/// file, display code page here), the options as 0 or 1.
struct CFindSettings
{
    std::string searchText;
    std::string replaceText;
    unsigned flags = SF_IGNORE_WHITESPACE;

    static CFindSettings Load();
    void Save() const;
};

/// The one modeless "Find/Replace" dialog of the program (resource 20120). Created by the first
/// Find/Replace command, then shown and hidden; it searches the view that last gained or lost
/// the input focus and goes away with the last view. UI thread.
class CFindReplaceDialog final : public QDialog, private ISearchMessages
{
    Q_OBJECT

public:
    /// The dialog, or null before the first Find/Replace and after the last view went away.
    static CFindReplaceDialog* Instance();
    /// Command 20550 in `view` (57641 with `replace`: the focus goes to "Replace with:" when
    /// there is something to find): creates the dialog or shows it again.
    static void Open(CCorlaView& view, bool replace = false);
    /// `view` gained or lost the input focus: it becomes the target, its selection the block.
    static void FocusChanged(CCorlaView& view);
    /// `view` is being destroyed; with `last` no view remains and the dialog goes too.
    static void ViewGone(CCorlaView& view, bool last);

    /// Copies the dialog's values into `search` (setting its defined flag) and writes them to
    /// section "Find".
    void SaveValuesInto(CLastSearch& search);
    CCorlaView* TargetView() const { return m_view; }
    CSearchEngine& Engine() { return m_engine; }
    /// The control of resource 20120 with id `id`; null for any other id.
    QWidget* Control(int id) const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CFindReplaceDialog(CCorlaView& view, QWidget* parent, const CFindSettings& values);
    void ShowTextNotFound(std::string_view searchText) override;
    void ShowLinesSkipped(int lines, bool foundNothing) override;
    void ShowChangeTooBig(std::uint64_t limitBytes) override;

    void SetTarget(CCorlaView* view);
    void SetFindText(const std::string& text);
    /// The controls' values into the engine's state.
    void TakeValues();
    void UpdateButtons();
    /// Runs one of the engine's operations; a search already running takes no second one.
    void Search(const std::function<void()>& operation);
    void OnFindNext();
    void OnMarkAll();
    void OnReplace();
    void OnReplaceAll();
    void OnCancel();

    CSearchEngine m_engine {this};
    QPointer<CCorlaView> m_view;

    QComboBox* m_scope = nullptr;
    QPlainTextEdit* m_findText = nullptr;
    QPlainTextEdit* m_replaceText = nullptr;
    QCheckBox* m_matchCase = nullptr;
    QCheckBox* m_wholeWord = nullptr;
    QCheckBox* m_ignoreWhitespace = nullptr;
    QCheckBox* m_regularExpression = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_findNext = nullptr;
    QPushButton* m_markAll = nullptr;
    QPushButton* m_replace = nullptr;
    QPushButton* m_replaceAll = nullptr;
    QPushButton* m_cancel = nullptr;
    bool m_searching = false;
    bool m_goAway = false; // the last view went during a search
};

} // namespace corla
