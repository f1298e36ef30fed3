#include "spell/Dictionaries.h"

#include "platform/Profile.h"

namespace corla {

CDictionaryCatalog& CDictionaryCatalog::Program()
{
    static CDictionaryCatalog catalog;
    if (!catalog.IsDiscovered()) {
        catalog.Discover(ExecutableFolder() + "Dictionaries/");
    }
    return catalog;
}

} // namespace corla
