#include "tests/app/ShellFixture.h"
#include "view/CorlaTextView.h"
#include "view/ViewPrinting.h"

#include <QDialog>
#include <QPrinter>
#include <QProcess>

namespace corla {
namespace {

class PrintCommandLineTest : public ShellTest
{
protected:
    // The factory holds `this`, so it is removed before the fixture is destroyed. This also runs
    // after a failed ASSERT.
    void TearDown() override
    {
        SetCommandLinePrinterFactory(nullptr);
        ShellTest::TearDown();
    }

    /// Command-line printers print into `pdf`; the names asked for are kept.
    void PrintIntoPdf(const QString& pdf)
    {
        // The path is captured by value because the factory outlives this call. Every printer it
        // makes writes to the same file, so a PDF has to be read before the next job replaces it.
        SetCommandLinePrinterFactory([this, pdf](const QString& name) {
            m_printerNames.push_back(name);
            auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(pdf);
            return printer;
        });
    }

    // Needs pdftotext on the search path. If it cannot run, the wait fails the test and the list
    // comes back empty.
    static QStringList PdfPages(const QString& path)
    {
        QProcess process;
        process.start(
            QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
        EXPECT_TRUE(process.waitForFinished(30000));
        QStringList pages = QString::fromUtf8(process.readAllStandardOutput()).split(u'\f');
        // A form feed ends each page, the last one too: "A\fB\f" splits into "A", "B" and an empty
        // piece, which is dropped so that the size is the page count.
        if (!pages.isEmpty() && pages.back().trimmed().isEmpty()) {
            pages.removeLast();
        }
        return pages;
    }

    // In the order asked for; an empty entry means that no printer was named.
    QStringList m_printerNames;
};

TEST_F(PrintCommandLineTest, WithoutAPrinterTheStartFailsWithTheMessage)
{
    const QString file = MakeFile("a.txt", "text\r\n");
    // A factory that returns null stands for a machine without a printer.
    SetCommandLinePrinterFactory([](const QString&) { return std::unique_ptr<QPrinter>(); });
    EXPECT_FALSE(Start({"/p", file}));
    EXPECT_EQ(m_prompts.messages, QStringList {"Could not start print job."});
    EXPECT_FALSE(Frame().isVisible());
}

/// The real program started as a script would, with no display and no print system.
class ProgramWithoutDisplayTest : public ShellTest
{
protected:
    struct Run
    {
        bool ended = false;
        int exitCode = -1;
        QString out;
        QString err;
    };

    Run RunProgram(const QStringList& arguments)
    {
        const QString program = QString::fromStdString(m_exe);
        if (!QFile::exists(program)) {
            EXPECT_TRUE(QFile::copy(CORLA_BIN_DIR "/Corla", program));
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            environment.remove(name);
        }
        environment.insert("CUPS_SERVER", Path("no-cups-here"));
        environment.insert("XDG_CONFIG_HOME", Path("config"));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(m_dir.path());
        process.start(program, arguments);
        Run run;
        run.ended = process.waitForFinished(60000);
        if (!run.ended) {
            process.kill();
            process.waitForFinished();
        }
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        run.err = QString::fromLocal8Bit(process.readAllStandardError());
        return run;
    }
};

TEST_F(ProgramWithoutDisplayTest, HelpAndVersionAnswerOnStandardOutputWithoutAWindow)
{
    const Run help = RunProgram({"--help"});
    ASSERT_TRUE(help.ended);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: corla [FILE...]\n")) << help.out.toStdString();
    for (const char* part : {"/p FILE", "/pt FILE PRINTER", "/dde", "Exit status:", "Corla.ini"}) {
        EXPECT_TRUE(help.out.contains(part)) << part;
    }
    EXPECT_EQ(help.err, "");
    // Nothing started: no settings were written, no file named "--help" was opened.
    EXPECT_FALSE(QFile::exists(Path("Corla.ini")));
    EXPECT_EQ(RunProgram({"a.txt", "-h"}).out, help.out);

    const Run version = RunProgram({"--version"});
    ASSERT_TRUE(version.ended);
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "Corla " CORLA_TEST_VERSION "\n");
    EXPECT_EQ(version.err, "");
}

TEST_F(ProgramWithoutDisplayTest, PrintWithoutAPrinterEndsWithStatusOneAndTheMessageOnStderr)
{
    const QString file = MakeFile("a.txt", "text\r\n");
    for (const char* print : {"/p", "-P"}) {
        const Run run = RunProgram({print, file});
        ASSERT_TRUE(run.ended) << "the start waited for an answer nobody can give";
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err.count("Could not start print job."), 1) << run.err.toStdString();
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(PrintCommandLineTest, PrinterNamedOnTheCommandLineThatDoesNotExistIsNoPrinter)
{
    // No factory is set here, so the name goes to the program's own printer lookup.
    EXPECT_EQ(CommandLinePrinter(QStringLiteral("Corla test printer that is not there")), nullptr);
}

TEST_F(PrintCommandLineTest, PrintWritesEveryPageOfTheWholeFileAndEnds)
{
    const QString pdf = Path("out.pdf");
    PrintIntoPdf(pdf);
    const QString file = MakeBigFile("big.txt", 3000);
    ASSERT_TRUE(Start({"/p", file}));
    EXPECT_TRUE(m_prompts.messages.isEmpty());
    EXPECT_FALSE(Frame().isVisible());
    EXPECT_EQ(m_printerNames, QStringList {QString()});

    const QStringList pages = PdfPages(pdf);
    ASSERT_GT(pages.size(), 3);
    // The count comes from the PDF itself, so the test does not depend on the page size. With 40
    // pages the first must read "Page 1/40" and the last "Page 40/40".
    const QString count = QString::number(pages.size());
    EXPECT_TRUE(pages.front().contains("Page 1/" + count));
    EXPECT_TRUE(pages.front().trimmed().startsWith("line 0"));
    EXPECT_TRUE(pages.back().contains("line 2999"));
    EXPECT_TRUE(pages.back().contains("Page " + count + "/" + count));
}

TEST_F(PrintCommandLineTest, PrintToUsesThePrinterNameAndIgnoresDriverAndPort)
{
    const QString pdf = Path("to.pdf");
    PrintIntoPdf(pdf);
    const QString file = MakeFile("b.txt", "one\r\ntwo\r\n");
    ASSERT_TRUE(Start({"/pt", file, "Office", "driver", "port"}));
    EXPECT_EQ(m_printerNames, QStringList {"Office"});
    const QStringList pages = PdfPages(pdf);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains("two"));
}

TEST_F(PrintCommandLineTest, JobThatFailsIsNotReportedAsDone)
{
    // Here a printer does exist, but its folder does not, so the failure comes when the job
    // begins. The user sees the same message as without a printer.
    PrintIntoPdf(Path("no/such/folder/x.pdf"));
    const QString file = MakeFile("c.txt", "text\r\n");
    EXPECT_FALSE(Start({"/p", file}));
    EXPECT_EQ(m_prompts.messages, QStringList {"Could not start print job."});
}

TEST_F(PrintCommandLineTest, PrintRequestOfALaterStartPrintsAndClosesWhatItOpened)
{
    const QString pdf = Path("request.pdf");
    PrintIntoPdf(pdf);
    const QString kept = MakeFile("kept.txt", "kept\r\n");
    ASSERT_TRUE(Start({kept}));
    ASSERT_TRUE(WaitForLoads());
    const QString file = MakeFile("d.txt", "printed\r\n");
    EXPECT_TRUE(App().PrintRequestedFile(file, "Office", true));
    Settle();
    EXPECT_EQ(m_printerNames, QStringList {"Office"});
    // Read before the second request below prints over the same PDF. value(0) gives an empty
    // string if there is no page, so the check fails without reading past the end.
    EXPECT_TRUE(PdfPages(pdf).value(0).contains("printed"));
    EXPECT_EQ(Titles(), std::vector<QString> {"kept.txt"});

    // A document the user has open stays open.
    EXPECT_TRUE(App().PrintRequestedFile(kept, QString(), true));
    Settle();
    EXPECT_EQ(Titles(), std::vector<QString> {"kept.txt"});
    EXPECT_TRUE(m_prompts.messages.isEmpty());
}

TEST_F(PrintCommandLineTest, PrintToPdfProposesAFileBesideTheDocumentUnderItsName)
{
    const QString file = MakeFile("notes.txt", "text\r\n");
    ASSERT_TRUE(Start({file}));
    ASSERT_TRUE(WaitForLoads());
    auto* view = dynamic_cast<CCorlaTextView*>(Frame().MDIGetActive()->ViewWidget());
    ASSERT_NE(view, nullptr);
    // Leaves the shared printer with another job's file name, which the command has to replace
    // before the dialog is shown.
    SharedPrinter().setOutputFormat(QPrinter::PdfFormat);
    SharedPrinter().setOutputFileName(Path("earlier.pdf"));
    QString proposed;
    QString docName;
    // Runs in place of the dialog. It copies what the dialog would have shown and rejects, so
    // nothing is printed. It refers to locals, hence the reset straight after the command.
    SetPrintDialogRunner([&](QDialog&) {
        proposed = SharedPrinter().outputFileName();
        docName = SharedPrinter().docName();
        return int(QDialog::Rejected);
    });
    RunPrintCommand(*view);
    SetPrintDialogRunner(nullptr);
    EXPECT_EQ(proposed, Path("notes.pdf"));
    EXPECT_EQ(docName, "notes.txt");
}

} // namespace
} // namespace corla
