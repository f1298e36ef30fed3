#include "app/Recovery.h"

#include "app/CorlaDoc.h"
#include "framework/DocTemplate.h"
#include "framework/MDIChildWnd.h"
#include "framework/Prompts.h"
#include "framework/WinApp.h"
#include "platform/FileSave.h"
#include "resources/ResourceIds.h"
#include "text/CodePage.h"
#include "text/DocumentJournal.h"
#include "view/CorlaTextView.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <unistd.h>

namespace corla {

namespace {

constexpr const char* kJournalSuffix = ".journal";

std::string g_folder;
RecoveryChooser g_chooser;

QString FromLocal(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

QString NameOf(const std::string& path)
{
    return QFileInfo(FromLocal(path)).fileName();
}

QString FolderOf(const std::string& path)
{
    return QDir::toNativeSeparators(QFileInfo(FromLocal(path)).absolutePath());
}

} // namespace

RecoveryAnswer RunRecoveryDialog(QWidget* parent, const std::vector<CRecoveryRow>& rows)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("RecoveryDialog"));
    dialog.setWindowTitle(ResourceText(IDS_RECOVERY_TITLE));
    auto* layout = new QVBoxLayout(&dialog);
    auto* intro = new QLabel(ResourceText(IDS_RECOVERY_INTRO), &dialog);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto* list = new QTreeWidget(&dialog);
    list->setObjectName(QStringLiteral("RecoveryList"));
    list->setRootIsDecorated(false);
    list->setHeaderLabels(ResourceText(IDS_RECOVERY_COLUMNS).split(u'\n'));
    for (const CRecoveryRow& row : rows) {
        list->addTopLevelItem(
            new QTreeWidgetItem(QStringList {row.name, row.folder, row.lastEdit, row.edits}));
    }
    list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* recover =
        buttons->addButton(ResourceText(IDS_RECOVERY_RECOVER), QDialogButtonBox::AcceptRole);
    recover->setObjectName(QStringLiteral("Recover"));
    QPushButton* discard =
        buttons->addButton(ResourceText(IDS_RECOVERY_DISCARD), QDialogButtonBox::DestructiveRole);
    discard->setObjectName(QStringLiteral("Discard"));
    QPushButton* later =
        buttons->addButton(ResourceText(IDS_RECOVERY_LATER), QDialogButtonBox::RejectRole);
    later->setObjectName(QStringLiteral("Later"));
    recover->setDefault(true);
    recover->setFocus();
    layout->addWidget(buttons);
    RecoveryAnswer answer = RecoveryAnswer::Later; // closing the dialog decides nothing
    QObject::connect(recover, &QPushButton::clicked, &dialog, [&] {
        answer = RecoveryAnswer::Recover;
        dialog.accept();
    });
    QObject::connect(discard, &QPushButton::clicked, &dialog, [&] {
        answer = RecoveryAnswer::Discard;
        dialog.accept();
    });
    QObject::connect(later, &QPushButton::clicked, &dialog, [&] {
        answer = RecoveryAnswer::Later;
        dialog.reject();
    });
    dialog.resize(720, 320);
    dialog.exec();
    return answer;
}

namespace {

/// The stored position `pos` as the view counts it (characters, not bytes).
CTextPos DisplayPos(const CCorlaTextBuffer& buffer, CTextPos pos)
{
    const int lines = buffer.GetLineCount();
    pos.line = std::clamp(pos.line, 0, std::max(0, lines - 1));
    const std::string_view bytes = buffer.GetLineBytes(pos.line);
    const auto index = static_cast<std::size_t>(std::max(0, pos.index));
    pos.index = CCodePage::Get(buffer.GetCodePage())
                    .DisplayLength(bytes.substr(0, std::min(index, bytes.size())));
    return pos;
}

void CloseUnasked(CCorlaDoc& document)
{
    document.DocumentBuffer().SetModified(false);
    const std::vector<CMDIChildWnd*> frames(document.Frames().begin(), document.Frames().end());
    for (CMDIChildWnd* frame : frames)
        frame->close();
}

/// Opens the document a journal describes with the journal applied; false (the journal kept)
/// when that cannot be done, after telling the user why.
bool RecoverJournal(QWidget* parent, CLeftWork& work)
{
    CWinApp* app = AfxGetApp();
    if (app == nullptr || app->GetDocTemplate() == nullptr)
        return false;
    const CJournalHeader& header = work.scan.header;
    const QString journalPath = QDir::toNativeSeparators(FromLocal(work.file.Path()));
    bool sameFile = false;
    if (!header.path.empty()) {
        const CFileIdentity& was = header.identity;
        const CFileIdentity now = was.digestKind == CFileIdentity::Digest::None
            ? StatIdentity(header.path)
            : ReadIdentity(header.path, CJournalLimits {}.fullTextLimit,
                was.digestKind == CFileIdentity::Digest::Sampled);
        sameFile = SameContent(was, now);
    }
    if (header.editsOnly && !sameFile) {
        // The edits were made on a text that is no longer there: applied to another, they
        // would make a wrong one.
        MessageBoxId(parent, IDS_RECOVERY_REFUSED,
            {QDir::toNativeSeparators(FromLocal(header.path)), journalPath}, MsgButtons::Ok,
            MsgIcon::Warning);
        return false;
    }
    CDocument* opened =
        app->GetDocTemplate()->OpenDocumentFile(sameFile ? FromLocal(header.path) : QString());
    auto* document = dynamic_cast<CCorlaDoc*>(opened);
    if (document == nullptr)
        return false;
    app->WaitForFileWork();
    while (document->IsLoadEndPending())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (!sameFile) {
        const QString title = header.path.empty()
            ? QString::fromStdString(header.title)
            : FormatText(ResourceText(IDS_RECOVERY_CHANGED_TITLE), {NameOf(header.path)});
        document->SetTitle(title);
        if (CDocumentJournal* journal = document->Journal())
            journal->SetOrigin({}, title.toStdString(), {});
        for (CMDIChildWnd* frame : document->Frames())
            frame->OnUpdateFrameTitle();
    }
    CCorlaTextBuffer& buffer = document->DocumentBuffer();
    const ReplayResult result =
        ReplayJournal(std::string_view(work.bytes).substr(0, work.scan.goodBytes), buffer);
    if (result != ReplayResult::Done) {
        CloseUnasked(*document);
        MessageBoxId(parent, IDS_RECOVERY_FAILED, {journalPath}, MsgButtons::Ok, MsgIcon::Warning);
        return false;
    }
    if (!document->Frames().empty()) {
        if (auto* view = dynamic_cast<CCorlaTextView*>(document->Frames().front()->ViewWidget())) {
            const CTextPos caret = DisplayPos(buffer, work.scan.lastEdit.value_or(CTextPos {}));
            view->CollapseTo(caret);
            view->MakeVisible(caret);
        }
    }
    // The recovered text has a journal of its own on the disk before the old one goes.
    if (CDocumentJournal* journal = document->Journal()) {
        journal->BeginNow();
        journal->Writer().Flush();
    }
    work.file.Remove();
    return true;
}

} // namespace

const std::string& DocumentJournalFolder()
{
    return g_folder;
}

void StartRecovery()
{
    std::string problem;
    g_folder = RecoveryFolder(&problem);
    if (g_folder.empty()) {
        std::fprintf(stderr, "Corla: no recovery journals (%s)\n", problem.c_str());
    } else {
        // Traces of journals begun or rewritten when the program was killed: the journal
        // itself holds everything they did.
        for (const char* suffix : {".journal.part", ".journal.new"})
            for (CLeftFile& left : TakeLeftFiles(g_folder, suffix))
                left.Remove();
    }
    SetKeptCopyFolder(g_folder);
}

void SetRecoveryChooser(RecoveryChooser chooser)
{
    g_chooser = std::move(chooser);
}

std::vector<CLeftWork> CollectLeftWork(const std::string& folder)
{
    std::vector<CLeftWork> found;
    for (CLeftFile& file : TakeLeftFiles(folder, kJournalSuffix)) {
        CLeftWork work;
        work.kind = CLeftWork::Kind::Journal;
        if (!file.ReadAll(work.bytes))
            continue;
        work.scan = ReadJournal(work.bytes, nullptr);
        if (work.scan.goodBytes <= kJournalMagic.size()) {
            // Killed before its header was written: it never held an edit.
            if (work.scan.status == JournalStatus::Cut)
                file.Remove();
            continue;
        }
        work.lastChange = QFileInfo(FromLocal(file.Path())).lastModified();
        work.file = std::move(file);
        found.push_back(std::move(work));
    }
    for (CLeftFile& note : TakeLeftFiles(folder, kKeptCopyNoteSuffix)) {
        CLeftWork work;
        work.kind = CLeftWork::Kind::KeptCopy;
        std::string text;
        note.ReadAll(text);
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        const std::string& path = note.Path();
        work.copyPath = path.substr(0, path.size() - std::string_view(kKeptCopyNoteSuffix).size());
        if (::access(work.copyPath.c_str(), F_OK) != 0) {
            note.Remove(); // the save was killed before its copy was made
            continue;
        }
        work.target = text;
        work.lastChange = QFileInfo(FromLocal(work.copyPath)).lastModified();
        work.file = std::move(note);
        found.push_back(std::move(work));
    }
    return found;
}

std::vector<CRecoveryRow> RecoveryRows(const std::vector<CLeftWork>& work)
{
    std::vector<CRecoveryRow> rows;
    const QLocale locale;
    for (const CLeftWork& w : work) {
        CRecoveryRow row;
        row.lastEdit = locale.toString(w.lastChange, QLocale::ShortFormat);
        if (w.kind == CLeftWork::Kind::KeptCopy) {
            row.name = NameOf(w.target);
            row.folder = FolderOf(w.target);
            row.edits = FormatText(ResourceText(IDS_RECOVERY_KEPT_COPY),
                {QDir::toNativeSeparators(FromLocal(w.copyPath))});
        } else {
            const CJournalHeader& header = w.scan.header;
            row.name =
                header.path.empty() ? QString::fromStdString(header.title) : NameOf(header.path);
            row.folder = header.path.empty() ? QString() : FolderOf(header.path);
            row.edits = QString::number(w.scan.edits);
            if (w.scan.status == JournalStatus::Corrupt)
                row.edits = FormatText(ResourceText(IDS_RECOVERY_DAMAGED), {row.edits});
        }
        rows.push_back(row);
    }
    return rows;
}

bool OfferRecovery(QWidget* parent)
{
    if (g_folder.empty())
        return false;
    std::vector<CLeftWork> work = CollectLeftWork(g_folder);
    if (work.empty())
        return false;
    const std::vector<CRecoveryRow> rows = RecoveryRows(work);
    // Without a display nobody could answer: everything waits for a start that has one.
    const RecoveryAnswer answer = g_chooser ? g_chooser(rows)
        : HasDisplay()                      ? RunRecoveryDialog(parent, rows)
                                            : RecoveryAnswer::Later;
    bool opened = false;
    for (CLeftWork& w : work) {
        switch (answer) {
        case RecoveryAnswer::Later:
            break; // the locks go with `work`
        case RecoveryAnswer::Discard:
            if (w.kind == CLeftWork::Kind::KeptCopy)
                ::unlink(w.copyPath.c_str());
            w.file.Remove();
            break;
        case RecoveryAnswer::Recover:
            if (w.kind == CLeftWork::Kind::Journal) {
                opened = RecoverJournal(parent, w) || opened;
            } else if (CWinApp* app = AfxGetApp()) {
                // The copy itself opens; it stays on the disk until it is discarded.
                opened = app->OpenDocumentFile(FromLocal(w.copyPath)) != nullptr || opened;
                app->WaitForFileWork();
            }
            break;
        }
    }
    return opened;
}

} // namespace corla
