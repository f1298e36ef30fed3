#pragma once

// The caret and selection of one view, with the column arithmetic that goes with them. Free of
// any window, so that tests and the search engine can drive it without a screen.

#include "text/TextTypes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace corla {

/// The display lines a selection model reads. LineText stays valid until the next call or the
/// next change; a line outside the text is empty. LineCount is at least 1.
class ITextLines
{
public:
    virtual int LineCount() const = 0;
    virtual std::string_view LineText(int line) const = 0;

protected:
    ~ITextLines() = default; // never deleted through this interface
};

/// Caret, anchor and selection of a view over ITextLines, in (index, line) display positions;
/// columns expand tabs to multiples of the tab size. The selection is kept as set: its start is
/// normally the anchor's side and may lie after its end. The highlighted bracket pair follows
/// the caret on request. Holds no text; one thread.
class CTextSelection
{
public:
    static constexpr CTextPos kNoPosition {-1, -1};

    explicit CTextSelection(const ITextLines& lines)
        : m_lines(lines)
    { }
    CTextSelection(const CTextSelection&) = delete;
    CTextSelection& operator=(const CTextSelection&) = delete;

    /// Everything at (0, 0), no brackets, no preferred column; tab size and budget stay.
    void Reset();

    CTextPos Caret() const { return m_caret; }
    CTextPos Anchor() const { return m_anchor; }
    void SetAnchor(CTextPos anchor) { m_anchor = anchor; }
    /// `pos` brought into the text: line into 0 .. count - 1, index into 0 .. its length.
    CTextPos Clamp(CTextPos pos) const;
    /// Caret to Clamp(pos); the preferred column becomes the caret's. Returns the caret.
    CTextPos MoveCaret(CTextPos pos);
    int PreferredColumn() const { return m_preferredColumn; }
    void SetPreferredColumn(int column) { m_preferredColumn = column; }

    /// The selection as set; it does not move the caret or the anchor.
    void SetSelection(CTextPos start, CTextPos end);
    CTextPos SelectionStart() const { return m_selStart; }
    CTextPos SelectionEnd() const { return m_selEnd; }
    /// The selection's ends in text order.
    void GetOrdered(CTextPos& start, CTextPos& end) const;
    bool HasSelection() const { return !(m_selStart == m_selEnd); }
    /// Strictly between the ordered ends.
    bool IsInside(CTextPos pos) const;
    /// Anchor and selection where an edit described by `hint` moved them; the caret is the
    /// caller's to place (through MoveCaret), because placing it has consequences on screen.
    void AdjustForEdit(const CUpdateHint& hint);
    /// The caret where the edit moved it, without the column that MoveCaret works out: within
    /// a batch of edits, whose end places the caret once.
    void AdjustCaretForEdit(const CUpdateHint& hint) { m_caret = hint.AdjustPosition(m_caret); }
    /// AdjustForEdit and AdjustCaretForEdit for each of `hints`, replacements within single
    /// lines in the order made.
    void AdjustForEdits(std::span<const CUpdateHint> hints);

    /// Below 1 counts as 1.
    void SetTabSize(int tabSize);
    int TabSize() const { return m_tabSize; }
    /// The display column of `index` (clamped to the line) in `line`.
    int IndexToColumn(int line, int index);
    /// The index a column leads to in `line` when the caret goes up or down: a column inside a
    /// tab goes after it when it lies in the tab's last half tab size.
    int ColumnToIndex(int line, int column) const;
    /// The index of the character that covers `column` in `line` (the line's length past
    /// its end): where a click in that cell puts the caret.
    int IndexAtColumn(int line, int column) const;
    /// The text changed: remembered columns are forgotten.
    void TextChanged() { ++m_changes; }
    /// Counts TextChanged calls, for caches of the caller that depend on the text.
    std::uint64_t Changes() const { return m_changes; }
    /// Lines were appended or the lines were replaced: remembered columns are forgotten, and
    /// Changes() stays.
    void ForgetColumns() { m_columnMemo = CColumnMemo {}; }

    /// The highlighted bracket pair: `which` 0 the opening, 1 the closing; kNoPosition when
    /// absent (also for a `which` other than 0 or 1).
    CTextPos Bracket(int which) const;
    /// Finds the pair for the bracket before the caret, else the one after it. A partner
    /// further away than the budget allows counts as missing.
    void UpdateBrackets();
    void ClearBrackets();
    /// How many characters one bracket search may examine before it gives up.
    void SetBracketBudget(long long characters) { m_bracketBudget = characters; }

private:
    CTextPos FindBracketForward(CTextPos from, char open, char close) const;
    CTextPos FindBracketBackward(CTextPos from, char open, char close) const;

    const ITextLines& m_lines;
    CTextPos m_caret {};
    CTextPos m_anchor {};
    CTextPos m_selStart {};
    CTextPos m_selEnd {};
    std::array<CTextPos, 2> m_brackets {kNoPosition, kNoPosition};
    long long m_bracketBudget = 4'000'000;
    int m_preferredColumn = -1;
    int m_tabSize = 4;
    std::uint64_t m_changes = 0;

    // The last answer of IndexToColumn, to start the next one from it.
    struct CColumnMemo
    {
        int line = -1;
        int index = 0;
        int column = 0;
        int tab = 0;
        std::uint64_t changes = 0;
        const char* data = nullptr;
        std::size_t size = 0;
    } m_columnMemo;
};

} // namespace corla
