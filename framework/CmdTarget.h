#pragma once

#include <QString>

#include <optional>
#include <span>

namespace corla {

/// What an update handler says about one command: enabled, checked, text. The same object
/// serves a menu item, a toolbar button (both one QAction) and a status bar pane.
/// A fresh object is enabled, has no check state and no text.
class CCmdUI
{
public:
    explicit CCmdUI(int id)
        : m_id(id)
    { }

    int Id() const { return m_id; }

    void Enable(bool on = true)
    {
        m_enabled = on;
        m_enableChanged = true;
    }
    /// 0 unchecked, 1 checked, 2 indeterminate (shown as checked on a menu item).
    void SetCheck(int check = 1) { m_check = check; }
    /// Checked like a radio item; our menus draw it as a plain check mark.
    void SetRadio(bool on = true) { m_check = on ? 1 : 0; }
    /// The item's new text (UTF-8 side of the program: a QString). For a menu item the text may
    /// hold "&" for the mnemonic and "\t" before the key text, as resource menu texts do.
    void SetText(const QString& text) { m_text = text; }

    bool IsEnabled() const { return m_enabled; }
    /// True once a handler called Enable; the router uses it for the "no handler" rule.
    bool EnableChanged() const { return m_enableChanged; }
    const std::optional<int>& Check() const { return m_check; }
    const std::optional<QString>& Text() const { return m_text; }

private:
    int m_id;
    bool m_enabled = true;
    bool m_enableChanged = false;
    std::optional<int> m_check;
    std::optional<QString> m_text;
};

/// One message travelling the routing chain: either a command to carry out, a probe asking
/// whether a target has a command handler (no handler runs), or an update request.
struct CCmdMsg
{
    enum class Pass
    {
        Command,
        Probe,
        Update
    };
    int id = 0;
    Pass pass = Pass::Command;
    CCmdUI* ui = nullptr; // set for Pass::Update only
};

/// A command map row for target class T: a command id, its handler and its update handler.
/// Either pointer may be null; a row with a handler makes the command available (enabled
/// unless an update handler says otherwise).
template <class T> struct CCmdEntry
{
    int id = 0;
    void (T::*handler)() = nullptr;
    void (T::*update)(CCmdUI&) = nullptr;
};

/// A command map row for a range of ids [first, last]; the handler receives the id
/// (chooser items, recent files, languages). The update handler reads the id from the CCmdUI.
template <class T> struct CCmdRangeEntry
{
    int first = 0;
    int last = 0;
    void (T::*handler)(int id) = nullptr;
    void (T::*update)(CCmdUI&) = nullptr;
};

/// Base of everything that takes commands: views, documents, frames and the application.
/// A class with a command map overrides OnCmdMsg as
///     return RouteCmdMsg(*this, CommandMap(), msg) || Base::OnCmdMsg(msg);
/// so that a derived class's rows come before its base's. UI thread only.
class CCmdTarget
{
public:
    virtual ~CCmdTarget() = default;

    /// Handles `msg` if this target has a row for msg.id that fits the pass:
    /// Command and Probe need a handler, Update needs an update handler. True when handled
    /// (for Probe: when a handler exists).
    virtual bool OnCmdMsg(CCmdMsg& msg)
    {
        (void)msg;
        return false;
    }
};

namespace detail {

template <class T> bool MatchesEntry(const CCmdEntry<T>& entry, int id)
{
    return entry.id == id;
}
template <class T> bool MatchesEntry(const CCmdRangeEntry<T>& entry, int id)
{
    return id >= entry.first && id <= entry.last;
}
template <class T> void CallHandler(T& target, const CCmdEntry<T>& entry, int /*id*/)
{
    (target.*entry.handler)();
}
template <class T> void CallHandler(T& target, const CCmdRangeEntry<T>& entry, int id)
{
    (target.*entry.handler)(id);
}

} // namespace detail

/// Dispatches `msg` against one command map of `target` (single ids or ranges); see
/// CCmdTarget::OnCmdMsg.
template <class T, class Entry>
bool RouteCmdMsg(T& target, std::span<const Entry> map, CCmdMsg& msg)
{
    for (const Entry& entry : map) {
        if (!detail::MatchesEntry(entry, msg.id)) {
            continue;
        }
        switch (msg.pass) {
        case CCmdMsg::Pass::Command:
            if (entry.handler != nullptr) {
                detail::CallHandler(target, entry, msg.id);
                return true;
            }
            break;
        case CCmdMsg::Pass::Probe:
            if (entry.handler != nullptr) {
                return true;
            }
            break;
        case CCmdMsg::Pass::Update:
            if (entry.update != nullptr && msg.ui != nullptr) {
                (target.*entry.update)(*msg.ui);
                return true;
            }
            break;
        }
    }
    return false;
}

/// A routing chain: the active view, its document, its frame, the main frame, the
/// application, in that order; null entries (no view open) are skipped.
using CCmdChain = std::span<CCmdTarget* const>;

/// Carries out command `id`: the first target in `chain` with a handler runs it.
/// True when one did; an unhandled command does nothing.
bool RouteCommand(CCmdChain chain, int id);

/// True when some target in `chain` has a handler for `id`.
bool HasCommandHandler(CCmdChain chain, int id);

/// Runs the first update handler for ui.Id() in `chain`; true when one ran. Nothing else
/// changes `ui` (status bar panes keep their state when nobody speaks for them).
bool RouteUpdateHandler(CCmdChain chain, CCmdUI& ui);

/// Fills `ui`: the first target in `chain` with an update handler for ui.Id() runs it. When no
/// handler called Enable, the command is enabled exactly when some target has a handler for
/// it, so a command that nobody handles is disabled.
void RouteUpdate(CCmdChain chain, CCmdUI& ui);

/// The program-wide entry into the routing chain of the active view, installed by the main
/// frame. Views use it for commands they do not own (context menus, chooser popups).
class ICmdRouter
{
public:
    virtual bool RouteCommand(int id) = 0;
    virtual void RouteUpdate(CCmdUI& ui) = 0;
    virtual ~ICmdRouter() = default;
};

/// The installed router, or null (tests without a main frame). UI thread only.
ICmdRouter* CmdRouter();
void SetCmdRouter(ICmdRouter* router);

/// Sends `id` through the installed router; false when there is none or nobody handled it.
bool SendCommand(int id);

} // namespace corla
