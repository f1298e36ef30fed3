#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace corla::fuzz {

/// Takes the fuzzer's bytes apart: small choices from the front, the rest as text.
class CFuzzInput
{
public:
    CFuzzInput(const std::uint8_t* data, std::size_t size)
        : m_rest(reinterpret_cast<const char*>(data), size)
    { }

    /// The next byte, 0 when none is left.
    std::uint8_t Byte()
    {
        if (m_rest.empty())
            return 0;
        const auto b = static_cast<std::uint8_t>(m_rest.front());
        m_rest.remove_prefix(1);
        return b;
    }
    std::string_view Rest() const { return m_rest; }

private:
    std::string_view m_rest;
};

/// A broken invariant: reported as a crash, so that the fuzzer keeps the input.
[[noreturn]] inline void Broken(const char* what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

inline void Check(bool condition, const char* what)
{
    if (!condition)
        Broken(what);
}

} // namespace corla::fuzz
