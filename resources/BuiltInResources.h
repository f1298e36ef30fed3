#pragma once

#include <string_view>

namespace corla {

/// The built-in resource script (resources/Corla.res), compiled into the program.
std::string_view BuiltInResourceScript();

} // namespace corla
