#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corla {

/// The names without `extension` (".csx") of the files in `folder` that end in it, sorted by
/// byte order (the folder's own order is arbitrary), at most `limit`. Empty when the folder
/// cannot be read. Reads at most 100,000 entries, so a huge folder cannot stall the caller.
std::vector<std::string> ListFileStems(
    const std::string& folder, std::string_view extension, std::size_t limit);

} // namespace corla
