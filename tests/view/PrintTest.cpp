/*
 * Prints a text view into PDF files in a temporary folder and checks what comes back when the
 * external pdftotext reads them: the text of the pages, their footers and the place of the first
 * word. The tests that measure in pages first print a long probe document to learn how many lines
 * fit on one, then open a second document sized from that number. The dialog tests install a
 * runner that receives the print, preview or page setup dialog, works its controls from code and
 * returns the result a user's click would give. That runner is set through a free function and
 * outlives a test body, so the fixture clears it after each test. Margins and header or footer
 * switches come from the [PageSetup] settings, which a test writes before it prints.
 */
#include "tests/framework/QtPrinters.h"
#include "tests/framework/ScriptedPrompts.h"
#include "tests/view/ViewFixture.h"
#include "view/ViewPrinting.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace corla::test {
namespace {

/// A PDF printer on A4 whose drawing rectangle is the whole sheet, as a PDF has no
/// unprintable edge.
std::unique_ptr<QPrinter> PdfPrinter(const QString& path)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(path);
    printer->setPageSize(QPageSize(QPageSize::A4));
    // With no margins on the printer itself, the distance of the text from the sheet's edge comes
    // from the [PageSetup] settings alone, which is what the margin test measures.
    printer->setPageMargins(QMarginsF(), QPageLayout::Millimeter);
    return printer;
}

/// The PDF's text as `pdftotext -layout` gives it, one entry per page, each page's lines
/// without the blank ones and trimmed.
std::vector<QStringList> PdfPages(const QString& path)
{
    QProcess process;
    process.start(
        QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // A pdftotext that is not installed or hangs for 30 seconds fails here, but the function goes
    // on: the empty output splits into one empty part, that part is removed, and the caller gets
    // no pages, which its own check of the page count then stops at.
    EXPECT_TRUE(process.waitForFinished(30000));
    const QString text = QString::fromUtf8(process.readAllStandardOutput());
    std::vector<QStringList> pages;
    QStringList pageTexts = text.split(u'\f');
    // pdftotext ends each page with a form feed, so three pages split into four parts. Only one
    // part is dropped: a blank last page still counts, as an entry without lines.
    if (!pageTexts.isEmpty() && pageTexts.back().trimmed().isEmpty()) {
        pageTexts.removeLast(); // after the last form feed
    }
    for (const QString& page : pageTexts) {
        QStringList lines;
        for (const QString& line : page.split(u'\n')) {
            if (!line.trimmed().isEmpty()) {
                lines.push_back(line.trimmed());
            }
        }
        pages.push_back(lines);
    }
    return pages;
}

/// Where the first word of page 1 starts, in points from the sheet's left and top edges
/// (`pdftotext -bbox`).
QPointF FirstWordCorner(const QString& path)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
        {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
            QStringLiteral("1"), path, QStringLiteral("-")});
    EXPECT_TRUE(process.waitForFinished(30000));
    const QString html = QString::fromUtf8(process.readAllStandardOutput());
    // Only the first match is used, so this relies on the words being listed in page order.
    // Without a match both captures are empty and the corner becomes (0, 0), with the failure
    // already recorded.
    const QRegularExpression word(QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\""));
    const QRegularExpressionMatch match = word.match(html);
    EXPECT_TRUE(match.hasMatch()) << html.toStdString();
    return {match.captured(1).toDouble(), match.captured(2).toDouble()};
}

std::vector<std::string> NumberedLines(int count)
{
    std::vector<std::string> lines;
    for (int i = 1; i <= count; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, "Line %04d end", i);
        lines.push_back(text);
    }
    return lines;
}

class PrintTest : public ViewFixture
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    // The installed runners capture local variables of their test by reference. Left in place, one
    // would be called by a later test after those variables are gone; TearDown also runs when an
    // ASSERT has ended the test early.
    void TearDown() override { SetPrintDialogRunner(nullptr); }
    QString Pdf(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    /// Prints the view into `name` and reads it back.
    std::vector<QStringList> PrintPages(const char* name)
    {
        // A fresh printer for each call, so an output name or page range set by one job does not
        // carry over into the next.
        auto printer = PdfPrinter(Pdf(name));
        EXPECT_TRUE(PrintTextView(*m_view, *printer));
        return PdfPages(Pdf(name));
    }

    /// Lines a page holds with the default settings.
    int LinesPerPage()
    {
        // Replaces the open document, so callers must open their own text after this call. The 400
        // lines have to fill more than one page, as only then is the first page full and its line
        // count the capacity.
        Open(NumberedLines(400));
        const std::vector<QStringList> pages = PrintPages("probe.pdf");
        EXPECT_GE(pages.size(), 2u);
        // Returning 0 for an unreadable PDF lets a caller's check of the capacity stop the test
        // instead of indexing an empty list.
        return pages.empty() ? 0 : static_cast<int>(pages[0].size()) - 1; // less the footer
    }

    // Removes the folder and the PDFs in it when the fixture is destroyed.
    QTemporaryDir m_dir;
};

TEST_F(PrintTest, ThreePagesCarryTheirLinesInOrderAndFootersPageOneToThree)
{
    const int perPage = LinesPerPage();
    ASSERT_GT(perPage, 20);
    Open(NumberedLines(2 * perPage + 5));
    const std::vector<QStringList> pages = PrintPages("three.pdf");
    ASSERT_EQ(pages.size(), 3u);
    int expectedFirst = 1;
    for (int p = 0; p < 3; ++p) {
        const QStringList& lines = pages[static_cast<std::size_t>(p)];
        ASSERT_GE(lines.size(), 2);
        EXPECT_EQ(lines.back(), QStringLiteral("Page %1/3").arg(p + 1));
        EXPECT_EQ(
            lines.front(), QStringLiteral("Line %1 end").arg(expectedFirst, 4, 10, QChar(u'0')));
        // The first two pages must be full; the third ends with the document. At 60 lines a page
        // the values are 60, 120 and 125, and the next page has to begin one line later, so a line
        // lost or printed twice at a page break fails.
        const int last = p < 2 ? expectedFirst + perPage - 1 : 2 * perPage + 5;
        EXPECT_EQ(
            lines[lines.size() - 2], QStringLiteral("Line %1 end").arg(last, 4, 10, QChar(u'0')));
        expectedFirst = last + 1;
    }
}

TEST_F(PrintTest, TextStartsInsideTheMarginsOfTheSettings)
{
    // 30 and 40 millimetres: 85.0 and 113.4 points; the blank header band comes on top.
    WriteSettings("[PageSetup]\nLeftMargin=3000\nTopMargin=4000\n");
    Open({"First words", "second"});
    auto printer = PdfPrinter(Pdf("margins.pdf"));
    ASSERT_TRUE(PrintTextView(*m_view, *printer));
    const QPointF corner = FirstWordCorner(Pdf("margins.pdf"));
    // A point is 1/72 inch, so 30 mm are 30 / 25.4 * 72 = 85.04 points. The half point below
    // allows for rounding, the 3 above for the blank space before the first letter.
    EXPECT_GE(corner.x(), 85.0 - 0.5);
    EXPECT_LT(corner.x(), 85.0 + 3);
    EXPECT_GE(corner.y(), 113.4);
    EXPECT_LT(corner.y(), 113.4 + 20);

    WriteSettings("[PageSetup]\nLeftMargin=1000\nTopMargin=1000\n");
    printer = PdfPrinter(Pdf("default.pdf"));
    ASSERT_TRUE(PrintTextView(*m_view, *printer));
    // A left margin of 1000 is 10 mm or 28.3 points, well below the limit of 65. The view is not
    // opened again, so this also shows that the settings are read for each job.
    EXPECT_LT(FirstWordCorner(Pdf("default.pdf")).x(), 85.0 - 20);
}

TEST_F(PrintTest, CyrillicTextPrintsAsTheSameLetters)
{
    // "Привет, мир" and "Ёж" in the display code page.
    Open({"\xcf\xf0\xe8\xe2\xe5\xf2, \xec\xe8\xf0", "\xa8\xe6\tx"});
    const std::vector<QStringList> pages = PrintPages("cyrillic.pdf");
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(pages[0].size(), 3);
    EXPECT_EQ(pages[0][0], QStringLiteral("Привет, мир"));
    // The tab's blanks: pdftotext gives one space or more for them.
    EXPECT_TRUE(pages[0][1].startsWith(QStringLiteral("Ёж ")));
    EXPECT_TRUE(pages[0][1].endsWith(QStringLiteral(" x")));
}

TEST_F(PrintTest, EmptyDocumentPrintsOnePageWithItsFooterOnly)
{
    Open({});
    const std::vector<QStringList> pages = PrintPages("empty.pdf");
    ASSERT_EQ(pages.size(), 1u);
    // A document without lines still makes one page, and the blank header band adds no text to it.
    EXPECT_EQ(pages[0], QStringList {QStringLiteral("Page 1/1")});
}

TEST_F(PrintTest, WithoutFooterNoPageNumberIsPrinted)
{
    WriteSettings("[PageSetup]\nPrintHeader=0\nPrintFooter=0\n");
    Open({"only line"});
    const std::vector<QStringList> pages = PrintPages("nofooter.pdf");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0], QStringList {QStringLiteral("only line")});
}

TEST_F(PrintTest, LongLineWrapsWithinTheMarginsLosingNoWord)
{
    std::string longLine;
    for (int i = 0; i < 120; ++i) {
        longLine += "w" + std::to_string(i) + " ";
    }
    Open({longLine, "after"});
    const std::vector<QStringList> pages = PrintPages("long.pdf");
    ASSERT_EQ(pages.size(), 1u);
    const QStringList& lines = pages[0];
    ASSERT_GE(lines.size(), 4); // at least two rows, "after" and the footer
    EXPECT_EQ(lines[lines.size() - 2], QStringLiteral("after"));
    // The rows are joined with a blank, so a word broken across two rows would come out as two
    // words and fail the comparison, just as a dropped one would.
    const QString joined = lines.mid(0, lines.size() - 2).join(u' ');
    EXPECT_EQ(joined.simplified(), QString::fromStdString(longLine).simplified());
}

TEST_F(PrintTest, PageRangePrintsOnlyThosePagesWithTheirOwnNumbers)
{
    const int perPage = LinesPerPage();
    Open(NumberedLines(2 * perPage + 5));
    auto printer = PdfPrinter(Pdf("range.pdf"));
    printer->setPrintRange(QPrinter::PageRange);
    printer->setFromTo(2, 2);
    ASSERT_TRUE(PrintTextView(*m_view, *printer));
    const std::vector<QStringList> pages = PdfPages(Pdf("range.pdf"));
    ASSERT_EQ(pages.size(), 1u);
    // The footer keeps the numbering of the whole document, "2/3", although the PDF holds a single
    // page.
    EXPECT_EQ(pages[0].back(), QStringLiteral("Page 2/3"));
}

TEST_F(PrintTest, JobThatCannotStartIsReportedAsFailed)
{
    Open({"text"});
    auto printer = PdfPrinter(m_dir.filePath(QStringLiteral("no/such/folder/x.pdf")));
    EXPECT_FALSE(PrintTextView(*m_view, *printer));
}

TEST_F(PrintTest, PrintCommandPrintsWhatTheDialogChoseAndTellsOfAFailure)
{
    Open({"from the dialog"});
    CScriptedPrompts prompts;
    QString target = Pdf("dialog.pdf");
    SetPrintDialogRunner([&](QDialog& dialog) {
        auto* print = dynamic_cast<QPrintDialog*>(&dialog);
        // An ASSERT cannot be used in a lambda that returns a value, so the check is followed by a
        // plain test for null.
        EXPECT_NE(print, nullptr);
        if (print != nullptr) {
            print->printer()->setOutputFormat(QPrinter::PdfFormat);
            print->printer()->setOutputFileName(target);
        }
        return int(QDialog::Accepted);
    });
    RunPrintCommand(*m_view);
    const std::vector<QStringList> pages = PdfPages(target);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].front(), QStringLiteral("from the dialog"));
    EXPECT_TRUE(prompts.messages.isEmpty());

    // The runner captured `target` by reference, so changing it here sends the second job into a
    // folder that does not exist without installing a new runner.
    target = m_dir.filePath(QStringLiteral("missing/folder/x.pdf"));
    RunPrintCommand(*m_view);
    EXPECT_EQ(prompts.messages, QStringList {QStringLiteral("Could not start print job.")});

    // A cancelled dialog prints nothing and says nothing.
    SetPrintDialogRunner([](QDialog&) { return int(QDialog::Rejected); });
    RunPrintCommand(*m_view);
    // Still the one message from the failed job before.
    EXPECT_EQ(prompts.messages.size(), 1);
}

TEST_F(PrintTest, PreviewLaysThePagesOutThroughTheSameSteps)
{
    const int perPage = LinesPerPage();
    Open(NumberedLines(2 * perPage + 5));
    int shownPages = -1;
    SetPrintDialogRunner([&](QDialog& dialog) {
        EXPECT_NE(dynamic_cast<QPrintPreviewDialog*>(&dialog), nullptr);
        dialog.show();
        // The preview widget has to be shown and its events handled before its pages are asked
        // for; updatePreview() then requests the painting again. If the widget is not found, the
        // count stays -1 and the test fails.
        QApplication::processEvents();
        auto* preview = dialog.findChild<QPrintPreviewWidget*>();
        if (preview != nullptr) {
            preview->updatePreview();
            shownPages = preview->pageCount();
        }
        dialog.done(QDialog::Rejected);
        return int(QDialog::Rejected);
    });
    RunPrintPreview(*m_view);
    // The preview lays out for its own printer, so its capacity may differ a little from the
    // PDF's. With 60 lines measured and 125 opened, anything from 42 to 62 lines a page still
    // gives three pages.
    EXPECT_EQ(shownPages, 3);
}

TEST_F(PrintTest, PageSetupWritesTheMarginsOnOkOnly)
{
    WriteSettings("[PageSetup]\nLeftMargin=1500\n");
    double shownLeft = -1;
    // Starts as true so that a dialog without the paper size box fails the check below.
    bool paperEnabled = true;
    SetPrintDialogRunner([&](QDialog& dialog) {
        EXPECT_NE(dynamic_cast<QPageSetupDialog*>(&dialog), nullptr);
        auto* left = dialog.findChild<QDoubleSpinBox*>(QStringLiteral("leftMargin"));
        auto* top = dialog.findChild<QDoubleSpinBox*>(QStringLiteral("topMargin"));
        if (auto* paper = dialog.findChild<QWidget*>(QStringLiteral("pageSizeCombo"))) {
            paperEnabled = paper->isEnabled();
        }
        if (left == nullptr || top == nullptr) {
            ADD_FAILURE() << "no margin fields";
            return int(QDialog::Rejected);
        }
        shownLeft = left->value();
        left->setValue(25);
        top->setValue(12.5);
        return int(QDialog::Rejected);
    });
    RunPageSetup(nullptr);
    EXPECT_DOUBLE_EQ(shownLeft, 15.0);
    EXPECT_FALSE(paperEnabled);
    // The settings text must be unchanged to the letter, although the fields were edited before
    // the dialog was cancelled.
    EXPECT_EQ(ReadSettings(), "[PageSetup]\nLeftMargin=1500\n");

    SetPrintDialogRunner([&](QDialog& dialog) {
        dialog.findChild<QDoubleSpinBox*>(QStringLiteral("leftMargin"))->setValue(25);
        dialog.findChild<QDoubleSpinBox*>(QStringLiteral("topMargin"))->setValue(12.5);
        dialog.done(QDialog::Accepted);
        return int(QDialog::Accepted);
    });
    RunPageSetup(nullptr);
    // Fields show millimetres and settings hold hundredths of them: 25 becomes 2500 and 12.5
    // becomes 1250. The right and bottom fields were not touched, yet their 10 mm are written too;
    // the default of 0 passed here would show a key that was not.
    EXPECT_EQ(GetProfileInt("PageSetup", "LeftMargin", 0), 2500);
    EXPECT_EQ(GetProfileInt("PageSetup", "TopMargin", 0), 1250);
    EXPECT_EQ(GetProfileInt("PageSetup", "RightMargin", 0), 1000);
    EXPECT_EQ(GetProfileInt("PageSetup", "BottomMargin", 0), 1000);
}

} // namespace
} // namespace corla::test
