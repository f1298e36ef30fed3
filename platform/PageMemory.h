#pragma once

#include <cstddef>

namespace corla {

/// A block of anonymous memory straight from the system, for storage that is filled once and
/// freed as a whole (the lines of a load), with the means to make its pages present ahead of
/// the writes. Move-only; freed by the destructor.
class CPageMemory
{
public:
    CPageMemory() = default;
    /// At least `bytes` bytes (whole pages), reading as zeros; throws std::bad_alloc when the
    /// system has no memory to give.
    explicit CPageMemory(std::size_t bytes);
    ~CPageMemory();
    CPageMemory(CPageMemory&& other) noexcept;
    CPageMemory& operator=(CPageMemory&& other) noexcept;
    CPageMemory(const CPageMemory&) = delete;
    CPageMemory& operator=(const CPageMemory&) = delete;

    char* Data() const { return m_data; }
    std::size_t Size() const { return m_size; }

    /// Makes the pages of [from, from + n) of a block present and writable without changing a
    /// byte, so that writing them later meets no page fault; safe while another thread writes
    /// into the same pages. False when the system cannot do it (then nothing happened).
    static bool Populate(char* from, std::size_t n) noexcept;
    /// Gives the pages from `from` to the end back to the system; they read as zeros afterwards.
    void Release(std::size_t from) noexcept;

private:
    void Free() noexcept;

    char* m_data = nullptr;
    std::size_t m_size = 0;
};

} // namespace corla
