#include "framework/TextFileOpenDlg.h"

#include "framework/Prompts.h"
#include "platform/Assert.h"
#include "platform/Profile.h"
#include "resources/ResourceIds.h"
#include "text/CodePage.h"
#include "text/CorlaTextBuffer.h"
#include "text/LoadSaveSettings.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corla {

namespace {

// Detection and the line-end style look at this much of a file, as loading does.
constexpr std::size_t kDetectionBytes = 2048;

} // namespace

std::optional<std::string> ReadPreviewSample(const QString& path, std::size_t maxBytes)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st
    { };
    // A FIFO or a device is never opened: opening one may wait for a writer or act on the
    // device. The descriptor is checked again in case the name changed in between.
    if (name.isEmpty() || ::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string sample;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        sample.resize(maxBytes);
        std::size_t filled = 0;
        while (filled < maxBytes) {
            const ssize_t n = ::read(fd, sample.data() + filled, maxBytes - filled);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0) {
                break;
            }
            filled += static_cast<std::size_t>(n);
        }
        sample.resize(filled);
    }
    ::close(fd);
    if (!ok) {
        return std::nullopt;
    }
    return sample;
}

int LoadCodePageForSample(std::string_view sample)
{
    const int defaultCodePage = CBufferTuning::FromProfile().defaultCodePage;
    const CLoadSaveSettings settings = CLoadSaveSettings::FromProfile();
    if (!settings.autodetectCodePage) {
        return defaultCodePage;
    }
    return DetectCodePageInSample(
        sample.substr(0, kDetectionBytes), defaultCodePage, settings.encodings);
}

QString PreviewText(std::string_view sample, int codePage, int maxLines)
{
    const std::string_view lineEnd =
        LineEndBytes(DetectLineEndStyleInSample(sample.substr(0, kDetectionBytes)));
    QString text;
    std::size_t start = 0;
    for (int line = 0; line < maxLines && start < sample.size(); ++line) {
        std::size_t end = sample.find(lineEnd, start);
        const std::size_t next =
            end == std::string_view::npos ? sample.size() : end + lineEnd.size();
        if (end == std::string_view::npos) {
            end = sample.size();
        }
        const std::string display =
            ConvertText(codePage, kDisplayCodePage, sample.substr(start, end - start));
        for (char32_t c : CCodePage::DisplayCodePoints(display)) {
            // A zero byte would end the text of the edit early; a binary file shows a mark.
            text += c == 0 ? QChar(0xFFFD) : QChar(static_cast<char16_t>(c));
        }
        text += u'\n';
        start = next;
    }
    return text;
}

CTextFileOpenDlg::CTextFileOpenDlg(QWidget* parent, const CFileDialogRequest& request)
    : QFileDialog(parent, request.title, request.initialPath)
{
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::ExistingFiles);
    setAcceptMode(QFileDialog::AcceptOpen);
    if (!request.filters.isEmpty()) {
        setNameFilters(request.filters);
    }

    m_preview = new QPlainTextEdit(this);
    m_preview->setObjectName(QString::number(IDC_OPEN_PREVIEW));
    m_preview->setReadOnly(true);
    m_preview->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_preview->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_preview->setMinimumWidth(m_preview->fontMetrics().horizontalAdvance(u'M') * 40);
    m_preview->setFocusPolicy(Qt::ClickFocus);
    // Tabs as wide as in the editor's views.
    m_preview->setTabStopDistance(m_preview->fontMetrics().horizontalAdvance(u' ')
        * std::clamp(GetProfileInt("Editor", "TabSize", 4), 1, 64));

    m_encodingLabel = new QLabel(DialogText(IDD_OPEN_PREVIEW, IDC_OPEN_ENCODING_LABEL), this);
    m_encodingLabel->setObjectName(QString::number(IDC_OPEN_ENCODING_LABEL));
    m_encodings = new QComboBox(this);
    m_encodings->setObjectName(QString::number(IDC_OPEN_ENCODING));
    m_encodings->addItem(ResourceText(IDS_AUTO), 0);
    for (const CEncodingEntry& entry : CodePageTable()) {
        m_encodings->addItem(QString::fromStdString(entry.name), entry.codePage);
    }
    m_encodings->setCurrentIndex(0);
    m_encodingLabel->setBuddy(m_encodings);
    connect(m_encodings, &QComboBox::currentIndexChanged, this, &CTextFileOpenDlg::ShowSample);

    connect(this, &QFileDialog::currentChanged, this, &CTextFileOpenDlg::UpdatePreview);
    // A name typed (or completed) into the name field shows too: the list may select the
    // file without telling.
    if (auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        connect(name, &QLineEdit::textChanged, this, &CTextFileOpenDlg::PreviewTypedName);
    }

    // Qt's own dialog lays itself out on a grid: the file list in row 1, the name and type
    // fields in rows 2 and 3. The preview goes right of the list, the encoding list under it.
    auto* grid = qobject_cast<QGridLayout*>(layout());
    CORLA_ASSERT(grid != nullptr, m_preview->hide(); m_encodingLabel->hide(); m_encodings->hide();
                 return );
    const int column = grid->columnCount();
    auto* encodingRow = new QHBoxLayout;
    encodingRow->addWidget(m_encodingLabel);
    encodingRow->addWidget(m_encodings, 1);
    grid->addWidget(m_preview, 1, column);
    grid->addLayout(encodingRow, 2, column);
    grid->setColumnStretch(column, 1);
    // Room for the list and the preview side by side; Qt's own columns get theirs once
    // shown (Widen).
    const QFontMetrics metrics = fontMetrics();
    resize(std::max(width(), metrics.averageCharWidth() * 120),
        std::max(height(), metrics.lineSpacing() * 28));
}

void CTextFileOpenDlg::showEvent(QShowEvent* event)
{
    QFileDialog::showEvent(event);
    // Once the dialog has laid out and restored its own state: only then do the side bar
    // and the columns know what they show.
    if (!m_widened) {
        m_widened = true;
        Widen();
    }
}

void CTextFileOpenDlg::Widen()
{
    // Qt's own columns wide enough for what they show ("367 bytes", a date, the side bar's
    // names), and room for the list and the preview side by side.
    const QFontMetrics metrics = fontMetrics();
    const int padding = metrics.averageCharWidth() * 4;
    int listWidth = 0;
    if (auto* sidebar = findChild<QListView*>(QStringLiteral("sidebar"))) {
        const int needed = sidebar->sizeHintForColumn(0) + 2 * sidebar->frameWidth() + padding;
        sidebar->setMinimumWidth(std::max(sidebar->minimumWidth(), needed));
        listWidth += sidebar->minimumWidth();
    }
    if (auto* details = findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = details->header();
        const QString samples[] = {QString(), QStringLiteral("1023 bytes"),
            QStringLiteral("plain text document"),
            QLocale().toString(
                QDateTime(QDate(2026, 12, 28), QTime(23, 58)), QLocale::ShortFormat)};
        const QFontMetrics headerMetrics = header->fontMetrics();
        int columnsWidth = std::max(header->sectionSize(0), metrics.averageCharWidth() * 24);
        for (int section = 1; section < header->count() && section < 4; ++section) {
            const QString title = header->model() != nullptr
                ? header->model()->headerData(section, Qt::Horizontal).toString()
                : QString();
            int needed = std::max(details->fontMetrics().horizontalAdvance(samples[section]),
                headerMetrics.horizontalAdvance(title));
            if (section == 1) {
                needed = std::max(needed,
                    details->fontMetrics().horizontalAdvance(QStringLiteral("1023.99 KiB")));
            }
            needed += padding;
            header->resizeSection(section, std::max(header->sectionSize(section), needed));
            columnsWidth += header->sectionSize(section);
        }
        listWidth += columnsWidth + details->verticalScrollBar()->sizeHint().width();
    }
    if (auto* splitter = findChild<QSplitter*>(QStringLiteral("splitter"))) {
        splitter->setMinimumWidth(std::max(splitter->minimumWidth(), listWidth));
    }
    int wanted = std::max({width(), metrics.averageCharWidth() * 120,
        listWidth + m_preview->minimumWidth() + padding * 2});
    if (screen() != nullptr) {
        wanted = std::min(wanted, screen()->availableGeometry().width());
    }
    resize(wanted, std::max(height(), metrics.lineSpacing() * 28));
}

void CTextFileOpenDlg::PreviewTypedName(const QString& text)
{
    const QString typed = text.trimmed();
    // Several quoted names: the list's current file shows, as a click on it gives.
    if (typed.isEmpty() || typed.startsWith(u'"')) {
        return;
    }
    UpdatePreview(QDir(directory()).absoluteFilePath(typed));
}

CTextFileOpenDlg::~CTextFileOpenDlg() = default;

int CTextFileOpenDlg::ChosenCodePage() const
{
    return m_encodings->currentData().toInt();
}

void CTextFileOpenDlg::UpdatePreview(const QString& path)
{
    m_sample = ReadPreviewSample(path, kPreviewBytes);
    ShowSample();
}

void CTextFileOpenDlg::ShowSample()
{
    if (!m_sample) {
        m_previewCodePage = 0;
        m_preview->clear();
        return;
    }
    const int chosen = ChosenCodePage();
    m_previewCodePage = chosen != 0 ? chosen : LoadCodePageForSample(*m_sample);
    m_preview->setPlainText(PreviewText(*m_sample, m_previewCodePage, kPreviewLines));
}

} // namespace corla
