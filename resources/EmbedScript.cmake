# cmake -DINPUT=<script> -DOUTPUT=<file.cpp> -P EmbedScript.cmake
# Writes a C++ source whose BuiltInResourceScript() returns the bytes of INPUT unchanged.
if(NOT INPUT OR NOT OUTPUT)
    message(FATAL_ERROR "EmbedScript.cmake needs -DINPUT=... and -DOUTPUT=...")
endif()
file(READ "${INPUT}" bytes HEX)
string(LENGTH "${bytes}" hex_length)
math(EXPR size "${hex_length} / 2")
# Sixteen bytes a line (CMake's regular expressions have no counted repeats).
string(REGEX REPLACE "(................................)" "\\1\n    " bytes "${bytes}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
set(source "// Generated from ${INPUT} at build time; edit that file instead.
#include \"resources/BuiltInResources.h\"

namespace corla {

namespace {
const unsigned char kScript[] = {
    ${bytes}0x00};
} // namespace

std::string_view BuiltInResourceScript()
{
    return std::string_view(reinterpret_cast<const char*>(kScript), ${size});
}

} // namespace corla
")
# Rewrite only on change so that dependants are not rebuilt needlessly.
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" old)
    if(old STREQUAL source)
        return()
    endif()
endif()
file(WRITE "${OUTPUT}" "${source}")
