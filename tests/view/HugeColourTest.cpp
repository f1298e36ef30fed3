#include "ViewFixture.h"
#include "framework/UiDispatcher.h"
#include "syntax/SyntaxScheme.h"
#include "tests/text/LoadTestUtil.h"
#include "view/LineStates.h"

#include <QElapsedTimer>
#include <QImage>

#include <fstream>

namespace corla::test {
namespace {

/// A view that counts the lines whose states it parses on this thread.
class CCountingView : public CCorlaTextView
{
public:
    std::string name;
    std::string DocumentPathName() const override { return name; }
    void ParseLineStates(unsigned startState, int first, int count, int* states) override
    {
        parsed += count;
        CCorlaTextView::ParseLineStates(startState, first, count, states);
    }
    int parsed = 0;
};

class HugeColour : public ViewFixture
{
protected:
    /// `text` loaded as a huge text (its lines stay in the file), no scheme chosen yet.
    CCountingView& OpenHuge(const std::string& name, const std::string& text, bool huge = true)
    {
        CSchemeCatalog::Program().Discover(CORLA_SHIPPED_SYNTAX);
        const std::string path = m_folder + "/" + name;
        {
            std::ofstream out(path, std::ios::binary);
            out << text;
        }
        m_view.reset();
        m_buffer = std::make_unique<CCorlaTextBuffer>();
        m_buffer->SetUiDispatcher(&UiDispatcher());
        CLoadSaveSettings settings;
        settings.createOpenThread = false;
        settings.autosaveAfter = 0;
        settings.hugeFileBytes = huge ? 1 : 0;
        m_buffer->SetLoadSaveSettings(settings);
        auto* view = new CCountingView;
        view->name = path;
        m_view.reset(view);
        view->AttachBuffer(m_buffer.get());
        view->show();
        EXPECT_TRUE(m_buffer->StartLoad(path, kLineEndDetect));
        EXPECT_EQ(m_buffer->IsHuge(), huge);
        SetViewportCells(4, 30);
        return *view;
    }
    void Choose(CCorlaTextView& view, const char* scheme)
    {
        const auto& names = CSchemeCatalog::Program().Names();
        const auto it = std::find(names.begin(), names.end(), scheme);
        ASSERT_NE(it, names.end()) << scheme;
        view.SelectSyntaxScheme(20462 + static_cast<int>(it - names.begin()));
        ASSERT_TRUE(view.Scheme().IsLoaded());
    }
    QImage Render()
    {
        QImage image;
        m_view->RenderRows(image);
        return image;
    }
    /// Lets the worker run to its end (thirty seconds at most); with `scroll`, the rows are
    /// painted at other places meanwhile, which reads lines on this thread too.
    void RunStatesAhead(CCorlaTextView& view, bool scroll = false)
    {
        QElapsedTimer timer;
        timer.start();
        int top = 0;
        while (view.IsComputingStatesAhead() && timer.elapsed() < 30000) {
            if (scroll) {
                top = (top + 7919) % std::max(1, view.LineCount() - 4);
                view.ScrollToTopLine(top, true, true);
                Render();
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
};

/// Every line's end state parsed from the top, line by line, on the view's display text.
std::vector<unsigned> StatesFromTheTop(CCorlaTextView& view)
{
    std::vector<unsigned> states;
    unsigned state = 0;
    int none = 0;
    for (int i = 0; i < view.LineCount(); ++i) {
        state = ParseSchemeLine(view.Scheme(), view.LineText(i), state, nullptr, 0, none);
        states.push_back(state);
    }
    return states;
}

/// The states the view gives for every known line (from its blocks' states).
std::vector<unsigned> KnownStates(CCorlaTextView& view)
{
    std::vector<unsigned> states;
    for (int i = 0; i < view.KnownStatesEnd(); ++i) {
        states.push_back(view.GetLineEndState(i));
    }
    return states;
}

/// `lines` lines repeating `pattern`, whose length is prime to the block's, so that its
/// constructs cross block boundaries at every place.
std::string Repeat(const std::vector<const char*>& pattern, int lines)
{
    std::string text;
    for (int i = 0; i < lines; ++i) {
        text += pattern[static_cast<std::size_t>(i) % pattern.size()];
        text += "\r\n";
    }
    return text;
}

struct CSchemeCase
{
    const char* scheme;
    std::vector<const char*> pattern;
};

const CSchemeCase kSchemeCases[] = {
    {"C-C++",
        {"int a = 1; /* open", "still", "in", "the comment */ x = 2;", "s = \"a\\", "b\" // c\\",
            "carried", "t = '\\'';", "/* one */ return;", "  # define y \"z", "w"}},
    {"Python",
        {"def f():", "    s = \"\"\"open", "    more", "    end\"\"\"", "    # note",
            "    t = '''x", "y'''", "    return 1"}},
    {"HTML",
        {"<p class=\"a\">", "<!-- open", "still -->", "<b>x</b>", "<!-- a -->", "<i>y</i>", "<!--",
            "-->"}},
};

// The states a huge text keeps per block give, for every line, the state a full parse from the
// top gives: comments, strings and continued lines crossing block boundaries, in several
// schemes. The worker computes them while rows are painted elsewhere, and they take bytes per
// block, not per line.
TEST_F(HugeColour, StatesFromBlocksEqualAFullParse)
{
    const int kLines = 40000;
    for (const CSchemeCase& c : kSchemeCases) {
        CCountingView& view = OpenHuge("f.txt", Repeat(c.pattern, kLines));
        ASSERT_GE(view.LineCount(), kLines);
        EXPECT_FALSE(view.Scheme().IsLoaded()); // none is chosen for a huge text
        Choose(view, c.scheme);
        RunStatesAhead(view, true);
        ASSERT_EQ(view.KnownStatesEnd(), view.LineCount()) << c.scheme;
        const std::vector<unsigned> full = StatesFromTheTop(view);
        EXPECT_GT(
            std::count_if(full.begin(), full.end(), [](unsigned s) { return s != 0; }), kLines / 20)
            << c.scheme;
        const std::vector<unsigned> known = KnownStates(view);
        ASSERT_EQ(known.size(), full.size()) << c.scheme;
        const auto differ = std::mismatch(known.begin(), known.end(), full.begin());
        EXPECT_EQ(differ.first, known.end())
            << c.scheme << ": line " << (differ.first - known.begin()) << " gives "
            << (differ.first == known.end() ? 0 : *differ.first) << ", not "
            << (differ.second == full.end() ? 0 : *differ.second);
        const std::size_t bound = sizeof(int)
            * (static_cast<std::size_t>(kLines) / CLineStates::kStateBlock + 2
                + 2 * CLineStates::kWindowLines);
        EXPECT_LE(view.StatesHeldBytes(), bound) << c.scheme;
    }
    // The same text held in memory keeps a state per line.
    CCountingView& normal = OpenHuge("g.txt", Repeat(kSchemeCases[0].pattern, kLines), false);
    Choose(normal, "C-C++");
    RunStatesAhead(normal);
    ASSERT_EQ(normal.KnownStatesEnd(), normal.LineCount());
    EXPECT_GE(normal.StatesHeldBytes(), sizeof(int) * kLines);
}

// An edit drops the states from its line on; the worker computes them again, equal to a full
// parse of the edited text, and again after undo.
TEST_F(HugeColour, EditsInvalidateFromTheirLine)
{
    CCountingView& view = OpenHuge("e.txt", Repeat(kSchemeCases[0].pattern, 30000));
    Choose(view, "C-C++");
    RunStatesAhead(view);
    ASSERT_EQ(view.KnownStatesEnd(), view.LineCount());
    const std::vector<unsigned> before = StatesFromTheTop(view);
    struct CEdit
    {
        int line;
        const char* text;
    };
    // The first leaves the state its line starts in as it was: the line above ends outside a
    // comment, its block's start is inside one.
    const CEdit edits[] = {
        {20007, "x "}, {20007, "/*"}, {64, "\"\\"}, {12345, "a */\r\nb /*\r\n"}, {0, "*/"}};
    for (const CEdit& e : edits) {
        ASSERT_TRUE(m_buffer->InsertText(nullptr, {0, e.line}, e.text, UndoAction::Typing));
        EXPECT_LE(view.KnownStatesEnd(), e.line) << e.text;
        RunStatesAhead(view);
        ASSERT_EQ(view.KnownStatesEnd(), view.LineCount()) << e.text;
        const std::vector<unsigned> edited = StatesFromTheTop(view);
        EXPECT_EQ(KnownStates(view), edited) << e.text;
        EXPECT_NE(edited, before) << e.text;
    }
    for (std::size_t i = 0; i < std::size(edits); ++i) {
        m_buffer->Undo();
    }
    RunStatesAhead(view);
    ASSERT_EQ(view.KnownStatesEnd(), view.LineCount());
    EXPECT_EQ(KnownStates(view), before);
}

// Right after a jump to the end of a huge text, the rows show without colours and no line is
// parsed on this thread; once the worker has passed they are coloured from the nearest block's
// state with a parse of a block at most, as a full parse colours them.
TEST_F(HugeColour, TheEndWaitsForTheWorkerAndThenParsesABlockAtMost)
{
    std::string text = "/* never closed\r\n";
    for (int i = 0; i < 200000; ++i) {
        text += "int x = 1; return x;\r\n";
    }
    CCountingView& view = OpenHuge("far.cpp", text);
    // The worker is held at its first read until the waiting rows are painted: on a busy
    // machine it could otherwise pass the end first.
    std::unique_lock held = m_buffer->LockLinesForReading();
    Choose(view, "C-C++");
    view.parsed = 0;
    view.ScrollToTopLine(view.LineCount() - 4, true, true);
    const QImage waiting = Render();
    EXPECT_EQ(view.parsed, 0);
    held.unlock();
    RunStatesAhead(view);
    ASSERT_EQ(view.KnownStatesEnd(), view.LineCount());
    const QImage coloured = Render();
    EXPECT_NE(waiting, coloured);
    EXPECT_LE(view.parsed, CLineStates::kStateBlock + 8);
    view.parsed = 0;
    view.ScrollToTopLine(100000, true, true);
    Render();
    EXPECT_LE(view.parsed, CLineStates::kStateBlock + 8);
    EXPECT_EQ(view.GetLineEndState(view.LineCount() - 1), unsigned {LS_COMMENT});
    // Without the worker the same rows are parsed here, and look the same.
    view.SetStatesWorkerAllowed(false);
    m_buffer->InsertText(nullptr, {0, 1}, " ", UndoAction::Typing);
    view.ScrollToTopLine(view.LineCount() - 4, true, true);
    EXPECT_EQ(Render(), coloured);
}

// Saving under a new name moves the text to the saved file (the lines stay, their reads
// change): a pass under way then goes on from where it was and ends with every state known.
TEST_F(HugeColour, ASaveThatMovesTheTextDuringThePass)
{
    CCountingView& view = OpenHuge("save.cpp", Repeat(kSchemeCases[0].pattern, 200000));
    std::unique_lock held = m_buffer->LockLinesForReading(); // the pass waits at its first read
    Choose(view, "C-C++");
    QCoreApplication::processEvents(); // the pass starts
    ASSERT_TRUE(view.IsComputingStatesAhead());
    held.unlock();
    ASSERT_TRUE(m_buffer->SaveToFile(m_folder + "/saved.cpp", -1, true));
    RunStatesAhead(view);
    ASSERT_EQ(view.KnownStatesEnd(), view.LineCount());
    EXPECT_EQ(KnownStates(view), StatesFromTheTop(view));
}

// Closing the view while the worker's pass over a huge text runs ends the pass first.
TEST_F(HugeColour, ClosingTheViewDuringThePass)
{
    CCountingView& view = OpenHuge("close.cpp", Repeat(kSchemeCases[0].pattern, 200000));
    std::unique_lock held = m_buffer->LockLinesForReading(); // the pass waits at its first read
    Choose(view, "C-C++");
    QCoreApplication::processEvents(); // the pass starts
    ASSERT_TRUE(view.IsComputingStatesAhead());
    held.unlock();
    m_view.reset();
    m_buffer.reset();
}

} // namespace
} // namespace corla::test
