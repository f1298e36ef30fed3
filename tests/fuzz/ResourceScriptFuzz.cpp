// The resource-script reader of the built-in set and of language modules: any text is parsed or
// refused with a line and a reason, never more.
#include "platform/ResourceSet.h"
#include "tests/fuzz/FuzzInput.h"

#include <string>

using namespace corla;

namespace {

void Walk(const std::vector<CMenuItem>& items, int depth)
{
    fuzz::Check(depth <= 16, "menus nest deeper than the reader allows");
    for (const CMenuItem& item : items)
        Walk(item.items, depth + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::CFuzzInput input(data, size);
    CResourceSet set;
    std::string error;
    if (!set.LoadFromText(input.Rest(), &error)) {
        fuzz::Check(!error.empty(), "a refused script gives no reason");
        fuzz::Check(set.Strings().empty(), "a refused script changed the set");
        return 0;
    }
    for (const auto& [id, text] : set.Strings()) {
        (void)CommandTip(id);
        (void)text;
    }
    for (int id : {100, 101, 132, 20113}) {
        if (const CMenuResource* menu = set.GetMenu(id))
            Walk(menu->items, 0);
    }
    (void)set.FindAccelCommand(100, "Ctrl+Z");
    CResourceSet other;
    other.FillGapsFrom(set);
    (void)set.MissingFrameResource(other);
    return 0;
}
