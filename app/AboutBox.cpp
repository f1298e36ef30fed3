/*
 * Builds the whole dialog in its constructor from the texts of dialog IDD_ABOUTBOX. A control with
 * text takes that text and its object name from the same id, through Text and Named, so one id
 * leads to both the resource and the widget. Nested layouts place the picture beside the heading
 * and links, with the credits and the button below. Qt's parent ownership frees the widgets with
 * the dialog.
 */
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

CAboutBox::CAboutBox(QWidget* owner)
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

    m_homepage = Named(new CHyperLink(this), IDC_ABOUT_HOMEPAGE);
    m_homepage->SetLink(Text(IDC_ABOUT_HOMEPAGE));
    m_email = Named(new CHyperLink(this), IDC_ABOUT_EMAIL);
    m_email->SetLink(Text(IDC_ABOUT_EMAIL));

    auto* links = new QGridLayout;
    links->addWidget(
        Named(new QLabel(Text(IDC_ABOUT_HOMEPAGE_LABEL), this), IDC_ABOUT_HOMEPAGE_LABEL), 0, 0);
    links->addWidget(m_homepage, 0, 1, Qt::AlignLeft);
    links->addWidget(
        Named(new QLabel(Text(IDC_ABOUT_EMAIL_LABEL), this), IDC_ABOUT_EMAIL_LABEL), 1, 0);
    links->addWidget(m_email, 1, 1, Qt::AlignLeft);
    // Spare width goes to the link column, so the labels stay as narrow as their text.
    links->setColumnStretch(1, 1);

    auto* heading = new QVBoxLayout;
    heading->addWidget(version);
    heading->addWidget(secondLine);
    heading->addSpacing(6);
    heading->addLayout(links);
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
    // The dialog keeps the size its layout asks for, and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    ok->setFocus();
}

} // namespace corla
