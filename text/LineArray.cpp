#include "text/LineArray.h"

#include "platform/Assert.h"

#include <algorithm>
#include <cstring>

namespace corla {

namespace {

constexpr std::size_t kTextSlabSize = 1 << 20;
constexpr std::size_t kRecordSlabCount = 4096;

} // namespace

LineArray::LineArray(int growthStep)
{
    SetGrowthStep(growthStep);
}

LineArray::~LineArray()
{
    Clear();
}

void LineArray::SetGrowthStep(int step)
{
    m_growthStep = std::max(step, 1);
}

int LineArray::GetCapacity() const
{
    std::lock_guard guard(m_lock);
    return m_capacity;
}

TextLine* LineArray::At(int index) const
{
    CORLA_ASSERT(index >= 0 && index < GetCount(), {
        // An empty line of this thread's own, so that a caller past the end reads nothing.
        thread_local TextLine outside;
        outside = TextLine {};
        return &outside;
    });
    if (m_shared.load(std::memory_order_acquire)) {
        std::lock_guard guard(m_lock);
        return m_items[index];
    }
    return m_items[index];
}

void LineArray::GrowTo(int capacity)
{
    if (capacity <= m_capacity)
        return;
    auto items = std::make_unique<TextLine*[]>(static_cast<std::size_t>(capacity));
    // Pending lines of a load sit beyond the count, so the whole old table is copied.
    if (m_capacity > 0)
        std::memcpy(
            items.get(), m_items.get(), static_cast<std::size_t>(m_capacity) * sizeof(TextLine*));
    m_items = std::move(items);
    m_capacity = capacity;
}

void LineArray::Reserve(int n)
{
    std::lock_guard guard(m_lock);
    const long long grow =
        (static_cast<long long>(std::max(n, 0)) / m_growthStep + 1) * m_growthStep;
    GrowTo(static_cast<int>(std::min<long long>(m_capacity + grow, 0x7fffffff)));
}

void LineArray::Append(TextLine* line)
{
    std::lock_guard guard(m_lock);
    const int count = m_count.load(std::memory_order_relaxed);
    if (count == m_capacity)
        GrowTo(m_capacity + m_growthStep);
    m_items[count] = line;
    m_count.store(count + 1, std::memory_order_release);
}

void LineArray::Insert(int index, TextLine* const* lines, int n)
{
    if (n <= 0)
        return;
    std::lock_guard guard(m_lock);
    const int count = m_count.load(std::memory_order_relaxed);
    if (count + n > m_capacity) {
        const long long need = static_cast<long long>(count) + n - m_capacity;
        const long long steps = (need + m_growthStep - 1) / m_growthStep;
        GrowTo(static_cast<int>(m_capacity + steps * m_growthStep));
    }
    std::memmove(m_items.get() + index + n, m_items.get() + index,
        static_cast<std::size_t>(count - index) * sizeof(TextLine*));
    std::memcpy(m_items.get() + index, lines, static_cast<std::size_t>(n) * sizeof(TextLine*));
    m_count.store(count + n, std::memory_order_release);
}

void LineArray::Remove(int index, int n)
{
    if (n <= 0)
        return;
    std::lock_guard guard(m_lock);
    const int count = m_count.load(std::memory_order_relaxed);
    for (int i = index; i < index + n; ++i)
        FreeLine(m_items[i]);
    std::memmove(m_items.get() + index, m_items.get() + index + n,
        static_cast<std::size_t>(count - index - n) * sizeof(TextLine*));
    m_count.store(count - n, std::memory_order_release);
}

void LineArray::SetPending(int offset, TextLine* line)
{
    // No lock: only the filling thread replaces the table or writes its slots, and readers never
    // look past the count; Commit() publishes the slot under the lock.
    m_items[m_count.load(std::memory_order_relaxed) + offset] = line;
}

void LineArray::Commit(int n)
{
    std::lock_guard guard(m_lock);
    m_count.store(m_count.load(std::memory_order_relaxed) + n, std::memory_order_release);
}

void LineArray::Clear()
{
    std::lock_guard guard(m_lock);
    const int count = m_count.load(std::memory_order_relaxed);
    for (int i = 0; i < count; ++i)
        FreeLine(m_items[i]);
    m_count.store(0, std::memory_order_release);
    m_textSlabs.clear();
    m_recordSlabs.clear();
    m_recordsUsed = 0;
}

TextLine* LineArray::NewLine(const char* bytes, int n)
{
    auto* line = new TextLine;
    line->capacity = LineCapacityFor(n);
    line->text = new char[static_cast<std::size_t>(line->capacity)];
    if (n > 0)
        std::memcpy(line->text, bytes, static_cast<std::size_t>(n));
    line->length = n;
    return line;
}

char* LineArray::SlabBytes(int n)
{
    const auto size = static_cast<std::size_t>(n);
    if (m_textSlabs.empty() || m_textSlabs.back().size - m_textSlabs.back().used < size) {
        Slab slab;
        slab.size = std::max(kTextSlabSize, size);
        slab.bytes = std::make_unique_for_overwrite<char[]>(slab.size);
        m_textSlabs.push_back(std::move(slab));
    }
    Slab& slab = m_textSlabs.back();
    char* p = slab.bytes.get() + slab.used;
    slab.used += size;
    return p;
}

TextLine* LineArray::NewSlabLine(const char* bytes, int n, LineEnd end)
{
    if (m_recordSlabs.empty() || m_recordsUsed == kRecordSlabCount) {
        m_recordSlabs.push_back(std::make_unique<TextLine[]>(kRecordSlabCount));
        m_recordsUsed = 0;
    }
    TextLine* line = &m_recordSlabs.back()[m_recordsUsed++];
    line->capacity = LineCapacityFor(n);
    line->text = SlabBytes(line->capacity);
    if (n > 0)
        std::memcpy(line->text, bytes, static_cast<std::size_t>(n));
    line->length = n;
    line->mark = 0;
    line->storage = TextLine::kTextInSlab | TextLine::kRecordInSlab;
    line->end = end;
    return line;
}

void LineArray::FreeLine(TextLine* line)
{
    if (!line)
        return;
    if (!(line->storage & TextLine::kTextInSlab))
        delete[] line->text;
    line->text = nullptr;
    if (!(line->storage & TextLine::kRecordInSlab))
        delete line;
}

void LineArray::EnsureCapacity(TextLine& line, int n, int keep)
{
    if (n <= line.capacity)
        return;
    const int capacity = LineCapacityFor(n);
    char* text = new char[static_cast<std::size_t>(capacity)];
    if (keep > 0)
        std::memcpy(text, line.text, static_cast<std::size_t>(keep));
    if (!(line.storage & TextLine::kTextInSlab))
        delete[] line.text;
    line.storage &= ~TextLine::kTextInSlab;
    line.text = text;
    line.capacity = capacity;
}

} // namespace corla
