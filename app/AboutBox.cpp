#include "app/AboutBox.h"

#include "app/CommandIcons.h"
#include "app/HyperLink.h"
#include "framework/Prompts.h"
#include "resources/ResourceIds.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace corla {

namespace {

QString Text(int controlId)
{
    return DialogText(IDD_ABOUTBOX, controlId);
}

// Returns the control with its own type, so a new widget can be named and assigned or placed in a
// layout in one expression.
template <class T> T* Named(T* control, int id)
{
    control->setObjectName(QString::number(id));
    return control;
}

QPlainTextEdit* Credits(int id, QWidget* parent)
{
    auto* text = Named(new QPlainTextEdit(Text(id), parent), id);
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Room for four lines, the frame above and below and 8 pixels of slack: with a line spacing of
    // 16 and a frame of 1 that is 64 + 2 + 8 = 74. Longer text scrolls.
    text->setFixedHeight(text->fontMetrics().lineSpacing() * 4 + 2 * text->frameWidth() + 8);
    return text;
}

} // namespace

CAboutLinks BuiltAboutLinks()
{
    return {QStringLiteral(CORLA_HOMEPAGE), QStringLiteral(CORLA_EMAIL)};
}

CAboutBox::CAboutBox(QWidget* owner, const CAboutLinks& links)
    : QDialog(owner)
{
    setWindowTitle(DialogCaption(IDD_ABOUTBOX));
    setModal(true);

    auto* picture = Named(new QLabel(this), IDB_ABOUT_PICTURE);
    picture->setPixmap(ProgramIcon().pixmap(48, 48));
    picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    auto* version = Named(new QLabel(Text(IDC_ABOUT_VERSION), this), IDC_ABOUT_VERSION);
    QFont bold = version->font();
    bold.setBold(true);
    version->setFont(bold);
    auto* secondLine = Named(new QLabel(Text(IDC_ABOUT_SECOND_LINE), this), IDC_ABOUT_SECOND_LINE);

    // A link that leads nowhere is worse than none: a row without its address stays out.
    auto* linkRows = new QGridLayout;
    const auto addRow = [&](int labelId, int linkId, const QString& target) -> CHyperLink* {
        if (target.isEmpty()) {
            return nullptr;
        }
        auto* link = Named(new CHyperLink(this), linkId);
        link->SetLink(target);
        const int row = linkRows->rowCount();
        linkRows->addWidget(Named(new QLabel(Text(labelId), this), labelId), row, 0);
        linkRows->addWidget(link, row, 1, Qt::AlignLeft);
        return link;
    };
    m_homepage = addRow(IDC_ABOUT_HOMEPAGE_LABEL, IDC_ABOUT_HOMEPAGE, links.homepage);
    m_email = addRow(IDC_ABOUT_EMAIL_LABEL, IDC_ABOUT_EMAIL,
        links.email.isEmpty() ? QString() : QStringLiteral("mailto:") + links.email);
    linkRows->setColumnStretch(1, 1);

    auto* heading = new QVBoxLayout;
    heading->addWidget(version);
    heading->addWidget(secondLine);
    heading->addSpacing(6);
    heading->addLayout(linkRows);
    auto* top = new QHBoxLayout;
    top->addWidget(picture);
    top->addSpacing(8);
    top->addLayout(heading, 1);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(Text(IDC_OK), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QString::number(IDC_OK));
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(6);
    layout->addWidget(
        Named(new QLabel(Text(IDC_ABOUT_CODE_CREDITS_LABEL), this), IDC_ABOUT_CODE_CREDITS_LABEL));
    layout->addWidget(Credits(IDC_ABOUT_CODE_CREDITS, this));
    layout->addWidget(
        Named(new QLabel(Text(IDC_ABOUT_TESTERS_LABEL), this), IDC_ABOUT_TESTERS_LABEL));
    layout->addWidget(Credits(IDC_ABOUT_TESTERS, this));
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    ok->setFocus();
}

} // namespace corla
