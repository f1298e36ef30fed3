#include "options/PageFileTypes.h"

#include "resources/ResourceIds.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace corla {

namespace {

constexpr int kFieldLength = 256;

} // namespace

CPageFileTypes::CPageFileTypes(const QIcon& icon, QWidget* parent)
    : CPropertyPage(IDD_FILE_TYPES_PAGE, icon, parent)
{
    auto* list = Named(new QListWidget(this), IDC_FILE_TYPES_LIST);
    list->setSortingEnabled(true);
    auto* iconPreview = Named(new QLabel(this), IDC_FILE_TYPES_ICON_PREVIEW);
    iconPreview->setFixedSize(32, 32);
    auto* pattern = Named(new QLabel(QStringLiteral("*.*"), this), IDC_FILE_TYPES_PATTERN);
    auto* description = Named(new QLabel(this), IDC_FILE_TYPES_DESCRIPTION_COPY);

    auto* grid = new QGridLayout(this);
    grid->addWidget(list, 0, 0, 8, 1);
    auto* preview = new QGridLayout;
    preview->addWidget(iconPreview, 0, 0, 2, 1);
    preview->addWidget(pattern, 0, 1);
    preview->addWidget(description, 1, 1);
    preview->setColumnStretch(1, 1);
    grid->addLayout(preview, 0, 1, 1, 2);
    const int fields[][2] = {{IDC_FILE_TYPES_EXTENSION_LABEL, IDC_FILE_TYPES_EXTENSION},
        {IDC_FILE_TYPES_DESCRIPTION_LABEL, IDC_FILE_TYPES_DESCRIPTION},
        {IDC_FILE_TYPES_ICON_LABEL, IDC_FILE_TYPES_ICON}};
    int row = 1;
    for (const auto& field : fields) {
        auto* edit = Named(new QLineEdit(this), field[1]);
        edit->setMaxLength(kFieldLength);
        auto* label = Named(new QLabel(ControlText(field[0]), this), field[0]);
        label->setBuddy(edit);
        grid->addWidget(label, row++, 1, 1, 2);
        grid->addWidget(edit, row++, 1, 1, 2);
    }
    auto* associate = Named(
        new QPushButton(ControlText(IDC_FILE_TYPES_ASSOCIATE), this), IDC_FILE_TYPES_ASSOCIATE);
    auto* unassociate = Named(
        new QPushButton(ControlText(IDC_FILE_TYPES_UNASSOCIATE), this), IDC_FILE_TYPES_UNASSOCIATE);
    associate->setEnabled(false);
    unassociate->setEnabled(false);
    grid->addWidget(associate, row, 1);
    grid->addWidget(unassociate, row, 2);
    grid->setRowStretch(row + 1, 1);
}

} // namespace corla
