#pragma once

// The recovery journal of a document: a file that follows the document's stored text edit by
// edit (text/StoredEdit.h), so that the text comes back after the program was killed.
//
// The file is kJournalMagic, then records, each: u32 payload length, u8 kind, the payload,
// u32 CRC-32 of the length, the kind and the payload (numbers little-endian). The header comes
// first; a Text record (the whole text) may follow; then edits and format changes in the order
// they were made. A record cut short at the end of the file is the trace of a write that did
// not finish; a whole record whose checksum fails is damage.

#include "text/StoredEdit.h"
#include "text/TextTypes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corla {

class CCorlaTextBuffer;

inline constexpr std::string_view kJournalMagic {"CorlaJ1\n", 8};

/// What tells a file's content apart from another's: its place and times, and a digest of its
/// bytes (all of them, or blocks sampled across the file for big ones).
struct CFileIdentity
{
    enum class Digest : std::uint8_t
    {
        None, // not known (unreadable, or changed while it was read)
        Whole,
        Sampled,
    };

    bool exists = false;
    std::uint64_t size = 0;
    std::int64_t mtimeNs = 0;
    std::uint64_t inode = 0;
    std::uint64_t device = 0;
    Digest digestKind = Digest::None;
    std::uint64_t digest = 0;

    /// The same place, size and modification time (the digest aside).
    bool SameStat(const CFileIdentity& other) const noexcept
    {
        return exists == other.exists && size == other.size && mtimeNs == other.mtimeNs
            && inode == other.inode && device == other.device;
    }
};

/// The file's stat only (no digest); `exists` false when there is no regular file.
CFileIdentity StatIdentity(const std::string& path);
/// The stat and a digest: of every byte up to `wholeLimit` bytes (and `sampled` false), else of
/// sampled blocks. No digest when the file cannot be read or changed while it was read.
CFileIdentity ReadIdentity(const std::string& path, std::uint64_t wholeLimit, bool sampled);
/// True when the file now (`now`, read with the same kind of digest) holds what `recorded`
/// described: the same size and digest; with a sampled digest also the same modification time.
/// Without a recorded digest only an identical stat counts.
bool SameContent(const CFileIdentity& recorded, const CFileIdentity& now);

/// What a journal says about its document.
struct CJournalHeader
{
    std::string path; // the file, empty for an untitled document
    std::string title; // the document's name when it was untitled ("Untitled 2")
    int codePage = kDisplayCodePage;
    int lineEndStyle = kLineEndDos;
    /// No Text record: the edits apply to the file as `identity` describes it.
    bool editsOnly = false;
    CFileIdentity identity; // of the file the text was loaded from or saved to
    /// With edits only: the lines of the text the first edit applied to (0: not known). A
    /// load of the file that gives another count is not that text.
    std::int64_t baseLines = 0;
    std::int64_t createdMs = 0; // wall clock, milliseconds since 1970
};

enum class JournalRecord : std::uint8_t
{
    Header = 1,
    Text = 2,
    Insert = 3,
    Remove = 4,
    InsertLines = 5,
    Format = 6,
};

std::uint32_t Crc32(std::string_view bytes, std::uint32_t crc = 0) noexcept;
/// A 64-bit digest of `bytes`, continuing `seed` (not cryptographic).
std::uint64_t Digest64(std::string_view bytes, std::uint64_t seed = 0) noexcept;

void AppendHeaderRecord(std::string& out, const CJournalHeader& header);
/// The whole stored text of `buffer` with its code page and line-end style, standing for
/// `editsBefore` edits the last of which left the text at `lastEdit`. Unless `sealed`, its
/// checksum is left for SealRecords (the writer's thread checks a whole text faster than the
/// UI thread could spare the time).
void AppendTextRecord(std::string& out, const CCorlaTextBuffer& buffer,
    std::uint64_t editsBefore = 0, CTextPos lastEdit = {}, bool sealed = true);
/// Fills in the checksum of every record in `records` (whole records, as appended).
void SealRecords(std::string& records) noexcept;
void AppendEditRecord(std::string& out, const CStoredEdit& edit);
void AppendFormatRecord(std::string& out, int codePage, int lineEndStyle);

/// Told the records of a journal in order; the views passed are valid during the call only.
/// Returning false stops the reading.
class IJournalVisitor
{
public:
    virtual bool OnHeader(const CJournalHeader& header) = 0;
    /// The whole text: one owned line piece (lines joined by "\r\n", one line end per line).
    virtual bool OnText(int codePage, int lineEndStyle, const CLinePiece& lines) = 0;
    virtual bool OnEdit(const CStoredEdit& edit) = 0;
    virtual bool OnFormat(int codePage, int lineEndStyle) = 0;

protected:
    virtual ~IJournalVisitor() = default;
};

enum class JournalStatus
{
    Whole, // every record complete and sound
    Cut, // ends in a record cut short: everything before it holds
    Corrupt, // a complete record failed its checksum or made no sense: nothing after it counts
    NotAJournal, // no magic or no header first
    Stopped, // the visitor said no
};

struct CJournalScan
{
    JournalStatus status = JournalStatus::NotAJournal;
    std::size_t goodBytes = 0; // the sound records end here
    /// The edits they hold: edit records, and those a Text record stands for.
    std::size_t edits = 0;
    bool hasText = false;
    CJournalHeader header;
    /// Where the last edit left its text: the end of an insertion, the start of a removal.
    std::optional<CTextPos> lastEdit;
};

/// Reads the records of `bytes`, telling each sound one to `visitor` (may be null) until the
/// end, a cut, damage or a stop. Never throws on any input but std::bad_alloc.
CJournalScan ReadJournal(std::string_view bytes, IJournalVisitor* visitor);

enum class ReplayResult
{
    Done,
    NotAJournal, // or no header
    OtherText, // edits only, and the buffer is not the text they apply to
    DoesNotFit, // an edit that does not fit the text (the text is then part way: drop it)
};

/// Makes `buffer` the text the sound records of `bytes` describe: with a Text record that text
/// (the buffer's own is replaced), else the edits on the buffer's text as it is (the file the
/// header names, loaded). The caller checks the scan first and passes only `goodBytes`.
/// Undo history starts afresh; the text counts as modified when an edit or text was applied.
ReplayResult ReplayJournal(std::string_view bytes, CCorlaTextBuffer& buffer);

} // namespace corla
