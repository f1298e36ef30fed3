/*
 * Sets the document icon on child frames and activates them with a fixed show state.
 */
#include "app/ChildFrame.h"

#include "app/CommandIcons.h"

namespace corla {

CChildFrame::CChildFrame()
{
    setWindowIcon(DocumentIcon());
}

void CChildFrame::ActivateFrame(int showCommand)
{
    (void)showCommand;
    CMDIChildWnd::ActivateFrame(1);
}

} // namespace corla
