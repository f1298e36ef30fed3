#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corla {

/// The names without `extension` (".csx") of the files in `folder` that end in it, sorted by
/// byte order (the folder's own order is arbitrary), at most `limit`. Empty when the folder
/// cannot be read. Reads at most 100,000 entries, so a huge folder cannot stall the caller.
std::vector<std::string> ListFileStems(
    const std::string& folder, std::string_view extension, std::size_t limit);

/// What a chooser offers from one folder (the schemes, the dictionaries): the files ending in
/// an extension, by name without it (ListFileStems), each name one command id.
class CFileCatalog
{
public:
    CFileCatalog(std::string extension, std::size_t limit)
        : m_extension(std::move(extension))
        , m_limit(limit)
    { }

    /// Reads the folder (ending in "/"); a missing folder gives no names.
    void Discover(const std::string& folder);
    bool IsDiscovered() const { return m_discovered; }
    const std::vector<std::string>& Names() const { return m_names; }
    /// folder + name of entry `index`, without the extension; empty outside the list.
    std::string BasePath(int index) const;
    /// BasePath() with the extension; empty outside the list.
    std::string Path(int index) const;

private:
    std::string m_extension;
    std::size_t m_limit;
    std::string m_folder;
    std::vector<std::string> m_names;
    bool m_discovered = false;
};

} // namespace corla
