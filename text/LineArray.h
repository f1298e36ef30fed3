#pragma once

#include "platform/PageMemory.h"
#include "text/TextTypes.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace corla {

/// One line in the document's code page: no line-end bytes (never a carriage return), no
/// terminating zero; the line end it had in the file is kept beside it. `capacity` is a multiple of 16 and at least `length`.
struct TextLine
{
    char* text = nullptr;
    std::int32_t length = 0;
    std::int32_t capacity = 0;
    std::int32_t mark = 0; // bookmark: 0 not marked
    std::uint16_t storage = 0; // kTextInSlab / kRecordInSlab: not freed one by one
    LineEnd end = LineEnd::None; // the bytes written after the line (in the record's padding)

    static constexpr std::uint16_t kTextInSlab = 1;
    static constexpr std::uint16_t kRecordInSlab = 2;
};
static_assert(sizeof(TextLine) <= 24, "a line end must not grow the line record");

/// Capacity for a line of `n` bytes: (n / 16 + 1) * 16, so a fresh allocation has a spare byte.
constexpr int LineCapacityFor(int n) noexcept
{
    return (n / 16 + 1) * 16;
}

/// The lines of a buffer in order, owning every TextLine it holds.
///
/// One thread changes the table. While another thread appends (a load), readers on other
/// threads must see the table under Lock(): At() does so by itself once SetShared(true) was
/// called. The loader places lines after the counted ones with Store() and makes them visible
/// with Commit() (its own or the UI thread's); counted lines are never changed by it.
class LineArray
{
public:
    explicit LineArray(int growthStep = 10000);
    ~LineArray();
    LineArray(const LineArray&) = delete;
    LineArray& operator=(const LineArray&) = delete;

    std::mutex& Lock() const { return m_lock; }

    /// Growth step in slots; values below 1 count as 1.
    int GetGrowthStep() const { return m_growthStep; }
    void SetGrowthStep(int step);

    int GetCount() const { return m_count.load(std::memory_order_acquire); }
    int GetCapacity() const;

    /// While true, At() takes the lock (a load appends on another thread).
    void SetShared(bool shared) { m_shared.store(shared, std::memory_order_release); }
    bool IsShared() const { return m_shared.load(std::memory_order_acquire); }

    /// The line at `index` (0 <= index < count, not checked here).
    TextLine* At(int index) const;
    /// Lines `first` to `first + n - 1` (inside the count, not checked here) into `out`, with
    /// the lock taken once when shared.
    void CopyRange(int first, int n, TextLine** out) const;

    /// Grows the table by (n / growth step + 1) growth steps.
    void Reserve(int n);
    /// Appends after the counted lines; grows by one step when full.
    void Append(TextLine* line);
    /// Inserts `n` lines before `index` (0 <= index <= count).
    void Insert(int index, TextLine* const* lines, int n);
    /// Removes and frees `n` lines from `index`.
    void Remove(int index, int n);
    /// For the loader, the only thread that changes the table during a load: stores `line` in
    /// slot `index`, at or after the count and below the capacity.
    void Store(int index, TextLine* line);
    /// The next `n` stored lines become counted: by the loader, or by the UI thread for lines
    /// the loader stored before it handed them over.
    void Commit(int n);
    /// Frees every line and empties the table (the capacity stays); the slabs are kept for reuse.
    void Clear();

    /// A heap line holding a copy of `n` bytes, with capacity by the capacity rule.
    static TextLine* NewLine(const char* bytes, int n);
    /// A line whose record and text come from this array's slabs (bulk loading); freed with
    /// the array. Only the thread that fills the array may call it.
    TextLine* NewSlabLine(const char* bytes, int n, LineEnd end = LineEnd::None);

    /// Slab memory of one more thread of a load that stores lines on several: its lines are
    /// made as NewSlabLine makes them, without a lock, and belong to the array once it
    /// adopted the arena (until then to the arena, which gives its slabs to the kept ones).
    class CArena
    {
    public:
        CArena() = default;
        ~CArena();
        CArena(const CArena&) = delete;
        CArena& operator=(const CArena&) = delete;

        TextLine* NewLine(const char* bytes, int n, LineEnd end);

    private:
        friend class LineArray;
        char* Bytes(std::size_t n);

        std::vector<CPageMemory> m_slabs;
        std::vector<CPageMemory> m_ownSlabs;
        std::size_t m_used = 0; // in the last slab
        std::size_t m_bytes = 0; // in all slabs
    };
    /// For the filling thread, before the arenas' lines are made: room for `n` more arenas.
    void ReserveArenas(std::size_t n);
    /// For the filling thread: the arena becomes the array's (its lines may be stored), into
    /// room reserved before; its slabs go to the kept ones with the array's.
    void Adopt(std::unique_ptr<CArena> arena) noexcept;
    /// Store() for `n` lines from slot `index` on.
    void StoreRange(int index, TextLine* const* lines, int n);
    /// For the filling thread, around a big load: until EndBulk a thread of the array's own
    /// makes the pages of the next slab present while the lines go into the present one, so
    /// that storing a line meets no page fault of fresh memory. Without that thread (or where
    /// the system cannot make pages ahead) the lines are stored all the same.
    void BeginBulk();
    /// Ends that thread and gives back the slab memory made ahead but not filled; also done by
    /// Clear. Returns the bytes made present ahead (by the thread, or found present in slabs
    /// kept from cleared texts).
    std::size_t EndBulk() noexcept;
    /// Bytes of slab memory kept from cleared texts, program-wide, for the next texts to reuse
    /// with their pages present; never more than kKeptSlabLimit.
    static std::size_t KeptSlabBytes();
    static constexpr std::size_t kKeptSlabLimit = std::size_t(64) << 20;

    /// Frees a line that is not (or no longer) in the table.
    static void FreeLine(TextLine* line);

    /// Makes room for `n` bytes in `line`, reallocating by the capacity rule when needed and
    /// keeping the first `keep` bytes.
    static void EnsureCapacity(TextLine& line, int n, int keep);

private:
    struct CPrefault;

    void GrowTo(int capacity); // under the lock
    char* SlabBytes(std::size_t n);

    mutable std::mutex m_lock;
    std::unique_ptr<TextLine*[]> m_items;
    int m_capacity = 0;
    std::atomic<int> m_count {0};
    int m_growthStep = 10000;
    std::atomic<bool> m_shared {false};

    // A slab line's record and text lie side by side in the last slab; an overlong line gets
    // a slab of its own.
    std::vector<CPageMemory> m_slabs;
    std::vector<CPageMemory> m_ownSlabs;
    std::size_t m_slabUsed = 0; // in the last slab
    std::size_t m_slabBytes = 0; // in all slabs: the next slab grows with the text
    std::size_t m_lastPresent = 0; // bytes from the start of the last slab whose pages are present
    std::vector<std::unique_ptr<CArena>> m_arenas;
    CPageMemory m_spare; // during a bulk load: the next slab, made present ahead
    std::size_t m_keptAhead = 0; // bytes of kept slabs used as the next slab during a bulk load
    std::unique_ptr<CPrefault> m_prefault;
};

} // namespace corla
