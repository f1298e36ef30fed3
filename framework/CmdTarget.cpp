/*
 * Walks a chain of command targets in order and stops at the first that accepts the message,
 * skipping null entries. Commands, probes and updates differ only in the pass they send, and one
 * global pointer gives code without a chain access to the installed router.
 */
#include "framework/CmdTarget.h"

namespace corla {

namespace {

// Not owned: whoever installs a router must replace it or set null before destroying it.
ICmdRouter* g_cmdRouter = nullptr;

} // namespace

bool RouteCommand(CCmdChain chain, int id)
{
    for (CCmdTarget* target : chain) {
        if (target == nullptr) {
            continue;
        }
        CCmdMsg msg {id, CCmdMsg::Pass::Command, nullptr};
        if (target->OnCmdMsg(msg)) {
            return true;
        }
    }
    return false;
}

bool HasCommandHandler(CCmdChain chain, int id)
{
    for (CCmdTarget* target : chain) {
        if (target == nullptr) {
            continue;
        }
        CCmdMsg msg {id, CCmdMsg::Pass::Probe, nullptr};
        if (target->OnCmdMsg(msg)) {
            return true;
        }
    }
    return false;
}

void RouteUpdate(CCmdChain chain, CCmdUI& ui)
{
    for (CCmdTarget* target : chain) {
        if (target == nullptr) {
            continue;
        }
        CCmdMsg msg {ui.Id(), CCmdMsg::Pass::Update, &ui};
        if (target->OnCmdMsg(msg)) {
            // Leaves only the loop, since the availability check below must also run after a
            // handler was found.
            break;
        }
    }
    // An update handler that leaves the state alone still needs a command handler behind it
    // for the command to stay available.
    if (!ui.EnableChanged() && !HasCommandHandler(chain, ui.Id())) {
        ui.Enable(false);
    }
}

ICmdRouter* CmdRouter()
{
    return g_cmdRouter;
}

void SetCmdRouter(ICmdRouter* router)
{
    g_cmdRouter = router;
}

bool SendCommand(int id)
{
    return g_cmdRouter != nullptr && g_cmdRouter->RouteCommand(id);
}

} // namespace corla
