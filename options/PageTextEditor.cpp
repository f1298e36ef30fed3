#include "options/PageTextEditor.h"

#include "framework/Prompts.h"
#include "options/OptionsSheet.h"
#include "platform/Profile.h"
#include "resources/ResourceIds.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <utility>

namespace corla {

namespace {

constexpr const char* kSection = "Editor";

// The check boxes in page order with the value each one shows.
constexpr int kCheckIds[] = {IDC_EDITOR_DRAG, IDC_EDITOR_MARGIN, IDC_EDITOR_AUTO_INDENT,
    IDC_EDITOR_INACTIVE_SELECTION, IDC_EDITOR_SMOOTH_SCROLL, IDC_EDITOR_WHITESPACES,
    IDC_EDITOR_INVERT_COLORS, IDC_EDITOR_REOPEN};

enum class NumberResult
{
    Ok,
    NotANumber,
    OutOfRange
};

// An integer as a dialog field takes it: blanks around it, an optional sign, decimal digits
// and nothing else. One too large for an int is out of range rather than no number.
NumberResult ParseNumber(const QString& text, int low, int high, int& value)
{
    const QString trimmed = text.trimmed();
    qsizetype i = 0;
    if (i < trimmed.size() && (trimmed[i] == u'-' || trimmed[i] == u'+')) {
        ++i;
    }
    // Blank text or a lone sign has no digits: "-" moves i to 1, which is also the size.
    if (i == trimmed.size()) {
        return NumberResult::NotANumber;
    }
    for (qsizetype j = i; j < trimmed.size(); ++j) {
        if (trimmed[j] < u'0' || trimmed[j] > u'9') {
            return NumberResult::NotANumber;
        }
    }
    // Nothing but digits follows the sign here, so a failed conversion means overflow:
    // "9999999999" passes the loop, does not fit an int and is out of range.
    bool ok = false;
    const int number = trimmed.toInt(&ok);
    if (!ok || number < low || number > high) {
        return NumberResult::OutOfRange;
    }
    // Written on success alone: after a refused input the caller still has its previous value.
    value = number;
    return NumberResult::Ok;
}

} // namespace

CPageTextEditor::CPageTextEditor(const QIcon& icon, QWidget* parent)
    : CPropertyPage(IDD_TEXT_EDITOR_PAGE, icon, parent)
{
    auto* layout = new QVBoxLayout(this);
    for (int id : kCheckIds) {
        auto* box = Named(new QCheckBox(ControlText(id), this), id);
        layout->addWidget(box);
        // toggled also fires when code changes the box, which OnInitDialog has to undo; textEdited
        // below fires for typing but not for setText.
        connect(box, &QCheckBox::toggled, this, [this] { SetModified(); });
    }
    auto* numbers = new QFormLayout;
    const int fieldWidth = fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12;
    const std::pair<int, int> fields[] = {{IDC_EDITOR_TAB_SIZE_LABEL, IDC_EDITOR_TAB_SIZE},
        {IDC_EDITOR_FONT_SIZE_LABEL, IDC_EDITOR_FONT_SIZE}};
    for (const auto& [labelId, editId] : fields) {
        auto* edit = Named(new QLineEdit(this), editId);
        edit->setFixedWidth(fieldWidth);
        edit->setMaxLength(10);
        auto* label = Named(new QLabel(ControlText(labelId), this), labelId);
        label->setBuddy(edit);
        numbers->addRow(label, edit);
        connect(edit, &QLineEdit::textEdited, this, [this] { SetModified(); });
    }
    layout->addSpacing(6);
    layout->addLayout(numbers);
    layout->addStretch(1);
}

QCheckBox* CPageTextEditor::Check(int id) const
{
    return Item<QCheckBox>(id);
}

void CPageTextEditor::OnInitDialog()
{
    m_dragEnabled = GetProfileInt(kSection, "DragAndDrog", 0) == 0 ? 1 : 0;
    m_margin = GetProfileInt(kSection, "Margin", 1);
    m_autoIndent = GetProfileInt(kSection, "Autoindent", 1);
    m_showInactiveSelection = GetProfileInt(kSection, "ShowInactiveSelection", 1);
    m_smoothScroll = GetProfileInt(kSection, "SmoothScroll", 1);
    m_drawWhitespaces = GetProfileInt(kSection, "DrawWhitespaces", 1);
    m_invertColors = GetProfileInt(kSection, "InvertColorsOnSelection", 1);
    m_reopen = GetProfileInt("Main", "ReopenDocuments", 0) != 0 ? 1 : 0;
    m_fontHeight = GetProfileInt(kSection, "FontSize", 15);
    m_tabSize = GetProfileInt(kSection, "TabSize", 4);
    // Filling the controls is no change of the user's.
    const bool modified = IsModified();
    DoDataExchange(false);
    SetModified(modified);
}

bool CPageTextEditor::DoDataExchange(bool save)
{
    int* const flags[] = {&m_dragEnabled, &m_margin, &m_autoIndent, &m_showInactiveSelection,
        &m_smoothScroll, &m_drawWhitespaces, &m_invertColors, &m_reopen};
    std::size_t i = 0;
    for (int id : kCheckIds) {
        QCheckBox* box = Check(id);
        if (save) {
            *flags[i] = box->isChecked() ? 1 : 0;
        } else {
            box->setChecked(*flags[i] != 0);
        }
        ++i;
    }
    return ExchangeNumber(
               Item<QLineEdit>(IDC_EDITOR_TAB_SIZE), m_tabSize, kMinTabSize, kMaxTabSize, save)
        && ExchangeNumber(Item<QLineEdit>(IDC_EDITOR_FONT_SIZE), m_fontHeight, kMinFontHeight,
            kMaxFontHeight, save);
}

bool CPageTextEditor::ExchangeNumber(QLineEdit* edit, int& value, int low, int high, bool save)
{
    if (!save) {
        // Shown without a range check: a stored font size of 60 appears as it is and is refused,
        // with the limits 3 and 50, when the page is left or applied.
        edit->setText(QString::number(value));
        return true;
    }
    const NumberResult result = ParseNumber(edit->text(), low, high, value);
    if (result == NumberResult::Ok) {
        return true;
    }
    if (result == NumberResult::NotANumber) {
        MessageBoxId(this, IDS_PARSE_INT, {}, MsgButtons::Ok, MsgIcon::Warning);
    } else {
        MessageBoxId(this, IDS_PARSE_INT_RANGE, {QString::number(low), QString::number(high)},
            MsgButtons::Ok, MsgIcon::Warning);
    }
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
    return false;
}

bool CPageTextEditor::OnKillActive()
{
    return DoDataExchange(true);
}

void CPageTextEditor::OnOK()
{
    WriteProfileInt(kSection, "DragAndDrog", m_dragEnabled != 0 ? 0 : 1);
    WriteProfileInt(kSection, "Margin", m_margin);
    WriteProfileInt(kSection, "Autoindent", m_autoIndent);
    WriteProfileInt(kSection, "ShowInactiveSelection", m_showInactiveSelection);
    WriteProfileInt(kSection, "SmoothScroll", m_smoothScroll);
    WriteProfileInt(kSection, "DrawWhitespaces", m_drawWhitespaces);
    WriteProfileInt(kSection, "InvertColorsOnSelection", m_invertColors);
    WriteProfileInt("Main", "ReopenDocuments", m_reopen);
    WriteProfileInt(kSection, "FontSize", m_fontHeight);
    WriteProfileInt(kSection, "TabSize", m_tabSize);
    LoadSettingsInAllViews();
    SetModified(false);
}

} // namespace corla
