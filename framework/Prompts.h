#pragma once

#include <QString>
#include <QStringList>

#include <initializer_list>

class QFileDialog;
class QUrl;
class QWidget;

namespace corla {

/// Buttons and icon of a message box, as the program's messages ask for them.
enum class MsgButtons
{
    Ok,
    OkCancel,
    YesNo,
    YesNoCancel
};
enum class MsgIcon
{
    None,
    Information,
    Question,
    Warning,
    Error
};
enum class MsgAnswer
{
    Ok,
    Cancel,
    Yes,
    No
};

/// One file dialog request. `filters` are Qt filter lines ("Name (*.a *.b)"); an empty list
/// means no filter. `defaultSuffix` (without the dot) is added to a typed name without one.
struct CFileDialogRequest
{
    QString title;
    QString initialPath;
    QStringList filters;
    QString defaultSuffix;
};

/// The answer of the open dialog with preview: the files in the dialog's order (empty when
/// cancelled) and the code page chosen to read them in; 0 lets each load find its own.
struct COpenTextFiles
{
    QStringList files;
    int codePage = 0;
};

/// Everything by which the program asks the user or hands something to the desktop. The
/// default shows Qt dialogs; tests install a scripted one. UI thread only.
class IUserPrompts
{
public:
    virtual ~IUserPrompts() = default;
    virtual MsgAnswer MessageBox(
        QWidget* parent, const QString& text, MsgButtons buttons, MsgIcon icon) = 0;
    /// Existing files chosen for opening, in the dialog's order; empty when cancelled.
    virtual QStringList GetOpenFileNames(QWidget* parent, const CFileDialogRequest& request) = 0;
    /// Text files chosen for opening in the dialog with preview and its encoding list. The
    /// base asks GetOpenFileNames and leaves the code page to the loads.
    virtual COpenTextFiles GetOpenTextFiles(QWidget* parent, const CFileDialogRequest& request);
    /// A name chosen for saving; empty when cancelled.
    virtual QString GetSaveFileName(QWidget* parent, const CFileDialogRequest& request) = 0;
    /// Opens a local file with the desktop's default program; false when that failed.
    virtual bool OpenWithDefaultProgram(const QString& path) = 0;
    /// Hands a web or mail address to the desktop's handler; false when that failed.
    virtual bool OpenUrl(const QUrl& url);
};

/// Sets up the Qt save dialog for `request`. The name given stays as it is even where the
/// first filter would not show it (a ".log" among text filters): that file is offered under
/// the first later filter that shows it.
void PrepareSaveDialog(QFileDialog& dialog, const CFileDialogRequest& request);

/// The installed prompts (the Qt dialogs unless replaced). Never null.
IUserPrompts& UserPrompts();
/// Replaces the prompts; null restores the Qt dialogs. The caller keeps ownership.
void SetUserPrompts(IUserPrompts* prompts);

/// The active resource set's string `id` as a QString (resource texts are UTF-8).
QString ResourceText(int id);
/// The caption of dialog `dialogId` and the text of its control `controlId` in the active
/// resource set; empty when missing.
QString DialogCaption(int dialogId);
QString DialogText(int dialogId, int controlId);

/// Fills a message format: each "%s", "%d" or "%1" .. "%9" takes the next argument in order
/// ("%1" .. "%9" take their numbered argument); "%%" gives "%". Arguments are not scanned
/// again, so a path holding "%s" stays as it is.
QString FormatText(const QString& format, std::initializer_list<QString> args);

/// A message box whose text is string `id` filled with `args`.
/// Whether windows can be seen: false on the offscreen and minimal platforms (a start
/// without a display), where the real prompts do not wait for an answer.
bool HasDisplay();

MsgAnswer MessageBoxId(QWidget* parent, int id, std::initializer_list<QString> args = {},
    MsgButtons buttons = MsgButtons::Ok, MsgIcon icon = MsgIcon::Warning);
MsgAnswer MessageBoxText(QWidget* parent, const QString& text, MsgButtons buttons = MsgButtons::Ok,
    MsgIcon icon = MsgIcon::Warning);

} // namespace corla
