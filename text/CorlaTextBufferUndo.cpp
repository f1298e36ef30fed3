#include "platform/Assert.h"
#include "text/CodePage.h"
#include "text/CorlaTextBuffer.h"
#include "text/HugeSource.h"
#include "text/LineRuns.h"

#include <algorithm>
#include <limits>

namespace corla {

namespace {

/// The end of stored `text` (lines joined by "\r\n") placed at `start`.
CTextPos EndOfStored(CTextPos start, std::string_view text)
{
    CTextPos end = start;
    std::size_t from = 0;
    for (;;) {
        const std::size_t br = text.find("\r\n", from);
        if (br == std::string_view::npos) {
            end.index += static_cast<int>(text.size() - from);
            return end;
        }
        ++end.line;
        end.index = 0;
        from = br + 2;
    }
}

} // namespace

void CCorlaTextBuffer::BeginEditStep(bool merge)
{
    // Steps do not nest: an inner step would close the outer one early.
    CORLA_ASSERT(!m_stepOpen, return );
    m_stepOpen = true;
    m_newStepPending = m_undoPos == 0 || !merge;
    m_toldTooManyLines = false;
}

void CCorlaTextBuffer::EndEditStep(ICorlaBufferListener* view)
{
    CORLA_ASSERT(m_stepOpen, return );
    bool recorded = m_stepRecorded;
    m_stepRecorded = false;
    // Only a step that recorded something calls back: an empty step (a paste of nothing)
    // must not repeat the automatic indentation of an older change.
    if (view && recorded && m_undoPos > 0) {
        // Changes the view makes in its callback become a step of their own, so one undo takes
        // back only them and leaves the user's edit.
        m_newStepPending = true;
        const UndoRecord& last = m_undo[static_cast<std::size_t>(m_undoPos - 1)];
        // Action and text are copied first, because the callback may record changes, and growing
        // or trimming m_undo would leave `last` dangling.
        const UndoAction action = last.action;
        const std::string text = RecordDisplayText(last);
        view->AfterEditAction(action, text);
        recorded = recorded || m_stepRecorded;
        m_stepRecorded = false;
    }
    m_stepOpen = false;
    if (recorded)
        UpdateModifiedFromPosition();
}

void CCorlaTextBuffer::Record(UndoRecord record)
{
    // A new change ends the redo history; a saved state inside it can no longer be reached.
    if (m_undoPos < static_cast<int>(m_undo.size())) {
        if (m_savedPos > m_undoPos)
            m_savedPos = -1;
        m_undo.erase(m_undo.begin() + m_undoPos, m_undo.end());
    }
    const int limit = m_tuning.undoLimit;
    if (limit > 0 && static_cast<int>(m_undo.size()) >= limit) {
        auto next = std::find_if(
            m_undo.begin() + 1, m_undo.end(), [](const UndoRecord& r) { return r.StartsStep(); });
        const int dropped = static_cast<int>(next - m_undo.begin());
        m_undo.erase(m_undo.begin(), next);
        m_undoPos -= dropped;
        m_savedPos = m_savedPos >= dropped ? m_savedPos - dropped : -1;
    }
    if (m_newStepPending || m_undo.empty())
        record.flags |= UndoRecord::kStepStart;
    // The step's name travels with each record, so that naming the step to undo needs no walk
    // back through a step of millions of records.
    record.stepAction = record.StartsStep() ? record.action : m_undo.back().stepAction;
    m_newStepPending = false;
    m_undo.push_back(std::move(record));
    m_undoPos = static_cast<int>(m_undo.size());
    m_stepRecorded = true;
    UpdateModifiedFromPosition();
}

std::string CCorlaTextBuffer::RecordDisplayText(const UndoRecord& record) const
{
    if (record.region)
        return record.text;
    const CCodePage& cp = *m_cp.load(std::memory_order_acquire);
    if (cp.IsIdentity())
        return record.text;
    // Converted line by line, so that the "\r\n" separators never pass through the code page.
    std::string display;
    std::string_view rest = record.text;
    for (;;) {
        const std::size_t br = rest.find("\r\n");
        cp.ToDisplay(rest.substr(0, br), display);
        if (br == std::string_view::npos)
            break;
        display += "\r\n";
        rest.remove_prefix(br + 2);
    }
    return display;
}

CTextPos CCorlaTextBuffer::ApplyReplacements(const CReplacements& replacements, bool undo)
{
    const std::string_view removedBytes = replacements.removedBytes;
    const std::string_view insertedBytes = replacements.insertedBytes;
    CTextPos pos;
    if (undo) {
        // Last first: each one then meets the text just as it left it.
        std::size_t removedAt = removedBytes.size();
        for (auto item = replacements.items.rbegin(); item != replacements.items.rend(); ++item) {
            removedAt -= static_cast<std::size_t>(item->removed);
            pos = SwapStored(nullptr, {item->index, item->line}, item->inserted,
                removedBytes.substr(removedAt, static_cast<std::size_t>(item->removed)));
        }
        return pos;
    }
    std::size_t insertedAt = 0;
    for (const CReplacements::Item& item : replacements.items) {
        pos = SwapStored(nullptr, {item.index, item.line}, item.removed,
            insertedBytes.substr(insertedAt, static_cast<std::size_t>(item.inserted)));
        insertedAt += static_cast<std::size_t>(item.inserted);
    }
    return pos;
}

CTextPos CCorlaTextBuffer::ApplyRecord(const UndoRecord& record, bool undo)
{
    if (record.replacements)
        return ApplyReplacements(*record.replacements, undo);
    const bool removeInserted = record.IsInsertion() == undo;
    if (record.region) {
        const CUndoRegion& region = *record.region;
        const std::string& present = undo ? region.after : region.before;
        const std::string& wanted = undo ? region.before : region.after;
        const std::string& wantedEnds = undo ? region.beforeEnds : region.afterEnds;
        const CTextPos presentEnd = EndOfStored(region.byteStart, present);
        if (region.byteStart.line == presentEnd.line)
            NotifyLineToChange(presentEnd.line);
        if (region.codePage == m_cp.load(std::memory_order_acquire)->GetId()) {
            RemoveStored(region.byteStart, presentEnd);
            InsertStored(region.byteStart, wanted, wantedEnds);
            ChangeDone();
            NotifyChange(nullptr,
                removeInserted ? CUpdateHint::Kind::Delete : CUpdateHint::Kind::Insert,
                region.displayStart, region.displayEnd);
            return removeInserted ? region.displayStart : region.displayEnd;
        }
        // The code page changed since the change was made: swap the exact bytes and describe
        // the change by what they read as now.
        const CTextPos start = ToDisplayPos(region.byteStart);
        const CTextPos oldEnd = ToDisplayPos(presentEnd);
        RemoveStored(region.byteStart, presentEnd);
        ChangeDone();
        NotifyChange(nullptr, CUpdateHint::Kind::Delete, start, oldEnd);
        const CTextPos newEnd = ToDisplayPos(InsertStored(region.byteStart, wanted, wantedEnds));
        ChangeDone();
        NotifyChange(nullptr, CUpdateHint::Kind::Insert, start, newEnd);
        return removeInserted ? start : newEnd;
    }
    if (removeInserted) {
        const CTextPos start = ToDisplayPos(record.start);
        const CTextPos end = ToDisplayPos(record.end);
        if (record.start.line == record.end.line)
            NotifyLineToChange(record.start.line);
        if (m_runs) {
            // A deletion done again keeps its lines as runs again; an insertion taken back
            // needs none (its record holds the bytes).
            CRunPiece middle;
            RemoveStored(record.start, record.end, nullptr, &middle);
            if (!record.IsInsertion())
                record.lines = std::make_shared<CRunPiece>(std::move(middle));
        } else {
            RemoveStored(record.start, record.end);
        }
        ChangeDone();
        NotifyChange(nullptr, CUpdateHint::Kind::Delete, start, end);
        return start;
    }
    NotifyLineToChange(record.start.line);
    CTextPos byteEnd = InsertStored(record.start, record.text, record.lineEnds);
    if (m_runs && record.lines && !record.lines->Empty()) {
        InsertPiece(record.start.line + 1, std::move(*record.lines));
        record.lines.reset();
        byteEnd = record.end;
    }
    ChangeDone();
    const CTextPos start = ToDisplayPos(record.start);
    const CTextPos end = ToDisplayPos(byteEnd);
    NotifyChange(nullptr, CUpdateHint::Kind::Insert, start, end);
    return end;
}

bool CCorlaTextBuffer::InsertOwnedLines(const CStoredEdit& edit)
{
    const int count = m_lines.GetCount();
    if (edit.start.index != 0 || edit.start.line < 0 || edit.start.line > count
        || edit.pieces.empty())
        return false;
    // Lines kept in their file are for documents that keep them there.
    std::size_t total = 0;
    for (const CLinePiece& piece : edit.pieces) {
        if (piece.source.count != 0 || piece.ends.empty())
            return false;
        std::size_t breaks = 0;
        for (std::size_t at = piece.bytes.find('\r'); at != std::string_view::npos;
             at = piece.bytes.find('\r', at + 1)) {
            if (at + 1 >= piece.bytes.size() || piece.bytes[at + 1] != '\n')
                return false;
            ++breaks;
        }
        if (breaks + 1 != piece.ends.size()
            || std::any_of(piece.ends.begin(), piece.ends.end(), [](char e) {
                   return static_cast<unsigned char>(e) > static_cast<unsigned char>(LineEnd::LfCr);
               }))
            return false;
        total += piece.ends.size();
    }
    if (total > static_cast<std::size_t>(std::max(m_tuning.maxLines - count, 0))
        || edit.end != CTextPos {0, edit.start.line + static_cast<int>(total)})
        return false;
    std::vector<TextLine*> lines;
    lines.reserve(total);
    for (const CLinePiece& piece : edit.pieces) {
        std::size_t from = 0;
        for (const char end : piece.ends) {
            std::size_t to = piece.bytes.find("\r\n", from);
            if (to == std::string_view::npos)
                to = piece.bytes.size();
            lines.push_back(
                LineArray::NewLine(piece.bytes.data() + from, static_cast<int>(to - from)));
            lines.back()->end = static_cast<LineEnd>(end);
            from = to + 2;
        }
    }
    {
        const CChangeLock change(*this);
        m_lines.Insert(edit.start.line, lines.data(), static_cast<int>(total));
    }
    ChangeDone();
    if (m_editSink)
        m_editSink->OnStoredEdit(edit);
    NotifyViews(
        nullptr, nullptr, UpdateFlags::LineWidths | UpdateFlags::LineCount, edit.start.line);
    return true;
}

bool CCorlaTextBuffer::ApplyStoredEdit(const CStoredEdit& edit)
{
    if (!CanChange())
        return false;
    const int count = CountLines();
    const auto fits = [&](CTextPos pos) {
        return pos.line >= 0 && pos.line < count && pos.index >= 0
            && pos.index <= LineAt(pos.line)->length;
    };
    switch (edit.kind) {
    case CStoredEdit::Kind::Insert: {
        if (!fits(edit.start))
            return false;
        std::size_t breaks = 0;
        for (std::size_t at = edit.bytes.find('\r'); at != std::string_view::npos;
             at = edit.bytes.find('\r', at + 1)) {
            if (at + 1 >= edit.bytes.size() || edit.bytes[at + 1] != '\n')
                return false;
            ++breaks;
        }
        if (edit.ends.size() != breaks
            || breaks > static_cast<std::size_t>(std::max(m_tuning.maxLines - count, 0))
            || std::any_of(edit.ends.begin(), edit.ends.end(), [](char e) {
                   return static_cast<unsigned char>(e) > static_cast<unsigned char>(LineEnd::LfCr);
               }))
            return false;
        const CTextPos start = ToDisplayPos(edit.start);
        const CTextPos byteEnd = InsertStored(edit.start, edit.bytes, edit.ends);
        ChangeDone();
        NotifyChange(nullptr, CUpdateHint::Kind::Insert, start, ToDisplayPos(byteEnd));
        break;
    }
    case CStoredEdit::Kind::Remove: {
        if (!fits(edit.start) || !fits(edit.end) || edit.end < edit.start)
            return false;
        const CTextPos start = ToDisplayPos(edit.start);
        const CTextPos end = ToDisplayPos(edit.end);
        RemoveStored(edit.start, edit.end);
        ChangeDone();
        NotifyChange(nullptr, CUpdateHint::Kind::Delete, start, end);
        break;
    }
    case CStoredEdit::Kind::InsertLines: {
        if (!m_runs) {
            if (!InsertOwnedLines(edit))
                return false;
            break;
        }
        // A huge text's: source lines by their numbers in its file, owned lines by bytes.
        if (edit.start.index != 0 || edit.start.line < 0 || edit.start.line > count)
            return false;
        const std::int64_t sourceLines = m_runs->Source().StoredLines();
        CRunPiece piece;
        std::int64_t added = 0;
        for (const CLinePiece& p : edit.pieces) {
            CLineRun run;
            if (p.source.count > 0) {
                if (p.source.first < 0 || p.source.first + p.source.count > sourceLines)
                    return false;
                run.first = p.source.first;
                run.count = p.source.count;
            } else {
                std::vector<std::string_view> lines;
                std::size_t from = 0;
                for (;;) {
                    const std::size_t br = p.bytes.find("\r\n", from);
                    lines.push_back(
                        p.bytes.substr(from, br == std::string_view::npos ? br : br - from));
                    if (br == std::string_view::npos)
                        break;
                    from = br + 2;
                }
                if (lines.size() != p.ends.size()
                    || std::any_of(p.ends.begin(), p.ends.end(), [](char e) {
                           return static_cast<unsigned char>(e)
                               > static_cast<unsigned char>(LineEnd::LfCr);
                       }))
                    return false;
                run.count = static_cast<std::int64_t>(lines.size());
                for (std::size_t i = 0; i < lines.size(); ++i) {
                    TextLine* line =
                        LineArray::NewLine(lines[i].data(), static_cast<int>(lines[i].size()));
                    line->end = static_cast<LineEnd>(p.ends[i]);
                    run.owned.push_back(line);
                }
            }
            added += run.count;
            piece.Append(std::move(run));
        }
        if (added + count > m_tuning.maxLines
            || edit.end != CTextPos {0, static_cast<int>(edit.start.line + added)})
            return false;
        InsertPiece(edit.start.line, std::move(piece));
        ChangeDone();
        NotifyChange(nullptr, CUpdateHint::Kind::Insert, {0, edit.start.line},
            {0, static_cast<int>(edit.start.line + added)});
        break;
    }
    }
    ResetUndo();
    m_savedPos = -1;
    UpdateModifiedFromPosition();
    return true;
}

std::optional<CTextPos> CCorlaTextBuffer::Undo()
{
    // Refused while the text may not change: moving the position without the text would
    // leave history and text apart.
    if (!CanUndo() || !CanChange())
        return std::nullopt;
    const CChangeBatch batch(*this);
    CTextPos pos;
    for (;;) {
        --m_undoPos;
        const UndoRecord& record = m_undo[static_cast<std::size_t>(m_undoPos)];
        pos = ApplyRecord(record, true);
        if (record.StartsStep() || m_undoPos == 0)
            break;
    }
    UpdateModifiedFromPosition();
    return pos;
}

void CCorlaTextBuffer::DropRedo()
{
    if (m_undoPos >= static_cast<int>(m_undo.size()))
        return;
    if (m_savedPos > m_undoPos)
        m_savedPos = -1;
    m_undo.erase(m_undo.begin() + m_undoPos, m_undo.end());
}

std::optional<CTextPos> CCorlaTextBuffer::Redo()
{
    if (!CanRedo() || !CanChange())
        return std::nullopt;
    const CChangeBatch batch(*this);
    const int count = static_cast<int>(m_undo.size());
    CTextPos pos;
    do {
        pos = ApplyRecord(m_undo[static_cast<std::size_t>(m_undoPos)], false);
        ++m_undoPos;
    } while (m_undoPos < count && !m_undo[static_cast<std::size_t>(m_undoPos)].StartsStep());
    UpdateModifiedFromPosition();
    return pos;
}

std::optional<UndoAction> CCorlaTextBuffer::GetUndoAction() const
{
    if (!CanUndo())
        return std::nullopt;
    return m_undo[static_cast<std::size_t>(m_undoPos - 1)].stepAction;
}

std::optional<UndoAction> CCorlaTextBuffer::GetRedoAction() const
{
    if (!CanRedo())
        return std::nullopt;
    return m_undo[static_cast<std::size_t>(m_undoPos)].action;
}

void CCorlaTextBuffer::SetModified(bool modified)
{
    // The owner is told even if the value is the same; UpdateModifiedFromPosition filters out
    // repeats.
    m_modified = modified;
    if (m_owner)
        m_owner->OnModifiedChanged(modified);
}

void CCorlaTextBuffer::UpdateModifiedFromPosition()
{
    // Undoing back to the saved position clears the modified state again. A saved position of -1
    // never matches, so the text then stays modified until MarkSaved or ResetUndo.
    const bool modified = m_undoPos != m_savedPos;
    if (modified != m_modified)
        SetModified(modified);
}

void CCorlaTextBuffer::MarkSaved()
{
    m_savedPos = m_undoPos;
    SetModified(false);
}

void CCorlaTextBuffer::ResetUndo()
{
    m_undo.clear();
    m_undoPos = 0;
    // The present text becomes the saved state, but m_modified is left alone, so the caller has to
    // reset it.
    m_savedPos = 0;
    m_stepOpen = false;
    m_newStepPending = false;
    m_stepRecorded = false;
}

} // namespace corla
