/*
 * Provides the setting for the framework tests: a simple document, a simple view and a fixture
 * that joins them to a real application object and main frame. The template's factories create the
 * fakes, so opening a file or a new document through the application yields objects whose content
 * and counters a test can read. Settings and files go to a temporary folder, and dialogs are
 * answered by scripted prompts.
 */
#pragma once

#include "framework/DocTemplate.h"
#include "framework/Document.h"
#include "framework/MDIChildWnd.h"
#include "framework/MDIFrameWnd.h"
#include "framework/WinApp.h"
#include "platform/Profile.h"
#include "resources/ResourceIds.h"
#include "tests/framework/QtPrinters.h"
#include "tests/framework/ScriptedPrompts.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
namespace corla {

/// A document whose contents are one string, read from and written to its file.
class CFakeDocument : public CDocument
{
public:
    bool OnOpenDocument(const QString& path) override
    {
        // The base class goes first and may refuse the path; reading happens only after it agrees.
        if (!CDocument::OnOpenDocument(path)) {
            return false;
        }
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            text = QString::fromUtf8(file.readAll());
        }
        return true;
    }
    bool OnSaveDocument(const QString& path) override
    {
        // Counts attempts, including those that fail.
        ++saveCount;
        QFile file(path);
        // failSaves is tested before the open, so a forced failure neither creates nor truncates
        // the target.
        if (failSaves || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            return false;
        }
        file.write(text.toUtf8());
        SetModifiedFlag(false);
        return true;
    }
    void DeleteContents() override { text.clear(); }
    void Edit(const QString& more)
    {
        text += more;
        SetModifiedFlag(true);
    }

    QString text;
    bool failSaves = false;
    int saveCount = 0;
};

/// A view that is a label and handles one command of its own.
class CFakeView : public QLabel, public CCmdTarget
{
public:
    static constexpr int kViewCommand = 5001;

    explicit CFakeView(QWidget* parent)
        : QLabel(parent)
    { }
    bool OnCmdMsg(CCmdMsg& msg) override
    {
        return RouteCmdMsg(*this, CommandMap(), msg) || CCmdTarget::OnCmdMsg(msg);
    }
    int commands = 0;

private:
    void OnViewCommand() { ++commands; }
    static std::span<const CCmdEntry<CFakeView>> CommandMap()
    {
        static const CCmdEntry<CFakeView> map[] = {
            {kViewCommand, &CFakeView::OnViewCommand, nullptr},
        };
        return map;
    }
};

/// An application with one template of fake documents, a main frame shown offscreen and a
/// settings file of its own.
class FrameworkTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Set before the application loads its settings, so that these come from the temporary
        // folder.
        SetProfilePath((m_dir.path() + "/Corla.ini").toStdString());
        m_app = std::make_unique<CWinApp>();
        m_app->LoadStdProfileSettings(4);
        m_frame = new CMDIFrameWnd;
        m_app->SetMainWnd(m_frame);
        m_app->AddDocTemplate(std::make_unique<CMultiDocTemplate>(
            IDR_CORLATYPE, [] { return std::make_unique<CFakeDocument>(); },
            [] { return new CMDIChildWnd; },
            [](CDocument&, QWidget* parent) {
                auto* view = new CFakeView(parent);
                // The same object fills both parts, being a widget and a command target at once.
                return CViewParts {view, view};
            }));
        m_frame->resize(800, 600);
        m_frame->show();
    }

    void TearDown() override
    {
        // The frame goes while the application still exists, and pending deletions run before the
        // application is released. If SetUp stopped early the pointer is null, and deleting null
        // does nothing.
        delete m_frame;
        Settle();
        m_app.reset();
        Settle();
    }

    /// Lets deferred deletions and queued calls run.
    static void Settle()
    {
        // Outside a running event loop processEvents does not carry out deferred deletions, so
        // they are sent explicitly. The second round catches those requested while the events were
        // processed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    CMultiDocTemplate& Template() { return *m_app->GetDocTemplate(); }

    std::vector<QString> Titles()
    {
        std::vector<QString> titles;
        for (CDocument* document : Template().Documents()) {
            titles.push_back(document->GetTitle());
        }
        return titles;
    }

    QString MakeFile(const QString& name, const QByteArray& bytes = "text")
    {
        const QString path = m_dir.path() + "/" + name;
        QFile file(path);
        // EXPECT is used because ASSERT cannot return from a function that has a result. The local
        // QFile closes on return, so the bytes are written before the caller opens the path.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    CFakeDocument* NewDocument()
    {
        // An empty path asks for a new untitled document. The caller does not own the result,
        // which becomes invalid once the document is closed.
        return static_cast<CFakeDocument*>(Template().OpenDocumentFile(QString()));
    }

    QTemporaryDir m_dir;
    CScriptedPrompts m_prompts;
    std::unique_ptr<CWinApp> m_app;
    CMDIFrameWnd* m_frame = nullptr;
};

} // namespace corla
