#include "text/JournalFormat.h"

#include "text/CorlaTextBuffer.h"

#include <array>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace corla {

namespace {

constexpr std::uint32_t kHeaderVersion = 1;
// No record of a journal the program writes comes near this; a length beyond it is damage.
constexpr std::uint32_t kMaxPayload = std::uint32_t(1) << 31;
constexpr std::size_t kRecordOverhead = 4 + 1 + 4;
constexpr std::size_t kSampleBlock = 4096;
constexpr std::size_t kSampleCount = 64;

// Eight tables, so that the checksum takes eight bytes a step (a whole text record is checked
// on the UI thread as its journal begins): table k gives a byte's share k bytes further on.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

const CrcTables& CrcTable()
{
    static const CrcTables tables = [] {
        CrcTables t {};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        for (std::size_t k = 1; k < 8; ++k) {
            for (std::size_t i = 0; i < 256; ++i)
                t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
        }
        return t;
    }();
    return tables;
}

void PutU32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void PutU64(std::string& out, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void PutI32(std::string& out, int v)
{
    PutU32(out, static_cast<std::uint32_t>(v));
}

void PutBytes(std::string& out, std::string_view bytes)
{
    PutU32(out, static_cast<std::uint32_t>(bytes.size()));
    out.append(bytes);
}

void PutPos(std::string& out, CTextPos pos)
{
    PutI32(out, pos.line);
    PutI32(out, pos.index);
}

/// Starts a record in `out`; returns where it starts, for EndRecord.
std::size_t BeginRecord(std::string& out, JournalRecord kind)
{
    const std::size_t at = out.size();
    PutU32(out, 0);
    out.push_back(static_cast<char>(kind));
    return at;
}

void EndRecord(std::string& out, std::size_t at, bool sealed = true)
{
    const auto payload = static_cast<std::uint32_t>(out.size() - at - 5);
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<std::size_t>(i)] = static_cast<char>((payload >> (8 * i)) & 0xFF);
    PutU32(out, sealed ? Crc32(std::string_view(out).substr(at)) : 0);
}

/// Reads a payload; every getter fails (and stays failed) past its end.
class CPayload
{
public:
    explicit CPayload(std::string_view bytes)
        : m_rest(bytes)
    { }

    bool Ok() const { return m_ok; }
    bool AtEnd() const { return m_ok && m_rest.empty(); }

    std::uint64_t Unsigned(int bytes)
    {
        if (!m_ok || m_rest.size() < static_cast<std::size_t>(bytes)) {
            m_ok = false;
            return 0;
        }
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= std::uint64_t(static_cast<unsigned char>(m_rest[static_cast<std::size_t>(i)]))
                << (8 * i);
        m_rest.remove_prefix(static_cast<std::size_t>(bytes));
        return v;
    }
    std::uint32_t U32() { return static_cast<std::uint32_t>(Unsigned(4)); }
    std::uint64_t U64() { return Unsigned(8); }
    int I32() { return static_cast<int>(static_cast<std::int32_t>(U32())); }
    std::int64_t I64() { return static_cast<std::int64_t>(U64()); }
    std::uint8_t U8() { return static_cast<std::uint8_t>(Unsigned(1)); }
    std::string_view Bytes()
    {
        const std::uint32_t n = U32();
        if (!m_ok || m_rest.size() < n) {
            m_ok = false;
            return {};
        }
        const std::string_view v = m_rest.substr(0, n);
        m_rest.remove_prefix(n);
        return v;
    }
    CTextPos Pos()
    {
        CTextPos pos;
        pos.line = I32();
        pos.index = I32();
        return pos;
    }

private:
    std::string_view m_rest;
    bool m_ok = true;
};

bool ParseHeader(CPayload& p, CJournalHeader& h)
{
    if (p.U32() != kHeaderVersion)
        return false;
    h.path = std::string(p.Bytes());
    h.title = std::string(p.Bytes());
    h.codePage = p.I32();
    h.lineEndStyle = p.I32();
    h.editsOnly = p.U8() != 0;
    CFileIdentity& id = h.identity;
    id.exists = p.U8() != 0;
    id.size = p.U64();
    id.mtimeNs = p.I64();
    id.inode = p.U64();
    id.device = p.U64();
    const std::uint8_t kind = p.U8();
    if (kind > static_cast<std::uint8_t>(CFileIdentity::Digest::Sampled))
        return false;
    id.digestKind = static_cast<CFileIdentity::Digest>(kind);
    id.digest = p.U64();
    h.createdMs = p.I64();
    h.baseLines = p.I64();
    return p.AtEnd();
}

/// Reads `n` bytes at `offset`; false on any shortfall.
bool ReadAt(int fd, std::uint64_t offset, std::size_t n, std::vector<char>& buffer)
{
    buffer.resize(n);
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r =
            ::pread(fd, buffer.data() + got, n - got, static_cast<off_t>(offset + got));
        if (r <= 0)
            return false;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

CFileIdentity FromStat(const struct stat& st)
{
    CFileIdentity id;
    id.exists = true;
    id.size = static_cast<std::uint64_t>(st.st_size);
    id.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id.inode = static_cast<std::uint64_t>(st.st_ino);
    id.device = static_cast<std::uint64_t>(st.st_dev);
    return id;
}

} // namespace

std::uint32_t Crc32(std::string_view bytes, std::uint32_t crc) noexcept
{
    const CrcTables& t = CrcTable();
    crc = ~crc;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    for (; n >= 8; n -= 8, p += 8) {
        const std::uint32_t low = crc
            ^ (static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8
                | static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
        crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF]
            ^ t[4][low >> 24] ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    }
    for (; n > 0; --n, ++p)
        crc = t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::uint64_t Digest64(std::string_view bytes, std::uint64_t seed) noexcept
{
    constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;
    std::uint64_t h = seed ^ (bytes.size() * kMul);
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, bytes.data() + i, 8);
        h = (h ^ w) * kMul;
        h ^= h >> 31;
    }
    for (; i < bytes.size(); ++i) {
        h = (h ^ static_cast<unsigned char>(bytes[i])) * kMul;
        h ^= h >> 29;
    }
    return h;
}

CFileIdentity StatIdentity(const std::string& path)
{
    struct stat st
    { };
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return FromStat(st);
}

CFileIdentity ReadIdentity(const std::string& path, std::uint64_t wholeLimit, bool sampled)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return StatIdentity(path);
    struct stat before
    { };
    if (::fstat(fd, &before) != 0 || !S_ISREG(before.st_mode)) {
        ::close(fd);
        return {};
    }
    CFileIdentity id = FromStat(before);
    std::uint64_t digest = 0;
    bool ok = true;
    std::vector<char> block;
    const bool whole = !sampled && id.size <= wholeLimit;
    if (whole) {
        constexpr std::size_t kChunk = std::size_t(1) << 20;
        for (std::uint64_t at = 0; at < id.size && ok; at += kChunk) {
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, id.size - at));
            ok = ReadAt(fd, at, n, block);
            if (ok)
                digest = Digest64(std::string_view(block.data(), n), digest);
        }
    } else {
        // Evenly spread blocks, the first and the last among them.
        const std::uint64_t blocks = (id.size + kSampleBlock - 1) / kSampleBlock;
        for (std::size_t k = 0; k < kSampleCount && ok && blocks > 0; ++k) {
            const std::uint64_t index = blocks == 1 ? 0 : (blocks - 1) * k / (kSampleCount - 1);
            const std::uint64_t at = index * kSampleBlock;
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(kSampleBlock, id.size - at));
            ok = ReadAt(fd, at, n, block);
            if (ok)
                digest = Digest64(std::string_view(block.data(), n), digest ^ at);
        }
    }
    struct stat after
    { };
    ok = ok && ::fstat(fd, &after) == 0 && FromStat(after).SameStat(id);
    ::close(fd);
    if (ok) {
        id.digestKind = whole ? CFileIdentity::Digest::Whole : CFileIdentity::Digest::Sampled;
        id.digest = digest;
    }
    return id;
}

bool SameContent(const CFileIdentity& recorded, const CFileIdentity& now)
{
    if (!recorded.exists || !now.exists)
        return false;
    if (recorded.digestKind == CFileIdentity::Digest::None)
        return recorded.SameStat(now);
    if (now.digestKind != recorded.digestKind || now.size != recorded.size
        || now.digest != recorded.digest)
        return false;
    // A few blocks say little about the rest: the file must also look untouched.
    return recorded.digestKind == CFileIdentity::Digest::Whole || recorded.mtimeNs == now.mtimeNs;
}

void AppendHeaderRecord(std::string& out, const CJournalHeader& h)
{
    const std::size_t at = BeginRecord(out, JournalRecord::Header);
    PutU32(out, kHeaderVersion);
    PutBytes(out, h.path);
    PutBytes(out, h.title);
    PutI32(out, h.codePage);
    PutI32(out, h.lineEndStyle);
    out.push_back(h.editsOnly ? 1 : 0);
    const CFileIdentity& id = h.identity;
    out.push_back(id.exists ? 1 : 0);
    PutU64(out, id.size);
    PutU64(out, static_cast<std::uint64_t>(id.mtimeNs));
    PutU64(out, id.inode);
    PutU64(out, id.device);
    out.push_back(static_cast<char>(id.digestKind));
    PutU64(out, id.digest);
    PutU64(out, static_cast<std::uint64_t>(h.createdMs));
    PutU64(out, static_cast<std::uint64_t>(h.baseLines));
    EndRecord(out, at);
}

void SealRecords(std::string& records) noexcept
{
    std::size_t at = 0;
    while (at + 9 <= records.size()) {
        std::uint32_t payload = 0;
        for (int i = 0; i < 4; ++i)
            payload |= static_cast<std::uint32_t>(
                           static_cast<unsigned char>(records[at + static_cast<std::size_t>(i)]))
                << (8 * i);
        const std::size_t end = at + 5 + payload;
        if (end + 4 > records.size())
            return;
        const std::uint32_t crc = Crc32(std::string_view(records).substr(at, end - at));
        for (int i = 0; i < 4; ++i)
            records[end + static_cast<std::size_t>(i)] = static_cast<char>((crc >> (8 * i)) & 0xFF);
        at = end + 4;
    }
}

void AppendTextRecord(std::string& out, const CCorlaTextBuffer& buffer, std::uint64_t editsBefore,
    CTextPos lastEdit, bool sealed)
{
    const int n = buffer.GetLineCount();
    std::size_t size = 0;
    for (int i = 0; i < n; ++i)
        size += buffer.GetLineBytes(i).size() + 2;
    out.reserve(out.size() + size + static_cast<std::size_t>(n) + 32);
    const std::size_t at = BeginRecord(out, JournalRecord::Text);
    PutI32(out, buffer.GetCodePage());
    PutI32(out, buffer.GetLineEndStyle());
    PutU64(out, editsBefore);
    PutPos(out, lastEdit);
    PutU32(out, static_cast<std::uint32_t>(size >= 2 ? size - 2 : 0));
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            out.append("\r\n");
        out.append(buffer.GetLineBytes(i));
    }
    PutU32(out, static_cast<std::uint32_t>(n));
    for (int i = 0; i < n; ++i)
        out.push_back(static_cast<char>(buffer.GetLineEnd(i)));
    EndRecord(out, at, sealed);
}

void AppendEditRecord(std::string& out, const CStoredEdit& edit)
{
    switch (edit.kind) {
    case CStoredEdit::Kind::Insert: {
        const std::size_t at = BeginRecord(out, JournalRecord::Insert);
        PutPos(out, edit.start);
        PutPos(out, edit.end);
        PutBytes(out, edit.bytes);
        PutBytes(out, edit.ends);
        EndRecord(out, at);
        break;
    }
    case CStoredEdit::Kind::Remove: {
        const std::size_t at = BeginRecord(out, JournalRecord::Remove);
        PutPos(out, edit.start);
        PutPos(out, edit.end);
        EndRecord(out, at);
        break;
    }
    case CStoredEdit::Kind::InsertLines: {
        const std::size_t at = BeginRecord(out, JournalRecord::InsertLines);
        PutPos(out, edit.start);
        PutPos(out, edit.end);
        PutU32(out, static_cast<std::uint32_t>(edit.pieces.size()));
        for (const CLinePiece& piece : edit.pieces) {
            PutU64(out, static_cast<std::uint64_t>(piece.source.first));
            PutU64(out, static_cast<std::uint64_t>(piece.source.count));
            PutBytes(out, piece.bytes);
            PutBytes(out, piece.ends);
        }
        EndRecord(out, at);
        break;
    }
    }
}

void AppendFormatRecord(std::string& out, int codePage, int lineEndStyle)
{
    const std::size_t at = BeginRecord(out, JournalRecord::Format);
    PutI32(out, codePage);
    PutI32(out, lineEndStyle);
    EndRecord(out, at);
}

CJournalScan ReadJournal(std::string_view bytes, IJournalVisitor* visitor)
{
    CJournalScan scan;
    if (bytes.substr(0, kJournalMagic.size()) != kJournalMagic) {
        // A journal cut within its magic was never more than an empty file.
        scan.status =
            bytes.size() < kJournalMagic.size() && kJournalMagic.substr(0, bytes.size()) == bytes
            ? JournalStatus::Cut
            : JournalStatus::NotAJournal;
        return scan;
    }
    std::size_t at = kJournalMagic.size();
    scan.goodBytes = at;
    bool haveHeader = false;
    std::vector<CLinePiece> pieces;
    for (;;) {
        if (at == bytes.size()) {
            scan.status = haveHeader ? JournalStatus::Whole : JournalStatus::Cut;
            return scan;
        }
        if (bytes.size() - at < kRecordOverhead) {
            scan.status = JournalStatus::Cut;
            return scan;
        }
        CPayload lengthField(bytes.substr(at, 4));
        const std::uint32_t length = lengthField.U32();
        if (length > kMaxPayload) {
            scan.status = JournalStatus::Corrupt;
            return scan;
        }
        if (bytes.size() - at - kRecordOverhead < length) {
            scan.status = JournalStatus::Cut;
            return scan;
        }
        const std::string_view record = bytes.substr(at, 5 + length);
        CPayload crcField(bytes.substr(at + 5 + length, 4));
        if (Crc32(record) != crcField.U32()) {
            scan.status = JournalStatus::Corrupt;
            return scan;
        }
        const auto kind = static_cast<JournalRecord>(static_cast<unsigned char>(record[4]));
        CPayload p(record.substr(5));
        bool sound = true;
        bool go = true;
        if (!haveHeader && kind != JournalRecord::Header) {
            scan.status = JournalStatus::NotAJournal;
            return scan;
        }
        switch (kind) {
        case JournalRecord::Header:
            sound = !haveHeader && ParseHeader(p, scan.header);
            haveHeader = sound;
            if (sound && visitor)
                go = visitor->OnHeader(scan.header);
            break;
        case JournalRecord::Text: {
            const int codePage = p.I32();
            const int style = p.I32();
            const std::uint64_t editsBefore = p.U64();
            const CTextPos lastEdit = p.Pos();
            CLinePiece piece;
            piece.bytes = p.Bytes();
            piece.ends = p.Bytes();
            sound = p.AtEnd() && !scan.hasText && scan.edits == 0 && !piece.ends.empty()
                && editsBefore <= std::uint64_t(1) << 48;
            scan.hasText = sound;
            if (sound) {
                scan.edits = static_cast<std::size_t>(editsBefore);
                if (editsBefore > 0)
                    scan.lastEdit = lastEdit;
            }
            if (sound && visitor)
                go = visitor->OnText(codePage, style, piece);
            break;
        }
        case JournalRecord::Insert:
        case JournalRecord::Remove: {
            CStoredEdit edit;
            edit.kind = kind == JournalRecord::Insert ? CStoredEdit::Kind::Insert
                                                      : CStoredEdit::Kind::Remove;
            edit.start = p.Pos();
            edit.end = p.Pos();
            if (kind == JournalRecord::Insert) {
                edit.bytes = p.Bytes();
                edit.ends = p.Bytes();
            }
            sound = p.AtEnd();
            if (sound) {
                ++scan.edits;
                scan.lastEdit = kind == JournalRecord::Insert ? edit.end : edit.start;
                if (visitor)
                    go = visitor->OnEdit(edit);
            }
            break;
        }
        case JournalRecord::InsertLines: {
            CStoredEdit edit;
            edit.kind = CStoredEdit::Kind::InsertLines;
            edit.start = p.Pos();
            edit.end = p.Pos();
            const std::uint32_t count = p.U32();
            // Each piece takes at least 24 bytes: a count beyond that is no count.
            sound = p.Ok() && count <= length / 24;
            pieces.clear();
            for (std::uint32_t i = 0; i < count && sound; ++i) {
                CLinePiece piece;
                piece.source.first = p.I64();
                piece.source.count = p.I64();
                piece.bytes = p.Bytes();
                piece.ends = p.Bytes();
                sound = p.Ok();
                pieces.push_back(piece);
            }
            sound = sound && p.AtEnd();
            if (sound) {
                edit.pieces = pieces;
                ++scan.edits;
                scan.lastEdit = edit.end;
                if (visitor)
                    go = visitor->OnEdit(edit);
            }
            break;
        }
        case JournalRecord::Format: {
            const int codePage = p.I32();
            const int style = p.I32();
            sound = p.AtEnd();
            if (sound && visitor)
                go = visitor->OnFormat(codePage, style);
            break;
        }
        default:
            sound = false;
            break;
        }
        if (!sound) {
            scan.status = haveHeader ? JournalStatus::Corrupt : JournalStatus::NotAJournal;
            return scan;
        }
        at += kRecordOverhead + length;
        scan.goodBytes = at;
        if (!go) {
            scan.status = JournalStatus::Stopped;
            return scan;
        }
    }
}

namespace {

class CReplay final : public IJournalVisitor
{
public:
    explicit CReplay(CCorlaTextBuffer& buffer)
        : m_buffer(buffer)
    { }

    bool OnHeader(const CJournalHeader& header) override
    {
        if (!header.editsOnly)
            return true;
        if (header.baseLines > 0 && m_buffer.GetLineCount() != header.baseLines) {
            m_otherText = true;
            return false;
        }
        // The file was read in whatever code page its load found; the document had this one.
        OnFormat(header.codePage, header.lineEndStyle);
        return true;
    }

    bool OnText(int codePage, int lineEndStyle, const CLinePiece& lines) override
    {
        // The lines go in after the one line of a new text, which then goes: so the last line
        // keeps its own line end, which no edit could give it.
        m_buffer.InitNew(lineEndStyle);
        if (m_buffer.GetCodePage() != codePage)
            m_buffer.SetCodePage(codePage);
        const auto count = static_cast<int>(lines.ends.size());
        const CStoredEdit insert {
            CStoredEdit::Kind::InsertLines, {0, 1}, {0, 1 + count}, {}, {}, {&lines, 1}};
        const CStoredEdit remove {CStoredEdit::Kind::Remove, {0, 0}, {0, 1}, {}, {}, {}};
        m_fits = m_buffer.ApplyStoredEdit(insert) && m_buffer.ApplyStoredEdit(remove);
        return m_fits;
    }

    bool OnEdit(const CStoredEdit& edit) override
    {
        m_fits = m_buffer.ApplyStoredEdit(edit);
        return m_fits;
    }

    bool OnFormat(int codePage, int lineEndStyle) override
    {
        if (m_buffer.GetCodePage() != codePage)
            m_buffer.SetCodePage(codePage);
        if (m_buffer.GetLineEndStyle() != lineEndStyle)
            m_buffer.SetLineEndStyle(lineEndStyle);
        return true;
    }

    bool Fits() const { return m_fits; }
    bool OtherText() const { return m_otherText; }

private:
    CCorlaTextBuffer& m_buffer;
    bool m_fits = true;
    bool m_otherText = false;
};

} // namespace

ReplayResult ReplayJournal(std::string_view bytes, CCorlaTextBuffer& buffer)
{
    CReplay replay(buffer);
    const CJournalScan scan = ReadJournal(bytes, &replay);
    if (replay.OtherText())
        return ReplayResult::OtherText;
    if (!replay.Fits())
        return ReplayResult::DoesNotFit;
    if (scan.status == JournalStatus::NotAJournal || scan.goodBytes <= kJournalMagic.size())
        return ReplayResult::NotAJournal;
    if (!scan.header.editsOnly && !scan.hasText)
        return ReplayResult::NotAJournal;
    return ReplayResult::Done;
}

} // namespace corla
