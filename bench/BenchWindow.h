#pragma once

#include "app/CorlaApp.h"
#include "app/MainFrame.h"
#include "framework/MDIChildWnd.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

namespace corla::bench {

/// The view of the main window's active document, as `View`; null when there is none.
template <class View = QAbstractScrollArea> View* ActiveView(CCorlaApp& app)
{
    CMDIChildWnd* child = app.MainWindow()->MDIGetActive();
    return child != nullptr ? dynamic_cast<View*>(child->ViewWidget()) : nullptr;
}

/// Milliseconds from a key press to the view painted again.
inline double KeyToPaint(QAbstractScrollArea* view, int key, Qt::KeyboardModifiers modifiers)
{
    QElapsedTimer timer;
    timer.start();
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(view, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QCoreApplication::sendEvent(view, &release);
    view->viewport()->repaint();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

/// The window benches run offscreen unless told otherwise, with a private runtime folder in
/// `dir` unless one is set.
inline void UseOffscreenRuntime(QTemporaryDir& dir)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && dir.isValid()) {
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    }
}

/// The longest gap between the ticks of a 5 ms timer: how long the UI thread was busy at most.
class CStallWatch
{
public:
    CStallWatch()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_last.isValid())
                m_longest = std::max(m_longest, static_cast<double>(m_last.nsecsElapsed()) / 1e6);
            m_last.start();
        });
        m_timer.start();
    }
    double Longest() const { return m_longest; }
    void Reset()
    {
        m_longest = 0;
        m_last.start();
    }

private:
    QTimer m_timer;
    QElapsedTimer m_last;
    double m_longest = 0;
};

} // namespace corla::bench
