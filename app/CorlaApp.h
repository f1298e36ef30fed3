#pragma once

#include <QApplication>

#include <memory>
#include <string>

class QMainWindow;

namespace corla {

class CRecentFileList;

/// The application object: owns the settings path, the active language module and the main
/// window. Exactly one exists, created by main() (or a test's main) before anything else of
/// the program; everything here runs on the UI thread.
class CCorlaApp : public QApplication
{
    Q_OBJECT

public:
    /// Size of the recent-file list and the length of its menu texts.
    static constexpr int kRecentFileCount = 4;
    static constexpr int kRecentFileDisplayLength = 30;

    CCorlaApp(int& argc, char** argv);
    ~CCorlaApp() override;

    /// Start-up for the executable at `exePath`: the settings path beside it, the standard
    /// settings, the language module of "Main"/"LangDLL" (a failure clears the key, tells
    /// the user and continues with the built-in resources), then the main window. False
    /// when start-up fails and the program is to end. Running it again starts over.
    bool InitInstance(const std::string& exePath);
    /// The same for the running executable.
    bool InitInstance();

    /// Exit: writes the recent-file list and a "PreviewPages" other than 0, then drops the
    /// language module. Safe to call when start-up did not run or ran partly.
    void ExitInstance();

    /// Full path of Corla.ini; empty before start-up.
    const std::string& SettingsPath() const { return m_settingsPath; }
    /// Full path of the language module in use; empty for the built-in resources.
    const std::string& LanguageModule() const { return m_languageModule; }

    /// Empty until start-up reads it from the settings.
    CRecentFileList& RecentFiles() { return *m_recentFiles; }
    int PreviewPages() const { return m_previewPages; }
    void SetPreviewPages(int pages) { m_previewPages = pages; }

    QMainWindow* MainWindow() const { return m_mainWindow.get(); }

    /// Where Qt's event loop calls the program: an allocation failure in a handler drops
    /// that one event instead of ending the program.
    bool notify(QObject* receiver, QEvent* event) override;

private:
    void LoadStdProfileSettings(int recentFileCount);
    void LoadLanguageModule();
    void SaveStdProfileSettings();

    std::string m_settingsPath;
    std::string m_languageModule;
    std::unique_ptr<CRecentFileList> m_recentFiles;
    int m_previewPages = 0;
    std::unique_ptr<QMainWindow> m_mainWindow;
};

/// The application object, or null before it exists.
CCorlaApp* TheApp();

} // namespace corla
