#pragma once

#include <QString>

#include <functional>
#include <memory>

class QDialog;
class QPrinter;
class QWidget;

namespace corla {

class CCorlaTextView;

/// The printer that Print Setup chooses and Print, Print preview and Page Setup start from;
/// made on first use, it lives as long as the application object. UI thread only.
QPrinter& SharedPrinter();

/// One print job of `view` on `printer`, the view's side of the printing protocol: the
/// printer font (the view's normal font at half its screen height), the pages laid out afresh
/// from the PageSetup margins and switches, then every page of the printer's page range (all
/// when it names none), each with its footer, black text on white. Also the painting of a
/// print preview. False when the job could not start or the printer reported an error; the
/// caller tells the user.
bool PrintTextView(CCorlaTextView& view, QPrinter& printer);

/// Print (57607): the print dialog on the shared printer, then the job; "Could not start
/// print job." when it fails.
void RunPrintCommand(CCorlaTextView& view);
/// Print preview (57609): the preview window over the shared printer; it prints through the
/// same steps. The number of pages shown side by side is kept as "Settings"/"PreviewPages".
void RunPrintPreview(CCorlaTextView& view);
/// Page setup (57605): the page setup dialog with the margins of "PageSetup" (paper and
/// orientation disabled); OK writes the four margins, Cancel changes nothing.
void RunPageSetup(QWidget* parent);
/// Print Setup (57606): the printer dialog, whose choice the shared printer keeps.
void RunPrintSetup(QWidget* parent);

/// The printer for printing from the command line: the default printer when `name` is empty,
/// else the printer of that name; null when there is none.
std::unique_ptr<QPrinter> CommandLinePrinter(const QString& name);

/// How the dialogs above are run: by default `dialog.exec()`. Tests install a runner that
/// fills the dialog and answers it; null restores the default.
using DialogRunner = std::function<int(QDialog& dialog)>;
void SetPrintDialogRunner(DialogRunner runner);
/// Replaces CommandLinePrinter for tests; null restores it.
using PrinterFactory = std::function<std::unique_ptr<QPrinter>(const QString& name)>;
void SetCommandLinePrinterFactory(PrinterFactory factory);

} // namespace corla
