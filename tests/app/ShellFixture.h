/*
 * Runs the whole program inside each test and gives the tests their files, waits and views of its
 * state. SetUp only picks the executable's path, so a test can first write files and queue answers
 * in m_prompts, then call Start, run commands and wait for loads before reading a buffer. TearDown
 * ends the program while the temporary folder, a member, still exists.
 */
#pragma once

#include "app/CorlaApp.h"
#include "app/CorlaDoc.h"
#include "app/MainFrame.h"
#include "app/MainStatusBar.h"
#include "framework/DocTemplate.h"
#include "framework/MDIChildWnd.h"
#include "platform/Profile.h"
#include "resources/ResourceIds.h"
#include "tests/framework/QtPrinters.h"
#include "tests/framework/ScriptedPrompts.h"

#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace corla {

/// The real program started for an executable in a temporary folder, with scripted prompts.
class ShellTest : public testing::Test
{
protected:
    // Does not start the program: some tests need files beside the executable before that. The
    // executable is only a path here, and no file is made for it.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_exe = (m_dir.path() + "/Corla").toStdString();
    }

    void TearDown() override
    {
        // Windows and documents go first, and the settings path is cleared only when nothing of
        // the program is left to run. A test may already have called ExitInstance itself.
        App().ExitInstance();
        Settle();
        SetProfilePath(std::string());
    }

    static CCorlaApp& App() { return *TheApp(); }
    // These accessors do not check for null, so they are for use after Start.
    CMainFrame& Frame() { return *App().MainWindow(); }
    CMultiDocTemplate& Template() { return *App().GetDocTemplate(); }
    CMainStatusBar& Bar() { return *Frame().StatusBar(); }

    bool Start(const QStringList& arguments = {})
    {
        const bool started = App().InitInstance(m_exe, arguments);
        Settle();
        return started;
    }

    /// Lets queued calls and deferred deletions run.
    static void Settle()
    {
        QCoreApplication::processEvents();
        // processEvents does not carry out deleteLater calls made outside a running event loop, so
        // they are sent by name. The last pass delivers what the deletions posted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    /// Waits until no load runs anywhere and its last events have arrived: the worker ends
    /// its run before the UI thread has taken the load's end from its queue.
    bool WaitForLoads()
    {
        // qWaitFor lets events run between its checks. A plain sleep would never see the end,
        // because the loader waits for the UI thread to take its blocks.
        const bool idle = QTest::qWaitFor(
            [this] {
                if (CCorlaTextBuffer::IsFileWorkRunning()) {
                    return false;
                }
                if (App().GetDocTemplate() != nullptr) {
                    for (CDocument* document : Template().Documents()) {
                        const auto* corlaDoc = dynamic_cast<const CCorlaDoc*>(document);
                        if (corlaDoc != nullptr && corlaDoc->IsLoadEndPending()) {
                            return false;
                        }
                    }
                }
                return true;
            },
            20000);
        // Also runs after a timeout of 20 seconds, when false is returned.
        Settle();
        return idle;
    }

    QString Path(const QString& name) const { return m_dir.path() + "/" + name; }

    // Replaces a file of that name but makes no folders: a name such as "Help/x.htm" needs its
    // folder made first. The file is closed on return, so the program can read it at once.
    QString MakeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = Path(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }

    /// A file of `lines` short lines ending in CR LF.
    QString MakeBigFile(const QString& name, int lines)
    {
        QByteArray bytes;
        bytes.reserve(lines * 16);
        for (int i = 0; i < lines; ++i) {
            bytes += "line " + QByteArray::number(i) + "\r\n";
        }
        return MakeFile(name, bytes);
    }

    static QByteArray ReadFile(const QString& path)
    {
        QFile file(path);
        // A file that cannot be opened gives the same empty result as an empty one.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Null when no child window is open or when its document is of another type.
    CCorlaDoc* ActiveDocument()
    {
        CMDIChildWnd* child = Frame().MDIGetActive();
        return child != nullptr ? dynamic_cast<CCorlaDoc*>(child->GetActiveDocument()) : nullptr;
    }

    std::vector<QString> Titles()
    {
        std::vector<QString> titles;
        for (CDocument* document : Template().Documents()) {
            titles.push_back(document->GetTitle());
        }
        return titles;
    }

    std::vector<PaneState> Panes()
    {
        std::vector<PaneState> panes;
        for (int i = 0; i < Bar().GetCount(); ++i) {
            PaneState state;
            Bar().ReadPaneState(i, state);
            panes.push_back(state);
        }
        return panes;
    }

    QTemporaryDir m_dir;
    std::string m_exe;
    // Tests queue answers here before a command and afterwards read which messages and requests
    // came up.
    CScriptedPrompts m_prompts;
};

inline bool operator==(const PaneState& a, const PaneState& b)
{
    return a.id == b.id && a.width == b.width && a.style == b.style && a.text == b.text;
}

} // namespace corla
