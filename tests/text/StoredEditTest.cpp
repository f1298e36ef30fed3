#include "text/StoredEdit.h"

#include "tests/text/BufferTestUtil.h"
#include "text/CorlaTextBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace corla {
namespace {

using test::CTempDir;
using test::MakeBuffer;
using test::StoredLines;

/// Keeps copies of every edit told, as a journal would.
class CEditCopy : public IStoredEditSink
{
public:
    struct CCopy
    {
        CStoredEdit::Kind kind;
        CTextPos start;
        CTextPos end;
        std::string bytes;
        std::string ends;
    };

    void OnStoredEdit(const CStoredEdit& edit) noexcept override
    {
        edits.push_back(
            {edit.kind, edit.start, edit.end, std::string(edit.bytes), std::string(edit.ends)});
    }
    void OnStoredTextReset() noexcept override { ++resets; }
    void OnStoredFormatChanged(int, int style) noexcept override { styles.push_back(style); }

    std::vector<CCopy> edits;
    std::vector<int> styles;
    int resets = 0;
};

std::string SavedBytes(CCorlaTextBuffer& buffer, const CTempDir& dir, const std::string& name)
{
    const std::string path = dir.Path() + "/" + name;
    EXPECT_TRUE(buffer.SaveToFile(path, -1, false));
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct CReplayCase
{
    const char* name;
    int codePage;
    std::vector<std::string> lines; // stored
};

const CReplayCase kReplayCases[] = {
    {"Windows1251", 1251, {"abc", "\xC6\xE9", "", "x\ny"}},
    {"Utf8", 65001, {"a\xD0\x96", "\xF0\x9F\x98\x80z", "\xFF"}},
    // Changes inside a base64 run re-encode their neighbours: a removal and an insertion each.
    {"Utf7", 65000, {"a+BBYEFg-b", "+BBY-", "plain"}},
};

const char* const kTyped[] = {"a", "\xC6", "\r\n", "\r", "xy\r\nz\r\n", "\n"};

// Edits, undo and redo, told to the sink and replayed in order on a copy of the text they
// started from, give the same bytes and line ends; the line-end style changes on the way.
TEST(StoredEdit, ReplayOfWhatWasToldGivesTheSameFile)
{
    CTempDir dir;
    for (const CReplayCase& c : kReplayCases) {
        for (const unsigned seed : {1u, 2u}) {
            SCOPED_TRACE(std::string(c.name) + " seed " + std::to_string(seed));
            std::mt19937 rng(seed);
            auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
            auto buffer = MakeBuffer(c.lines, c.codePage);
            auto copy = MakeBuffer(c.lines, c.codePage);
            CEditCopy sink;
            buffer->SetEditSink(&sink);
            auto randomPos = [&] {
                const int line = pick(buffer->GetLineCount());
                return CTextPos {pick(buffer->GetLineLength(line) + 1), line};
            };
            std::size_t replayed = 0;
            for (int op = 0; op < 400; ++op) {
                const int kind = pick(12);
                if (kind == 0) {
                    buffer->Undo();
                } else if (kind == 1) {
                    buffer->Redo();
                } else if (kind == 2) {
                    buffer->SetLineEndStyle(pick(3));
                } else if (kind < 7) {
                    const std::string text = kTyped[pick(static_cast<int>(std::size(kTyped)))];
                    ASSERT_TRUE(buffer->InsertText(nullptr, randomPos(), text, UndoAction::Typing));
                } else {
                    // Mostly short removals, so that the text keeps lines of every origin.
                    const CTextPos a = randomPos();
                    CTextPos b = a;
                    if (pick(3) == 0 && a.line + 1 < buffer->GetLineCount())
                        b = {pick(buffer->GetLineLength(a.line + 1) + 1), a.line + 1};
                    else
                        b.index = std::min(a.index + pick(3), buffer->GetLineLength(a.line));
                    ASSERT_TRUE(buffer->DeleteText(nullptr, a, b, UndoAction::Delete));
                }
                for (; replayed < sink.edits.size(); ++replayed) {
                    const CEditCopy::CCopy& e = sink.edits[replayed];
                    ASSERT_TRUE(
                        copy->ApplyStoredEdit({e.kind, e.start, e.end, e.bytes, e.ends, {}}));
                }
                ASSERT_EQ(StoredLines(*copy), StoredLines(*buffer)) << "op " << op;
                if (op % 40 == 39) { // the line ends too (a save syncs: not every time)
                    ASSERT_EQ(SavedBytes(*copy, dir, "copy"), SavedBytes(*buffer, dir, "made"))
                        << "op " << op;
                }
            }
            EXPECT_FALSE(sink.styles.empty());
            EXPECT_TRUE(copy->IsModified());
            EXPECT_FALSE(copy->CanUndo());
        }
    }
}

TEST(StoredEdit, AnEditThatDoesNotFitTheTextChangesNothing)
{
    using K = CStoredEdit::Kind;
    const CStoredEdit kBad[] = {
        {K::Insert, {0, 2}, {1, 2}, "x", {}, {}}, // no such line
        {K::Insert, {4, 0}, {5, 0}, "x", {}, {}}, // past the line's end
        {K::Insert, {0, 0}, {1, 1}, "a\r\nb", {}, {}}, // a break without its end
        {K::Insert, {0, 0}, {1, 1}, "a\rb", "\x03", {}}, // a lone carriage return
        {K::Insert, {0, 0}, {1, 1}, "a\r\nb", "\x09", {}}, // no such line end
        {K::Remove, {2, 1}, {1, 0}, {}, {}, {}}, // backwards
        {K::Remove, {0, 0}, {9, 1}, {}, {}, {}}, // past the end
        {K::InsertLines, {0, 1}, {0, 2}, {}, {}, {}}, // only for lines kept in their file
    };
    auto buffer = MakeBuffer({"abc", "de"});
    for (const CStoredEdit& edit : kBad) {
        EXPECT_FALSE(buffer->ApplyStoredEdit(edit));
        EXPECT_EQ(StoredLines(*buffer), (std::vector<std::string> {"abc", "de"}));
    }
    EXPECT_FALSE(buffer->IsModified());
}

TEST(StoredEdit, ALoadOrANewTextResetsTheSink)
{
    auto buffer = MakeBuffer({"abc"});
    CEditCopy sink;
    buffer->SetEditSink(&sink);
    buffer->InitNew();
    EXPECT_GE(sink.resets, 1);
    EXPECT_TRUE(sink.edits.empty());
}

} // namespace
} // namespace corla
