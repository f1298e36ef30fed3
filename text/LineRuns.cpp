#include "text/LineRuns.h"

#include "platform/Assert.h"
#include "text/HugeSource.h"

#include <utility>

namespace corla {

// A treap ordered by position: each node is one run, and knows the lines of its subtree, so
// that every operation is a split at a line and a merge.
struct CRunPiece::CNode
{
    CLineRun run;
    std::uint32_t priority = 0;
    std::int64_t lines = 0; // in the subtree
    std::int64_t runs = 1;
    std::int64_t owned = 0; // owned lines in the subtree
    std::unique_ptr<CNode> left;
    std::unique_ptr<CNode> right;

    ~CNode()
    {
        for (TextLine* line : run.owned)
            LineArray::FreeLine(line);
    }
};

namespace {

using CNode = CRunPiece::CNode;
using CNodePtr = std::unique_ptr<CNode>;

std::uint32_t NextPriority()
{
    static thread_local std::uint32_t state = 0x9E3779B9u;
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

std::int64_t LinesOf(const CNodePtr& n)
{
    return n ? n->lines : 0;
}

void Update(CNode& n)
{
    n.lines = n.run.count + LinesOf(n.left) + LinesOf(n.right);
    n.runs = 1 + (n.left ? n.left->runs : 0) + (n.right ? n.right->runs : 0);
    n.owned = (n.run.IsOwned() ? n.run.count : 0) + (n.left ? n.left->owned : 0)
        + (n.right ? n.right->owned : 0);
}

CNodePtr MakeNode(CLineRun run)
{
    auto n = std::make_unique<CNode>();
    n->run = std::move(run);
    n->priority = NextPriority();
    Update(*n);
    return n;
}

CNodePtr Merge(CNodePtr a, CNodePtr b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    if (a->priority > b->priority) {
        a->right = Merge(std::move(a->right), std::move(b));
        Update(*a);
        return a;
    }
    b->left = Merge(std::move(a), std::move(b->left));
    Update(*b);
    return b;
}

// The first `k` lines into `a`, the rest into `b`; a run across the cut becomes two.
void Split(CNodePtr n, std::int64_t k, CNodePtr& a, CNodePtr& b)
{
    if (!n) {
        a.reset();
        b.reset();
        return;
    }
    const std::int64_t left = LinesOf(n->left);
    if (k <= left) {
        CNodePtr l;
        Split(std::move(n->left), k, l, n->left);
        Update(*n);
        a = std::move(l);
        b = std::move(n);
        return;
    }
    if (k >= left + n->run.count) {
        CNodePtr r;
        Split(std::move(n->right), k - left - n->run.count, n->right, r);
        Update(*n);
        a = std::move(n);
        b = std::move(r);
        return;
    }
    // Inside this run: its tail becomes a node of its own, put before the right subtree.
    const std::int64_t at = k - left;
    CLineRun tail;
    tail.count = n->run.count - at;
    if (n->run.IsOwned()) {
        tail.owned.assign(n->run.owned.begin() + at, n->run.owned.end());
        n->run.owned.resize(static_cast<std::size_t>(at));
    } else {
        tail.first = n->run.first + at;
    }
    n->run.count = at;
    CNodePtr right = Merge(MakeNode(std::move(tail)), std::move(n->right));
    n->right.reset();
    Update(*n);
    a = std::move(n);
    b = std::move(right);
}

void Visit(const CNode* n, std::int64_t& index,
    const std::function<void(std::int64_t, const CLineRun&)>& visit)
{
    if (!n)
        return;
    Visit(n->left.get(), index, visit);
    visit(index, n->run);
    index += n->run.count;
    Visit(n->right.get(), index, visit);
}

// The node holding line `index` and the line's place in its run.
CNode* Find(CNode* n, std::int64_t index, std::int64_t& at)
{
    while (n) {
        const std::int64_t left = LinesOf(n->left);
        if (index < left) {
            n = n->left.get();
        } else if (index < left + n->run.count) {
            at = index - left;
            return n;
        } else {
            index -= left + n->run.count;
            n = n->right.get();
        }
    }
    return nullptr;
}

} // namespace

CRunPiece::CRunPiece() = default;
CRunPiece::~CRunPiece() = default;
CRunPiece::CRunPiece(CRunPiece&&) noexcept = default;
CRunPiece& CRunPiece::operator=(CRunPiece&&) noexcept = default;
CRunPiece::CRunPiece(std::unique_ptr<CNode> root)
    : m_root(std::move(root))
{ }

std::int64_t CRunPiece::LineCount() const
{
    return LinesOf(m_root);
}

void CRunPiece::ForEach(const std::function<void(const CLineRun&)>& visit) const
{
    std::int64_t index = 0;
    Visit(m_root.get(), index, [&](std::int64_t, const CLineRun& run) { visit(run); });
}

void CRunPiece::Append(CLineRun run)
{
    if (run.count <= 0)
        return;
    m_root = Merge(std::move(m_root), MakeNode(std::move(run)));
}

CLineRuns::CLineRuns(std::shared_ptr<CHugeSource> source)
    : m_source(std::move(source))
{
    m_scratch.storage = TextLine::kTextInSlab | TextLine::kRecordInSlab;
}

CLineRuns::~CLineRuns() = default;

std::int64_t CLineRuns::Count() const
{
    return LinesOf(m_root);
}

std::int64_t CLineRuns::RunCount() const
{
    return m_root ? m_root->runs : 0;
}

std::int64_t CLineRuns::OwnedCount() const
{
    return m_root ? m_root->owned : 0;
}

TextLine* CLineRuns::At(std::int64_t index, bool newRead)
{
    std::int64_t at = 0;
    CNode* n = Find(m_root.get(), index, at);
    CORLA_ASSERT(n != nullptr, {
        m_scratch.text = nullptr;
        m_scratch.length = 0;
        m_scratch.end = LineEnd::None;
        return &m_scratch;
    });
    if (n->run.IsOwned())
        return n->run.owned[static_cast<std::size_t>(at)];
    const CHugeSource::CLine line = m_source->Read(n->run.first + at, newRead);
    // The record is shared by every source line read; callers copy what they keep.
    m_scratch.text = const_cast<char*>(line.bytes.data());
    m_scratch.length = static_cast<std::int32_t>(line.bytes.size());
    m_scratch.capacity = m_scratch.length;
    m_scratch.end = line.end;
    m_scratch.mark = 0;
    return &m_scratch;
}

std::string_view CLineRuns::Bytes(std::int64_t index, CHugeSource::CReader& reader) const
{
    std::int64_t at = 0;
    const CNode* n = Find(m_root.get(), index, at);
    if (n == nullptr)
        return {};
    if (n->run.IsOwned()) {
        const TextLine* t = n->run.owned[static_cast<std::size_t>(at)];
        return {t->text, static_cast<std::size_t>(t->length)};
    }
    return reader.Read(n->run.first + at).bytes;
}

bool CLineRuns::IsOwned(std::int64_t index) const
{
    std::int64_t at = 0;
    CNode* n = Find(m_root.get(), index, at);
    return n && n->run.IsOwned();
}

TextLine* CLineRuns::Own(std::int64_t index)
{
    std::int64_t at = 0;
    CNode* n = Find(m_root.get(), index, at);
    CORLA_ASSERT(n != nullptr, return nullptr);
    if (n->run.IsOwned())
        return n->run.owned[static_cast<std::size_t>(at)];
    const CHugeSource::CLine read = m_source->Read(n->run.first + at);
    TextLine* line = LineArray::NewLine(read.bytes.data(), static_cast<int>(read.bytes.size()));
    line->end = read.end;
    CNodePtr a;
    CNodePtr rest;
    CNodePtr b;
    CNodePtr c;
    Split(std::move(m_root), index, a, rest);
    Split(std::move(rest), 1, b, c);
    CLineRun run;
    run.count = 1;
    run.owned.push_back(line);
    m_root = Merge(Merge(std::move(a), MakeNode(std::move(run))), std::move(c));
    return line;
}

void CLineRuns::Insert(std::int64_t index, TextLine* const* lines, std::int64_t n)
{
    if (n <= 0)
        return;
    CLineRun run;
    run.count = n;
    run.owned.assign(lines, lines + n);
    CNodePtr a;
    CNodePtr b;
    Split(std::move(m_root), index, a, b);
    m_root = Merge(Merge(std::move(a), MakeNode(std::move(run))), std::move(b));
}

void CLineRuns::Insert(std::int64_t index, CRunPiece&& piece)
{
    CNodePtr a;
    CNodePtr b;
    Split(std::move(m_root), index, a, b);
    m_root = Merge(Merge(std::move(a), std::move(piece.m_root)), std::move(b));
}

CRunPiece CLineRuns::Cut(std::int64_t index, std::int64_t n)
{
    CNodePtr a;
    CNodePtr rest;
    CNodePtr b;
    CNodePtr c;
    Split(std::move(m_root), index, a, rest);
    Split(std::move(rest), n, b, c);
    m_root = Merge(std::move(a), std::move(c));
    return CRunPiece(std::move(b));
}

std::int64_t CLineRuns::SourceTail() const
{
    const CNode* n = m_root.get();
    while (n && n->right)
        n = n->right.get();
    if (!n || n->run.IsOwned())
        return -1;
    return n->run.first + n->run.count;
}

void CLineRuns::AppendSource(std::int64_t first, std::int64_t n)
{
    if (n <= 0)
        return;
    if (SourceTail() == first) {
        // The last run grows: every node on the right spine counts the lines.
        for (CNode* node = m_root.get(); node; node = node->right.get()) {
            node->lines += n;
            if (!node->right)
                node->run.count += n;
        }
        return;
    }
    CLineRun run;
    run.first = first;
    run.count = n;
    m_root = Merge(std::move(m_root), MakeNode(std::move(run)));
}

void CLineRuns::ForEach(const std::function<void(std::int64_t, const CLineRun&)>& visit) const
{
    std::int64_t index = 0;
    Visit(m_root.get(), index, visit);
}

} // namespace corla
