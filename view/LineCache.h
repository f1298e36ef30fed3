#pragma once

#include <algorithm>
#include <vector>

namespace corla {

/// A per-line array of integers that the view keeps beside the buffer (line widths, parser
/// end states); -1 marks an entry as not known. Storage grows by at least the growth step and
/// by half of what it holds, so that appending a large file block by block copies the array
/// a logarithmic number of times.
class CLineCache
{
public:
    static constexpr int kInvalid = -1;

    explicit CLineCache(int growthStep = 10000)
        : m_growthStep(std::max(1, growthStep))
    { }

    void SetGrowthStep(int step) { m_growthStep = std::max(1, step); }
    int GrowthStep() const { return m_growthStep; }

    int Count() const { return static_cast<int>(m_items.size()); }
    bool Has(int line) const { return line >= 0 && line < Count(); }
    int operator[](int line) const { return m_items[static_cast<size_t>(line)]; }
    int& operator[](int line) { return m_items[static_cast<size_t>(line)]; }
    /// The entry of `line`, or kInvalid for a line outside the cache.
    int Get(int line) const { return Has(line) ? (*this)[line] : kInvalid; }

    /// Empties the array and gives it `count` entries of `value`.
    void Reset(int count, int value)
    {
        m_items.clear();
        m_items.shrink_to_fit();
        Resize(count);
        std::fill(m_items.begin(), m_items.end(), value);
    }
    /// Brings the array to `count` entries; new entries are unknown.
    void Resize(int count)
    {
        count = std::max(0, count);
        Reserve(count);
        m_items.resize(static_cast<size_t>(count), kInvalid);
    }
    /// `count` unknown entries before entry `at` (at most Count()).
    void Insert(int at, int count)
    {
        if (count <= 0) {
            return;
        }
        at = std::clamp(at, 0, Count());
        Reserve(Count() + count);
        m_items.insert(m_items.begin() + at, static_cast<size_t>(count), kInvalid);
    }
    /// Removes up to `count` entries from `at` on.
    void Erase(int at, int count)
    {
        at = std::clamp(at, 0, Count());
        count = std::clamp(count, 0, Count() - at);
        m_items.erase(m_items.begin() + at, m_items.begin() + at + count);
    }
    /// Marks entries `from` to the end as unknown.
    void InvalidateFrom(int from)
    {
        std::fill(m_items.begin() + std::clamp(from, 0, Count()), m_items.end(), kInvalid);
    }
    /// The largest entry from `from` to the end, or kInvalid when there is none.
    int MaxFrom(int from) const
    {
        const auto begin = m_items.begin() + std::clamp(from, 0, Count());
        return begin == m_items.end() ? kInvalid : *std::max_element(begin, m_items.end());
    }

private:
    void Reserve(int count)
    {
        const size_t need = static_cast<size_t>(count);
        if (need <= m_items.capacity()) {
            return;
        }
        const size_t grown = m_items.capacity()
            + std::max<size_t>(static_cast<size_t>(m_growthStep), m_items.capacity() / 2);
        m_items.reserve(std::max(need, grown));
    }

    std::vector<int> m_items;
    int m_growthStep;
};

} // namespace corla
