#pragma once

#include <cstdint>
#include <string_view>

namespace corla {

/// A place in the text: character index within the line, then line index, both from 0.
/// Written index first but ordered by line, then index. The index may equal the line's length.
struct CTextPos
{
    int index = 0;
    int line = 0;
    friend constexpr bool operator==(CTextPos a, CTextPos b) noexcept = default;
    friend constexpr bool operator<(CTextPos a, CTextPos b) noexcept
    {
        return a.line != b.line ? a.line < b.line : a.index < b.index;
    }
    friend constexpr bool operator<=(CTextPos a, CTextPos b) noexcept { return !(b < a); }
};

/// What a change did, passed with every notification (bits combine).
enum class UpdateFlags : unsigned
{
    None = 0,
    LineWidths = 0x01, // line widths may have changed
    LineCount = 0x02, // the number of lines changed
    SingleLine = 0x04, // only the characters of one line changed
    Gutter = 0x08, // with SingleLine: that line's gutter changed (bookmark)
    Reset = 0x10, // the whole text was replaced (new document)
    DocumentName = 0x20, // the document's name changed; never sent by the buffer
};

constexpr UpdateFlags operator|(UpdateFlags a, UpdateFlags b) noexcept
{
    return static_cast<UpdateFlags>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr UpdateFlags operator&(UpdateFlags a, UpdateFlags b) noexcept
{
    return static_cast<UpdateFlags>(static_cast<unsigned>(a) & static_cast<unsigned>(b));
}
/// True when `flags` holds every bit of `bits`.
constexpr bool HasFlags(UpdateFlags flags, UpdateFlags bits) noexcept
{
    return (flags & bits) == bits;
}

/// How a change moves positions of the old text: an insertion from start to end (the position
/// just after the inserted text), a deletion from start to end, or a replacement within one line
/// of start to RemovedEnd() by text that ends at end (positions move as by the deletion and
/// then the insertion). All ends are display positions.
class CUpdateHint
{
public:
    enum class Kind
    {
        Insert,
        Delete,
        Replace
    };

    constexpr CUpdateHint(Kind kind, CTextPos start, CTextPos end) noexcept
        : m_kind(kind)
        , m_start(start)
        , m_end(end)
        , m_removedEnd(kind == Kind::Insert ? start : end)
    { }

    static constexpr CUpdateHint Replacement(
        CTextPos start, CTextPos removedEnd, CTextPos insertedEnd) noexcept
    {
        CUpdateHint hint(Kind::Replace, start, insertedEnd);
        hint.m_removedEnd = removedEnd;
        return hint;
    }

    constexpr Kind GetKind() const noexcept { return m_kind; }
    constexpr CTextPos GetStart() const noexcept { return m_start; }
    constexpr CTextPos GetEnd() const noexcept { return m_end; }
    /// The end of the text removed: the start for an insertion.
    constexpr CTextPos GetRemovedEnd() const noexcept { return m_removedEnd; }

    /// Where `pos` of the text before the change stands in the text after it. A position at
    /// the insertion point stays before the inserted text; one inside deleted text goes to
    /// the deletion's start.
    constexpr CTextPos AdjustPosition(CTextPos pos) const noexcept
    {
        const int l1 = m_start.line;
        const int l2 = m_end.line;
        if (m_kind == Kind::Replace) {
            if (pos.line != l1 || pos.index < m_start.index)
                return pos;
            if (pos.index <= m_removedEnd.index)
                return m_start;
            return {pos.index - m_removedEnd.index + m_end.index, l1};
        }
        if (m_kind == Kind::Insert) {
            if (pos.line < l1)
                return pos;
            if (pos.line > l1)
                return {pos.index, pos.line + (l2 - l1)};
            if (pos.index > m_start.index)
                return {m_end.index + (pos.index - m_start.index), l2};
            return pos;
        }
        if (pos.line < l1)
            return pos;
        if (pos.line > l2)
            return {pos.index, pos.line - (l2 - l1)};
        if (pos.line == l2 && pos.index >= m_end.index)
            return {m_start.index + (pos.index - m_end.index), l1};
        if (pos.line == l1)
            return {pos.index < m_start.index ? pos.index : m_start.index, l1};
        return m_start;
    }

private:
    Kind m_kind;
    CTextPos m_start;
    CTextPos m_end;
    CTextPos m_removedEnd;
};

/// The action code of an undo record; the shell names them (framework/UndoNames.h). Codes 11,
/// 12 and 14 are unused; any code without a name is allowed.
enum class UndoAction : int
{
    Unknown = 0,
    Paste = 1,
    DeleteSelection = 2,
    Cut = 3,
    Typing = 4,
    Backspace = 5,
    Indent = 6,
    Drag = 7,
    Replace = 8,
    Delete = 9,
    AutoIndent = 10,
    ChangeCase = 13,
    Spelling = 15,
};

/// Line-end styles: the bytes between lines in the file.
constexpr int kLineEndDos = 0; // "\r\n"
constexpr int kLineEndUnix = 1; // "\n\r"
constexpr int kLineEndMac = 2; // "\n"
constexpr int kLineEndDetect = -1; // detected when the file is loaded

/// The line end a line was read with, written back after it when the file is saved. The last
/// line of a file without a final line end has none.
enum class LineEnd : std::uint8_t
{
    None,
    Cr,
    Lf,
    CrLf,
    LfCr,
};

/// The bytes of a line end.
constexpr std::string_view LineEndText(LineEnd end) noexcept
{
    switch (end) {
    case LineEnd::None:
        return {};
    case LineEnd::Cr:
        return "\r";
    case LineEnd::Lf:
        return "\n";
    case LineEnd::CrLf:
        return "\r\n";
    case LineEnd::LfCr:
        return "\n\r";
    }
    return {};
}

/// The line end of lines a user makes in a document of line-end style `style`.
constexpr LineEnd LineEndOfStyle(int style) noexcept
{
    return style == kLineEndUnix ? LineEnd::LfCr
        : style == kLineEndMac   ? LineEnd::Lf
                                 : LineEnd::CrLf;
}

/// The longest line, in stored bytes, that an insertion may produce.
constexpr int kMaxLineLength = 42825;

/// The most lines a text holds (line numbers are ints, and a position may stand one line past
/// the last): a load stops there, and an insertion that would pass it is refused.
constexpr int kMaxTextLines = 0x7FFFFFFF - 1;

/// The display code page: views show and take text in Windows-1251.
constexpr int kDisplayCodePage = 1251;

} // namespace corla
