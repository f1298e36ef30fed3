#include "tests/text/BufferTestUtil.h"
#include "text/CorlaTextBuffer.h"

#include <gtest/gtest.h>

#include <iconv.h>
#include <random>
#include <string>
#include <vector>

namespace corla {
namespace {

using test::MakeBuffer;
using test::StoredLines;
using test::TestTuning;

// A reference model of the text: lines of characters, each with its stored bytes and its
// display character; and a history of whole texts, one per undo step.
struct CChar
{
    std::string bytes;
    char display = '?';
};
using CLine = std::vector<CChar>;
using CText = std::vector<CLine>;

// Turns one typed character, given in Windows-1251, into the bytes the buffer should store. For
// UTF-8, \xC6 becomes \xD0\x96: outLeft drops from 8 to 6, so two bytes are returned.
std::string ToCodePage(const char* iconvName, char display)
{
    const std::string in(1, display);
    if (std::string(iconvName) == "CP1251")
        return in;
    iconv_t cd = iconv_open(iconvName, "CP1251");
    char buf[8] = {};
    char* inPtr = const_cast<char*>(in.data());
    char* outPtr = buf;
    std::size_t inLeft = 1;
    std::size_t outLeft = sizeof(buf);
    iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    return std::string(buf, sizeof(buf) - outLeft);
}

// codePage goes to the buffer and iconvName to the model, so both must name the same encoding.
struct CModelCase
{
    const char* name;
    int codePage;
    const char* iconvName;
    std::vector<CChar> initialChars; // what the starting lines are made of
};

class CModel
{
public:
    explicit CModel(const CModelCase& c)
        : m_case(c)
    { }

    CText text;

    std::vector<std::string> Stored() const
    {
        std::vector<std::string> lines;
        for (const CLine& line : text) {
            std::string bytes;
            for (const CChar& ch : line)
                bytes += ch.bytes;
            lines.push_back(bytes);
        }
        return lines;
    }

    std::string Display(int line) const
    {
        std::string s;
        for (const CChar& ch : text[static_cast<std::size_t>(line)])
            s += ch.display;
        return s;
    }

    // Cuts the line at pos, appends the new characters and puts the cut tail after the last of
    // them. Only \r breaks a line, with a following \n taken as part of the break; a lone \n is an
    // ordinary character. Inserting "xy\r\nz" at index 1 of "ab" gives "axy" and "zb".
    void Insert(CTextPos pos, std::string_view display)
    {
        CLine& line = text[static_cast<std::size_t>(pos.line)];
        CLine tail(line.begin() + pos.index, line.end());
        line.erase(line.begin() + pos.index, line.end());
        CLine* current = &line;
        int lineIndex = pos.line;
        for (std::size_t i = 0; i < display.size(); ++i) {
            if (display[i] == '\r') {
                if (i + 1 < display.size() && display[i + 1] == '\n')
                    ++i;
                text.insert(text.begin() + lineIndex + 1, CLine());
                // Inserting into the outer vector may move its lines, so the pointer is fetched
                // again and the line reference must not be used from here on.
                current = &text[static_cast<std::size_t>(++lineIndex)];
                continue;
            }
            current->push_back({ToCodePage(m_case.iconvName, display[i]), display[i]});
        }
        current->insert(current->end(), tail.begin(), tail.end());
    }

    // Needs a not to be after b. The text after b is copied before the first line is cut, since
    // both may lie on one line: deleting 1 to 3 in "abcd" keeps "d" and gives "ad". On one line
    // the final erase covers an empty range.
    void Delete(CTextPos a, CTextPos b)
    {
        CLine& first = text[static_cast<std::size_t>(a.line)];
        CLine rest(text[static_cast<std::size_t>(b.line)].begin() + b.index,
            text[static_cast<std::size_t>(b.line)].end());
        first.erase(first.begin() + a.index, first.end());
        first.insert(first.end(), rest.begin(), rest.end());
        text.erase(text.begin() + a.line + 1, text.begin() + b.line + 1);
    }

private:
    // Only a reference is kept, so the case must outlive the model; the table entries do.
    const CModelCase& m_case;
};

// Entries are joined at random, so each must stay one character beside any other. A lone \xD0 in
// the UTF-8 row, for example, would merge with a following \x80. Characters with no Windows-1251
// counterpart show as '?' but keep their own bytes, and so do the invalid bytes \xFF and \x80.
const CModelCase kModelCases[] = {
    {"Windows1251", 1251, "CP1251", {{"a", 'a'}, {"\xC6", '\xC6'}, {"\n", '\n'}, {"\x98", '\x98'}}},
    {"Dos866", 866, "CP866", {{"a", 'a'}, {"\x86", '\xC6'}, {"\xB0", '?'}, {"\xF2", '\xAA'}}},
    {"Utf8", 65001, "UTF-8",
        {{"a", 'a'}, {"\xC3\xA9", '?'}, {"\xD0\x96", '\xC6'}, {"\xF0\x9F\x98\x80", '?'},
            {"\xFF", '?'}, {"\x80", '?'}}},
};

const char* const kTyped[] = {"a", "b", " ", "\xC6", "\xE9", "\n", "\r\n", "\r", "xy\r\nz", "\r\r"};

TEST(CCorlaTextBufferModel, RandomEditsUndoAndRedoMatchTheModel)
{
    for (const CModelCase& c : kModelCases) {
        for (const unsigned seed : {1u, 2u, 3u}) {
            SCOPED_TRACE(std::string(c.name) + " seed " + std::to_string(seed));
            std::mt19937 rng(seed);
            auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };

            CModel model(c);
            for (int l = 0; l < 4; ++l) {
                CLine line;
                for (int k = pick(6); k > 0; --k)
                    line.push_back(c.initialChars[static_cast<std::size_t>(
                        pick(static_cast<int>(c.initialChars.size())))]);
                model.text.push_back(line);
            }
            // A small growth step makes the line table grow and shrink often.
            auto buffer = MakeBuffer(model.Stored(), c.codePage, TestTuning(kMaxLineLength, 0, 3));
            const std::vector<std::string> original = model.Stored();
            ASSERT_EQ(StoredLines(*buffer), original);

            std::vector<CText> history {model.text};
            std::size_t at = 0;
            auto randomPos = [&] {
                const int line = pick(static_cast<int>(model.text.size()));
                return CTextPos {
                    pick(static_cast<int>(model.text[static_cast<std::size_t>(line)].size()) + 1),
                    line};
            };
            auto change = [&](bool& first, bool merge) {
                const int what = pick(3);
                if (what == 0) {
                    const CTextPos pos = randomPos();
                    const std::string text = kTyped[pick(static_cast<int>(std::size(kTyped)))];
                    ASSERT_TRUE(buffer->InsertText(nullptr, pos, text, UndoAction::Typing));
                    model.Insert(pos, text);
                } else if (what == 1) {
                    // Replacements in one step share a record while they stay within lines.
                    CTextPos a = randomPos();
                    CTextPos b = pick(2) == 0 ? CTextPos {randomPos().index, a.line} : randomPos();
                    b.index = std::min(b.index,
                        static_cast<int>(model.text[static_cast<std::size_t>(b.line)].size()));
                    if (b < a)
                        std::swap(a, b);
                    const std::string text = kTyped[pick(static_cast<int>(std::size(kTyped)))];
                    ASSERT_TRUE(buffer->ReplaceText(nullptr, a, b, text, UndoAction::Replace));
                    if (!(a == b))
                        model.Delete(a, b);
                    model.Insert(a, text);
                } else {
                    CTextPos a = randomPos();
                    CTextPos b = randomPos();
                    if (b < a)
                        std::swap(a, b);
                    ASSERT_TRUE(buffer->DeleteText(nullptr, a, b, UndoAction::Delete));
                    if (a == b)
                        return; // nothing recorded
                    model.Delete(a, b);
                }
                if (first && !(merge && at > 0)) {
                    history.resize(at + 1);
                    history.push_back(model.text);
                    ++at;
                } else {
                    history.resize(at + 1);
                    history[at] = model.text;
                }
                first = false;
            };

            for (int op = 0; op < 1200; ++op) {
                const int kind = pick(10);
                if (kind < 2) {
                    const bool undo = kind == 0;
                    const bool can = undo ? at > 0 : at + 1 < history.size();
                    ASSERT_EQ(undo ? buffer->CanUndo() : buffer->CanRedo(), can);
                    if (can) {
                        ASSERT_TRUE(undo ? buffer->Undo().has_value() : buffer->Redo().has_value());
                        at = undo ? at - 1 : at + 1;
                        model.text = history[at];
                    }
                } else if (kind < 5) {
                    const bool merge = pick(2) == 0;
                    bool first = true;
                    CEditStep step(*buffer, nullptr, merge);
                    for (int n = 1 + pick(3); n > 0; --n)
                        change(first, merge);
                } else {
                    bool first = true;
                    change(first, false);
                }
                ASSERT_EQ(StoredLines(*buffer), model.Stored()) << "op " << op;
                ASSERT_EQ(buffer->GetLineCount(), static_cast<int>(model.text.size()));
                const int line = pick(buffer->GetLineCount());
                ASSERT_EQ(buffer->GetLineChars(line), model.Display(line)) << "op " << op;
                ASSERT_EQ(buffer->GetLineLength(line),
                    static_cast<int>(model.text[static_cast<std::size_t>(line)].size()));
            }
            const std::vector<std::string> final = model.Stored();
            while (buffer->CanUndo())
                buffer->Undo();
            EXPECT_EQ(StoredLines(*buffer), original);
            EXPECT_FALSE(buffer->IsModified());
            while (buffer->CanRedo())
                buffer->Redo();
            EXPECT_EQ(StoredLines(*buffer), final);
        }
    }
}

} // namespace
} // namespace corla
