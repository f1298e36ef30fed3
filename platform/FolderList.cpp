#include "platform/FolderList.h"

#include <algorithm>
#include <dirent.h>

namespace corla {

std::vector<std::string> ListFileStems(
    const std::string& folder, std::string_view extension, std::size_t limit)
{
    std::vector<std::string> found;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return found;
    }
    constexpr std::size_t kMaxEntries = 100000;
    for (std::size_t i = 0; i < kMaxEntries; ++i) {
        const dirent* entry = readdir(dir);
        if (entry == nullptr) {
            break;
        }
        const std::string_view name = entry->d_name;
        // The strict size comparison leaves out a name that is just the extension, whose stem
        // would be empty.
        if (name.size() > extension.size() && name.ends_with(extension)) {
            found.emplace_back(name.substr(0, name.size() - extension.size()));
        }
    }
    closedir(dir);
    std::sort(found.begin(), found.end());
    // Cut after sorting, so the limit keeps the lowest names, not the first ones readdir gave.
    if (found.size() > limit) {
        found.resize(limit);
    }
    return found;
}

void CFileCatalog::Discover(const std::string& folder)
{
    m_folder = folder;
    m_discovered = true;
    m_names = ListFileStems(folder, m_extension, m_limit);
}

std::string CFileCatalog::BasePath(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_names.size())) {
        return {};
    }
    return m_folder + m_names[static_cast<size_t>(index)];
}

std::string CFileCatalog::Path(int index) const
{
    std::string path = BasePath(index);
    if (!path.empty()) {
        path += m_extension;
    }
    return path;
}

} // namespace corla
