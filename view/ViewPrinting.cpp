#include "view/ViewPrinting.h"

#include "framework/Prompts.h"
#include "framework/WinApp.h"
#include "print/PageLayout.h"
#include "print/PageSetup.h"
#include "resources/ResourceIds.h"
#include "view/CorlaTextView.h"
#include "view/DisplayCodePage.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace corla {

namespace {

DialogRunner g_dialogRunner;
PrinterFactory g_printerFactory;

int RunDialog(QDialog& dialog)
{
    return g_dialogRunner ? g_dialogRunner(dialog) : dialog.exec();
}

// Ends with the application object, before the print system it talks to goes.
class CPrinterHolder : public QObject
{
public:
    using QObject::QObject;
    QPrinter printer {QPrinter::HighResolution};
};

// Control bytes have no glyph of their own; the screen shows them as a box, and so does paper.
QString PrintedText(std::string_view display)
{
    QString text = DisplayToQString(display);
    for (QChar& ch : text) {
        if (ch.unicode() < 0x20) {
            ch = QChar(0x25A1);
        }
    }
    return text;
}

class CViewPrintLines final : public IPrintLines
{
public:
    explicit CViewPrintLines(CCorlaTextView& view)
        : m_view(view)
    { }
    int PrintLineCount() override { return std::max(1, m_view.LineCount()); }
    std::string_view PrintLineText(int line) override
    {
        // The view's text stays valid only until its next read.
        m_copy.assign(m_view.LineText(line));
        return m_copy;
    }

private:
    CCorlaTextView& m_view;
    std::string m_copy;
};

// Widths are the sums of the characters' advances, taken once per display byte: the display
// code page has no pairs that shape or kern together (kerning is off in the view's fonts),
// and measuring every word through Qt took seconds for a file of some megabytes.
class CPrinterMetrics final : public IPrintTextMetrics
{
public:
    CPrinterMetrics(const QFont& font, QPrinter& printer)
        : m_height(QFontMetrics(font, &printer).height())
    {
        const QFontMetricsF metrics(font, &printer);
        for (int byte = 0; byte < 256; ++byte) {
            const char ch = static_cast<char>(byte);
            m_advances[static_cast<std::size_t>(byte)] =
                metrics.horizontalAdvance(PrintedText(std::string_view(&ch, 1)).front());
        }
    }
    int TextHeight() override { return m_height; }
    int TextWidth(std::string_view run) override
    {
        double width = 0;
        for (const char ch : run) {
            width += m_advances[static_cast<unsigned char>(ch)];
        }
        return static_cast<int>(std::ceil(width - 1e-6));
    }

private:
    int m_height;
    std::array<double, 256> m_advances {};
};

// The view's normal screen font at half its screen height on the printer.
QFont PrinterFont(CCorlaTextView& view, QPrinter& printer)
{
    QFont font = view.GetFont(false, false).Font();
    const int screenPixels = std::max(1, QFontInfo(font).pixelSize());
    const int screenDpi = view.logicalDpiY() > 0 ? view.logicalDpiY() : 96;
    font.setPixelSize(std::max(1, MulDiv(screenPixels, printer.logicalDpiY(), 2 * screenDpi)));
    font.setUnderline(false);
    font.setStrikeOut(false);
    return font;
}

// The pages a job prints, in order: the dialog's range and page order, and the copies the
// printer does not make itself.
std::vector<int> JobPages(QPrinter& printer, int pageCount)
{
    int first = 1;
    int last = pageCount;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = std::max(1, printer.fromPage());
        last = std::min(pageCount, printer.toPage() > 0 ? printer.toPage() : pageCount);
    }
    std::vector<int> pages;
    for (int page = first; page <= last; ++page) {
        pages.push_back(page);
    }
    if (printer.pageOrder() == QPrinter::LastPageFirst) {
        std::reverse(pages.begin(), pages.end());
    }
    const int copies =
        printer.supportsMultipleCopies() ? 1 : std::clamp(printer.copyCount(), 1, 999);
    if (copies == 1) {
        return pages;
    }
    std::vector<int> all;
    if (printer.collateCopies()) {
        for (int copy = 0; copy < copies; ++copy) {
            all.insert(all.end(), pages.begin(), pages.end());
        }
    } else {
        for (int page : pages) {
            all.insert(all.end(), static_cast<std::size_t>(copies), page);
        }
    }
    return all;
}

void DrawPage(QPainter& painter, CPageLayout& layout, int page, bool footer,
    const std::string& footerFormat, int ascent)
{
    // The header band stays blank: its text is empty.
    if (footer) {
        const CPrintRect& band = layout.FooterBand();
        painter.drawText(QRect(band.left, band.top, band.Width(), band.Height()),
            Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine,
            QString::fromStdString(PageFooterText(footerFormat, page, layout.PageCount())));
    }
    const CPrintRect& area = layout.TextArea();
    painter.save();
    painter.setClipRect(QRect(area.left, area.top, area.Width(), area.Height()));
    for (const CPrintedRow& row : layout.PageRows(page)) {
        painter.drawText(QPoint(row.x, row.y + ascent), PrintedText(row.text));
    }
    painter.restore();
}

// The whole printable area, as the old drawing rectangle had it; our own margins come on top.
void UseWholePrintableArea(QPrinter& printer)
{
    if (!printer.setPageMargins(QMarginsF(), QPageLayout::Millimeter)) {
        const QPageLayout layout = printer.pageLayout();
        printer.setPageMargins(layout.minimumMargins(), layout.units());
    }
}

// The job takes the document's name; a PDF goes beside the document under its name, not into
// the file the last job wrote, which would be overwritten.
void ProposeOutputFor(CCorlaTextView& view, QPrinter& printer)
{
    const QFileInfo document(QFile::decodeName(QByteArray::fromStdString(view.DocumentPathName())));
    if (document.fileName().isEmpty()) {
        return;
    }
    printer.setDocName(document.fileName());
    if (printer.outputFormat() != QPrinter::PdfFormat) {
        return;
    }
    QString pdf =
        document.absoluteDir().filePath(document.completeBaseName() + QStringLiteral(".pdf"));
    if (QFileInfo(pdf) == document) {
        pdf = document.absoluteFilePath() + QStringLiteral(".pdf");
    }
    printer.setOutputFileName(pdf);
}

void TellPrintFailed(QWidget* parent)
{
    MessageBoxId(parent, IDS_PRINT_FAILED, {}, MsgButtons::Ok, MsgIcon::Warning);
}

} // namespace

QPrinter& SharedPrinter()
{
    static QPointer<CPrinterHolder> holder;
    if (holder == nullptr) {
        holder = new CPrinterHolder(QCoreApplication::instance());
    }
    return holder->printer;
}

bool PrintTextView(CCorlaTextView& view, QPrinter& printer)
{
    QPainter painter;
    if (!painter.begin(&printer)) {
        return false;
    }
    const QFont font = PrinterFont(view, printer);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QFontMetrics fontMetrics(font, &printer);

    CPrinterMetrics metrics(font, printer);
    CViewPrintLines lines(view);
    CPageLayout layout(metrics, lines);
    const CPageMargins setup = ReadPageMargins();
    const int dpiX = printer.logicalDpiX();
    const int dpiY = printer.logicalDpiY();
    const CPageMargins margins {HimetricToDevice(setup.left, dpiX),
        HimetricToDevice(setup.top, dpiY), HimetricToDevice(setup.right, dpiX),
        HimetricToDevice(setup.bottom, dpiY)};
    const CViewSettings& settings = view.Settings();
    layout.Layout({0, 0, printer.width(), printer.height()}, margins, settings.printHeader,
        settings.printFooter, settings.tabSize);

    const std::string footerFormat = ResourceText(IDS_PAGE_NUMBER).toStdString();
    bool ok = true;
    bool first = true;
    for (const int page : JobPages(printer, layout.PageCount())) {
        if (!first && !printer.newPage()) {
            ok = false;
            break;
        }
        first = false;
        DrawPage(painter, layout, page, settings.printFooter, footerFormat, fontMetrics.ascent());
    }
    ok = painter.end() && ok;
    return ok && printer.printerState() != QPrinter::Error
        && printer.printerState() != QPrinter::Aborted;
}

void RunPrintCommand(CCorlaTextView& view)
{
    QPrinter& printer = SharedPrinter();
    UseWholePrintableArea(printer);
    printer.setPrintRange(QPrinter::AllPages);
    ProposeOutputFor(view, printer);
    QPrintDialog dialog(&printer, view.window());
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setMinMax(1, 0xFFFF);
    if (RunDialog(dialog) != QDialog::Accepted) {
        return;
    }
    if (!PrintTextView(view, printer)) {
        TellPrintFailed(view.window());
    }
}

void RunPrintPreview(CCorlaTextView& view)
{
    QPrinter& printer = SharedPrinter();
    UseWholePrintableArea(printer);
    printer.setPrintRange(QPrinter::AllPages);
    ProposeOutputFor(view, printer);
    QPrintPreviewDialog dialog(&printer, view.window());
    bool failed = false;
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested,
        [&](QPrinter* target) { failed = !PrintTextView(view, *target) || failed; });
    auto* preview = dialog.findChild<QPrintPreviewWidget*>();
    CWinApp* app = AfxGetApp();
    if (preview != nullptr && app != nullptr && app->PreviewPages() == 2) {
        preview->setFacingPagesViewMode();
    }
    dialog.resize(900, 700);
    RunDialog(dialog);
    if (preview != nullptr && app != nullptr) {
        if (preview->viewMode() == QPrintPreviewWidget::SinglePageView) {
            app->SetPreviewPages(1);
        } else if (preview->viewMode() == QPrintPreviewWidget::FacingPagesView) {
            app->SetPreviewPages(2);
        }
    }
    if (failed) {
        TellPrintFailed(view.window());
    }
}

void RunPageSetup(QWidget* parent)
{
    QPrinter& printer = SharedPrinter();
    const QPageLayout kept = printer.pageLayout();
    const CPageMargins margins = ReadPageMargins();
    printer.setPageMargins(QMarginsF(margins.left / 100.0, margins.top / 100.0,
                               margins.right / 100.0, margins.bottom / 100.0),
        QPageLayout::Millimeter);
    QPageSetupDialog dialog(&printer, parent);
    // Only the margins are ours to set, in millimetres: the paper and its orientation stay
    // the printer's.
    for (const char* name : {"pageSizeCombo", "pageWidth", "pageHeight", "paperSource", "portrait",
             "landscape", "reverseLandscape", "reversePortrait", "unitCombo"}) {
        if (auto* control = dialog.findChild<QWidget*>(QString::fromLatin1(name))) {
            control->setEnabled(false);
        }
    }
    if (RunDialog(dialog) != QDialog::Accepted) {
        printer.setPageLayout(kept);
        return;
    }
    // Qt hands the fields over only to a system printer; without one (printing to PDF) the
    // fields themselves are read.
    QMarginsF chosen = printer.pageLayout().margins(QPageLayout::Millimeter);
    const char* names[] = {"leftMargin", "topMargin", "rightMargin", "bottomMargin"};
    qreal fields[4] = {};
    bool found = true;
    for (int i = 0; i < 4; ++i) {
        auto* field = dialog.findChild<QDoubleSpinBox*>(QString::fromLatin1(names[i]));
        found = found && field != nullptr;
        fields[i] = field != nullptr ? field->value() : 0;
    }
    if (found) {
        chosen = QMarginsF(fields[0], fields[1], fields[2], fields[3]);
    }
    auto himetric = [](qreal millimetres) {
        return static_cast<int>(std::lround(std::clamp<qreal>(millimetres, 0, 10000) * 100));
    };
    WritePageMargins({himetric(chosen.left()), himetric(chosen.top()), himetric(chosen.right()),
        himetric(chosen.bottom())});
    printer.setPageLayout(kept);
}

void RunPrintSetup(QWidget* parent)
{
    // Qt has no printer setup of its own: the print dialog chooses the printer and its
    // options, which the shared printer keeps; its button only confirms.
    QPrinter& printer = SharedPrinter();
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(ResourceText(ID_FILE_PRINT_SETUP).section(u'\n', 1, 1));
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>()) {
        if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok)) {
            ok->setText(QDialogButtonBox::tr("OK"));
        }
    }
    RunDialog(dialog);
}

std::unique_ptr<QPrinter> CommandLinePrinter(const QString& name)
{
    if (g_printerFactory) {
        return g_printerFactory(name);
    }
    const QPrinterInfo info =
        name.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(name);
    if (info.isNull()) {
        return nullptr;
    }
    auto printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    UseWholePrintableArea(*printer);
    return printer;
}

void SetPrintDialogRunner(DialogRunner runner)
{
    g_dialogRunner = std::move(runner);
}

void SetCommandLinePrinterFactory(PrinterFactory factory)
{
    g_printerFactory = std::move(factory);
}

} // namespace corla
