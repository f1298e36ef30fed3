/*
 * Lists the dictionary names of one folder and turns a position in that list into a path without
 * extension; Program() fills one shared catalog on first use.
 */
#include "spell/Dictionaries.h"

#include "platform/FolderList.h"
#include "platform/Profile.h"

#include <algorithm>
#include <string_view>

namespace corla {

void CDictionaryCatalog::Discover(const std::string& folder)
{
    m_folder = folder;
    // Set even when no names were found, so Program() does not read the folder again.
    m_discovered = true;
    m_names = ListFileStems(folder, ".dic", static_cast<std::size_t>(kMaxDictionaries));
}

std::string CDictionaryCatalog::BasePath(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_names.size())) {
        return {};
    }
    return m_folder + m_names[static_cast<size_t>(index)];
}

CDictionaryCatalog& CDictionaryCatalog::Program()
{
    static CDictionaryCatalog catalog;
    if (!catalog.IsDiscovered()) {
        catalog.Discover(ExecutableFolder() + "Dictionaries/");
    }
    return catalog;
}

} // namespace corla
