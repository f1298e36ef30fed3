#pragma once

#include "app/CorlaApp.h"
#include "app/MainFrame.h"
#include "framework/MDIChildWnd.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>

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

} // namespace corla::bench
