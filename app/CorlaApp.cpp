#include "app/CorlaApp.h"

#include "app/AboutBox.h"
#include "app/ChildFrame.h"
#include "app/CommandIcons.h"
#include "app/CommandLine.h"
#include "app/CorlaDoc.h"
#include "app/DocumentView.h"
#include "app/LastRun.h"
#include "app/MainFrame.h"
#include "app/Recovery.h"
#include "app/ShellRequest.h"
#include "app/SingleInstance.h"
#include "framework/DocTemplate.h"
#include "framework/Prompts.h"
#include "framework/RecentFileList.h"
#include "options/OptionsSheet.h"
#include "platform/Profile.h"
#include "platform/ResourceSet.h"
#include "resources/BuiltInResources.h"
#include "resources/ResourceIds.h"
#include "text/CorlaTextBuffer.h"
#include "view/CorlaTextView.h"
#include "view/ViewPrinting.h"

#include <QFileInfo>
#include <QIcon>
#include <QMdiArea>
#include <QPrinter>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <new>
#include <unistd.h>
#include <vector>

namespace corla {

namespace {

constexpr const char* kMainSection = "Main";
constexpr const char* kLangDllKey = "LangDLL";

CCorlaApp* g_app = nullptr;

void UseBuiltInResources()
{
    CResourceSet builtIn;
    builtIn.LoadFromText(BuiltInResourceScript());
    Resources() = std::move(builtIn);
}

QString FolderOf(const std::string& exePath)
{
    const std::size_t slash = exePath.rfind('/');
    return slash == std::string::npos ? QString()
                                      : QString::fromStdString(exePath.substr(0, slash + 1));
}

} // namespace

CCorlaApp::CCorlaApp(int& argc, char** argv)
    : QApplication(argc, argv)
{
    g_app = this;
    // Docks and task bars group the windows with the desktop entry "corla.desktop".
    setApplicationName(QStringLiteral("Corla"));
    setDesktopFileName(QStringLiteral("corla"));
    setWindowIcon(ProgramIcon());
    WatchTerminationSignals();
    // Where the desktop names no icon theme, the common one of this system still gives
    // toolbar icons; our own drawings come last.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QStringLiteral("hicolor")) {
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    }
}

CCorlaApp::~CCorlaApp()
{
    DropInstance();
    if (g_app == this) {
        g_app = nullptr;
    }
}

namespace {

int g_signalPipe[2] = {-1, -1};

void OnTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

} // namespace

void CCorlaApp::WatchTerminationSignals()
{
    if (g_signalPipe[0] < 0 && ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        while (::read(g_signalPipe[0], bytes, sizeof bytes) > 0) { }
        if (m_mainFrame != nullptr && m_mainFrame->isVisible()) {
            m_mainFrame->close();
            return;
        }
        // Still starting (a message or the recovery question is open): the question goes,
        // and the start ends through the main window's close once it is up.
        m_terminateRequested = true;
        if (QWidget* modal = QApplication::activeModalWidget()) {
            modal->close();
        }
        quit();
    });
    struct sigaction action
    { };
    action.sa_handler = &OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(signal, &action, nullptr);
    }
}

CCorlaApp* TheApp()
{
    return g_app;
}

bool CCorlaApp::InitInstance()
{
    return InitInstance(ExecutablePath(), arguments().mid(1));
}

void CCorlaApp::DropInstance()
{
    // Views and frames go before their documents; the template then frees the documents.
    m_instance.reset();
    SetMainWnd(nullptr);
    m_mainFrame.reset();
    AddDocTemplate(nullptr);
}

bool CCorlaApp::InitInstance(const std::string& exePath, const QStringList& arguments)
{
    DropInstance();

    // No setting may be read before this point: the profile functions give defaults until
    // the path is set.
    CSettingsLocation settings = ChooseSettingsLocation(exePath);
    m_settingsPath = settings.path;
    m_exeFolder = FolderOf(exePath);
    SetProfilePath(std::move(settings.path), std::move(settings.seed));

    const CCommandLineInfo command = ParseCommandLine(arguments);
    const QString socket = InstanceSocketPath(m_exeFolder);
    const std::vector<CShellRequest> requests = ShellRequestsOf(command);
    // A start that only prints ends at once: files that later starts hand over would be lost
    // with it, so it never listens.
    const bool printOnly = command.PrintsOnly();
    if (printOnly) {
        m_handedOver = !requests.empty() && SendToRunningInstance(socket, requests);
    } else {
        // The look for a running instance and the listen are one step under a lock, so that
        // starts at the same moment settle on one window; the others' files wait for it.
        m_instance = std::make_unique<CInstanceServer>(
            [this](const CShellRequest& request) { OnShellRequest(request); });
        m_instance->Hold();
        const CInstanceServer::ClaimResult claim = m_instance->ClaimOrHandOver(socket, requests);
        m_handedOver = claim == CInstanceServer::ClaimResult::HandedOver;
        if (claim != CInstanceServer::ClaimResult::Listening) {
            m_instance.reset();
        }
    }
    if (m_handedOver) {
        return false;
    }

    LoadStdProfileSettings(kRecentFileCount);
    LoadLanguageModule();

    AddDocTemplate(std::make_unique<CMultiDocTemplate>(
        IDR_CORLATYPE, [] { return std::make_unique<CCorlaDoc>(); }, [] { return new CChildFrame; },
        &CreateDocumentView));

    m_mainFrame = std::make_unique<CMainFrame>();
    if (!m_mainFrame->LoadFrame(IDR_MAINFRAME)) {
        m_mainFrame.reset();
        return false;
    }
    SetMainWnd(m_mainFrame.get());
    m_mainFrame->resize(1000, 720);

    if (!printOnly) {
        StartRecovery();
    }
    // From here this start stays the instance: later starts are answered at once (the recovery
    // question may stay open longer than they wait), and their files open after this start's.
    if (m_instance != nullptr) {
        m_instance->Answer();
    }
    // What a killed run left comes back first; a start without files then needs no empty
    // document of its own.
    const bool recovered = !printOnly && OfferRecovery(m_mainFrame.get());
    const bool noFiles = command.action == CCommandLineInfo::Action::FileNew;
    const bool reopened = noFiles && ReopenLastDocuments(*m_mainFrame);
    if (!(noFiles && (recovered || reopened)) && !ProcessShellCommand(command)
        && (m_instance == nullptr || !m_instance->HasHeldRequests())) {
        return false;
    }
    if (printOnly) {
        // The job is done: the program ends as soon as its event loop runs.
        QTimer::singleShot(0, this, &QCoreApplication::quit);
        return true;
    }
    m_mainFrame->show();
    m_mainFrame->CompleteDocumentMenu();
    if (m_instance != nullptr) {
        m_instance->Release();
    }
    if (m_terminateRequested) {
        QTimer::singleShot(0, m_mainFrame.get(), &QWidget::close);
    }
    return true;
}

bool CCorlaApp::ProcessShellCommand(const CCommandLineInfo& info)
{
    switch (info.action) {
    case CCommandLineInfo::Action::FileNew:
        return GetDocTemplate()->OpenDocumentFile(QString()) != nullptr;
    case CCommandLineInfo::Action::FileOpen:
        return OpenCommandLineFiles(info);
    case CCommandLineInfo::Action::FilePrint:
    case CCommandLineInfo::Action::FilePrintTo:
        return PrintCommandLineFile(info);
    case CCommandLineInfo::Action::FileDde:
        // The desktop's open request for a file found no running instance: open it here.
        return info.fileName.isEmpty() || OpenDocumentFile(info.fileName) != nullptr;
    case CCommandLineInfo::Action::Nothing:
        return true;
    }
    return false;
}

std::vector<CShellRequest> CCorlaApp::ShellRequestsOf(const CCommandLineInfo& info)
{
    std::vector<CShellRequest> requests;
    const auto absolute = [](const QString& path) { return QFileInfo(path).absoluteFilePath(); };
    switch (info.action) {
    case CCommandLineInfo::Action::FileOpen:
    case CCommandLineInfo::Action::FileDde:
        if (!info.fileName.isEmpty()) {
            requests.push_back({CShellRequest::Verb::Open, {absolute(info.fileName)}});
        }
        for (const QString& path : info.moreFileNames) {
            requests.push_back({CShellRequest::Verb::Open, {absolute(path)}});
        }
        break;
    case CCommandLineInfo::Action::FilePrint:
        requests.push_back({CShellRequest::Verb::Print, {absolute(info.fileName)}});
        break;
    case CCommandLineInfo::Action::FilePrintTo:
        requests.push_back({CShellRequest::Verb::PrintTo,
            {absolute(info.fileName), info.printerName, info.driverName, info.portName}});
        break;
    case CCommandLineInfo::Action::FileNew:
    case CCommandLineInfo::Action::Nothing:
        break;
    }
    return requests;
}

void CCorlaApp::OnShellRequest(const CShellRequest& request)
{
    if (m_mainFrame == nullptr || request.arguments.isEmpty()) {
        return;
    }
    if (m_mainFrame->isMinimized()) {
        m_mainFrame->showNormal();
    } else {
        m_mainFrame->show();
    }
    m_mainFrame->raise();
    m_mainFrame->activateWindow();
    WaitForFileWork();
    if (request.verb == CShellRequest::Verb::Open) {
        OpenDocumentFile(request.arguments.front());
        return;
    }
    PrintRequestedFile(request.arguments.front(),
        request.verb == CShellRequest::Verb::PrintTo && request.arguments.size() > 1
            ? request.arguments[1]
            : QString(),
        true);
}

bool CCorlaApp::PrintCommandLineFile(const CCommandLineInfo& info)
{
    // The driver and port name a printer on another system; the name alone finds it here.
    return PrintRequestedFile(info.fileName,
        info.action == CCommandLineInfo::Action::FilePrintTo ? info.printerName : QString(), false);
}

bool CCorlaApp::PrintRequestedFile(const QString& path, const QString& printerName, bool closeAfter)
{
    const std::unique_ptr<QPrinter> printer = CommandLinePrinter(printerName);
    if (printer == nullptr) {
        ReportPrintFailure(closeAfter);
        return false;
    }
    const std::size_t documentsBefore = GetDocTemplate()->Documents().size();
    CDocument* document = OpenDocumentFile(path);
    if (document == nullptr) {
        return false;
    }
    const bool openedHere = GetDocTemplate()->Documents().size() > documentsBefore;
    // The whole text, not what a running load has read so far.
    WaitForFileWork();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    auto* view = document->Frames().empty()
        ? nullptr
        : dynamic_cast<CCorlaTextView*>(document->Frames().front()->ViewWidget());
    const bool printed = view != nullptr && PrintTextView(*view, *printer);
    if (!printed) {
        ReportPrintFailure(closeAfter);
    }
    // A document opened only to be printed goes again; one the user had open stays.
    if (closeAfter && openedHere) {
        const std::vector<CMDIChildWnd*> frames(
            document->Frames().begin(), document->Frames().end());
        for (CMDIChildWnd* frame : frames) {
            frame->close();
        }
    }
    return printed;
}

void CCorlaApp::ReportPrintFailure(bool requestedByAnotherStart)
{
    // A print started from a script or a file manager has its failure on stderr as well;
    // without a display the message box says it there itself and does not wait.
    if (!requestedByAnotherStart && HasDisplay()) {
        std::fprintf(stderr, "Corla: %s\n", qPrintable(ResourceText(IDS_PRINT_FAILED)));
    }
    MessageBoxId(m_mainFrame.get(), IDS_PRINT_FAILED, {}, MsgButtons::Ok, MsgIcon::Error);
}

bool CCorlaApp::OpenCommandLineFiles(const CCommandLineInfo& info)
{
    CDocument* first = OpenDocumentFile(info.fileName);
    if (info.moreFileNames.isEmpty()) {
        return first != nullptr;
    }
    // Every named file opens in order, as a multiple selection in the Open dialog does; the
    // first is the active one afterwards, and the start goes on when at least one opened.
    bool any = first != nullptr;
    for (const QString& path : info.moreFileNames) {
        WaitForFileWork();
        any = OpenDocumentFile(path) != nullptr || any;
    }
    if (first != nullptr && !first->Frames().empty()) {
        first->Frames().front()->ActivateFrame(-1);
    }
    return any;
}

void CCorlaApp::LoadLanguageModule()
{
    // A start after one that used a module begins from the built-in set again.
    if (!m_languageModule.empty()) {
        UseBuiltInResources();
        m_languageModule.clear();
    }
    const std::string path = GetProfileString(kMainSection, kLangDllKey, "");
    if (path.empty()) {
        return;
    }
    CResourceSet module;
    int error = module.LoadFromFile(path);
    if (error == 0) {
        // A module without a menu, key table or toolbar of the built-in set would stop every
        // start; it is refused like one that cannot be read. Missing texts come from English.
        CResourceSet builtIn;
        builtIn.LoadFromText(BuiltInResourceScript());
        if (module.MissingFrameResource(builtIn).empty()) {
            module.FillGapsFrom(builtIn);
            Resources() = std::move(module);
            m_languageModule = path;
            return;
        }
        error = EINVAL;
    }
    // Cleared first, so that the next start uses the built-in resources even if this one
    // ends while the message is open.
    WriteProfileString(kMainSection, kLangDllKey, "");
    MessageBoxId(nullptr, IDS_LANGUAGE_LOAD_FAILED,
        {QString::fromStdString(path), QString::number(error)}, MsgButtons::Ok, MsgIcon::Error);
}

int CCorlaApp::ExitInstance()
{
    DropInstance();
    if (!m_settingsPath.empty()) {
        SaveStdProfileSettings();
    }
    if (!m_languageModule.empty()) {
        UseBuiltInResources();
        m_languageModule.clear();
    }
    return 0;
}

void CCorlaApp::WaitForFileWork()
{
    // The load hands its lines to the views through this thread's event queue, so it can end
    // only while events run. User input waits meanwhile: nothing may close the window.
    if (!CCorlaTextBuffer::IsFileWorkRunning()) {
        return;
    }
    QTimer tick; // wakes the wait below should the load end without a further event
    tick.start(20);
    while (CCorlaTextBuffer::IsFileWorkRunning() && m_mainFrame != nullptr) {
        QCoreApplication::processEvents(
            QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    }
}

void CCorlaApp::OnFileOpenFiles()
{
    CFileDialogRequest request;
    request.title = ResourceText(IDS_OPEN_TITLE);
    // The dialog starts beside the document being worked on.
    if (const CMDIChildWnd* child = m_mainFrame != nullptr ? m_mainFrame->MDIGetActive() : nullptr;
        child != nullptr && child->GetActiveDocument() != nullptr
        && !child->GetActiveDocument()->GetPathName().isEmpty()) {
        request.initialPath = QFileInfo(child->GetActiveDocument()->GetPathName()).absolutePath();
    }
    const COpenTextFiles chosen = UserPrompts().GetOpenTextFiles(m_mainFrame.get(), request);
    const CCodePageForOpen codePage(chosen.codePage);
    OpenDocumentFiles(chosen.files);
    if (chosen.codePage == 0 || GetDocTemplate() == nullptr) {
        return;
    }
    // A file that was open already has only been activated: the chosen encoding now reads its
    // bytes, as the Text Encoding popup would.
    for (const QString& file : chosen.files) {
        auto* document = dynamic_cast<CCorlaDoc*>(GetDocTemplate()->FindDocument(file));
        if (document == nullptr) {
            continue;
        }
        CCorlaTextBuffer& buffer = document->DocumentBuffer();
        if (!buffer.IsLoading() && buffer.GetCodePage() != chosen.codePage) {
            buffer.SetCodePage(chosen.codePage);
        }
    }
}

void CCorlaApp::OnFileSaveAll()
{
    if (GetDocTemplate() == nullptr) {
        return;
    }
    const std::vector<CDocument*> documents(
        GetDocTemplate()->Documents().begin(), GetDocTemplate()->Documents().end());
    for (CDocument* document : documents) {
        if (document->IsModified()) {
            document->DoSave(document->GetPathName(), true);
        }
    }
    // What is still modified (a cancelled Save As, a failed save) gets the usual question.
    SaveAllModified();
}

void CCorlaApp::OnWindowCloseAll()
{
    if (GetDocTemplate() == nullptr) {
        return;
    }
    const std::vector<CDocument*> documents(
        GetDocTemplate()->Documents().begin(), GetDocTemplate()->Documents().end());
    for (CDocument* document : documents) {
        const std::vector<CMDIChildWnd*> frames(
            document->Frames().begin(), document->Frames().end());
        for (CMDIChildWnd* frame : frames) {
            // A cancelled question keeps this document; the loop goes on with the next.
            if (!frame->close()) {
                break;
            }
        }
    }
}

void CCorlaApp::OnViewCustomize()
{
    RunOptionsSheet(m_mainFrame.get());
}

void CCorlaApp::OnAppAbout()
{
    CAboutBox box(m_mainFrame.get());
    box.exec();
}

void CCorlaApp::OnHelpContext()
{
    const QString path = m_exeFolder + QStringLiteral("Help/corla_help.htm");
    if (!QFileInfo(path).isFile()) {
        MessageBoxId(
            m_mainFrame.get(), IDS_FILE_NOT_EXIST, {path}, MsgButtons::Ok, MsgIcon::Warning);
        return;
    }
    UserPrompts().OpenWithDefaultProgram(path);
}

void CCorlaApp::OnFilePrintSetup()
{
    RunPrintSetup(m_mainFrame.get());
}

std::span<const CCmdEntry<CCorlaApp>> CCorlaApp::CommandMap()
{
    static const CCmdEntry<CCorlaApp> map[] = {
        {ID_FILE_OPEN, &CCorlaApp::OnFileOpenFiles, nullptr},
        {ID_FILE_SAVE_ALL, &CCorlaApp::OnFileSaveAll, nullptr},
        {ID_WINDOW_CLOSE_ALL, &CCorlaApp::OnWindowCloseAll, nullptr},
        {ID_HELP_CONTEXT, &CCorlaApp::OnHelpContext, nullptr},
        {ID_FILE_PRINT_SETUP, &CCorlaApp::OnFilePrintSetup, nullptr},
        {ID_VIEW_CUSTOMIZE, &CCorlaApp::OnViewCustomize, nullptr},
        {ID_APP_ABOUT, &CCorlaApp::OnAppAbout, nullptr},
    };
    return map;
}

bool CCorlaApp::OnCmdMsg(CCmdMsg& msg)
{
    return RouteCmdMsg(*this, CommandMap(), msg) || CWinApp::OnCmdMsg(msg);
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
