#pragma once

// Placeholder: the file-work code defines the loader and monitor state here.

namespace corla {

struct CFileWorkState
{ };

} // namespace corla
