#pragma once

#include "text/CorlaTextBuffer.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace corla::test {

/// A folder for the files a test makes; removed with everything in it.
class CTempDir
{
public:
    CTempDir()
    {
        // mkdtemp writes the final name over the six X characters, so the pattern has to be a
        // writable array.
        char pattern[] = "/tmp/corla-text-XXXXXX";
        m_path = mkdtemp(pattern);
    }
    ~CTempDir() { std::system(("rm -rf '" + m_path + "'").c_str()); }
    // A copy would remove the folder while the other object still hands out paths in it.
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;

    std::string Write(const std::string& name, std::string_view bytes) const
    {
        const std::string path = m_path + "/" + name;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return path;
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

struct CNotification
{
    ICorlaBufferListener* source = nullptr;
    bool inBatch = false; // between OnBatchBegun and OnBatchEnded
    // Held by value so that it can be read after the notification has returned; empty stands for a
    // null pointer.
    std::optional<CUpdateHint> hint;
    UpdateFlags flags = UpdateFlags::None;
    int line = 0;
};

/// A view that remembers what the buffer told it.
class CRecordingView : public ICorlaBufferListener
{
public:
    void OnBufferChanged(
        ICorlaBufferListener* source, const CUpdateHint* hint, UpdateFlags flags, int line) override
    {
        CNotification n;
        n.source = source;
        n.inBatch = batchOpen;
        if (hint)
            n.hint = *hint;
        n.flags = flags;
        n.line = line;
        notes.push_back(n);
    }
    void AfterEditAction(UndoAction action, std::string_view text) override
    {
        afterEdits.emplace_back(action, std::string(text));
    }
    void OnBatchBegun() override
    {
        batchOpen = true;
        ++batches;
    }
    void OnBatchEnded() override { batchOpen = false; }

    bool batchOpen = false;
    int batches = 0; // batches begun
    std::vector<CNotification> notes;
    std::vector<std::pair<UndoAction, std::string>> afterEdits;
};

/// The lines in the display code page.
inline std::vector<std::string> DisplayLines(const CCorlaTextBuffer& buffer)
{
    std::vector<std::string> lines;
    for (int i = 0; i < buffer.GetLineCount(); ++i)
        lines.emplace_back(buffer.GetLineChars(i));
    return lines;
}

/// The lines as stored.
inline std::vector<std::string> StoredLines(const CCorlaTextBuffer& buffer)
{
    std::vector<std::string> lines;
    for (int i = 0; i < buffer.GetLineCount(); ++i)
        lines.emplace_back(buffer.GetLineBytes(i));
    return lines;
}

inline CBufferTuning TestTuning(
    int maxLineLength = kMaxLineLength, int undoLimit = 0, int growthStep = 16)
{
    CBufferTuning tuning;
    tuning.growthStep = growthStep;
    tuning.maxLineLength = maxLineLength;
    tuning.undoLimit = undoLimit;
    tuning.defaultCodePage = kDisplayCodePage;
    return tuning;
}

/// A new, unmodified buffer whose lines hold exactly `stored` (no carriage returns in them),
/// read in `codePage`, with an empty history.
inline std::unique_ptr<CCorlaTextBuffer> MakeBuffer(const std::vector<std::string>& stored,
    int codePage = kDisplayCodePage, const CBufferTuning& tuning = TestTuning())
{
    auto buffer = std::make_unique<CCorlaTextBuffer>(tuning);
    // InsertText cuts at maxLineLength, so the limit is lifted while the text goes in. A test can
    // thus start with a 12-byte line under a limit of 10.
    CBufferTuning unlimited = tuning;
    unlimited.maxLineLength = 1 << 30;
    buffer->SetTuning(unlimited);
    buffer->InitNew(kLineEndDos);
    std::string text;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        if (i > 0)
            text += "\r\n";
        text += stored[i];
    }
    buffer->InsertText(nullptr, {0, 0}, text, UndoAction::Unknown);
    buffer->ResetUndo();
    buffer->SetModified(false);
    // Switched after the insertion: with the default code page of TestTuning the bytes went in
    // unconverted, and from here on they are only read differently.
    buffer->SetCodePage(codePage);
    buffer->SetTuning(tuning);
    return buffer;
}

} // namespace corla::test
