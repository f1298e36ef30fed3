#pragma once

#include "framework/MDIChildWnd.h"

namespace corla {

/// The child frame of every document: shown maximised whenever the framework activates it
/// (new or opened document, a choice from the Window menu), so the MDI area always shows one
/// document at full size. The user may restore it; the next activation maximises it again.
class CChildFrame : public CMDIChildWnd
{
    Q_OBJECT

public:
    CChildFrame();

    /// Ignores `showCommand`: always maximised.
    void ActivateFrame(int showCommand = -1) override;
};

} // namespace corla
