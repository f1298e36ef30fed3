#include "app/LastRun.h"

#include "app/CorlaDoc.h"
#include "app/MainFrame.h"
#include "framework/DocTemplate.h"
#include "framework/MDIChildWnd.h"
#include "framework/WinApp.h"
#include "platform/Profile.h"
#include "view/CorlaTextView.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <string>
#include <vector>

namespace corla {

namespace {

constexpr const char* kMainSection = "Main";
constexpr const char* kReopenKey = "ReopenDocuments";
constexpr const char* kSection = "Last Run";
// More than anyone keeps open; a settings file that says more is not believed.
constexpr int kMaxDocuments = 1000;

std::string Key(int i)
{
    return "Document" + std::to_string(i);
}

CCorlaTextView* ViewOf(CDocument& document)
{
    return document.Frames().empty()
        ? nullptr
        : dynamic_cast<CCorlaTextView*>(document.Frames().front()->ViewWidget());
}

struct CEntry
{
    int codePage = 0;
    CTextPos caret;
    int topLine = 0;
    QString path;
};

// "code page;caret line;caret index;top line;path": the path last, so that it may hold ';'.
bool Parse(const std::string& value, CEntry& entry)
{
    int fields[4] = {};
    std::size_t at = 0;
    for (int& field : fields) {
        const std::size_t semi = value.find(';', at);
        if (semi == std::string::npos)
            return false;
        try {
            field = std::stoi(value.substr(at, semi - at));
        } catch (const std::exception&) {
            return false;
        }
        at = semi + 1;
    }
    entry.codePage = fields[0];
    entry.caret = {std::max(0, fields[2]), std::max(0, fields[1])};
    entry.topLine = std::max(0, fields[3]);
    entry.path = QString::fromStdString(value.substr(at));
    return !entry.path.isEmpty();
}

} // namespace

bool ReopenDocumentsWanted()
{
    return GetProfileInt(kMainSection, kReopenKey, 0) != 0;
}

void RememberOpenDocuments(CMainFrame& frame)
{
    CWinApp* app = AfxGetApp();
    if (app == nullptr || app->GetDocTemplate() == nullptr)
        return;
    const int before = std::clamp(GetProfileInt(kSection, "Count", 0), 0, kMaxDocuments);
    for (int i = 1; i <= before; ++i)
        WriteProfileString(kSection, Key(i).c_str(), "");
    if (!ReopenDocumentsWanted()) {
        if (before > 0)
            WriteProfileInt(kSection, "Count", 0);
        return;
    }
    CMDIChildWnd* active = frame.MDIGetActive();
    int count = 0;
    int activeIndex = 0;
    for (CDocument* document : app->GetDocTemplate()->Documents()) {
        auto* corlaDoc = dynamic_cast<CCorlaDoc*>(document);
        if (corlaDoc == nullptr || document->GetPathName().isEmpty() || count >= kMaxDocuments)
            continue;
        const CCorlaTextView* view = ViewOf(*document);
        const CTextPos caret = view != nullptr ? view->GetCaret() : CTextPos {};
        const int top = view != nullptr ? view->GetTopLine() : 0;
        const std::string value = std::to_string(corlaDoc->DocumentBuffer().GetCodePage()) + ";"
            + std::to_string(caret.line) + ";" + std::to_string(caret.index) + ";"
            + std::to_string(top) + ";" + document->GetPathName().toStdString();
        WriteProfileString(kSection, Key(++count).c_str(), value.c_str());
        if (active != nullptr && active->GetActiveDocument() == document)
            activeIndex = count;
    }
    WriteProfileInt(kSection, "Count", count);
    WriteProfileInt(kSection, "Active", activeIndex);
}

bool ReopenLastDocuments(CMainFrame& frame)
{
    (void)frame;
    CWinApp* app = AfxGetApp();
    if (!ReopenDocumentsWanted() || app == nullptr || app->GetDocTemplate() == nullptr)
        return false;
    const int count = std::clamp(GetProfileInt(kSection, "Count", 0), 0, kMaxDocuments);
    const int activeIndex = GetProfileInt(kSection, "Active", 0);
    CDocument* toActivate = nullptr;
    bool any = false;
    for (int i = 1; i <= count; ++i) {
        CEntry entry;
        if (!Parse(GetProfileString(kSection, Key(i).c_str(), ""), entry)
            || !QFileInfo(entry.path).isFile()
            || app->GetDocTemplate()->FindDocument(entry.path) != nullptr)
            continue; // gone, or open already (recovered)
        app->WaitForFileWork();
        CDocument* document = nullptr;
        {
            const CCodePageForOpen codePage(entry.codePage);
            document = app->OpenDocumentFile(entry.path);
        }
        if (document == nullptr)
            continue;
        any = true;
        app->WaitForFileWork();
        auto* corlaDoc = dynamic_cast<CCorlaDoc*>(document);
        while (corlaDoc != nullptr && corlaDoc->IsLoadEndPending())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (CCorlaTextView* view = ViewOf(*document)) {
            const CCorlaTextBuffer& buffer = corlaDoc->DocumentBuffer();
            const int lines = std::max(1, buffer.GetLineCount());
            CTextPos caret = entry.caret;
            caret.line = std::min(caret.line, lines - 1);
            caret.index = std::min(caret.index, buffer.GetLineLength(caret.line));
            view->CollapseTo(caret);
            view->ScrollToTopLine(std::min(entry.topLine, lines - 1), true, true);
        }
        if (i == activeIndex)
            toActivate = document;
    }
    if (toActivate != nullptr && !toActivate->Frames().empty())
        toActivate->Frames().front()->ActivateFrame(-1);
    return any;
}

} // namespace corla
