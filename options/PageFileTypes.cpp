#include "options/PageFileTypes.h"

#include "framework/Prompts.h"
#include "platform/Profile.h"
#include "resources/ResourceIds.h"

#include <QApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>

#include <cstdio>

namespace corla {

namespace {

constexpr int kFieldLength = 256;
constexpr int kIconSize = 32;

} // namespace

CPageFileTypes::CPageFileTypes(const QIcon& icon, QWidget* parent)
    : CPropertyPage(IDD_FILE_TYPES_PAGE, icon, parent)
{
    m_registry = std::make_unique<CFileTypeRegistry>(XdgDirsFromEnvironment(),
        ResourceText(IDS_APP_TITLE).toStdString(), ExecutablePath(), "corla");
    auto* list = Named(new QListWidget(this), IDC_FILE_TYPES_LIST);
    m_list = list;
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
    connect(associate, &QPushButton::clicked, this, &CPageFileTypes::OnAssociate);
    connect(unassociate, &QPushButton::clicked, this, &CPageFileTypes::OnUnassociate);
    connect(list, &QListWidget::itemSelectionChanged, this, &CPageFileTypes::OnSelectionChanged);
    connect(Item<QLineEdit>(IDC_FILE_TYPES_EXTENSION), &QLineEdit::textChanged, this,
        &CPageFileTypes::OnExtensionEdited);
    connect(Item<QLineEdit>(IDC_FILE_TYPES_DESCRIPTION), &QLineEdit::textChanged, description,
        &QLabel::setText);
    connect(Item<QLineEdit>(IDC_FILE_TYPES_ICON), &QLineEdit::textChanged, this,
        &CPageFileTypes::OnIconEdited);
    grid->addWidget(associate, row, 1);
    grid->addWidget(unassociate, row, 2);
    // Why the last Associate or Unassociate failed, where the user looks.
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(m_status, row + 1, 1, 1, 2);
    grid->setRowStretch(row + 2, 1);
}

CPageFileTypes::~CPageFileTypes() = default;

void CPageFileTypes::OnInitDialog()
{
    m_list->clear();
    for (const std::string& extension :
        ReadFileTypesList(GetProfileString("Main", "FileTypes", ""))) {
        m_list->addItem(QString::fromStdString(extension));
    }
}

void CPageFileTypes::OnSelectionChanged()
{
    // The search in OnExtensionEdited made this selection. Filling the fields now would replace
    // the text the user is still typing.
    if (m_searching) {
        return;
    }
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty()) {
        return;
    }
    const QString extension = selected.front()->text();
    const auto [description, icon] = m_registry->ReadFileTypeInfo(extension.toStdString());
    // Filling the field is no typing: the search below would select another entry that
    // begins with the same text ("cpp" for "c") and Unassociate would then remove that one.
    m_filling = true;
    Item<QLineEdit>(IDC_FILE_TYPES_EXTENSION)->setText(extension);
    m_filling = false;
    // Both calls update the preview through the textChanged connections: the description goes to
    // its label, the icon field to OnIconEdited.
    Item<QLineEdit>(IDC_FILE_TYPES_DESCRIPTION)->setText(QString::fromStdString(description));
    Item<QLineEdit>(IDC_FILE_TYPES_ICON)->setText(QString::fromStdString(icon));
}

void CPageFileTypes::OnExtensionEdited(const QString& text)
{
    Item<QLabel>(IDC_FILE_TYPES_PATTERN)
        ->setText(text.isEmpty() ? QStringLiteral("*.*") : QStringLiteral("*.") + text);
    // The first entry that begins with the text, from the second entry on and round to the
    // first; nothing changes when none does.
    const int count = m_list->count();
    // The pattern label above is updated even while filling; only the search is left out.
    if (m_filling || text.isEmpty() || count == 0) {
        return;
    }
    for (int step = 0; step < count; ++step) {
        // With three entries the rows are tried in the order 1, 2, 0; with a single entry, 1 % 1
        // gives row 0.
        const int row = (1 + step) % count;
        if (m_list->item(row)->text().startsWith(text, Qt::CaseInsensitive)) {
            m_searching = true;
            m_list->setCurrentRow(row);
            m_searching = false;
            return;
        }
    }
}

QIcon CPageFileTypes::IconForField(const QString& field)
{
    const auto [path, index] = ParseIconField(field.toStdString());
    const QString file = QString::fromStdString(path).trimmed();
    // An empty field associates the program's document icon (its second).
    const auto documentIcon = [] {
        return QIcon::fromTheme(QStringLiteral("text-x-generic"),
            QApplication::style()->standardIcon(QStyle::SP_FileIcon));
    };
    if (file.isEmpty()) {
        return field.trimmed().isEmpty() ? documentIcon() : QIcon();
    }
    if (QFileInfo(file).canonicalFilePath()
        == QFileInfo(QString::fromStdString(ExecutablePath())).canonicalFilePath()) {
        return index == 0 ? QApplication::windowIcon() : documentIcon();
    }
    if (file.startsWith(u'/')) {
        const QIcon image(file);
        return image.availableSizes().isEmpty() ? QIcon() : image;
    }
    return QIcon::fromTheme(file);
}

void CPageFileTypes::OnIconEdited(const QString& text)
{
    const QIcon icon = IconForField(text);
    QLabel* preview = Item<QLabel>(IDC_FILE_TYPES_ICON_PREVIEW);
    if (icon.isNull()) {
        preview->clear();
    } else {
        preview->setPixmap(icon.pixmap(kIconSize, kIconSize));
    }
}

void CPageFileTypes::OnAssociate()
{
    const QString extension = Item<QLineEdit>(IDC_FILE_TYPES_EXTENSION)->text();
    if (extension.isEmpty()) {
        return;
    }
    const bool done = m_registry->AssociateFileType(extension.toStdString(),
        Item<QLineEdit>(IDC_FILE_TYPES_DESCRIPTION)->text().toStdString(),
        Item<QLineEdit>(IDC_FILE_TYPES_ICON)->text().toStdString());
    if (done && m_list->findItems(extension, Qt::MatchExactly | Qt::MatchCaseSensitive).isEmpty()) {
        m_list->addItem(extension);
    }
    ShowResult(done);
    WriteList();
}

void CPageFileTypes::OnUnassociate()
{
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty()) {
        return;
    }
    QListWidgetItem* entry = selected.front();
    const bool done = m_registry->UnassociateFileType(entry->text().toStdString());
    ShowResult(done);
    if (done) {
        const QSignalBlocker quiet(m_list);
        delete entry;
        for (const int id :
            {IDC_FILE_TYPES_EXTENSION, IDC_FILE_TYPES_DESCRIPTION, IDC_FILE_TYPES_ICON}) {
            Item<QLineEdit>(id)->clear();
        }
        Item<QLabel>(IDC_FILE_TYPES_PATTERN)->clear();
        Item<QLabel>(IDC_FILE_TYPES_DESCRIPTION_COPY)->clear();
        Item<QLabel>(IDC_FILE_TYPES_ICON_PREVIEW)->clear();
    }
    WriteList();
}

void CPageFileTypes::ShowResult(bool done)
{
    m_status->setText(done ? QString() : QString::fromStdString(m_registry->LastError()));
}

void CPageFileTypes::WriteList() const
{
    // The stored list is rebuilt from the widget, in its sorted order, so the widget must be up to
    // date before this is called.
    std::vector<std::string> extensions;
    for (int row = 0; row < m_list->count(); ++row) {
        extensions.push_back(m_list->item(row)->text().toStdString());
    }
    // A failed write is only reported on stderr; the widget and the registry keep their state.
    if (!WriteProfileString("Main", "FileTypes", FormatFileTypesList(extensions))) {
        std::fprintf(stderr, "Corla: cannot write the list of file types to the settings\n");
    }
}

} // namespace corla
