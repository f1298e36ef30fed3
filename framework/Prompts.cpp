#include "framework/Prompts.h"

#include "framework/TextFileOpenDlg.h"
#include "platform/ResourceSet.h"
#include "resources/ResourceIds.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QUrl>

#include <cstdio>
#include <vector>

namespace corla {

namespace {

MsgAnswer SafeAnswer(MsgButtons buttons)
{
    return buttons == MsgButtons::YesNo ? MsgAnswer::No
        : buttons == MsgButtons::Ok     ? MsgAnswer::Ok
                                        : MsgAnswer::Cancel;
}

class CQtPrompts final : public IUserPrompts
{
public:
    MsgAnswer MessageBox(
        QWidget* parent, const QString& text, MsgButtons buttons, MsgIcon icon) override
    {
        if (!HasDisplay()) {
            // Nobody could see the box or answer it: the text goes to stderr and the safe
            // answer is taken at once.
            std::fprintf(stderr, "Corla: %s\n", qPrintable(text));
            return SafeAnswer(buttons);
        }
        QMessageBox box(parent);
        box.setWindowTitle(ResourceText(IDS_APP_TITLE));
        box.setText(text);
        switch (icon) {
        case MsgIcon::None:
            break;
        case MsgIcon::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case MsgIcon::Question:
            box.setIcon(QMessageBox::Question);
            break;
        case MsgIcon::Warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case MsgIcon::Error:
            box.setIcon(QMessageBox::Critical);
            break;
        }
        switch (buttons) {
        case MsgButtons::Ok:
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case MsgButtons::OkCancel:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            break;
        case MsgButtons::YesNo:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            break;
        case MsgButtons::YesNoCancel:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            break;
        }
        switch (box.exec()) {
        case QMessageBox::Yes:
            return MsgAnswer::Yes;
        case QMessageBox::No:
            return MsgAnswer::No;
        case QMessageBox::Ok:
            return MsgAnswer::Ok;
        default:
            // Escape or the close button.
            return SafeAnswer(buttons);
        }
    }

    QStringList GetOpenFileNames(QWidget* parent, const CFileDialogRequest& request) override
    {
        QFileDialog dialog(parent, request.title, request.initialPath);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        if (!request.filters.isEmpty()) {
            dialog.setNameFilters(request.filters);
        }
        if (dialog.exec() != QDialog::Accepted) {
            return {};
        }
        return dialog.selectedFiles();
    }

    COpenTextFiles GetOpenTextFiles(QWidget* parent, const CFileDialogRequest& request) override
    {
        CTextFileOpenDlg dialog(parent, request);
        if (dialog.exec() != QDialog::Accepted) {
            // The empty result also carries code page 0, the member's default.
            return {};
        }
        // Both values are read after exec has returned and while the dialog still exists, because
        // the encoding choice lives in its combo box.
        return {dialog.selectedFiles(), dialog.ChosenCodePage()};
    }

    QString GetSaveFileName(QWidget* parent, const CFileDialogRequest& request) override
    {
        QFileDialog dialog(parent, request.title, request.initialPath);
        PrepareSaveDialog(dialog, request);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return {};
        }
        return dialog.selectedFiles().front();
    }

    bool OpenWithDefaultProgram(const QString& path) override
    {
        // fromLocalFile treats the whole string as a path, so a "#" or "?" in a file name is not
        // taken for the start of a fragment or query.
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }
};

// The patterns of a filter line "Name (*.a *.b)".
QStringList FilterPatterns(const QString& filter)
{
    const qsizetype open = filter.lastIndexOf(u'(');
    const qsizetype close = filter.lastIndexOf(u')');
    if (open < 0 || close <= open) {
        return {};
    }
    return filter.mid(open + 1, close - open - 1).split(u' ', Qt::SkipEmptyParts);
}

CQtPrompts g_qtPrompts;
// Null selects g_qtPrompts. The pointer is not owned, so an installed object must stay alive until
// it is replaced or reset with null.
IUserPrompts* g_prompts = nullptr;

} // namespace

void PrepareSaveDialog(QFileDialog& dialog, const CFileDialogRequest& request)
{
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    const QFileInfo initial(request.initialPath);
    const QString name =
        request.initialPath.isEmpty() || initial.isDir() ? QString() : initial.fileName();
    if (!request.filters.isEmpty()) {
        dialog.setNameFilters(request.filters);
        if (!name.isEmpty() && !QDir::match(FilterPatterns(request.filters.front()), name)) {
            for (const QString& filter : request.filters) {
                if (QDir::match(FilterPatterns(filter), name)) {
                    dialog.selectNameFilter(filter);
                    break;
                }
            }
        }
    }
    dialog.setDefaultSuffix(request.defaultSuffix);
    // Choosing a filter gives the name the filter's extension; the name given is kept.
    if (!name.isEmpty()) {
        dialog.selectFile(name);
    }
}

COpenTextFiles IUserPrompts::GetOpenTextFiles(QWidget* parent, const CFileDialogRequest& request)
{
    return {GetOpenFileNames(parent, request), 0};
}

bool IUserPrompts::OpenUrl(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

IUserPrompts& UserPrompts()
{
    return g_prompts != nullptr ? *g_prompts : g_qtPrompts;
}

void SetUserPrompts(IUserPrompts* prompts)
{
    g_prompts = prompts;
}

QString ResourceText(int id)
{
    return QString::fromStdString(LoadString(id));
}

QString DialogCaption(int dialogId)
{
    const CDialogResource* dialog = Resources().GetDialog(dialogId);
    return dialog != nullptr ? QString::fromStdString(dialog->caption) : QString();
}

QString DialogText(int dialogId, int controlId)
{
    const CDialogResource* dialog = Resources().GetDialog(dialogId);
    return dialog != nullptr ? QString::fromStdString(dialog->ControlText(controlId)) : QString();
}

// Scans the format once and appends arguments straight to the output. Sequential and numbered
// arguments are independent: with the arguments "a" and "b", "%2 %s" gives "b a", because "%2"
// does not advance `next`.
QString FormatText(const QString& format, std::initializer_list<QString> args)
{
    // An initializer_list has no index operator, and the numbered forms need access by position.
    const std::vector<QString> list(args);
    QString out;
    out.reserve(format.size() + 32);
    std::size_t next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        // A "%" at the very end has no conversion character after it and is copied as it is.
        if (c != u'%' || i + 1 >= format.size()) {
            out += c;
            continue;
        }
        const QChar conversion = format[i + 1];
        if (conversion == u'%') {
            out += u'%';
            ++i;
        } else if (conversion == u's' || conversion == u'd') {
            // A conversion without a matching argument disappears from the text: "%s-%s" with the
            // single argument "a" gives "a-".
            if (next < list.size()) {
                out += list[next];
            }
            ++next;
            ++i;
        } else if (conversion >= u'1' && conversion <= u'9') {
            // "%1" is index 0 and "%9" index 8. Only one digit is read, so "%12" is argument 1
            // followed by a literal "2".
            const std::size_t index = static_cast<std::size_t>(conversion.unicode() - u'1');
            if (index < list.size()) {
                out += list[index];
            }
            ++i;
        } else {
            // An unknown conversion keeps its "%", and since `i` is not moved further, the next
            // pass copies the character after it.
            out += c;
        }
    }
    return out;
}

bool HasDisplay()
{
    const QString platform = QGuiApplication::platformName();
    return platform != u"offscreen" && platform != u"minimal";
}

MsgAnswer MessageBoxId(
    QWidget* parent, int id, std::initializer_list<QString> args, MsgButtons buttons, MsgIcon icon)
{
    return MessageBoxText(parent, FormatText(ResourceText(id), args), buttons, icon);
}

// The text is shown without going through FormatText, so a "%" in it needs no doubling.
MsgAnswer MessageBoxText(QWidget* parent, const QString& text, MsgButtons buttons, MsgIcon icon)
{
    return UserPrompts().MessageBox(parent, text, buttons, icon);
}

} // namespace corla
