#include "view/GoToLineDialog.h"

#include "framework/Prompts.h"
#include "resources/ResourceIds.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>

namespace corla {

CGoToLineDialog::CGoToLineDialog(int lineCount, int currentLine, QWidget* parent)
    : QDialog(parent)
    , m_lineCount(std::max(1, lineCount))
{
    setWindowTitle(DialogCaption(IDD_GOTO_LINE));
    auto* label = new QLabel(
        FormatText(DialogText(IDD_GOTO_LINE, IDC_GOTO_LINE_LABEL), {QString::number(m_lineCount)}),
        this);
    m_number = new QLineEdit(this);
    // Ten digits reach past the most lines a text can have; more would be no line at all.
    m_number->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,10}")), this));
    m_number->setText(QString::number(std::clamp(currentLine, 0, m_lineCount - 1) + 1));
    m_number->selectAll();
    label->setBuddy(m_number);

    m_buttons = new QDialogButtonBox(this);
    m_buttons->addButton(DialogText(IDD_GOTO_LINE, IDC_OK), QDialogButtonBox::AcceptRole);
    m_buttons->addButton(DialogText(IDD_GOTO_LINE, IDC_CANCEL), QDialogButtonBox::RejectRole);
    connect(m_buttons, &QDialogButtonBox::accepted, this, [this] {
        if (ChosenLine() >= 0) {
            accept();
        }
    });
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_number, &QLineEdit::textChanged, this, &CGoToLineDialog::UpdateOk);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_number);
    layout->addWidget(m_buttons);
    setMinimumWidth(std::max(sizeHint().width(), label->sizeHint().width() + 40));
    UpdateOk();
}

int CGoToLineDialog::LineFromText(const QString& text, int lineCount)
{
    bool ok = false;
    const qlonglong number = text.toLongLong(&ok);
    if (!ok || number < 1) {
        return -1;
    }
    return static_cast<int>(std::min<qlonglong>(number, std::max(1, lineCount)) - 1);
}

int CGoToLineDialog::ChosenLine(int lineCount) const
{
    return LineFromText(m_number->text(), lineCount < 0 ? m_lineCount : lineCount);
}

void CGoToLineDialog::UpdateOk()
{
    const QList<QAbstractButton*> buttons = m_buttons->buttons();
    for (QAbstractButton* button : buttons) {
        if (m_buttons->buttonRole(button) == QDialogButtonBox::AcceptRole) {
            button->setEnabled(ChosenLine() >= 0);
        }
    }
}

} // namespace corla
