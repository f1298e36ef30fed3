#pragma once

#include "app/ShellRequest.h"
#include "framework/WinApp.h"

#include <QApplication>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

namespace corla {

class CInstanceServer;
class CMainFrame;
struct CCommandLineInfo;
struct CShellRequest;

/// The application object: owns the settings path, the active language module, the one
/// document template and the main frame. Exactly one exists, created by main() (or a test's
/// main) before anything else of the program; everything here runs on the UI thread.
class CCorlaApp : public QApplication, public CWinApp
{
    Q_OBJECT

public:
    /// Size of the recent-file list and the length of its menu texts.
    static constexpr int kRecentFileCount = 4;
    static constexpr int kRecentFileDisplayLength = 30;

    CCorlaApp(int& argc, char** argv);
    ~CCorlaApp() override;

    /// Start-up for the executable at `exePath` with the command-line `arguments` (without
    /// the program name): the settings path beside it, the standard settings, the language
    /// module of "Main"/"LangDLL" (a failure clears the key, tells the user and continues with
    /// the built-in resources), the document template, the main frame, then the command line
    /// (no file: one new document; a file: that file). False when start-up fails and the
    /// program is to end. Running it again starts over (the earlier documents are dropped).
    bool InitInstance(const std::string& exePath, const QStringList& arguments = {});
    /// The same for the running executable and its command line.
    bool InitInstance();
    /// After InitInstance returned false: the command line went to the Corla already running
    /// for this user, display and program folder, and this start ends with success.
    bool HandedOver() const { return m_handedOver; }
    /// What a later start or the desktop asks of this instance: the window comes to the front
    /// and the file opens.
    void OnShellRequest(const CShellRequest& request);

    /// Exit: drops the main frame and the documents, writes the recent-file list and a
    /// "PreviewPages" other than 0, then drops the language module. Safe to call when
    /// start-up did not run or ran partly.
    int ExitInstance() override;

    /// Full path of Corla.ini; empty before start-up.
    const std::string& SettingsPath() const { return m_settingsPath; }
    /// Full path of the language module in use; empty for the built-in resources.
    const std::string& LanguageModule() const { return m_languageModule; }
    /// The executable's folder with a trailing "/"; the Help and Languages folders lie in it.
    const QString& ExeFolder() const { return m_exeFolder; }

    CMainFrame* MainWindow() const { return m_mainFrame.get(); }

    /// Carries out the command line; false when that failed (start-up then fails).
    bool ProcessShellCommand(const CCommandLineInfo& info);
    /// "/p" and "/pt": the file opened, its load awaited, then printed on the default or the
    /// named printer without a dialog. No printer, or a job that failed, shows "Could not
    /// start print job." and gives false; the program ends either way.
    bool PrintCommandLineFile(const CCommandLineInfo& info);
    /// Opens `path` (or takes its open document), waits for its load and prints it without a
    /// dialog on the default printer, or the one named; "Could not start print job." when
    /// there is no such printer or the job failed. With `closeAfter` a document opened here
    /// closes again.
    bool PrintRequestedFile(const QString& path, const QString& printerName, bool closeAfter);
    /// The print failure message, also on stderr for a print of this start's command line.
    void ReportPrintFailure(bool requestedByAnotherStart);
    bool OpenCommandLineFiles(const CCommandLineInfo& info);

    /// Lets events run (no input) until no load runs anywhere in the program.
    void WaitForFileWork() override;

    bool OnCmdMsg(CCmdMsg& msg) override;

    /// Where Qt's event loop calls the program: an allocation failure in a handler drops
    /// that one event instead of ending the program.
    bool notify(QObject* receiver, QEvent* event) override;

protected:
    /// Open: several existing files, no filter; each opened in the order given.
    void OnFileOpenFiles();
    void OnFileSaveAll();
    void OnWindowCloseAll();
    void OnHelpContext();
    void OnFilePrintSetup();
    /// The "Settings" sheet, modal over the main window.
    void OnViewCustomize();
    /// The About box, modal over the main window.
    void OnAppAbout();

private:
    /// What the command line asks of a running instance: its files to open or print.
    static std::vector<CShellRequest> ShellRequestsOf(const CCommandLineInfo& info);
    /// SIGTERM, SIGINT and SIGHUP close the main window as the user would (questions about
    /// changed documents included), so the settings are written at the end as usual.
    void WatchTerminationSignals();
    void LoadLanguageModule();
    void DropInstance();

    static std::span<const CCmdEntry<CCorlaApp>> CommandMap();

    std::string m_settingsPath;
    std::string m_languageModule;
    std::unique_ptr<CInstanceServer> m_instance;
    bool m_handedOver = false;
    bool m_terminateRequested = false; // a termination signal before the main window showed
    QString m_exeFolder;
    std::unique_ptr<CMainFrame> m_mainFrame;
};

/// The application object, or null before it exists.
CCorlaApp* TheApp();

} // namespace corla
