#include "text/CorlaTextBuffer.h"

#include "platform/Assert.h"
#include "platform/IntSettings.h"
#include "platform/Profile.h"
#include "text/BufferFileState.h"
#include "text/CodePage.h"
#include "text/HugeSource.h"
#include "text/LineRuns.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <utility>

namespace corla {

namespace {

/// The pieces of `text` between line breaks: "\r\n" and a lone "\r" break a line, a lone "\n"
/// is a character of the line.
void SplitLines(std::string_view text, std::vector<std::string_view>& pieces)
{
    // The result always holds at least one piece, which callers rely on when they use front() and
    // back(). Empty text gives one empty piece, and "a\r" gives "a" and an empty piece.
    pieces.clear();
    std::size_t start = 0;
    for (;;) {
        const void* hit = text.size() > start
            ? std::memchr(text.data() + start, '\r', text.size() - start)
            : nullptr;
        if (!hit)
            break;
        const auto cr = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
        pieces.push_back(text.substr(start, cr - start));
        start = cr + 1;
        // Only a "\n" directly after the "\r" belongs to the break, so "a\r\r\nb" gives "a", an
        // empty piece and "b".
        if (start < text.size() && text[start] == '\n')
            ++start;
    }
    pieces.push_back(text.substr(start));
}

std::string Join(const std::vector<std::string>& pieces)
{
    std::size_t size = 0;
    for (const std::string& piece : pieces)
        size += piece.size() + 2;
    std::string joined;
    joined.reserve(size);
    // Pieces made by SplitLines hold no "\r", so splitting the joined text again gives the same
    // number of pieces.
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            joined += "\r\n";
        joined += pieces[i];
    }
    return joined;
}

/// A heap line holding `a` followed by `b`.
TextLine* NewJoinedLine(std::string_view a, std::string_view b)
{
    TextLine* line = LineArray::NewLine(a.data(), static_cast<int>(a.size()));
    if (!b.empty()) {
        const int n = static_cast<int>(a.size() + b.size());
        // The last argument is the count of bytes already in place that are still needed
        // afterwards.
        LineArray::EnsureCapacity(*line, n, line->length);
        std::memcpy(line->text + line->length, b.data(), b.size());
        line->length = n;
    }
    return line;
}

/// The end of `text` (stored, lines joined by "\r\n") placed at `start`.
CTextPos EndOfText(CTextPos start, std::string_view text)
{
    std::vector<std::string_view> pieces;
    SplitLines(text, pieces);
    const int breaks = static_cast<int>(pieces.size()) - 1;
    const int last = static_cast<int>(pieces.back().size());
    return breaks == 0 ? CTextPos {start.index + last, start.line}
                       : CTextPos {last, start.line + breaks};
}

} // namespace

CBufferTuning CBufferTuning::FromProfile()
{
    CBufferTuning tuning;
    // The growth step is zero-filled room for that many lines in every document, so it takes
    // the view's range (1 to 1,000,000): near 2^31 it asked for gigabytes at each File > New.
    tuning.growthStep = ReadIntSetting(settings::kAverageStringsCount);
    // maxLineLength is not read from the settings and keeps the default from its declaration.
    tuning.undoLimit = ReadIntSetting(settings::kUndoRedoBufferSize);
    tuning.defaultCodePage = ReadIntSetting(settings::kDefaultCodePage);
    return tuning;
}

CCorlaTextBuffer::CCorlaTextBuffer()
    : CCorlaTextBuffer(CBufferTuning::FromProfile())
{ }

CCorlaTextBuffer::CCorlaTextBuffer(const CBufferTuning& tuning)
    : m_tuning(tuning)
    , m_lines(tuning.growthStep)
    , m_files(std::make_unique<CBufferFileState>())
{
    CodePageTable(); // the program-wide table is built with the first buffer
    m_codePage = tuning.defaultCodePage;
    m_cp = &CCodePage::Get(tuning.defaultCodePage);
    InitFileWork();
}

CCorlaTextBuffer::~CCorlaTextBuffer()
{
    ReleaseHold();
    EndFileWork();
    const CChangeLock change(*this);
    m_lines.Clear();
}

void CCorlaTextBuffer::SetTuning(const CBufferTuning& tuning)
{
    m_tuning = tuning;
    // The line array works with its own growth step, so the new value is handed on. A new
    // defaultCodePage does not change the code page this buffer is using.
    m_lines.SetGrowthStep(tuning.growthStep);
}

TextLine* CCorlaTextBuffer::LineAt(int line) const
{
    return m_runs ? m_runs->At(line) : m_lines.At(line);
}

TextLine* CCorlaTextBuffer::OwnLine(int line)
{
    return m_runs ? m_runs->Own(line) : m_lines.At(line);
}

int CCorlaTextBuffer::CountLines() const
{
    return m_runs ? static_cast<int>(m_runs->Count()) : m_lines.GetCount();
}

int CCorlaTextBuffer::GetLineCount() const
{
    return CountLines();
}

int CCorlaTextBuffer::GetLineLength(int line) const
{
    if (line < 0 || line >= CountLines())
        return 0;
    const TextLine* t = LineAt(line);
    const CCodePage* cp = m_cp.load(std::memory_order_acquire);
    if (cp->KeepsLength())
        return t->length;
    if (m_lengthLine == line && m_lengthChange == m_changeCount)
        return m_lengthValue;
    m_lengthValue =
        cp->DisplayLength(std::string_view(t->text, static_cast<std::size_t>(t->length)));
    m_lengthLine = line;
    m_lengthChange = m_changeCount;
    return m_lengthValue;
}

std::string_view CCorlaTextBuffer::GetLineChars(int line) const
{
    if (line < 0 || line >= CountLines())
        return {};
    const TextLine* t = LineAt(line);
    const std::string_view bytes(t->text, static_cast<std::size_t>(t->length));
    const CCodePage* cp = m_cp.load(std::memory_order_acquire);
    if (cp->IsIdentity() || bytes.empty())
        return bytes;
    // The conversion buffer keeps its capacity, so it grows to fit the longest line read.
    if (m_convert.size() < bytes.size())
        m_convert.resize(bytes.size());
    const int length = cp->ToDisplay(bytes, m_convert.data());
    m_lengthLine = line;
    m_lengthValue = length;
    m_lengthChange = m_changeCount;
    return {m_convert.data(), static_cast<std::size_t>(length)};
}

std::string_view CCorlaTextBuffer::GetLineBytes(int line) const
{
    if (line < 0 || line >= CountLines())
        return {};
    const TextLine* t = LineAt(line);
    return {t->text, static_cast<std::size_t>(t->length)};
}

LineEnd CCorlaTextBuffer::GetLineEnd(int line) const
{
    if (line < 0 || line >= CountLines())
        return LineEnd::None;
    return LineAt(line)->end;
}

int CCorlaTextBuffer::GetLinesBytes(int first, int count, std::string_view* out) const
{
    bool oneBlock = false;
    return GetLinesBytes(first, count, out, oneBlock);
}

int CCorlaTextBuffer::GetLinesBytes(
    int first, int count, std::string_view* out, bool& oneBlock) const
{
    oneBlock = false;
    const char* previousEnd = nullptr;
    const int lines = CountLines();
    if (first < 0 || first >= lines || count <= 0)
        return 0;
    count = std::min(count, lines - first);
    if (m_runs) {
        // One read: every line's bytes stay until the next read.
        for (int i = 0; i < count; ++i) {
            const TextLine* t = m_runs->At(first + i, i == 0);
            out[i] = {t->text, static_cast<std::size_t>(t->length)};
        }
        return count;
    }
    oneBlock = true;
    constexpr int kChunk = 64;
    TextLine* items[kChunk];
    for (int done = 0; done < count; done += kChunk) {
        const int n = std::min(kChunk, count - done);
        m_lines.CopyRange(first + done, n, items);
        for (int i = 0; i < n; ++i) {
            const TextLine& line = *items[i];
            // Slab memory is mapped whole, so a short step from one text to the next never
            // crosses a hole.
            const bool follows = previousEnd == nullptr
                || (line.text >= previousEnd && line.text - previousEnd <= 64);
            oneBlock = oneBlock && (line.storage & TextLine::kTextInSlab) != 0 && follows;
            previousEnd = line.text + line.length;
            out[done + i] = {line.text, static_cast<std::size_t>(line.length)};
        }
    }
    return count;
}

int CCorlaTextBuffer::GetLinesBytesFor(int first, int count, std::string_view* out,
    CHugeSource::CReader& reader, std::size_t maxBytes) const
{
    const int lines = CountLines();
    if (first < 0 || first >= lines || count <= 0)
        return 0;
    count = std::min(count, lines - first);
    if (!m_runs) {
        count = GetLinesBytes(first, count, out);
        std::size_t bytes = 0;
        for (int i = 0; i < count; ++i) {
            bytes += out[i].size();
            if (bytes > maxBytes)
                return i + 1;
        }
        return count;
    }
    reader.Bind(m_runs->SharedSource());
    reader.NewRead();
    std::size_t bytes = 0;
    for (int i = 0; i < count; ++i) {
        out[i] = m_runs->Bytes(first + i, reader);
        bytes += out[i].size();
        if (bytes > maxBytes)
            return i + 1;
    }
    return count;
}

std::string CCorlaTextBuffer::GetTextRange(
    CTextPos start, CTextPos end, std::string_view separator) const
{
    const int count = CountLines();
    if (count == 0)
        return {};
    if (end < start)
        std::swap(start, end);
    auto clamp = [&](CTextPos pos) {
        if (pos.line < 0)
            return CTextPos {0, 0};
        if (pos.line >= count)
            return CTextPos {GetLineLength(count - 1), count - 1};
        return CTextPos {std::clamp(pos.index, 0, GetLineLength(pos.line)), pos.line};
    };
    start = clamp(start);
    end = clamp(end);
    const CCodePage* cp = m_cp.load(std::memory_order_acquire);
    std::string text;
    std::string scratch;
    for (int line = start.line; line <= end.line; ++line) {
        std::string_view display = GetLineBytes(line);
        if (!cp->IsIdentity()) {
            scratch.clear();
            cp->ToDisplay(display, scratch);
            display = scratch;
        }
        const int from = line == start.line ? start.index : 0;
        const int to = line == end.line ? end.index : static_cast<int>(display.size());
        if (to > from)
            text.append(display.substr(
                static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
        if (line != end.line)
            text.append(separator);
    }
    return text;
}

std::uint64_t CCorlaTextBuffer::GetLinesSize(int first, int last) const
{
    first = std::max(first, 0);
    last = std::min(last, CountLines() - 1);
    std::uint64_t size = 0;
    if (!m_runs) {
        for (int line = first; line <= last; ++line) {
            const TextLine* t = LineAt(line);
            size += static_cast<std::uint64_t>(t->length) + LineEndText(t->end).size();
        }
        return size;
    }
    CHugeSource& source = m_runs->Source();
    m_runs->ForEach([&](std::int64_t index, const CLineRun& run) {
        const std::int64_t from = std::max<std::int64_t>(index, first);
        const std::int64_t to = std::min<std::int64_t>(index + run.count - 1, last);
        if (from > to)
            return;
        if (!run.IsOwned()) {
            const std::int64_t a = run.first + (from - index);
            const std::int64_t b = run.first + (to - index);
            size += source.LineEndOffset(b) - source.LineStart(a);
            return;
        }
        for (std::int64_t i = from; i <= to; ++i) {
            const TextLine* t = run.owned[static_cast<std::size_t>(i - index)];
            size += static_cast<std::uint64_t>(t->length) + LineEndText(t->end).size();
        }
    });
    return size;
}

int CCorlaTextBuffer::GetLineMark(int line) const
{
    if (line < 0 || line >= CountLines())
        return 0;
    if (m_runs && !m_runs->IsOwned(line))
        return 0; // marks own their lines
    return LineAt(line)->mark;
}

void CCorlaTextBuffer::SetCodePage(int codePage)
{
    {
        const CChangeLock change(*this);
        m_codePage = codePage;
        m_cp = &CCodePage::Get(codePage);
    }
    ChangeDone();
    if (m_editSink)
        m_editSink->OnStoredFormatChanged(codePage, m_lineEndStyle);
    // Line lengths read differently in UTF-8 and UTF-7, so the views measure again.
    if (CountLines() > 0)
        NotifyViews(nullptr, nullptr, UpdateFlags::LineWidths | UpdateFlags::LineCount, -1);
}

void CCorlaTextBuffer::SetLineEndStyle(int style)
{
    m_lineEndStyle = style;
    if (m_editSink)
        m_editSink->OnStoredFormatChanged(m_codePage, style);
}

bool CCorlaTextBuffer::IsValidPos(CTextPos pos) const
{
    return pos.line >= 0 && pos.line < CountLines() && pos.index >= 0
        && pos.index <= GetLineLength(pos.line);
}

bool CCorlaTextBuffer::CanChange() const
{
    return !m_readOnly && m_hold == nullptr && !IsSaving() && (!IsLoading() || m_runs)
        && CountLines() > 0;
}

bool CCorlaTextBuffer::RoomForLines(std::size_t lines)
{
    if (lines <= static_cast<std::size_t>(std::max(m_tuning.maxLines - CountLines(), 0)))
        return true;
    if (!m_toldTooManyLines && m_messages) {
        m_toldTooManyLines = m_stepOpen; // once for a Replace All, say
        m_messages->ShowFileMessage(IMessageSink::Message::TooManyLinesToInsert, GetFilePath());
    }
    return false;
}

bool CCorlaTextBuffer::HoldLines(ILinesHold* hold)
{
    if (m_hold != nullptr && m_hold != hold)
        return false;
    m_hold = hold;
    return true;
}

void CCorlaTextBuffer::DropLinesHold(ILinesHold* hold)
{
    if (m_hold == hold)
        m_hold = nullptr;
}

void CCorlaTextBuffer::ReleaseHold()
{
    if (ILinesHold* hold = std::exchange(m_hold, nullptr); hold != nullptr)
        hold->ReleaseLines();
}

void CCorlaTextBuffer::ChangeDone()
{
    ++m_changeCount;
}

CTextPos CCorlaTextBuffer::ToBytePos(CTextPos displayPos) const
{
    const CCodePage* cp = m_cp.load(std::memory_order_acquire);
    if (cp->KeepsLength())
        return displayPos;
    // In UTF-8 a Cyrillic letter takes two bytes, so display index 1 in a line of such letters is
    // byte offset 2. The line must exist, because GetLineBytes gives an empty view for one outside
    // the text.
    return {cp->ByteOffset(GetLineBytes(displayPos.line), displayPos.index), displayPos.line};
}

CTextPos CCorlaTextBuffer::ToDisplayPos(CTextPos bytePos) const
{
    const CCodePage* cp = m_cp.load(std::memory_order_acquire);
    if (cp->KeepsLength())
        return bytePos;
    return {cp->DisplayIndex(GetLineBytes(bytePos.line), bytePos.index), bytePos.line};
}

std::string CCorlaTextBuffer::RemoveStored(
    CTextPos start, CTextPos end, std::string* ends, CRunPiece* middle)
{
    const CChangeLock change(*this);
    TextLine* first = OwnLine(start.line);
    std::string removed;
    if (start.line == end.line) {
        removed.assign(
            first->text + start.index, static_cast<std::size_t>(end.index - start.index));
        std::memmove(first->text + start.index, first->text + end.index,
            static_cast<std::size_t>(first->length - end.index));
        first->length -= end.index - start.index;
        TellRemoved(start, end);
        return removed;
    }
    if (m_runs) {
        // With `middle` the lines between go out as runs, never as bytes: a deletion of
        // gigabytes costs a few runs, and its undo step keeps them.
        removed.append(
            first->text + start.index, static_cast<std::size_t>(first->length - start.index));
        if (ends)
            ends->push_back(static_cast<char>(first->end));
        if (!middle) {
            for (int line = start.line + 1; line < end.line; ++line) {
                const TextLine* t = LineAt(line);
                removed += "\r\n";
                removed.append(t->text, static_cast<std::size_t>(t->length));
                if (ends)
                    ends->push_back(static_cast<char>(t->end));
            }
        }
        CRunPiece cut = m_runs->Cut(start.line + 1, end.line - start.line - 1);
        if (middle)
            *middle = std::move(cut);
        TextLine* last = OwnLine(start.line + 1);
        first = OwnLine(start.line);
        removed += "\r\n";
        removed.append(last->text, static_cast<std::size_t>(end.index));
        const int tail = last->length - end.index;
        LineArray::EnsureCapacity(*first, start.index + tail, start.index);
        if (tail > 0)
            std::memcpy(
                first->text + start.index, last->text + end.index, static_cast<std::size_t>(tail));
        first->length = start.index + tail;
        first->end = last->end;
        const CRunPiece joined = m_runs->Cut(start.line + 1, 1);
        TellRemoved(start, end);
        return removed;
    }
    TextLine* last = LineAt(end.line);
    removed.append(
        first->text + start.index, static_cast<std::size_t>(first->length - start.index));
    for (int line = start.line + 1; line < end.line; ++line) {
        removed += "\r\n";
        removed.append(GetLineBytes(line));
    }
    removed += "\r\n";
    removed.append(last->text, static_cast<std::size_t>(end.index));
    if (ends) {
        for (int line = start.line; line < end.line; ++line)
            ends->push_back(static_cast<char>(LineAt(line)->end));
    }
    // The joined line is kept whole even past the insertion limit: nothing is lost. It ends
    // as the last line of the range did.
    const int tail = last->length - end.index;
    LineArray::EnsureCapacity(*first, start.index + tail, start.index);
    if (tail > 0)
        std::memcpy(
            first->text + start.index, last->text + end.index, static_cast<std::size_t>(tail));
    first->length = start.index + tail;
    first->end = last->end;
    m_lines.Remove(start.line + 1, end.line - start.line);
    TellRemoved(start, end);
    return removed;
}

CTextPos CCorlaTextBuffer::InsertStored(CTextPos pos, std::string_view bytes, std::string_view ends)
{
    const CChangeLock change(*this);
    TextLine* line = OwnLine(pos.line);
    if (!std::memchr(bytes.data(), '\r', bytes.size())) {
        const int n = static_cast<int>(bytes.size());
        LineArray::EnsureCapacity(*line, line->length + n, line->length);
        std::memmove(line->text + pos.index + n, line->text + pos.index,
            static_cast<std::size_t>(line->length - pos.index));
        if (n > 0)
            std::memcpy(line->text + pos.index, bytes.data(), bytes.size());
        line->length += n;
        const CTextPos end {pos.index + n, pos.line};
        if (m_editSink)
            m_editSink->OnStoredEdit({CStoredEdit::Kind::Insert, pos, end, bytes, {}, {}});
        return end;
    }
    std::vector<std::string_view> pieces;
    SplitLines(bytes, pieces);
    const std::string tail(
        line->text + pos.index, static_cast<std::size_t>(line->length - pos.index));
    const std::string_view head = pieces.front();
    LineArray::EnsureCapacity(*line, pos.index + static_cast<int>(head.size()), pos.index);
    if (!head.empty())
        std::memcpy(line->text + pos.index, head.data(), head.size());
    line->length = pos.index + static_cast<int>(head.size());

    // The line's own end stays after the tail; each break inserted gets the end recorded for
    // it (undo of a deletion), else the document's.
    const LineEnd tailEnd = line->end;
    const LineEnd made = LineEndOfStyle(m_lineEndStyle);
    const auto endOf = [&](int i) {
        return static_cast<std::size_t>(i) < ends.size()
            ? static_cast<LineEnd>(ends[static_cast<std::size_t>(i)])
            : made;
    };
    line->end = endOf(0);
    const int added = static_cast<int>(pieces.size()) - 1;
    std::vector<TextLine*> lines;
    lines.reserve(static_cast<std::size_t>(added));
    for (int i = 1; i < added; ++i) {
        lines.push_back(LineArray::NewLine(pieces[i].data(), static_cast<int>(pieces[i].size())));
        lines.back()->end = endOf(i);
    }
    lines.push_back(NewJoinedLine(pieces.back(), tail));
    lines.back()->end = tailEnd;
    if (m_runs)
        m_runs->Insert(pos.line + 1, lines.data(), added);
    else
        m_lines.Insert(pos.line + 1, lines.data(), added);
    const CTextPos end {static_cast<int>(pieces.back().size()), pos.line + added};
    if (m_editSink) {
        // The sink is told every break's end, also those left to the document's style, and
        // the bytes with "\r\n" breaks only (a lone "\r" broke a line here too).
        std::string told;
        told.reserve(bytes.size());
        std::string toldEnds;
        for (int i = 0; i <= added; ++i) {
            if (i > 0) {
                told += "\r\n";
                toldEnds.push_back(static_cast<char>(endOf(i - 1)));
            }
            told.append(pieces[static_cast<std::size_t>(i)]);
        }
        m_editSink->OnStoredEdit({CStoredEdit::Kind::Insert, pos, end, told, toldEnds, {}});
    }
    return end;
}

void CCorlaTextBuffer::InsertPiece(int line, CRunPiece&& piece)
{
    if (piece.Empty())
        return;
    const std::int64_t n = piece.LineCount();
    // The sink hears of the lines as the file's line numbers and owned bytes, copied out
    // before the runs move in.
    std::vector<CLinePiece> told;
    std::deque<std::string> texts;
    if (m_editSink) {
        piece.ForEach([&](const CLineRun& run) {
            CLinePiece p;
            if (!run.IsOwned()) {
                p.source = {run.first, run.count};
            } else {
                std::string& bytes = texts.emplace_back();
                std::string& ends = texts.emplace_back();
                for (std::size_t i = 0; i < run.owned.size(); ++i) {
                    if (i > 0)
                        bytes += "\r\n";
                    bytes.append(
                        run.owned[i]->text, static_cast<std::size_t>(run.owned[i]->length));
                    ends.push_back(static_cast<char>(run.owned[i]->end));
                }
                p.bytes = bytes;
                p.ends = ends;
            }
            told.push_back(p);
        });
    }
    {
        const CChangeLock change(*this);
        m_runs->Insert(line, std::move(piece));
    }
    if (m_editSink) {
        CStoredEdit edit;
        edit.kind = CStoredEdit::Kind::InsertLines;
        edit.start = {0, line};
        edit.end = {0, static_cast<int>(line + n)};
        edit.pieces = told;
        m_editSink->OnStoredEdit(edit);
    }
}

void CCorlaTextBuffer::TellRemoved(CTextPos start, CTextPos end)
{
    if (m_editSink)
        m_editSink->OnStoredEdit({CStoredEdit::Kind::Remove, start, end, {}, {}, {}});
}

void CCorlaTextBuffer::NotifyLineToChange(int line)
{
    ForEachView([&](ICorlaBufferListener* view) { view->OnLineToChange(line); });
}

// For an insertion, end is the position after the new text. For a deletion, both positions are
// those from before the change, so end may no longer exist when a view receives it.
void CCorlaTextBuffer::NotifyChange(
    ICorlaBufferListener* source, CUpdateHint::Kind kind, CTextPos start, CTextPos end)
{
    const CUpdateHint hint(kind, start, end);
    const UpdateFlags flags = start.line == end.line
        ? UpdateFlags::LineWidths | UpdateFlags::SingleLine
        : UpdateFlags::LineWidths | UpdateFlags::LineCount;
    NotifyViews(source, &hint, flags, start.line);
}

bool CCorlaTextBuffer::InsertText(ICorlaBufferListener* view, CTextPos pos, std::string_view text,
    UndoAction action, CTextPos* end)
{
    if (!CanChange() || !IsValidPos(pos))
        return false;
    if (text.empty()) {
        if (end)
            *end = pos;
        return true;
    }
    if (!RoomForLines(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\r'))))
        return false;
    const bool ownStep = !m_stepOpen;
    if (ownStep)
        BeginEditStep(false);
    const CCodePage& cp = *m_cp.load(std::memory_order_acquire);
    if (cp.GetKind() == CCodePage::Kind::Utf7) {
        InsertRegion(view, pos, text, action, end);
    } else {
        const CTextPos bytePos = ToBytePos(pos);
        std::string stored; // the stored bytes inserted, lines joined by "\r\n"
        CTextPos displayEnd;
        if (!std::memchr(text.data(), '\r', text.size())) {
            // Typing: one piece, no line added, nothing allocated for a short text.
            cp.FromDisplay(text, stored);
            const int room = std::max(0, m_tuning.maxLineLength - LineAt(pos.line)->length);
            if (static_cast<int>(stored.size()) > room)
                stored.resize(static_cast<std::size_t>(cp.FitPrefix(stored, room)));
            if (stored.empty()) {
                // A full line takes nothing: no change, so no undo step and no modified flag.
                if (end)
                    *end = pos;
                if (ownStep)
                    EndEditStep(view);
                return true;
            }
            displayEnd = {pos.index + cp.DisplayLength(stored), pos.line};
        } else {
            std::vector<std::string_view> pieces;
            SplitLines(text, pieces);
            const TextLine* line = LineAt(pos.line);
            const int head = bytePos.index;
            const int tail = line->length - bytePos.index;
            const int limit = m_tuning.maxLineLength;
            const std::size_t last = pieces.size() - 1;
            std::vector<std::string> lines(pieces.size());
            for (std::size_t i = 0; i < pieces.size(); ++i) {
                cp.FromDisplay(pieces[i], lines[i]);
                // The limit applies to what is inserted: bytes already in the line are never cut.
                const int room = std::max(0, limit - (i == 0 ? head : 0) - (i == last ? tail : 0));
                if (static_cast<int>(lines[i].size()) > room)
                    lines[i].resize(static_cast<std::size_t>(cp.FitPrefix(lines[i], room)));
            }
            stored = Join(lines);
            const int lastLength = cp.DisplayLength(lines[last]);
            displayEnd = last == 0 ? CTextPos {pos.index + lastLength, pos.line}
                                   : CTextPos {lastLength, pos.line + static_cast<int>(last)};
        }
        NotifyLineToChange(pos.line);
        const CTextPos byteEnd = InsertStored(bytePos, stored);
        ChangeDone();
        NotifyChange(view, CUpdateHint::Kind::Insert, pos, displayEnd);
        if (end)
            *end = displayEnd;
        UndoRecord record;
        record.flags = UndoRecord::kInsertion;
        record.start = bytePos;
        record.end = byteEnd;
        record.action = action;
        record.text = std::move(stored);
        Record(std::move(record));
    }
    if (ownStep)
        EndEditStep(view);
    return true;
}

bool CCorlaTextBuffer::DeleteText(
    ICorlaBufferListener* view, CTextPos start, CTextPos end, UndoAction action)
{
    if (!CanChange() || !IsValidPos(start) || !IsValidPos(end))
        return false;
    if (end < start)
        std::swap(start, end);
    if (start == end)
        return true;
    const bool ownStep = !m_stepOpen;
    if (ownStep)
        BeginEditStep(false);
    const CCodePage& cp = *m_cp.load(std::memory_order_acquire);
    if (cp.GetKind() == CCodePage::Kind::Utf7) {
        DeleteRegion(view, start, end, action);
    } else {
        const CTextPos byteStart = ToBytePos(start);
        const CTextPos byteEnd = ToBytePos(end);
        UndoRecord record;
        if (start.line == end.line)
            NotifyLineToChange(start.line);
        if (m_runs)
            record.lines = std::make_shared<CRunPiece>();
        std::string removed =
            RemoveStored(byteStart, byteEnd, &record.lineEnds, record.lines.get());
        ChangeDone();
        NotifyChange(view, CUpdateHint::Kind::Delete, start, end);
        record.start = byteStart;
        record.end = byteEnd;
        record.action = action;
        record.text = std::move(removed);
        Record(std::move(record));
    }
    if (ownStep)
        EndEditStep(view);
    return true;
}

bool CCorlaTextBuffer::ReplaceText(ICorlaBufferListener* view, CTextPos start, CTextPos end,
    std::string_view text, UndoAction action, CTextPos* inserted)
{
    if (!CanChange() || !IsValidPos(start) || !IsValidPos(end))
        return false;
    if (end < start)
        std::swap(start, end);
    const bool ownStep = !m_stepOpen;
    if (ownStep)
        BeginEditStep(false);
    const CCodePage& cp = *m_cp.load(std::memory_order_acquire);
    bool done = true;
    CTextPos after = start;
    if (start.line != end.line || cp.GetKind() == CCodePage::Kind::Utf7
        || (!text.empty() && std::memchr(text.data(), '\r', text.size()) != nullptr)) {
        done = (start == end || DeleteText(view, start, end, action))
            && InsertText(view, start, text, action, &after);
    } else {
        const CTextPos byteStart = ToBytePos(start);
        const int removed = ToBytePos(end).index - byteStart.index;
        const TextLine* line = LineAt(start.line);
        m_replaceBytes.clear();
        cp.FromDisplay(text, m_replaceBytes);
        // The limit applies to what is inserted: bytes already in the line are never cut.
        const int room = std::max(0, m_tuning.maxLineLength - (line->length - removed));
        if (static_cast<int>(m_replaceBytes.size()) > room)
            m_replaceBytes.resize(static_cast<std::size_t>(cp.FitPrefix(m_replaceBytes, room)));
        if (removed > 0 || !m_replaceBytes.empty()) {
            CReplacements& record = OpenReplacements(action);
            record.items.push_back({byteStart.line, byteStart.index, removed,
                static_cast<int>(m_replaceBytes.size())});
            record.removedBytes.append(
                line->text + byteStart.index, static_cast<std::size_t>(removed));
            record.insertedBytes += m_replaceBytes;
            after = SwapStored(view, byteStart, removed, m_replaceBytes);
        }
    }
    if (inserted)
        *inserted = after;
    if (ownStep)
        EndEditStep(view);
    return done;
}

CReplacements& CCorlaTextBuffer::OpenReplacements(UndoAction action)
{
    if (m_stepOpen && !m_newStepPending && !m_undo.empty()
        && m_undoPos == static_cast<int>(m_undo.size())) {
        UndoRecord& last = m_undo.back();
        if (last.replacements && last.action == action) {
            m_stepRecorded = true;
            return *last.replacements;
        }
    }
    UndoRecord record;
    record.action = action;
    record.replacements = std::make_unique<CReplacements>();
    Record(std::move(record));
    return *m_undo.back().replacements;
}

CTextPos CCorlaTextBuffer::SwapStored(
    ICorlaBufferListener* source, CTextPos at, int removed, std::string_view bytes)
{
    const CTextPos start = ToDisplayPos(at);
    if (removed > 0 || !bytes.empty()) {
        const CTextPos removedEnd {at.index + removed, at.line};
        const CTextPos oldEnd = removed > 0 ? ToDisplayPos(removedEnd) : start;
        if (ListReplacement(at, removed, start, oldEnd)) {
            if (removed > 0)
                RemoveStored(at, removedEnd);
            const CTextPos byteEnd = bytes.empty() ? at : InsertStored(at, bytes);
            ChangeDone();
            const CTextPos end = bytes.empty() ? start : ToDisplayPos(byteEnd);
            m_listHints.push_back(CUpdateHint::Replacement(start, oldEnd, end));
            ListInserted(bytes, static_cast<std::size_t>(end.index - start.index));
            return end;
        }
    }
    NotifyLineToChange(at.line);
    if (removed > 0 && !bytes.empty()) {
        // One notification for both halves: a Replace All sends one per replacement.
        const CTextPos oldEnd = ToDisplayPos({at.index + removed, at.line});
        RemoveStored(at, {at.index + removed, at.line});
        const CTextPos byteEnd = InsertStored(at, bytes);
        ChangeDone();
        const CTextPos end = ToDisplayPos(byteEnd);
        const CUpdateHint hint = CUpdateHint::Replacement(start, oldEnd, end);
        NotifyViews(source, &hint, UpdateFlags::LineWidths | UpdateFlags::SingleLine, at.line);
        return end;
    }
    if (removed > 0) {
        const CTextPos removedEnd {at.index + removed, at.line};
        const CTextPos oldEnd = ToDisplayPos(removedEnd);
        RemoveStored(at, removedEnd);
        ChangeDone();
        NotifyChange(source, CUpdateHint::Kind::Delete, start, oldEnd);
    }
    if (bytes.empty())
        return start;
    const CTextPos byteEnd = InsertStored(at, bytes);
    ChangeDone();
    const CTextPos end = ToDisplayPos(byteEnd);
    NotifyChange(source, CUpdateHint::Kind::Insert, start, end);
    return end;
}

// UTF-7: characters inside one base64 run share bytes, so the change re-encodes the
// characters from the start of the run it touches to its end; everything outside keeps its
// bytes, and the record keeps both forms of that region so undo restores them exactly.
bool CCorlaTextBuffer::InsertRegion(ICorlaBufferListener* view, CTextPos pos, std::string_view text,
    UndoAction action, CTextPos* end)
{
    const CCodePage& cp = *m_cp.load(std::memory_order_acquire);
    const std::string_view bytes = GetLineBytes(pos.line);
    const int safeStart = cp.SafeStart(bytes, pos.index);
    const int safeEnd = cp.SafeEnd(bytes, pos.index);
    const std::u32string prefix = cp.CodePoints(bytes, safeStart, pos.index);
    const std::u32string suffix = cp.CodePoints(bytes, pos.index, safeEnd);
    const CTextPos byteStart {cp.ByteOffset(bytes, safeStart), pos.line};
    const CTextPos byteEnd {cp.ByteOffset(bytes, safeEnd), pos.line};
    const int head = byteStart.index;
    const int tail = static_cast<int>(bytes.size()) - byteEnd.index;

    std::vector<std::string_view> pieces;
    SplitLines(text, pieces);
    const std::size_t last = pieces.size() - 1;
    std::vector<std::string> stored(pieces.size());
    std::vector<std::string> inserted(pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::u32string cps = CCodePage::DisplayCodePoints(pieces[i]);
        const int room =
            std::max(0, m_tuning.maxLineLength - (i == 0 ? head : 0) - (i == last ? tail : 0));
        auto encode = [&](std::size_t n) {
            std::u32string all = i == 0 ? prefix : std::u32string();
            all.append(cps, 0, n);
            if (i == last)
                all += suffix;
            std::string out;
            cp.Encode(all, out);
            return out;
        };
        // The longest part of the piece whose encoding fits.
        std::size_t lo = 0;
        std::size_t hi = cps.size();
        if (static_cast<int>(encode(hi).size()) > room) {
            while (lo < hi) {
                const std::size_t mid = (lo + hi + 1) / 2;
                if (static_cast<int>(encode(mid).size()) <= room)
                    lo = mid;
                else
                    hi = mid - 1;
            }
        } else {
            lo = hi;
        }
        stored[i] = encode(lo);
        inserted[i] = std::string(pieces[i].substr(0, lo));
    }
    if (last == 0 && inserted[0].empty()) {
        if (end)
            *end = pos; // a full line takes nothing
        return true;
    }
    auto region = std::make_unique<CUndoRegion>();
    region->codePage = cp.GetId();
    region->byteStart = byteStart;
    NotifyLineToChange(pos.line);
    region->before = RemoveStored(byteStart, byteEnd, &region->beforeEnds);
    region->after = Join(stored);
    InsertStored(byteStart, region->after);
    ChangeDone();
    const int lastLength = static_cast<int>(inserted[last].size());
    const CTextPos displayEnd = last == 0
        ? CTextPos {pos.index + lastLength, pos.line}
        : CTextPos {lastLength, pos.line + static_cast<int>(last)};
    region->displayStart = pos;
    region->displayEnd = displayEnd;
    NotifyChange(view, CUpdateHint::Kind::Insert, pos, displayEnd);
    if (end)
        *end = displayEnd;
    UndoRecord record;
    record.flags = UndoRecord::kInsertion;
    record.start = byteStart;
    record.end = EndOfText(byteStart, region->after);
    record.action = action;
    record.text = Join(inserted);
    record.region = std::move(region);
    Record(std::move(record));
    return true;
}

bool CCorlaTextBuffer::DeleteRegion(
    ICorlaBufferListener* view, CTextPos start, CTextPos end, UndoAction action)
{
    const CCodePage& cp = *m_cp.load(std::memory_order_acquire);
    const std::string_view first = GetLineBytes(start.line);
    const std::string_view last = GetLineBytes(end.line);
    const int safeStart = cp.SafeStart(first, start.index);
    const int safeEnd = cp.SafeEnd(last, end.index);
    std::u32string kept = cp.CodePoints(first, safeStart, start.index);
    kept += cp.CodePoints(last, end.index, safeEnd);
    const CTextPos byteStart {cp.ByteOffset(first, safeStart), start.line};
    const CTextPos byteEnd {cp.ByteOffset(last, safeEnd), end.line};
    std::string displayText = GetTextRange(start, end);

    auto region = std::make_unique<CUndoRegion>();
    region->codePage = cp.GetId();
    region->byteStart = byteStart;
    if (start.line == end.line)
        NotifyLineToChange(start.line);
    region->before = RemoveStored(byteStart, byteEnd, &region->beforeEnds);
    cp.Encode(kept, region->after);
    InsertStored(byteStart, region->after);
    ChangeDone();
    region->displayStart = start;
    region->displayEnd = end;
    NotifyChange(view, CUpdateHint::Kind::Delete, start, end);
    UndoRecord record;
    record.start = byteStart;
    record.end = byteEnd;
    record.action = action;
    record.text = std::move(displayText);
    record.region = std::move(region);
    Record(std::move(record));
    return true;
}

bool CCorlaTextBuffer::SetLineMark(int line, int mark)
{
    if (line < 0 || line >= CountLines() || m_hold != nullptr || IsSaving())
        return false;
    {
        // Owning the line changes a huge text's runs, which another thread may be reading.
        const std::lock_guard reading(m_readLock);
        OwnLine(line)->mark = mark;
    }
    NotifyViews(nullptr, nullptr, UpdateFlags::SingleLine | UpdateFlags::Gutter, line);
    return true;
}

bool CCorlaTextBuffer::MarkUnmarkedLine(int line, int mark)
{
    if (line < 0 || line >= CountLines() || m_hold != nullptr || IsSaving())
        return false;
    if (m_runs)
        return GetLineMark(line) != 0 || SetLineMark(line, mark);
    TextLine* text = m_lines.At(line);
    if (text->mark != 0)
        return true;
    {
        const std::lock_guard reading(m_readLock);
        text->mark = mark;
    }
    NotifyViews(nullptr, nullptr, UpdateFlags::SingleLine | UpdateFlags::Gutter, line);
    return true;
}

int CCorlaTextBuffer::FindNextMarkedLine(int line) const
{
    const int count = CountLines();
    if (count == 0)
        return -1;
    if (m_runs) {
        const std::vector<int> marked = HugeMarkedLines();
        if (marked.empty())
            return -1;
        const auto after = std::upper_bound(marked.begin(), marked.end(), line);
        return after != marked.end() ? *after : marked.front();
    }
    line = std::clamp(line, -1, count - 1);
    for (int i = line + 1; i < count; ++i)
        if (LineAt(i)->mark != 0)
            return i;
    for (int i = 0; i <= line; ++i)
        if (LineAt(i)->mark != 0)
            return i;
    return -1;
}

int CCorlaTextBuffer::FindPrevMarkedLine(int line) const
{
    const int count = CountLines();
    if (count == 0)
        return -1;
    if (m_runs) {
        const std::vector<int> marked = HugeMarkedLines();
        if (marked.empty())
            return -1;
        const auto before = std::lower_bound(marked.begin(), marked.end(), line);
        return before != marked.begin() ? *(before - 1) : marked.back();
    }
    line = std::clamp(line, 0, count);
    for (int i = line - 1; i >= 0; --i)
        if (LineAt(i)->mark != 0)
            return i;
    for (int i = count - 1; i >= line; --i)
        if (LineAt(i)->mark != 0)
            return i;
    return -1;
}

std::vector<int> CCorlaTextBuffer::HugeMarkedLines() const
{
    // Only owned lines carry marks (a mark owns its line).
    std::vector<int> marked;
    m_runs->ForEach([&](std::int64_t index, const CLineRun& run) {
        for (std::size_t i = 0; i < run.owned.size(); ++i)
            if (run.owned[i]->mark != 0)
                marked.push_back(static_cast<int>(index + static_cast<std::int64_t>(i)));
    });
    return marked;
}

void CCorlaTextBuffer::InitNew(int style)
{
    if (m_hasContent || CountLines() > 0)
        FreeAll();
    StartMonitor();
    ClearStopRequest();
    {
        const CChangeLock change(*this);
        m_lines.Append(LineArray::NewLine(nullptr, 0));
    }
    m_hasContent = true;
    m_readOnly = false;
    m_lineEndStyle = style;
    ResetUndo();
    SetModified(false);
    ChangeDone();
    if (m_editSink)
        m_editSink->OnStoredTextReset();
    NotifyViews(nullptr, nullptr, UpdateFlags::Reset, -1);
}

void CCorlaTextBuffer::FreeAll()
{
    ReleaseHold();
    StopSave();
    // The load first: a load that ends registers its file and starts the monitor, which must
    // then be stopped too.
    StopLoadAndWait();
    StopMonitor();
    m_hasContent = false;
    {
        const CChangeLock change(*this);
        m_lines.Clear();
        m_runs.reset();
    }
    {
        std::lock_guard guard(m_watchedLock);
        m_watchedSource.reset();
    }
    // The positions go with the records, so that no undo reaches into an empty text.
    ResetUndo();
    ChangeDone();
    if (m_editSink)
        m_editSink->OnStoredTextReset();
}

void CCorlaTextBuffer::BeginChangeBatch()
{
    if (m_batchDepth++ == 0) {
        TakeListsFromViews();
        ForEachView([](ICorlaBufferListener* view) { view->OnBatchBegun(); });
    }
}

void CCorlaTextBuffer::TakeListsFromViews()
{
    m_viewsTakeLists = !m_views.empty()
        && std::all_of(m_views.begin(), m_views.end(),
            [](const ICorlaBufferListener* view) { return view->TakesReplacementLists(); });
}

bool CCorlaTextBuffer::ListReplacement(CTextPos at, int removed, CTextPos start, CTextPos oldEnd)
{
    if (m_batchDepth == 0 || !m_viewsTakeLists || m_runs)
        return false;
    const CCodePage& cp = *m_cp.load(std::memory_order_acquire);
    if (cp.GetKind() == CCodePage::Kind::Utf7)
        return false;
    // A list is bounded, and its lines go one way, so that each line's replacements come
    // together (Replace All goes down the text, its undo up).
    constexpr std::size_t kListLimit = 256;
    if (!m_listHints.empty()) {
        const int last = m_listHints.back().GetStart().line;
        const int direction = at.line > last ? 1 : (at.line < last ? -1 : 0);
        if (m_listHints.size() >= kListLimit
            || (direction != 0 && m_listDirection != 0 && direction != m_listDirection)) {
            FlushReplacements();
        } else if (direction != 0) {
            m_listDirection = direction;
        }
    }
    const std::size_t mark = m_listRemoved.size();
    const std::string_view bytes(
        LineAt(at.line)->text + at.index, static_cast<std::size_t>(removed));
    if (cp.IsIdentity())
        m_listRemoved.append(bytes);
    else
        cp.ToDisplay(bytes, m_listRemoved);
    if (m_listRemoved.size() - mark != static_cast<std::size_t>(oldEnd.index - start.index)) {
        // Broken bytes at its edges read otherwise alone than within their line.
        m_listRemoved.resize(mark);
        return false;
    }
    return true;
}

void CCorlaTextBuffer::ListInserted(std::string_view bytes, std::size_t length)
{
    const CCodePage& cp = *m_cp.load(std::memory_order_acquire);
    const std::size_t mark = m_listInserted.size();
    if (cp.IsIdentity())
        m_listInserted.append(bytes);
    else
        cp.ToDisplay(bytes, m_listInserted);
    if (m_listInserted.size() - mark != length) {
        // Tabs make the views measure the line.
        m_listInserted.resize(mark);
        m_listInserted.append(length, '\t');
    }
}

void CCorlaTextBuffer::FlushReplacements()
{
    if (m_listHints.empty())
        return;
    m_listHints.swap(m_toldHints);
    m_listRemoved.swap(m_toldRemoved);
    m_listInserted.swap(m_toldInserted);
    m_listDirection = 0;
    ForEachView([&](ICorlaBufferListener* view) {
        view->OnReplacements(m_toldHints, m_toldRemoved, m_toldInserted);
    });
    m_toldHints.clear();
    m_toldRemoved.clear();
    m_toldInserted.clear();
}

void CCorlaTextBuffer::EndChangeBatch()
{
    CORLA_ASSERT(m_batchDepth > 0, return );
    if (--m_batchDepth == 0)
        ForEachView([](ICorlaBufferListener* view) { view->OnBatchEnded(); });
}

void CCorlaTextBuffer::AddView(ICorlaBufferListener* view)
{
    // The views there before hear of the replacements made before.
    FlushReplacements();
    if (view && std::find(m_views.begin(), m_views.end(), view) == m_views.end())
        m_views.push_back(view);
    TakeListsFromViews();
}

void CCorlaTextBuffer::RemoveView(ICorlaBufferListener* view)
{
    FlushReplacements();
    m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
    TakeListsFromViews();
}

void CCorlaTextBuffer::NotifyViews(
    ICorlaBufferListener* source, const CUpdateHint* hint, UpdateFlags flags, int line)
{
    // The view that made the change is called as well and can recognise its own change by source.
    ForEachView(
        [&](ICorlaBufferListener* view) { view->OnBufferChanged(source, hint, flags, line); });
}

} // namespace corla
