/*
 * Checks how a command id and its update query travel along a chain made of a view, a document, an
 * empty slot and a frame. Each fake target searches its own table and then falls back to its base
 * class, so the tables and the order of the chain decide who answers. Handlers write to one shared
 * log, which the parameterized tests clear before routing and compare or scan afterwards. The last
 * tests cover an empty chain and the installed router behind SendCommand.
 */
#include "framework/CmdTarget.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace corla {
namespace {

// Ids used by the fakes below.
enum : int
{
    kViewOnly = 10,
    kViewAndDoc = 11,
    kFrameOnly = 12,
    kNobody = 13,
    kDocUpdateViewHandler = 14,
    kUpdateDisables = 15,
    kUpdateSilentNoHandler = 16,
    kUpdateChecksAndNames = 17,
    kRangeFirst = 100,
    kRangeLast = 104,
    kOverridden = 20,
};

// Shared by the fakes, so calls on different targets land in one list in call order. It outlives
// each test, so a test that reads it must clear it first.
std::vector<std::string> g_log;

class CFakeTarget : public CCmdTarget
{
public:
    explicit CFakeTarget(std::string name)
        : m_name(std::move(name))
    { }

protected:
    // The prefix tells which target ran: the view and the document both log "shared", which gives
    // view:shared or doc:shared.
    void Log(const std::string& what) { g_log.push_back(m_name + ":" + what); }
    std::string m_name;
};

class CFakeView : public CFakeTarget
{
public:
    CFakeView()
        : CFakeTarget("view")
    { }
    // Single ids are searched before the range, and the base class comes last. The || stops at the
    // first step that reports the message as handled.
    bool OnCmdMsg(CCmdMsg& msg) override
    {
        return RouteCmdMsg(*this, CommandMap(), msg) || RouteCmdMsg(*this, RangeMap(), msg)
            || CFakeTarget::OnCmdMsg(msg);
    }

protected:
    void OnViewOnly() { Log("viewOnly"); }
    void OnShared() { Log("shared"); }
    void OnHandledHere() { Log("handledHere"); }
    void OnOverridden() { Log("base"); }
    void OnRange(int id) { Log("range" + std::to_string(id)); }
    // Sets the check to 1 for id 102 and to 0 for the rest of the range, which shows that the
    // handler sees the routed id and not just the start of the range.
    void OnUpdateRange(CCmdUI& ui) { ui.SetCheck(ui.Id() == kRangeFirst + 2 ? 1 : 0); }

private:
    static std::span<const CCmdEntry<CFakeView>> CommandMap()
    {
        // Static because the returned span only points at the rows and does not keep them alive.
        static const CCmdEntry<CFakeView> map[] = {
            {kViewOnly, &CFakeView::OnViewOnly, nullptr},
            {kViewAndDoc, &CFakeView::OnShared, nullptr},
            {kDocUpdateViewHandler, &CFakeView::OnHandledHere, nullptr},
            {kOverridden, &CFakeView::OnOverridden, nullptr},
        };
        return map;
    }
    static std::span<const CCmdRangeEntry<CFakeView>> RangeMap()
    {
        static const CCmdRangeEntry<CFakeView> map[] = {
            {kRangeFirst, kRangeLast, &CFakeView::OnRange, &CFakeView::OnUpdateRange},
        };
        return map;
    }
};

// A derived view whose own row for kOverridden comes before the base's.
class CDerivedView : public CFakeView
{
public:
    // Each override uses the CommandMap of its own class, so the derived table is searched first
    // and the base tables are reached only after a miss.
    bool OnCmdMsg(CCmdMsg& msg) override
    {
        return RouteCmdMsg(*this, CommandMap(), msg) || CFakeView::OnCmdMsg(msg);
    }

private:
    void OnOverriddenHere() { Log("derived"); }
    static std::span<const CCmdEntry<CDerivedView>> CommandMap()
    {
        static const CCmdEntry<CDerivedView> map[] = {
            {kOverridden, &CDerivedView::OnOverriddenHere, nullptr},
        };
        return map;
    }
};

class CFakeDoc : public CFakeTarget
{
public:
    CFakeDoc()
        : CFakeTarget("doc")
    { }
    bool OnCmdMsg(CCmdMsg& msg) override
    {
        return RouteCmdMsg(*this, CommandMap(), msg) || CFakeTarget::OnCmdMsg(msg);
    }

private:
    void OnShared() { Log("shared"); }
    void OnUpdateDisable(CCmdUI& ui) { ui.Enable(false); }
    // Logs but leaves the update object alone, so a case can show that being asked does not by
    // itself enable a command.
    void OnUpdateSilent(CCmdUI&) { Log("silentUpdate"); }
    void OnUpdateFromDoc(CCmdUI& ui) { ui.SetText("from doc"); }
    void OnUpdateChecks(CCmdUI& ui)
    {
        ui.SetCheck(1);
        ui.SetText("&Checked\tCtrl+K");
    }
    void OnChecks() { }
    static std::span<const CCmdEntry<CFakeDoc>> CommandMap()
    {
        // A row may carry a command handler, an update handler or both. With a null command
        // handler the command counts as unhandled here and travels on.
        static const CCmdEntry<CFakeDoc> map[] = {
            {kViewAndDoc, &CFakeDoc::OnShared, nullptr},
            {kDocUpdateViewHandler, nullptr, &CFakeDoc::OnUpdateFromDoc},
            {kUpdateDisables, &CFakeDoc::OnShared, &CFakeDoc::OnUpdateDisable},
            {kUpdateSilentNoHandler, nullptr, &CFakeDoc::OnUpdateSilent},
            {kUpdateChecksAndNames, &CFakeDoc::OnChecks, &CFakeDoc::OnUpdateChecks},
        };
        return map;
    }
};

class CFakeFrame : public CFakeTarget
{
public:
    CFakeFrame()
        : CFakeTarget("frame")
    { }
    bool OnCmdMsg(CCmdMsg& msg) override
    {
        return RouteCmdMsg(*this, CommandMap(), msg) || CFakeTarget::OnCmdMsg(msg);
    }

private:
    void OnFrameOnly() { Log("frameOnly"); }
    static std::span<const CCmdEntry<CFakeFrame>> CommandMap()
    {
        static const CCmdEntry<CFakeFrame> map[] = {
            {kFrameOnly, &CFakeFrame::OnFrameOnly, nullptr},
        };
        return map;
    }
};

struct CommandCase
{
    const char* name;
    int id;
    bool handled;
    // Expected content of g_log; empty means that no handler ran.
    std::vector<std::string> log;
};

// The range covers 100 to 104, so kRangeFirst + 3 is 103 and logs range103, while kRangeLast + 1
// is 105 and matches no table.
const CommandCase kCommandCases[] = {
    {"ViewHandlesItsOwn", kViewOnly, true, {"view:viewOnly"}},
    {"FirstInChainWins", kViewAndDoc, true, {"view:shared"}},
    {"ReachesTheFrameBehindAnEmptySlot", kFrameOnly, true, {"frame:frameOnly"}},
    {"UnknownCommandDoesNothing", kNobody, false, {}},
    {"UpdateOnlyRowDoesNotTakeTheCommand", kUpdateSilentNoHandler, false, {}},
    {"RangeHandlerGetsTheId", kRangeFirst + 3, true, {"view:range103"}},
    {"JustPastTheRangeIsNotHandled", kRangeLast + 1, false, {}},
    {"DerivedRowComesBeforeBaseRow", kOverridden, true, {"view:derived"}},
};

class RouteCommandTest : public testing::TestWithParam<CommandCase>
{ };

TEST_P(RouteCommandTest, GoesToTheFirstTargetWithAHandler)
{
    const CommandCase& c = GetParam();
    CDerivedView view;
    CFakeDoc doc;
    CFakeFrame frame;
    // The null slot stands for a missing link (for example the application in a test).
    const std::array<CCmdTarget*, 4> chain {&view, &doc, nullptr, &frame};
    g_log.clear();
    EXPECT_EQ(RouteCommand(chain, c.id), c.handled);
    EXPECT_EQ(g_log, c.log);
}

INSTANTIATE_TEST_SUITE_P(CCmdTarget, RouteCommandTest, testing::ValuesIn(kCommandCases),
    [](const auto& p) { return std::string(p.param.name); });

struct UpdateCase
{
    const char* name;
    int id;
    bool enabled;
    // No value means that no handler set a check, which differs from 0, an explicit unchecked
    // state.
    std::optional<int> check;
    std::optional<QString> text;
};

// For kDocUpdateViewHandler the view has just a command handler, so the search for an update
// handler goes on to the document, which sets the text. The entry stays enabled.
const UpdateCase kUpdateCases[] = {
    {"HandlerWithoutUpdateIsEnabled", kViewOnly, true, std::nullopt, std::nullopt},
    {"HandlerFurtherDownIsEnabled", kFrameOnly, true, std::nullopt, std::nullopt},
    {"NobodyHandlesItSoDisabled", kNobody, false, std::nullopt, std::nullopt},
    {"UpdateHandlerDisables", kUpdateDisables, false, std::nullopt, std::nullopt},
    {"SilentUpdateWithoutHandlerIsDisabled", kUpdateSilentNoHandler, false, std::nullopt,
        std::nullopt},
    {"HandlerRowDoesNotHideALaterUpdateHandler", kDocUpdateViewHandler, true, std::nullopt,
        QString("from doc")},
    {"CheckAndTextArrive", kUpdateChecksAndNames, true, 1, QString("&Checked\tCtrl+K")},
    {"RangeUpdateSeesItsId", kRangeFirst + 2, true, 1, std::nullopt},
    {"RangeUpdateOtherId", kRangeFirst, true, 0, std::nullopt},
};

class RouteUpdateTest : public testing::TestWithParam<UpdateCase>
{ };

TEST_P(RouteUpdateTest, FillsTheUpdateObject)
{
    const UpdateCase& c = GetParam();
    CDerivedView view;
    CFakeDoc doc;
    CFakeFrame frame;
    const std::array<CCmdTarget*, 4> chain {&view, &doc, nullptr, &frame};
    g_log.clear();
    CCmdUI ui(c.id);
    RouteUpdate(chain, ui);
    EXPECT_EQ(ui.IsEnabled(), c.enabled);
    EXPECT_EQ(ui.Check(), c.check);
    EXPECT_EQ(ui.Text(), c.text);
    // An update never runs a command handler.
    for (const std::string& line : g_log) {
        // The silent update is the one update handler that logs, so for the other cases the log is
        // empty and the loop has nothing to compare.
        EXPECT_EQ(line, "doc:silentUpdate");
    }
}

INSTANTIATE_TEST_SUITE_P(CCmdTarget, RouteUpdateTest, testing::ValuesIn(kUpdateCases),
    [](const auto& p) { return std::string(p.param.name); });

TEST(CCmdTarget, EmptyChainDisablesEverything)
{
    CCmdUI ui(kViewOnly);
    // Without targets there is no handler, so even an id that the fake view handles ends up
    // disabled and unhandled.
    RouteUpdate({}, ui);
    EXPECT_FALSE(ui.IsEnabled());
    EXPECT_FALSE(RouteCommand({}, kViewOnly));
}

TEST(CCmdTarget, SendCommandUsesTheInstalledRouter)
{
    struct CRouter : ICmdRouter
    {
        std::vector<int> ids;
        bool RouteCommand(int id) override
        {
            ids.push_back(id);
            return true;
        }
        void RouteUpdate(CCmdUI&) override { }
    } router;
    EXPECT_FALSE(SendCommand(57600));
    SetCmdRouter(&router);
    EXPECT_TRUE(SendCommand(57600));
    // Has to run before the local router goes out of scope, because its address was installed. The
    // EXPECT checks above do not end the test, so this is reached even when one fails.
    SetCmdRouter(nullptr);
    EXPECT_FALSE(SendCommand(57601));
    // Just the middle call is recorded: the first came before the router was installed, and 57601
    // after it was removed.
    EXPECT_EQ(router.ids, std::vector<int> {57600});
}

} // namespace
} // namespace corla
