#include "app/CorlaApp.h"

#include "framework/Prompts.h"
#include "framework/RecentFileList.h"
#include "platform/Profile.h"
#include "platform/ResourceSet.h"
#include "resources/BuiltInResources.h"
#include "resources/ResourceIds.h"

#include <QMainWindow>

#include <cstdio>
#include <new>

namespace corla {

namespace {

constexpr const char* kMainSection = "Main";
constexpr const char* kLangDllKey = "LangDLL";
constexpr const char* kSettingsSection = "Settings";
constexpr const char* kPreviewPagesKey = "PreviewPages";

CCorlaApp* g_app = nullptr;

void UseBuiltInResources()
{
    CResourceSet builtIn;
    builtIn.LoadFromText(BuiltInResourceScript());
    Resources() = std::move(builtIn);
}

} // namespace

CCorlaApp::CCorlaApp(int& argc, char** argv)
    : QApplication(argc, argv)
    , m_recentFiles(std::make_unique<CRecentFileList>(kRecentFileCount, kRecentFileDisplayLength))
{
    g_app = this;
}

CCorlaApp::~CCorlaApp()
{
    m_mainWindow.reset();
    if (g_app == this)
        g_app = nullptr;
}

CCorlaApp* TheApp()
{
    return g_app;
}

bool CCorlaApp::InitInstance()
{
    return InitInstance(ExecutablePath());
}

bool CCorlaApp::InitInstance(const std::string& exePath)
{
    m_mainWindow.reset();

    // No setting may be read before this point: the profile functions give defaults until
    // the path is set.
    m_settingsPath = SettingsPathFromExe(exePath);
    SetProfilePath(m_settingsPath);

    LoadStdProfileSettings(kRecentFileCount);
    LoadLanguageModule();

    m_mainWindow = std::make_unique<QMainWindow>();
    m_mainWindow->setWindowTitle(QStringLiteral("Corla"));
    m_mainWindow->resize(800, 600);
    m_mainWindow->show();
    return true;
}

void CCorlaApp::LoadStdProfileSettings(int recentFileCount)
{
    m_recentFiles = std::make_unique<CRecentFileList>(recentFileCount, kRecentFileDisplayLength);
    m_recentFiles->ReadList();
    m_previewPages = GetProfileInt(kSettingsSection, kPreviewPagesKey, 0);
}

void CCorlaApp::LoadLanguageModule()
{
    // A start after one that used a module begins from the built-in set again.
    if (!m_languageModule.empty()) {
        UseBuiltInResources();
        m_languageModule.clear();
    }
    const std::string path = GetProfileString(kMainSection, kLangDllKey, "");
    if (path.empty())
        return;
    CResourceSet module;
    const int error = module.LoadFromFile(path);
    if (error == 0) {
        Resources() = std::move(module);
        m_languageModule = path;
        return;
    }
    // Cleared first, so that the next start uses the built-in resources even if this one
    // ends while the message is open.
    WriteProfileString(kMainSection, kLangDllKey, "");
    MessageBoxId(nullptr, IDS_LANGUAGE_LOAD_FAILED,
        {QString::fromStdString(path), QString::number(error)}, MsgButtons::Ok, MsgIcon::Error);
}

void CCorlaApp::SaveStdProfileSettings()
{
    if (m_recentFiles)
        m_recentFiles->WriteList();
    if (m_previewPages != 0)
        WriteProfileInt(kSettingsSection, kPreviewPagesKey, m_previewPages);
}

void CCorlaApp::ExitInstance()
{
    m_mainWindow.reset();
    if (!m_settingsPath.empty())
        SaveStdProfileSettings();
    if (!m_languageModule.empty()) {
        UseBuiltInResources();
        m_languageModule.clear();
    }
}

bool CCorlaApp::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
        std::fputs("Corla: out of memory; an event was dropped\n", stderr);
        return false;
    }
}

} // namespace corla
