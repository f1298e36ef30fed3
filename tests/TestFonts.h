#pragma once

#include <cstdlib>

/// Points fontconfig at the tests' own fonts (DejaVu Sans and DejaVu Sans Mono, copied into
/// the build by tests/CMakeLists.txt), so that rows, ascents and pixels do not depend on the
/// font packages of the machine. Call before the application object is made.
inline void PinTestFonts()
{
    setenv("FONTCONFIG_FILE", CORLA_TEST_FONTCONFIG, 1);
    unsetenv("FONTCONFIG_PATH");
    unsetenv("FONTCONFIG_SYSROOT");
}
