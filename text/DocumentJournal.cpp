#include "text/DocumentJournal.h"

#include "text/CorlaTextBuffer.h"

#include <chrono>

namespace corla {

const std::string CDocumentJournal::kNone;

namespace {

std::int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

CDocumentJournal::CDocumentJournal(CCorlaTextBuffer& buffer, std::string folder, std::string name,
    CJournalLimits limits, CJournalWriter::FailureHandler onFailure)
    : m_buffer(buffer)
    , m_folder(std::move(folder))
    , m_name(std::move(name))
    , m_limits(limits)
    , m_writer(std::make_unique<CJournalWriter>(std::move(onFailure), limits.syncInterval))
{
    if (!m_folder.empty() && m_folder.back() != '/')
        m_folder.push_back('/');
}

CDocumentJournal::~CDocumentJournal()
{
    m_writer->Stop();
}

void CDocumentJournal::SetOrigin(std::string path, std::string title, const CFileIdentity& identity)
{
    m_originPath = std::move(path);
    m_originTitle = std::move(title);
    m_origin = identity;
    m_origin.digestKind = CFileIdentity::Digest::None;
}

CJournalHeader CDocumentJournal::MakeHeader(bool editsOnly) const
{
    CJournalHeader header;
    header.path = m_originPath;
    header.title = m_originTitle;
    header.codePage = m_buffer.GetCodePage();
    header.lineEndStyle = m_buffer.GetLineEndStyle();
    header.editsOnly = editsOnly;
    header.identity = m_origin;
    header.createdMs = NowMs();
    return header;
}

std::uint64_t CDocumentJournal::TextSize() const
{
    std::uint64_t size = 0;
    const int n = m_buffer.GetLineCount();
    for (int i = 0; i < n; ++i)
        size += m_buffer.GetLineBytes(i).size() + 2;
    return size;
}

namespace {

/// Lines the edit added (fewer than 0: removed).
std::int64_t LinesAdded(const CStoredEdit& edit)
{
    switch (edit.kind) {
    case CStoredEdit::Kind::Insert:
    case CStoredEdit::Kind::InsertLines:
        return edit.end.line - edit.start.line;
    case CStoredEdit::Kind::Remove:
        return -(edit.end.line - edit.start.line);
    }
    return 0;
}

} // namespace

void CDocumentJournal::Begin(const CStoredEdit* edit)
{
    const bool takeEdit = edit != nullptr;
    // A file of many lines is measured by its size first, so that a huge text is never
    // walked line by line.
    // An edits-only journal holds every edit from the text it starts from, this one too; a
    // text begun on request has none to start from.
    const bool kept = m_keptInFile || m_buffer.IsHuge();
    m_editsOnly = kept
        || (takeEdit
            && ((m_origin.exists && m_origin.size > m_limits.fullTextLimit)
                || TextSize() > m_limits.fullTextLimit));
    std::string records;
    m_edits = takeEdit ? 1 : 0;
    if (!m_editsOnly) {
        // The text as it is, this edit included; checked by the writer.
        AppendTextRecord(records, m_buffer, m_edits, m_lastEdit, false);
        m_textSize = records.size();
    }
    m_path = m_folder + m_name + "-" + std::to_string(++m_serial) + ".journal";
    const bool digestWhole = !kept && m_origin.size <= m_limits.fullTextLimit;
    CJournalHeader header = MakeHeader(m_editsOnly);
    if (m_editsOnly && edit != nullptr)
        header.baseLines = m_buffer.GetLineCount() - LinesAdded(*edit);
    m_writer->Begin(m_path, std::move(header), m_origin.exists ? m_originPath : std::string(),
        std::move(records), m_limits.fullTextLimit, !digestWhole);
    m_active = true;
}

void CDocumentJournal::BeginNow()
{
    if (m_active || m_buffer.GetLineCount() == 0)
        return;
    try {
        Begin(nullptr);
    } catch (const std::bad_alloc&) {
        m_active = false;
    }
}

void CDocumentJournal::End()
{
    if (!m_active)
        return;
    m_writer->Discard();
    m_active = false;
}

void CDocumentJournal::CompactIfDue()
{
    if (m_editsOnly) {
        return; // without the whole text there is nothing shorter to write
    }
    const std::uint64_t size = m_writer->QueuedSize();
    if (size < m_limits.compactAt || size < 2 * m_textSize)
        return;
    std::string records;
    AppendTextRecord(records, m_buffer, m_edits, m_lastEdit, false);
    m_textSize = records.size();
    m_writer->Rewrite(MakeHeader(false), std::move(records));
}

void CDocumentJournal::OnStoredEdit(const CStoredEdit& edit) noexcept
{
    try {
        m_lastEdit = edit.kind == CStoredEdit::Kind::Remove ? edit.start : edit.end;
        if (!m_active) {
            Begin(&edit);
            if (!m_editsOnly)
                return; // the whole text holds this edit
        }
        ++m_edits;
        m_record.clear();
        AppendEditRecord(m_record, edit);
        m_writer->Append(m_record);
        CompactIfDue();
    } catch (const std::bad_alloc&) {
        // The journal cannot follow any more: better none than a wrong one.
        End();
    }
}

void CDocumentJournal::OnStoredTextReset() noexcept
{
    End();
}

void CDocumentJournal::OnStoredFormatChanged(int codePage, int lineEndStyle) noexcept
{
    if (!m_active)
        return;
    try {
        m_record.clear();
        AppendFormatRecord(m_record, codePage, lineEndStyle);
        m_writer->Append(m_record);
    } catch (const std::bad_alloc&) {
        End();
    }
}

void CDocumentJournal::OnStoredSaved(const std::string& path, int style) noexcept
{
    // A save in another style wrote other line ends than the text has: the next journal's
    // base is still this text, not that file.
    (void)style;
    End();
    try {
        std::string title;
        SetOrigin(path, title, StatIdentity(path));
    } catch (const std::bad_alloc&) {
        m_origin = {};
    }
}

} // namespace corla
