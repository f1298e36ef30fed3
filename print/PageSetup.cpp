/*
 * Keeps the page margins in the profile, one integer per side, with the same keys for reading and
 * writing.
 */
#include "print/PageSetup.h"

#include "platform/Profile.h"

#include <algorithm>

namespace corla {

namespace {

constexpr const char* kSection = "PageSetup";

} // namespace

CPageMargins ReadPageMargins()
{
    const CPageMargins defaults;
    auto read = [](const char* key, int def) {
        return std::max(0, GetProfileInt(kSection, key, def));
    };
    // Positional: the order must match the fields of CPageMargins.
    return {read("LeftMargin", defaults.left), read("TopMargin", defaults.top),
        read("RightMargin", defaults.right), read("BottomMargin", defaults.bottom)};
}

bool WritePageMargins(const CPageMargins& margins)
{
    bool ok = WriteProfileInt(kSection, "LeftMargin", margins.left);
    // The call stands before "&& ok" so that a failed write doesn't short-circuit the remaining
    // ones.
    ok = WriteProfileInt(kSection, "RightMargin", margins.right) && ok;
    ok = WriteProfileInt(kSection, "TopMargin", margins.top) && ok;
    ok = WriteProfileInt(kSection, "BottomMargin", margins.bottom) && ok;
    return ok;
}

} // namespace corla
