#pragma once

#include "text/TextTypes.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace corla {

// The buffer's record of an edit, one shape for everything that follows the stored text change
// by change (the recovery journal) or keeps unedited lines elsewhere (huge files).
//
// Every change of the stored text, whether an edit, an undo or a redo, is made by one of the
// buffer's primitives and told as one CStoredEdit after it was made. Replaying the edits in order
// on the text they started from (ApplyStoredEdit) gives the text they made, byte for byte and
// line end for line end, whatever code page the document shows. Undo and redo are not told as
// such: they are the insertions and removals they make. Marks (bookmarks) are not text and are
// not told.
//
// Positions are stored positions: `line` is the line index, `index` the byte offset in the
// line's stored bytes (equal to the display index for single-byte code pages).

/// Whole lines of the file the document was loaded from or last saved to, by their line numbers
/// there, each with the bytes and the line end it has in that file. Only huge-file documents
/// tell these: their unedited lines are never copied into memory, so an undo that gives back
/// removed lines gives back these references instead of bytes.
struct CSourceLines
{
    std::int64_t first = 0;
    std::int64_t count = 0;
};

/// A run of whole lines given back by InsertLines: source lines when `source.count > 0`, else
/// owned lines: `bytes` holds them joined by "\r\n" and `ends` one LineEnd per line, the last
/// line's own end included.
struct CLinePiece
{
    CSourceLines source;
    std::string_view bytes;
    std::string_view ends;
};

struct CStoredEdit
{
    enum class Kind : std::uint8_t
    {
        /// `bytes` went in at `start`; the inserted text ends at `end` (after the change).
        Insert,
        /// The text from `start` to `end` (before the change) went out; the line at `end.line`
        /// keeps its own line end for the joined line.
        Remove,
        /// Whole lines (`pieces`, in order) went in before line `start.line` (index 0); `end` is
        /// (0, start.line + their count). The line before keeps its end.
        InsertLines,
    };

    Kind kind = Kind::Insert;
    CTextPos start;
    CTextPos end;
    /// Insert: the stored bytes, lines joined by "\r\n" (stored lines never hold a '\r', so
    /// every "\r\n" is a break and nothing else is).
    std::string_view bytes;
    /// Insert: the line end of each break in `bytes`, one LineEnd (as a char) per break, all of
    /// them: never left to the document's default.
    std::string_view ends;
    /// InsertLines only.
    std::span<const CLinePiece> pieces;
};

/// Follows a buffer's stored text (CCorlaTextBuffer::SetEditSink). Called on the UI thread,
/// synchronously, right after each change and before the views hear of it; the views of the
/// edit are valid only during the call. Implementations copy what they keep, do no I/O and do
/// not throw (a writer thread does the rest).
class IStoredEditSink
{
public:
    virtual void OnStoredEdit(const CStoredEdit& edit) noexcept = 0;
    /// The text was replaced as a whole (a load began, InitNew, FreeAll): edits told before no
    /// longer apply to it.
    virtual void OnStoredTextReset() noexcept = 0;
    /// The code page the stored bytes are read in, or the line-end style new breaks and saving
    /// take, changed. The bytes did not.
    virtual void OnStoredFormatChanged(int /*codePage*/, int /*lineEndStyle*/) noexcept { }
    /// A save wrote the text to `path` successfully; the file now equals the text, except that
    /// with a `style` other than -1 every line end in it is that style's (the text keeps its own).
    virtual void OnStoredSaved(const std::string& /*path*/, int /*style*/) noexcept { }

protected:
    virtual ~IStoredEditSink() = default; // never deleted through this interface
};

} // namespace corla
