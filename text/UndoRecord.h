#pragma once

#include "text/TextTypes.h"

#include <cstdint>
#include <memory>
#include <string>

namespace corla {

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
    // Stored bytes of the inserted or deleted text, lines joined by "\r\n"; with a region, the
    // display text of the change instead.
    std::string text;
    // The line ends of the deleted breaks, one LineEnd each; missing ones (an insertion) are
    // the document's.
    std::string lineEnds;
    std::unique_ptr<CUndoRegion> region; // null unless neighbours were re-encoded

    bool IsInsertion() const { return (flags & kInsertion) != 0; }
    bool StartsStep() const { return (flags & kStepStart) != 0; }
};

} // namespace corla
