#pragma once

#include "text/TextTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace corla {

class CRunPiece;

/// The stored bytes around a change that had to re-encode its neighbourhood (UTF-7 base64
/// runs): undo and redo swap `before` and `after` exactly.
struct CUndoRegion
{
    int codePage = 0; // the document's code page when the change was made
    CTextPos byteStart; // stored byte offset where both forms begin
    std::string before; // stored bytes of the region before the change, lines joined by "\r\n"
    std::string after; // the same after the change
    // The line ends of the breaks in `before` and `after`, one LineEnd each; missing ones are
    // the document's (breaks the user made).
    std::string beforeEnds;
    std::string afterEnds;
    CTextPos displayStart; // the change itself in display positions
    CTextPos displayEnd;
};

/// Replacements within single lines, in the order they were made (Replace All): item i took
/// `removed` stored bytes away at `index` of `line` and put `inserted` bytes there. The bytes
/// of all items follow one another in `removedBytes` and `insertedBytes`, so that a step of
/// many replacements costs its text and sixteen bytes each.
struct CReplacements
{
    struct Item
    {
        int line = 0;
        int index = 0; // stored byte offset
        int removed = 0;
        int inserted = 0;
    };
    std::vector<Item> items;
    std::string removedBytes;
    std::string insertedBytes;
};

/// One recorded change. Positions are stored byte offsets (equal to display indexes for
/// single-byte code pages), so that undo restores the file's bytes whatever code page the
/// document shows later.
struct UndoRecord
{
    static constexpr std::uint32_t kInsertion = 0x01;
    static constexpr std::uint32_t kStepStart = 0x100;

    std::uint32_t flags = 0;
    CTextPos start; // where the change starts
    CTextPos end; // after the inserted text, or the end of the deleted text
    UndoAction action = UndoAction::Unknown;
    UndoAction stepAction = UndoAction::Unknown; // the action of the first record of its step
    // Stored bytes of the inserted or deleted text, lines joined by "\r\n"; with a region, the
    // display text of the change instead.
    std::string text;
    // The line ends of the deleted breaks, one LineEnd each; missing ones (an insertion) are
    // the document's.
    std::string lineEnds;
    std::unique_ptr<CUndoRegion> region; // null unless neighbours were re-encoded
    // Replacements instead of one insertion or deletion; `start` and `end` then mean nothing.
    std::unique_ptr<CReplacements> replacements;
    // A deletion in a huge document: the whole lines between its first and last line, kept
    // as runs (`text` then holds only the first line's part and the last line's part, and
    // `lineEnds` the first line's end). Given back by undo and taken again by redo.
    mutable std::shared_ptr<CRunPiece> lines;

    bool IsInsertion() const { return (flags & kInsertion) != 0; }
    bool StartsStep() const { return (flags & kStepStart) != 0; }
};

} // namespace corla
