#pragma once

#include "text/JournalFormat.h"
#include "text/JournalWriter.h"

#include <cstdint>
#include <memory>
#include <string>

namespace corla {

class CCorlaTextBuffer;

struct CJournalLimits
{
    /// Texts up to this size (and not kept in their file) begin their journal with the whole
    /// text; bigger ones journal their edits only, and recovery needs the unchanged file.
    std::uint64_t fullTextLimit = std::uint64_t(64) << 20;
    /// A journal of a whole text is written afresh once it is past this and twice its text.
    std::uint64_t compactAt = std::uint64_t(16) << 20;
    std::chrono::milliseconds syncInterval {1000};
};

/// The recovery journal of one document's buffer: the buffer's edit sink (set it with
/// CCorlaTextBuffer::SetEditSink). A journal file begins at the first change after a load, a
/// new text or a save, and goes when the text is replaced (load, reload, close) or saved. UI
/// thread only; the file work runs on the writer's thread.
class CDocumentJournal : public IStoredEditSink
{
public:
    /// Journals go into `folder` (which must exist); `name` is the file name of the journals
    /// this document makes (unique among every instance's).
    CDocumentJournal(CCorlaTextBuffer& buffer, std::string folder, std::string name,
        CJournalLimits limits = {}, CJournalWriter::FailureHandler onFailure = {});
    /// Stops the writer after it wrote what it was given; the journal file stays unless it
    /// was discarded.
    ~CDocumentJournal() override;
    CDocumentJournal(const CDocumentJournal&) = delete;
    CDocumentJournal& operator=(const CDocumentJournal&) = delete;

    /// What the text now comes from: the file `path` (its `identity` as read or saved, no
    /// digest needed), or an untitled text named `title`. Taken at the next journal's start.
    void SetOrigin(std::string path, std::string title, const CFileIdentity& identity);
    /// The text's unedited lines stay in its file: edits only, always (a huge text's are, told
    /// or not).
    void SetKeptInFile(bool kept) { m_keptInFile = kept; }

    /// Begins a journal of the text as it is now (a recovered text that has no file of its
    /// own yet); nothing when one runs.
    void BeginNow();
    /// Removes the journal (the user gave up the changes, or they are saved).
    void End();

    bool IsActive() const { return m_active; }
    /// The file of the running journal; empty when none runs.
    const std::string& Path() const { return m_active ? m_path : kNone; }
    CJournalWriter& Writer() { return *m_writer; }

    // IStoredEditSink
    void OnStoredEdit(const CStoredEdit& edit) noexcept override;
    void OnStoredTextReset() noexcept override;
    void OnStoredFormatChanged(int codePage, int lineEndStyle) noexcept override;
    void OnStoredSaved(const std::string& path, int style) noexcept override;

private:
    static const std::string kNone;

    void Begin(const CStoredEdit* edit); // edit: the first one, made just now
    CJournalHeader MakeHeader(bool editsOnly) const;
    std::uint64_t TextSize() const;
    void CompactIfDue();

    CCorlaTextBuffer& m_buffer;
    std::string m_folder;
    std::string m_name;
    CJournalLimits m_limits;
    std::unique_ptr<CJournalWriter> m_writer;

    std::string m_originPath;
    std::string m_originTitle;
    CFileIdentity m_origin;
    bool m_keptInFile = false;

    bool m_active = false;
    bool m_editsOnly = false;
    std::string m_path;
    int m_serial = 0; // journals begun, for their names
    std::uint64_t m_textSize = 0; // at the last whole text written
    std::uint64_t m_edits = 0; // in the running journal
    CTextPos m_lastEdit; // where the last edit left the text
    std::string m_record; // reused for every record
};

} // namespace corla
