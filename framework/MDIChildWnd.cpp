/*
 * Joins a frame window to one view and one document, and takes them apart again. Closing runs
 * through closeEvent to RequestClose, which drops just this view while other frames remain, or
 * else asks about saving and closes the whole document.
 */
#include "framework/MDIChildWnd.h"

#include "framework/Document.h"

#include <QCloseEvent>
#include <QMdiArea>

namespace corla {

CMDIChildWnd::CMDIChildWnd()
{
    setAttribute(Qt::WA_DeleteOnClose);
}

CMDIChildWnd::~CMDIChildWnd()
{
    // Deleted without a close (the main frame going away): let the document forget us.
    if (m_document != nullptr) {
        m_document->RemoveFrame(this);
    }
}

void CMDIChildWnd::Attach(CDocument* document, CViewParts view)
{
    m_document = document;
    m_viewWidget = view.widget;
    m_viewTarget = view.target;
    if (document != nullptr) {
        document->AddFrame(this);
        connect(document, &CDocument::TitleChanged, this, &CMDIChildWnd::OnUpdateFrameTitle);
    }
    if (view.widget != nullptr) {
        setWidget(view.widget);
    }
}

void CMDIChildWnd::DestroyView()
{
    if (m_viewWidget != nullptr) {
        QWidget* view = m_viewWidget;
        // Cleared before the delete, so that ViewWidget and ViewTarget already give null while the
        // view is being destroyed.
        m_viewWidget = nullptr;
        m_viewTarget = nullptr;
        setWidget(nullptr);
        delete view;
    }
}

void CMDIChildWnd::ActivateFrame(int showCommand)
{
    if (showCommand == 1) {
        showMaximized();
    } else if (showCommand == 0) {
        showNormal();
    } else if (isHidden()) {
        show();
    }
    if (mdiArea() != nullptr) {
        mdiArea()->setActiveSubWindow(this);
    }
    if (m_viewWidget != nullptr) {
        m_viewWidget->setFocus();
    }
}

void CMDIChildWnd::OnUpdateFrameTitle()
{
    if (m_document != nullptr) {
        // Qt reads "[*]" in a title as the modified mark; a file name may hold it.
        QString title = m_document->GetTitle();
        title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
        setWindowTitle(title);
    }
}

bool CMDIChildWnd::RequestClose()
{
    CDocument* document = m_document;
    if (document == nullptr || document->IsClosing()) {
        return true;
    }
    if (document->Frames().size() <= 1) {
        if (!document->CanCloseFrame(this)) {
            return false;
        }
        // This calls close on this same frame while its close event is still running. The document
        // has detached the frame by then, so the inner request passes at once.
        document->OnCloseDocument(); // closes this frame too
        return true;
    }
    DestroyView();
    document->RemoveFrame(this);
    // The frame lives on until its deferred deletion; without a document it no longer counts as
    // active, and its destructor has nothing to unregister.
    m_document = nullptr;
    return true;
}

void CMDIChildWnd::closeEvent(QCloseEvent* event)
{
    if (!RequestClose()) {
        event->ignore();
        return;
    }
    QMdiSubWindow::closeEvent(event);
}

} // namespace corla
