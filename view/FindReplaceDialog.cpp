#include "view/FindReplaceDialog.h"

#include "framework/Prompts.h"
#include "platform/Profile.h"
#include "platform/ResourceSet.h"
#include "resources/ResourceIds.h"
#include "view/CorlaView.h"
#include "view/DisplayCodePage.h"
#include "view/SearchRunner.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace corla {

namespace {

// The QPointer becomes null by itself when the parent window deletes the dialog, so callers test
// for null instead of holding a stale pointer.
QPointer<CFindReplaceDialog>& TheDialog()
{
    static QPointer<CFindReplaceDialog> dialog;
    return dialog;
}

constexpr std::string_view kLineBreak = "\r\n";
constexpr std::string_view kLineMark = "#line#";

// The search resumes behind the inserted text, so a replacement may contain what it replaces:
// turning "\n" into "\r\n" in "a\nb" writes at 1 and continues at 3. The text searched for must
// not be empty.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to)
{
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Settings are UTF-8; the search works in the display code page.
std::string FromSetting(const std::string& value)
{
    return QStringToDisplay(QString::fromStdString(ReplaceAll(value, kLineMark, kLineBreak)));
}

// Line breaks become a visible mark so that a search text of several lines is stored as one line;
// FromSetting turns the mark back.
std::string ToSetting(const std::string& display)
{
    return ReplaceAll(DisplayToQString(display).toStdString(), kLineBreak, kLineMark);
}

// An edit shows line breaks as "\n"; the search text holds "\r\n".
std::string EditToDisplay(const QPlainTextEdit& edit)
{
    return ReplaceAll(QStringToDisplay(edit.toPlainText()), "\n", kLineBreak);
}

QString DisplayToEdit(const std::string& display)
{
    QString text = DisplayToQString(display);
    // Pairs go first; replacing the lone "\r" earlier would turn each "\r\n" into two line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QChar('\r'), QChar('\n'));
    return text;
}

// Gives an empty string when the dialog resource is missing, so the controls are still built, just
// without captions.
QString DialogText(int id)
{
    const CDialogResource* dialog = Resources().GetDialog(IDD_FIND_REPLACE);
    return dialog != nullptr ? QString::fromStdString(dialog->ControlText(id)) : QString();
}

unsigned Bit(bool on, unsigned flag)
{
    return on ? flag : 0u;
}

} // namespace

CFindSettings CFindSettings::Load()
{
    CFindSettings s;
    s.searchText = FromSetting(GetProfileString("Find", "FindString", ""));
    s.replaceText = FromSetting(GetProfileString("Find", "ReplaceString", ""));
    // Ignoring whitespace is on when nothing is stored, the other options are off. The key names
    // must stay spelled exactly as in Save, or stored values are no longer found.
    s.flags = Bit(GetProfileInt("Find", "MacthCase", 0) != 0, SF_MATCH_CASE)
        | Bit(GetProfileInt("Find", "WholeWord", 0) != 0, SF_WHOLE_WORD)
        | Bit(GetProfileInt("Find", "IgnoreWhitespace", 1) != 0, SF_IGNORE_WHITESPACE)
        | Bit(GetProfileInt("Find", "RegularExpression", 0) != 0, SF_REGULAR_EXPRESSION);
    return s;
}

void CFindSettings::Save() const
{
    WriteProfileString("Find", "FindString", ToSetting(searchText));
    WriteProfileString("Find", "ReplaceString", ToSetting(replaceText));
    WriteProfileInt("Find", "MacthCase", (flags & SF_MATCH_CASE) != 0 ? 1 : 0);
    WriteProfileInt("Find", "WholeWord", (flags & SF_WHOLE_WORD) != 0 ? 1 : 0);
    WriteProfileInt("Find", "IgnoreWhitespace", (flags & SF_IGNORE_WHITESPACE) != 0 ? 1 : 0);
    WriteProfileInt("Find", "RegularExpression", (flags & SF_REGULAR_EXPRESSION) != 0 ? 1 : 0);
}

// Null until Open has made the dialog and again after the last view is gone; a hidden dialog is
// still returned.
CFindReplaceDialog* CFindReplaceDialog::Instance()
{
    return TheDialog();
}

void CFindReplaceDialog::Open(CCorlaView& view, bool replace)
{
    CFindReplaceDialog* dialog = TheDialog();
    if (dialog != nullptr) {
        CTextPos start;
        CTextPos end;
        view.GetOrderedSelection(start, end);
        // An existing dialog takes just the find text from the selection; its options and
        // replacement text stay as the user left them.
        dialog->SetFindText(view.CopyRangeText(start, end));
    } else {
        // A new dialog drops the view's last search; SaveValuesInto marks it defined again.
        view.LastSearch().defined = false;
        CFindSettings values = CFindSettings::Load();
        // A selection takes the place of the saved search text, and the saved replacement, which
        // belonged to that older text, is cleared with it. The saved options still apply.
        if (view.HasSelection()) {
            CTextPos start;
            CTextPos end;
            view.GetOrderedSelection(start, end);
            values.searchText = view.CopyRangeText(start, end);
            values.replaceText.clear();
        }
        // The window that holds the view becomes the parent and so owns the dialog, even when the
        // dialog later works on a view in another window.
        dialog = new CFindReplaceDialog(view, view.window(), values);
        TheDialog() = dialog;
    }
    dialog->UpdateButtons();
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    // The replace command goes straight to the replacement box, but only when there is something
    // to find; otherwise the find text has to be entered first.
    QPlainTextEdit* edit = replace && !dialog->m_findText->toPlainText().isEmpty()
        ? dialog->m_replaceText
        : dialog->m_findText;
    edit->setFocus();
    edit->selectAll();
}

// Called both when a view gains and when it loses the focus. Setting the target on loss as well
// means that the dialog, on taking the focus itself, works on the view just left.
void CFindReplaceDialog::FocusChanged(CCorlaView& view)
{
    if (CFindReplaceDialog* dialog = TheDialog(); dialog != nullptr) {
        dialog->SetTarget(&view);
    }
}

void CFindReplaceDialog::ViewGone(CCorlaView& view, bool last)
{
    CFindReplaceDialog* dialog = TheDialog();
    if (dialog == nullptr) {
        return;
    }
    if (dialog->m_view == &view) {
        dialog->SetTarget(nullptr);
    }
    if (last) {
        TheDialog() = nullptr;
        dialog->hide();
        // A search of the dialog's own is on the stack: the dialog goes once it returns.
        if (dialog->m_searching) {
            dialog->m_goAway = true;
            CSearchRunner::Instance().Cancel();
        } else {
            dialog->deleteLater();
        }
    }
}

CFindReplaceDialog::CFindReplaceDialog(
    CCorlaView& view, QWidget* parent, const CFindSettings& values)
    : QDialog(parent)
{
    const CDialogResource* resource = Resources().GetDialog(IDD_FIND_REPLACE);
    setWindowTitle(resource != nullptr ? QString::fromStdString(resource->caption) : QString());

    m_scope = new QComboBox(this);
    m_scope->addItems(DialogText(IDC_FIND_SCOPE).split(QChar('\n')));
    m_findText = new QPlainTextEdit(this);
    m_replaceText = new QPlainTextEdit(this);
    m_replaceText->setLineWrapMode(QPlainTextEdit::NoWrap);
    for (QPlainTextEdit* edit : {m_findText, m_replaceText}) {
        edit->setTabChangesFocus(true);
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        edit->installEventFilter(this);
        // The edits show three lines of text before the dialog is made larger.
        const int line = edit->fontMetrics().lineSpacing();
        edit->setMinimumHeight(3 * line + 2 * edit->frameWidth() + 8);
    }
    m_matchCase = new QCheckBox(DialogText(IDC_FIND_MATCH_CASE), this);
    m_wholeWord = new QCheckBox(DialogText(IDC_FIND_WHOLE_WORD), this);
    m_ignoreWhitespace = new QCheckBox(DialogText(IDC_FIND_IGNORE_WHITESPACE), this);
    m_regularExpression = new QCheckBox(DialogText(IDC_FIND_REGULAR_EXPRESSION), this);
    m_error = new QLabel(this);
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: #b00000"));
    m_error->hide();
    m_findNext = new QPushButton(DialogText(IDC_FIND_NEXT), this);
    m_markAll = new QPushButton(DialogText(IDC_FIND_MARK_ALL), this);
    m_replace = new QPushButton(DialogText(IDC_FIND_REPLACE), this);
    m_replaceAll = new QPushButton(DialogText(IDC_FIND_REPLACE_ALL), this);
    m_cancel = new QPushButton(DialogText(IDC_FIND_CANCEL), this);
    for (QPushButton* button : {m_findNext, m_markAll, m_replace, m_replaceAll, m_cancel}) {
        button->setAutoDefault(false);
    }
    m_findNext->setDefault(true);

    auto* fields = new QGridLayout;
    auto label = [this](int id) {
        auto* text = new QLabel(DialogText(id), this);
        text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return text;
    };
    fields->addWidget(label(IDC_FIND_SCOPE_LABEL), 0, 0);
    fields->addWidget(m_scope, 0, 1, Qt::AlignLeft);
    fields->addWidget(label(IDC_FIND_TEXT_LABEL), 1, 0);
    fields->addWidget(m_findText, 1, 1);
    fields->addWidget(label(IDC_FIND_REPLACE_LABEL), 2, 0);
    fields->addWidget(m_replaceText, 2, 1);
    fields->addWidget(label(IDC_FIND_OPTIONS_LABEL), 3, 0);
    auto* options = new QGridLayout;
    options->addWidget(m_matchCase, 0, 0);
    options->addWidget(m_wholeWord, 1, 0);
    options->addWidget(m_ignoreWhitespace, 0, 1);
    options->addWidget(m_regularExpression, 1, 1);
    fields->addLayout(options, 3, 1);
    fields->addWidget(m_error, 4, 1);
    fields->setRowStretch(1, 1);
    fields->setRowStretch(2, 1);
    fields->setColumnStretch(1, 1);

    auto* buttons = new QVBoxLayout;
    for (QPushButton* button : {m_findNext, m_markAll, m_replace, m_replaceAll}) {
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(fields, 1);
    layout->addLayout(buttons);

    m_findText->setPlainText(DisplayToEdit(values.searchText));
    m_replaceText->setPlainText(DisplayToEdit(values.replaceText));
    m_matchCase->setChecked((values.flags & SF_MATCH_CASE) != 0);
    m_wholeWord->setChecked((values.flags & SF_WHOLE_WORD) != 0);
    m_ignoreWhitespace->setChecked((values.flags & SF_IGNORE_WHITESPACE) != 0);
    m_regularExpression->setChecked((values.flags & SF_REGULAR_EXPRESSION) != 0);

    connect(m_findText, &QPlainTextEdit::textChanged, this, &CFindReplaceDialog::UpdateButtons);
    connect(m_scope, &QComboBox::currentIndexChanged, this, &CFindReplaceDialog::UpdateButtons);
    for (QCheckBox* box : {m_matchCase, m_wholeWord, m_ignoreWhitespace, m_regularExpression}) {
        connect(box, &QCheckBox::toggled, this, &CFindReplaceDialog::UpdateButtons);
    }
    connect(m_findNext, &QPushButton::clicked, this, &CFindReplaceDialog::OnFindNext);
    connect(m_markAll, &QPushButton::clicked, this, &CFindReplaceDialog::OnMarkAll);
    connect(m_replace, &QPushButton::clicked, this, &CFindReplaceDialog::OnReplace);
    connect(m_replaceAll, &QPushButton::clicked, this, &CFindReplaceDialog::OnReplaceAll);
    connect(m_cancel, &QPushButton::clicked, this, &CFindReplaceDialog::OnCancel);

    // As small as the controls allow: the edits show three lines until the dialog is made larger.
    resize(sizeHint().width(), minimumSizeHint().height());

    m_engine.SetRunner(&CSearchRunner::Instance());
    SetTarget(&view);
    m_engine.State().currentPos = view.GetCaret();
    UpdateButtons();
}

// Maps a resource id to its widget. Ids without an entry, such as those of the labels, give null.
QWidget* CFindReplaceDialog::Control(int id) const
{
    switch (id) {
    case IDC_FIND_SCOPE:
        return m_scope;
    case IDC_FIND_TEXT:
        return m_findText;
    case IDC_FIND_REPLACE_TEXT:
        return m_replaceText;
    case IDC_FIND_MATCH_CASE:
        return m_matchCase;
    case IDC_FIND_WHOLE_WORD:
        return m_wholeWord;
    case IDC_FIND_IGNORE_WHITESPACE:
        return m_ignoreWhitespace;
    case IDC_FIND_REGULAR_EXPRESSION:
        return m_regularExpression;
    case IDC_FIND_NEXT:
        return m_findNext;
    case IDC_FIND_MARK_ALL:
        return m_markAll;
    case IDC_FIND_REPLACE:
        return m_replace;
    case IDC_FIND_REPLACE_ALL:
        return m_replaceAll;
    case IDC_FIND_CANCEL:
        return m_cancel;
    default:
        return nullptr;
    }
}

// The view and the engine's target change together, so code that finds m_view null knows the
// engine has no target either. Null is a valid argument.
void CFindReplaceDialog::SetTarget(CCorlaView* view)
{
    m_view = view;
    m_engine.SetTarget(view != nullptr ? &view->SearchTarget() : nullptr);
}

void CFindReplaceDialog::SetFindText(const std::string& text)
{
    // Once the signals are connected, this also fires textChanged and so refreshes the state and
    // the buttons.
    m_findText->setPlainText(DisplayToEdit(text));
}

// Copies the controls into the engine's state. The handlers call it before using that state, so
// the engine works with what the dialog shows.
void CFindReplaceDialog::TakeValues()
{
    FindDialogState& state = m_engine.State();
    state.searchText = EditToDisplay(*m_findText);
    state.replaceText = EditToDisplay(*m_replaceText);
    state.flags = Bit(m_matchCase->isChecked(), SF_MATCH_CASE)
        | Bit(m_wholeWord->isChecked(), SF_WHOLE_WORD)
        | Bit(m_ignoreWhitespace->isChecked(), SF_IGNORE_WHITESPACE)
        | Bit(m_regularExpression->isChecked(), SF_REGULAR_EXPRESSION);
    // Any index other than 1, including the -1 of an empty list, counts as scope 0.
    state.scope = m_scope->currentIndex() == 1 ? 1 : 0;
}

// Runs after each change of a control, so a regular expression is checked while it is being typed.
void CFindReplaceDialog::UpdateButtons()
{
    TakeValues();
    const FindDialogState& state = m_engine.State();
    const bool regex = (state.flags & SF_REGULAR_EXPRESSION) != 0;
    const bool any = !state.searchText.empty();
    bool valid = true;
    // Only a non-empty regular expression can be invalid here; plain text skips the pattern check.
    if (regex && any) {
        const CSearchPattern& pattern = m_engine.Pattern();
        valid = pattern.IsValid();
        if (!valid) {
            m_error->setText(FormatText(ResourceText(IDS_REGEX_ERROR),
                {QString::fromStdString(pattern.ErrorMessage()),
                    QString::number(pattern.ErrorOffset())}));
        }
    }
    // This also clears a match error left by an earlier run as soon as a control changes.
    m_error->setVisible(!valid);
    // Stepping from match to match needs scope 0, while marking and replacing all work in either
    // scope.
    m_findNext->setEnabled(any && valid && state.scope == 0);
    m_replace->setEnabled(any && valid && state.scope == 0);
    m_markAll->setEnabled(any && valid);
    m_replaceAll->setEnabled(any && valid);
    // The two boxes are greyed out for regular expressions but keep their check marks, and
    // TakeValues still passes their flags on.
    m_wholeWord->setEnabled(!regex);
    m_ignoreWhitespace->setEnabled(!regex);
}

void CFindReplaceDialog::ShowTextNotFound(std::string_view searchText)
{
    MessageBoxId(this, IDS_CANNOT_FIND, {DisplayToQString(searchText)}, MsgButtons::Ok,
        MsgIcon::Information);
}

// Said under the options; a search that found nothing else says it in a message instead of
// "not found".
void CFindReplaceDialog::ShowLinesSkipped(int lines, bool foundNothing)
{
    const QString count = QString::number(lines);
    m_error->setText(FormatText(ResourceText(IDS_SEARCH_LINES_SKIPPED), {count}));
    m_error->show();
    if (foundNothing) {
        MessageBoxId(this, IDS_SEARCH_LINES_SKIPPED, {count}, MsgButtons::Ok, MsgIcon::Information);
    }
}

void CFindReplaceDialog::ShowChangeTooBig(std::uint64_t limitBytes)
{
    MessageBoxId(this, IDS_CHANGE_TOO_BIG, {QString::number(limitBytes >> 20)}, MsgButtons::Ok,
        MsgIcon::Information);
}

void CFindReplaceDialog::OnFindNext()
{
    Search([this] { m_engine.DialogFindNext(true); });
}

void CFindReplaceDialog::OnMarkAll()
{
    Search([this] { m_engine.DialogMarkAll(); });
}

void CFindReplaceDialog::OnReplace()
{
    Search([this] { m_engine.DialogReplace(); });
}

void CFindReplaceDialog::OnReplaceAll()
{
    Search([this] { m_engine.DialogReplaceAll(); });
}

void CFindReplaceDialog::Search(const std::function<void()>& operation)
{
    if (m_searching) {
        return;
    }
    TakeValues();
    m_searching = true;
    operation();
    m_searching = false;
    if (m_goAway) {
        deleteLater();
    }
}

// Used by Find Next in the view and by cancelling. It fills the caller's search and writes the
// same values to the settings; the scope goes into neither.
void CFindReplaceDialog::SaveValuesInto(CLastSearch& search)
{
    TakeValues();
    const FindDialogState& state = m_engine.State();
    search.searchText = state.searchText;
    search.replaceText = state.replaceText;
    search.flags = state.flags;
    search.defined = true;
    CFindSettings {state.searchText, state.replaceText, state.flags}.Save();
}

void CFindReplaceDialog::OnCancel()
{
    // Cancel during a search stops the search and leaves the dialog open.
    if (CSearchRunner::Instance().IsRunning()) {
        CSearchRunner::Instance().Cancel();
        return;
    }
    if (m_view != nullptr) {
        SaveValuesInto(m_view->LastSearch());
    } else {
        CLastSearch unused;
        SaveValuesInto(unused);
    }
    hide();
}

// QDialog calls this on Escape, so that way out stores the values as the Cancel button does.
void CFindReplaceDialog::reject()
{
    OnCancel();
}

void CFindReplaceDialog::closeEvent(QCloseEvent* event)
{
    // The base handler would call reject and so store the values a second time; it is therefore
    // not called.
    OnCancel();
    event->accept();
}

bool CFindReplaceDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The edits behave as one-line fields of a dialog: Tab into an edit selects its text, Enter
    // presses the default button, and only Ctrl+Enter breaks the line.
    if (event->type() == QEvent::FocusIn && (watched == m_findText || watched == m_replaceText)) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // A mouse click keeps the caret where it was placed; only arriving by keyboard selects the
        // text.
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) {
            static_cast<QPlainTextEdit*>(watched)->selectAll();
        }
    }
    if (event->type() == QEvent::KeyPress && (watched == m_findText || watched == m_replaceText)) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Covers both the main Enter key and the one on the keypad.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if ((key->modifiers() & Qt::ControlModifier) != 0) {
                static_cast<QPlainTextEdit*>(watched)->insertPlainText(QStringLiteral("\n"));
            } else if (m_findNext->isEnabled()) {
                m_findNext->click();
            }
            // The key is consumed even when Find Next is disabled, since the edit would otherwise
            // insert a line break.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace corla
