#pragma once

#include "framework/CmdTarget.h"
#include "framework/DocTemplate.h"

#include <QMdiSubWindow>
#include <QPointer>

namespace corla {

class CDocument;

/// A child window of the main frame's MDI area holding one view of one document. Closing it
/// (the window's close button, Close, Close All) asks to save when it is the document's last
/// frame; the document then closes with it. Deletes itself when closed. UI thread only.
class CMDIChildWnd : public QMdiSubWindow, public CCmdTarget
{
    Q_OBJECT

public:
    CMDIChildWnd();
    ~CMDIChildWnd() override;

    CDocument* GetActiveDocument() const { return m_document; }
    QWidget* ViewWidget() const { return m_viewWidget; }
    CCmdTarget* ViewTarget() const { return m_viewWidget != nullptr ? m_viewTarget : nullptr; }

    /// Joins the frame to its document and view; the view widget becomes the frame's widget.
    void Attach(CDocument* document, CViewParts view);
    /// Deletes the view at once, so that it lets go of the document before the document goes.
    void DestroyView();
    /// Leaves the document without asking anything (the document is closing).
    void DetachDocument() { m_document = nullptr; }

    /// Shows and activates the frame. `showCommand`: -1 as it is, 0 normal, 1 maximised.
    virtual void ActivateFrame(int showCommand = -1);
    /// Takes the document's title as the window title.
    virtual void OnUpdateFrameTitle();

    /// The close request of the frame: false when the user cancelled the save question.
    bool RequestClose();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CDocument* m_document = nullptr;
    QPointer<QWidget> m_viewWidget;
    CCmdTarget* m_viewTarget = nullptr;
};

} // namespace corla
