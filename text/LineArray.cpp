#include "text/LineArray.h"

#include "platform/Assert.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <new>
#include <system_error>
#include <thread>

namespace corla {

namespace {

// A small text takes a small slab; a big one takes slabs as big as the text so far, up to a
// size at which the slab made present ahead and the unfilled end of the last one cost little
// beside the text, also at the peak of a load (32 MB gave 1.67 bytes per byte of a 200 MB file
// at the peak, 4 MB 1.52, at the same speed).
constexpr std::size_t kFirstSlabSize = std::size_t(1) << 20;
constexpr std::size_t kMaxSlabSize = std::size_t(4) << 20;
// Lines longer than this get a slab of their own.
constexpr std::size_t kOwnSlabAbove = std::size_t(256) << 10;
constexpr std::size_t kRecordBytes = (sizeof(TextLine) + 7) / 8 * 8;
static_assert(alignof(TextLine) <= 8);
// The prefault thread looks for a stop between steps of this size.
constexpr std::size_t kPrefaultStep = std::size_t(2) << 20;

std::size_t NextSlabSize(std::size_t slabBytes)
{
    return std::clamp(slabBytes, kFirstSlabSize, kMaxSlabSize);
}

// Slabs of texts that were cleared, kept with their pages present for the next text: a fresh
// page costs a fault and its zeroing, which was most of a load's time (writing present memory
// is about ten times faster), as a malloc that reuses what was freed would. Bounded, so that
// closing a big text gives most of its memory back.

class CKeptSlabs
{
public:
    struct CSlab
    {
        CPageMemory memory;
        std::size_t present = 0; // bytes from the start whose pages are present
    };

    // Keeps `slab` unless the bound is reached (then it goes back to the system, unlocked).
    void Keep(CSlab slab) noexcept
    {
        std::lock_guard guard(m_lock);
        if (m_bytes + slab.memory.Size() > LineArray::kKeptSlabLimit || slab.present == 0)
            return;
        try {
            m_slabs.push_back(std::move(slab));
        } catch (const std::bad_alloc&) {
            return;
        }
        m_bytes += m_slabs.back().memory.Size();
    }

    // The smallest kept slab of at least `size` bytes; an empty one when there is none.
    CSlab Take(std::size_t size) noexcept
    {
        std::lock_guard guard(m_lock);
        auto best = m_slabs.end();
        for (auto it = m_slabs.begin(); it != m_slabs.end(); ++it) {
            if (it->memory.Size() >= size
                && (best == m_slabs.end() || it->memory.Size() < best->memory.Size())) {
                best = it;
            }
        }
        if (best == m_slabs.end())
            return {};
        CSlab taken = std::move(*best);
        m_slabs.erase(best);
        m_bytes -= taken.memory.Size();
        return taken;
    }

    std::size_t Bytes() const
    {
        std::lock_guard guard(m_lock);
        return m_bytes;
    }

private:
    mutable std::mutex m_lock;
    std::vector<CSlab> m_slabs;
    std::size_t m_bytes = 0;
};

// Never destroyed: a text may be cleared while the program ends.
CKeptSlabs& KeptSlabs()
{
    static auto* kept = new CKeptSlabs;
    return *kept;
}

} // namespace

// The thread that makes the next slab's pages present while the filling thread writes into
// the present slab. It is given the slab's address, never the object, since the slab moves
// into the table when the present one is full (its pages stay mapped until the thread ends).
struct LineArray::CPrefault
{
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::pair<char*, std::size_t>> slabs; // in the order they are filled
    bool stop = false;
    std::size_t populated = 0; // the result, valid once the thread ended
    std::thread thread;

    CPrefault()
        : thread([this] { Run(); })
    { }
    ~CPrefault() { Finish(); }

    void Give(char* slab, std::size_t size)
    {
        {
            std::lock_guard guard(lock);
            slabs.emplace_back(slab, size);
        }
        changed.notify_all();
    }

    // Stops the thread at its next step; the bytes it made present.
    std::size_t Finish() noexcept
    {
        if (thread.joinable()) {
            {
                std::lock_guard guard(lock);
                stop = true;
            }
            changed.notify_all();
            thread.join();
        }
        return populated;
    }

    void Run() noexcept
    {
        std::size_t done = 0;
        bool supported = true;
        while (supported) {
            std::pair<char*, std::size_t> slab;
            {
                std::unique_lock guard(lock);
                changed.wait(guard, [&] { return stop || !slabs.empty(); });
                if (stop)
                    break;
                slab = slabs.front();
                slabs.pop_front();
            }
            for (std::size_t at = 0; at < slab.second && supported; at += kPrefaultStep) {
                {
                    std::lock_guard guard(lock);
                    if (stop)
                        break;
                }
                const std::size_t n = std::min(kPrefaultStep, slab.second - at);
                supported = CPageMemory::Populate(slab.first + at, n);
                if (supported)
                    done += n;
            }
        }
        // The one way out: what was made present, for the filling thread to read after the join.
        std::lock_guard guard(lock);
        populated = done;
    }
};

LineArray::LineArray(int growthStep)
{
    SetGrowthStep(growthStep);
}

LineArray::~LineArray()
{
    Clear();
}

void LineArray::BeginBulk()
{
    if (m_prefault)
        return;
    try {
        m_prefault = std::make_unique<CPrefault>();
    } catch (const std::system_error&) {
        // No thread to be had: the lines fault their pages in themselves.
    }
}

std::size_t LineArray::EndBulk() noexcept
{
    if (!m_prefault)
        return 0;
    const std::size_t populated = m_prefault->Finish() + m_keptAhead;
    m_prefault.reset();
    m_keptAhead = 0;
    // The thread is gone: the slab made ahead is kept for the next text, and the unfilled end
    // of the last one goes back.
    if (m_spare.Data() != nullptr) {
        const std::size_t size = m_spare.Size();
        KeptSlabs().Keep({std::move(m_spare), size});
    }
    if (!m_slabs.empty()) {
        m_slabs.back().Release(m_slabUsed);
        m_lastPresent = m_slabUsed;
    }
    return populated;
}

std::size_t LineArray::KeptSlabBytes()
{
    return KeptSlabs().Bytes();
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

void LineArray::CopyRange(int first, int n, TextLine** out) const
{
    CORLA_ASSERT(first >= 0 && n >= 0 && first + n <= GetCount(), return );
    if (m_shared.load(std::memory_order_acquire)) {
        std::lock_guard guard(m_lock);
        std::copy(m_items.get() + first, m_items.get() + first + n, out);
        return;
    }
    std::copy(m_items.get() + first, m_items.get() + first + n, out);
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
    auto items = std::make_unique_for_overwrite<TextLine*[]>(static_cast<std::size_t>(capacity));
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

void LineArray::Store(int index, TextLine* line)
{
    // No lock: only the filling thread replaces the table or writes its slots, and readers never
    // look past the count; Commit() publishes the slot under the lock.
    m_items[index] = line;
}

void LineArray::StoreRange(int index, TextLine* const* lines, int n)
{
    if (n > 0)
        std::memcpy(m_items.get() + index, lines, static_cast<std::size_t>(n) * sizeof(TextLine*));
}

void LineArray::Commit(int n)
{
    std::lock_guard guard(m_lock);
    m_count.store(m_count.load(std::memory_order_relaxed) + n, std::memory_order_release);
}

void LineArray::Clear()
{
    EndBulk();
    std::lock_guard guard(m_lock);
    const int count = m_count.load(std::memory_order_relaxed);
    constexpr std::uint16_t kAllInSlab = TextLine::kTextInSlab | TextLine::kRecordInSlab;
    for (int i = 0; i < count; ++i) {
        // A line wholly in a slab goes with its slab: nothing of it is written (a million
        // lines' records were milliseconds of writes).
        TextLine* line = m_items[i];
        if (line != nullptr && line->storage != kAllInSlab)
            FreeLine(line);
    }
    m_count.store(0, std::memory_order_release);
    for (std::size_t i = 0; i < m_slabs.size(); ++i) {
        const bool last = i + 1 == m_slabs.size();
        const std::size_t present = last ? std::min(m_lastPresent, m_slabUsed) : m_slabs[i].Size();
        KeptSlabs().Keep({std::move(m_slabs[i]), present});
    }
    m_slabs.clear();
    m_arenas.clear();
    m_ownSlabs.clear();
    m_slabUsed = 0;
    m_slabBytes = 0;
    m_lastPresent = 0;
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

char* LineArray::SlabBytes(std::size_t n)
{
    n = (n + 7) / 8 * 8; // the next record stays aligned
    if (n > kOwnSlabAbove) {
        m_ownSlabs.emplace_back(n);
        m_slabBytes += m_ownSlabs.back().Size();
        return m_ownSlabs.back().Data();
    }
    if (m_slabs.empty() || m_slabs.back().Size() - m_slabUsed < n) {
        if (m_spare.Data() != nullptr) {
            m_slabs.push_back(std::move(m_spare));
        } else {
            CKeptSlabs::CSlab kept = KeptSlabs().Take(NextSlabSize(m_slabBytes));
            if (kept.memory.Data() != nullptr)
                m_slabs.push_back(std::move(kept.memory));
            else
                m_slabs.emplace_back(NextSlabSize(m_slabBytes));
        }
        m_slabBytes += m_slabs.back().Size();
        m_slabUsed = 0;
        m_lastPresent = m_slabs.back().Size();
        if (m_prefault) {
            const std::size_t size = NextSlabSize(m_slabBytes);
            CKeptSlabs::CSlab kept = KeptSlabs().Take(size);
            std::size_t present = kept.present;
            if (kept.memory.Data() != nullptr) {
                m_spare = std::move(kept.memory);
            } else {
                m_spare = CPageMemory(size);
                present = 0;
            }
            m_keptAhead += present;
            if (present < m_spare.Size())
                m_prefault->Give(m_spare.Data() + present, m_spare.Size() - present);
        }
    }
    char* p = m_slabs.back().Data() + m_slabUsed;
    m_slabUsed += n;
    return p;
}

LineArray::CArena::~CArena()
{
    for (std::size_t i = 0; i < m_slabs.size(); ++i) {
        const std::size_t present = i + 1 == m_slabs.size() ? m_used : m_slabs[i].Size();
        KeptSlabs().Keep({std::move(m_slabs[i]), present});
    }
}

char* LineArray::CArena::Bytes(std::size_t n)
{
    n = (n + 7) / 8 * 8; // the next record stays aligned
    if (n > kOwnSlabAbove) {
        m_ownSlabs.emplace_back(n);
        m_bytes += m_ownSlabs.back().Size();
        return m_ownSlabs.back().Data();
    }
    if (m_slabs.empty() || m_slabs.back().Size() - m_used < n) {
        // Small slabs for a small text: every arena's last one is only partly filled.
        const std::size_t size = std::clamp(m_bytes / 4, kFirstSlabSize, kMaxSlabSize);
        CKeptSlabs::CSlab kept = KeptSlabs().Take(size);
        if (kept.memory.Data() != nullptr) {
            m_slabs.push_back(std::move(kept.memory));
        } else {
            m_slabs.emplace_back(size);
            // Faulted in as a whole, which costs far less than a fault for each page.
            CPageMemory::Populate(m_slabs.back().Data(), m_slabs.back().Size());
        }
        m_bytes += m_slabs.back().Size();
        m_used = 0;
    }
    char* p = m_slabs.back().Data() + m_used;
    m_used += n;
    return p;
}

namespace {

TextLine* MakeSlabLine(char* record, const char* bytes, int n, int capacity, LineEnd end)
{
    TextLine* line = new (record) TextLine;
    line->capacity = capacity;
    line->text = record + kRecordBytes;
    if (n > 0)
        std::memcpy(line->text, bytes, static_cast<std::size_t>(n));
    line->length = n;
    line->storage = TextLine::kTextInSlab | TextLine::kRecordInSlab;
    line->end = end;
    return line;
}

} // namespace

TextLine* LineArray::CArena::NewLine(const char* bytes, int n, LineEnd end)
{
    const int capacity = LineCapacityFor(n);
    return MakeSlabLine(
        Bytes(static_cast<std::size_t>(capacity) + kRecordBytes), bytes, n, capacity, end);
}

TextLine* LineArray::NewSlabLine(const char* bytes, int n, LineEnd end)
{
    const int capacity = LineCapacityFor(n);
    return MakeSlabLine(
        SlabBytes(static_cast<std::size_t>(capacity) + kRecordBytes), bytes, n, capacity, end);
}

void LineArray::ReserveArenas(std::size_t n)
{
    m_arenas.reserve(m_arenas.size() + n);
}

void LineArray::Adopt(std::unique_ptr<CArena> arena) noexcept
{
    CORLA_CHECK(m_arenas.size() < m_arenas.capacity());
    // The unfilled end of a big text's last slab goes back, as a bulk load's does; a small
    // text keeps it, since giving it back costs more than storing a megabyte of lines.
    if (!arena->m_slabs.empty() && arena->m_bytes >= kKeptSlabLimit / 4)
        arena->m_slabs.back().Release(arena->m_used);
    m_slabBytes += arena->m_bytes;
    m_arenas.push_back(std::move(arena));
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
