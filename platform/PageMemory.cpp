/*
 * Wraps one private anonymous mapping: the constructor obtains it in whole pages, moves hand it
 * over, and the destructor unmaps it. Populate and Release change which pages are present, while
 * the address and size of the mapping stay the same.
 */
#include "platform/PageMemory.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

namespace corla {

namespace {

std::size_t PageSize()
{
    static const std::size_t size = [] {
        const long page = ::sysconf(_SC_PAGESIZE);
        return page > 0 ? static_cast<std::size_t>(page) : std::size_t(4096);
    }();
    return size;
}

std::size_t RoundUp(std::size_t n, std::size_t to)
{
    // The division drops the remainder, so with 4096-byte pages 1 becomes 4096 and 4096 stays
    // 4096.
    return (n + to - 1) / to * to;
}

} // namespace

CPageMemory::CPageMemory(std::size_t bytes)
{
    // Small pages: huge ones (MADV_HUGEPAGE) were measured slower and far less even here, the
    // time of zeroing a fresh huge page varying fivefold between runs.
    const std::size_t size = RoundUp(std::max<std::size_t>(bytes, 1), PageSize());
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    m_data = static_cast<char*>(p);
    m_size = size;
}

CPageMemory::~CPageMemory()
{
    Free();
}

CPageMemory::CPageMemory(CPageMemory&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_size(std::exchange(other.m_size, 0))
{ }

CPageMemory& CPageMemory::operator=(CPageMemory&& other) noexcept
{
    if (this != &other) {
        // The old block goes first; once m_data is overwritten, nothing could unmap it.
        Free();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

void CPageMemory::Free() noexcept
{
    if (m_data)
        ::munmap(m_data, m_size);
    m_data = nullptr;
    m_size = 0;
}

bool CPageMemory::Populate(char* from, std::size_t n) noexcept
{
    // Without this exit an empty range at an unaligned address would still cover a page.
    if (n == 0)
        return true;
    const std::size_t page = PageSize();
    const auto at = reinterpret_cast<std::uintptr_t>(from);
    const std::uintptr_t first = at / page * page;
    // madvise needs a page-aligned start, so the range widens on both sides: with 4096-byte pages,
    // address 5000 and n 4000 give first 4096 and length 12288 - 4096 = 8192.
    const std::size_t length = RoundUp(at + n, page) - first;
    return ::madvise(reinterpret_cast<void*>(first), length, MADV_POPULATE_WRITE) == 0;
}

void CPageMemory::Release(std::size_t from) noexcept
{
    // Rounded up so that the page holding bytes before `from` survives: 5000 starts the release at
    // 8192.
    const std::size_t first = RoundUp(from, PageSize());
    if (first < m_size && ::madvise(m_data + first, m_size - first, MADV_DONTNEED) != 0) { }
}

} // namespace corla
