#include "spell/Dictionaries.h"

#include "platform/Profile.h"

#include <algorithm>
#include <dirent.h>
#include <string_view>

namespace corla {

void CDictionaryCatalog::Discover(const std::string& folder)
{
    m_folder = folder;
    m_names.clear();
    m_discovered = true;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    std::vector<std::string> found;
    // Bounded: a folder of many files is read once, keeping only names ending in ".dic".
    constexpr size_t kMaxEntries = 100000;
    for (size_t i = 0; i < kMaxEntries; ++i) {
        const dirent* entry = readdir(dir);
        if (entry == nullptr) {
            break;
        }
        const std::string_view name = entry->d_name;
        if (name.size() > 4 && name.substr(name.size() - 4) == ".dic") {
            found.emplace_back(name.substr(0, name.size() - 4));
        }
    }
    closedir(dir);
    std::sort(found.begin(), found.end());
    if (found.size() > static_cast<size_t>(kMaxDictionaries)) {
        found.resize(static_cast<size_t>(kMaxDictionaries));
    }
    m_names = std::move(found);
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
