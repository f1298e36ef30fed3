#include "ViewFixture.h"
#include "framework/Document.h"
#include "framework/UiDispatcher.h"
#include "syntax/SyntaxScheme.h"
#include "tests/text/LoadTestUtil.h"
#include "view/CorlaView.h"

#include <QElapsedTimer>
#include <QImage>

#include <chrono>
#include <fstream>

namespace corla::test {
namespace {

/// A view whose document has the name the test gives it.
class CNamedView : public CCorlaTextView
{
public:
    std::string name;
    std::string DocumentPathName() const override { return name; }
};

class TextViewSyntax : public ViewFixture
{
protected:
    CNamedView& OpenNamed(const std::string& name, const std::string& text)
    {
        CSchemeCatalog::Program().Discover(CORLA_SHIPPED_SYNTAX);
        Open({""}, 4, 30, false);
        auto* view = new CNamedView;
        view->name = name;
        m_view.reset(view);
        m_buffer->InsertText(nullptr, {0, 0}, text, UndoAction::Typing);
        view->AttachBuffer(m_buffer.get());
        // A face whose glyphs the offscreen painter is known to draw, whatever "Courier"
        // resolves to on this machine.
        CFontDescription font;
        font.faceName = "DejaVu Sans Mono";
        view->ApplyFont(font);
        view->show();
        SetViewportCells(4, 30);
        view->clearFocus();
        return *view;
    }
    QImage Render()
    {
        QImage image;
        m_view->RenderRows(image);
        return image;
    }
    /// Pixels near `colour` in cells `from` to `to` (on screen) of row `row`. Glyph edges are
    /// blended with the background, so a channel may be off by a little.
    int Count(const QImage& image, int row, int from, int to, QColor colour)
    {
        const int g = m_view->GutterWidth();
        const int w = m_view->CharWidth();
        const int h = m_view->LineHeight();
        int count = 0;
        for (int y = row * h; y < (row + 1) * h; ++y) {
            for (int x = g + from * w; x < g + (to + 1) * w; ++x) {
                const QColor c = image.pixelColor(x, y);
                const bool near = std::abs(c.red() - colour.red()) <= 12
                    && std::abs(c.green() - colour.green()) <= 12
                    && std::abs(c.blue() - colour.blue()) <= 12;
                count += near ? 1 : 0;
            }
        }
        return count;
    }
    static int SchemeId(const char* name)
    {
        const auto& names = CSchemeCatalog::Program().Names();
        const auto it = std::find(names.begin(), names.end(), name);
        EXPECT_NE(it, names.end()) << name;
        return 20462 + static_cast<int>(it - names.begin());
    }

    const QColor kNormal {60, 60, 60};
    const QColor kKeyword1 {0, 0, 255};
    const QColor kKeyword2 {0, 0, 150};
    const QColor kComment {0, 128, 0};
    const QColor kNumber {0, 128, 128}; // the C/C++ scheme's own number colour
};

TEST_F(TextViewSyntax, KeywordsCommentsAndNumbersShowInTheirColours)
{
    CNamedView& view = OpenNamed("/data/x.cpp", "int x = 42 ;\r\n/* note\r\nstill */ return");
    const QImage image = Render();
    EXPECT_EQ(view.GetSyntaxCommand(), SchemeId("C-C++"));
    struct Expect
    {
        const char* what;
        int row, from, to;
        QColor colour;
        bool present;
    };
    const Expect cells[] = {
        {"int as a type", 0, 0, 2, kKeyword2, true},
        {"x as text", 0, 4, 4, kNormal, true},
        {"x not a keyword", 0, 4, 4, kKeyword2, false},
        {"42 as a number", 0, 8, 9, kNumber, true},
        {"comment opener", 1, 0, 6, kComment, true},
        {"comment carried on", 2, 0, 7, kComment, true},
        {"text after the comment", 2, 9, 14, kKeyword1, true},
        {"keyword not in comment colour", 2, 9, 14, kComment, false},
    };
    for (const Expect& e : cells) {
        EXPECT_EQ(Count(image, e.row, e.from, e.to, e.colour) > 0, e.present) << e.what;
    }
    // The cache's state for the comment's line matches what the painter carried.
    EXPECT_EQ(view.GetLineEndState(1), unsigned {LS_COMMENT});
    EXPECT_EQ(view.GetLineEndState(2), 0u);
    // Another scheme drops the states the old one left in the cache.
    view.SelectSyntaxScheme(20460);
    EXPECT_EQ(view.GetLineEndState(1), 0u);
    view.SelectSyntaxScheme(SchemeId("C-C++"));
    EXPECT_EQ(view.GetLineEndState(1), unsigned {LS_COMMENT});
}

TEST_F(TextViewSyntax, ChoiceWaitsForANameAndFollowsRenamesAndTheChooser)
{
    CNamedView& view = OpenNamed("", "return 1");
    QImage image = Render();
    EXPECT_EQ(view.GetSyntaxCommand(), 20461);
    EXPECT_EQ(Count(image, 0, 0, 5, kKeyword1), 0);

    view.name = "/data/script.py";
    view.OnBufferChanged(nullptr, nullptr, UpdateFlags::DocumentName, -1);
    EXPECT_EQ(view.GetSyntaxCommand(), SchemeId("Python"));
    image = Render();
    EXPECT_GT(Count(image, 0, 0, 5, kKeyword1), 0);

    view.SelectSyntaxScheme(20460);
    EXPECT_FALSE(view.Scheme().IsLoaded());
    image = Render();
    EXPECT_EQ(Count(image, 0, 0, 5, kKeyword1), 0);
    EXPECT_GT(Count(image, 0, 0, 5, kNormal), 0);

    view.SelectSyntaxScheme(20461);
    EXPECT_EQ(view.GetSyntaxCommand(), SchemeId("Python"));

    view.name = "/data/notes.unknown";
    view.OnBufferChanged(nullptr, nullptr, UpdateFlags::DocumentName, -1);
    EXPECT_EQ(view.GetSyntaxCommand(), 20460);
    EXPECT_FALSE(view.Scheme().IsLoaded());
}

// An opened file is named after its load began; the scheme is chosen then, not at a paint.
TEST_F(TextViewSyntax, ADocumentsViewChoosesWhenTheDocumentIsNamed)
{
    CSchemeCatalog::Program().Discover(CORLA_SHIPPED_SYNTAX);
    Open({"return 1"}, 4, 30, false);
    CDocument document;
    auto* view = new CCorlaView(&document, m_buffer.get());
    m_view.reset(view);
    view->OnInitialUpdate();
    EXPECT_EQ(view->GetSyntaxCommand(), 20461);
    EXPECT_FALSE(view->Scheme().IsLoaded());

    document.SetPathName(QStringLiteral("/data/script.py"), false);
    EXPECT_EQ(view->GetSyntaxCommand(), SchemeId("Python"));
    EXPECT_TRUE(view->Scheme().IsLoaded());

    // A chosen scheme stays when only the title changes.
    view->SelectSyntaxScheme(20460);
    document.SetModifiedFlag(true);
    EXPECT_EQ(view->GetSyntaxCommand(), 20460);
    m_view.reset(); // before its document
}

/// Every line's end state parsed from the top by the full scan, on the view's display text.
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

/// Lets the worker (or the idle slices) run until they are done, thirty seconds at most.
void RunStatesAhead(CCorlaTextView& view)
{
    QElapsedTimer timer;
    timer.start();
    while (view.IsComputingStatesAhead() && timer.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

/// The cached states, read without parsing: each line below KnownStatesEnd().
std::vector<unsigned> KnownStates(CCorlaTextView& view)
{
    std::vector<unsigned> states;
    for (int i = 0; i < view.KnownStatesEnd(); ++i) {
        states.push_back(view.GetLineEndState(i));
    }
    return states;
}

// States are computed ahead in idle slices: equal to the states from the top, started again
// from a changed line, in UTF-8 documents (read converted) as in single-byte ones.
TEST_F(TextViewSyntax, StatesComputedAheadEqualTheStatesFromTheTopAndFollowEdits)
{
    std::string text;
    const char* const kLines[] = {"int a = 1; /* open", "\xd0\xbf\xd1\x80\xd0\xb8 */ x",
        "s = \"\xd0\\\" \xe4\xb8\xad\";", "  # define y \"", "t = \"a\\", "b\" // c",
        "'\xd1\x8f' /* \xff */ q", "return 2;"};
    // More lines than one step of the slices takes at most (65,536).
    for (int i = 0; i < 80000; ++i) {
        text += kLines[i % 8];
        text += "\r\n";
    }
    for (int codePage : {1251, 65001}) {
        CNamedView& view = OpenNamed("/data/big.cpp", text);
        m_buffer->SetCodePage(codePage);
        ASSERT_TRUE(view.Scheme().IsLoaded());
        // Laying out the window may have let slices run; a change at the top starts them again.
        m_buffer->InsertText(nullptr, {0, 0}, " ", UndoAction::Typing);
        EXPECT_EQ(view.KnownStatesEnd(), 0);
        ASSERT_TRUE(view.IsComputingStatesAhead());
        // A slice stops at its budget: with none, after one step of lines.
        EXPECT_TRUE(view.ComputeStatesAhead(0));
        EXPECT_GT(view.KnownStatesEnd(), 0);
        EXPECT_LE(view.KnownStatesEnd(), 1 << 16);
        RunStatesAhead(view);
        EXPECT_FALSE(view.IsComputingStatesAhead());
        ASSERT_EQ(view.KnownStatesEnd(), view.LineCount());
        EXPECT_EQ(KnownStates(view), StatesFromTheTop(view)) << codePage;

        // An open comment in the middle changes every state after it.
        m_buffer->InsertText(nullptr, {0, 20007}, "/*", UndoAction::Typing);
        EXPECT_LE(view.KnownStatesEnd(), 20007);
        EXPECT_TRUE(view.IsComputingStatesAhead());
        RunStatesAhead(view);
        ASSERT_EQ(view.KnownStatesEnd(), view.LineCount());
        const std::vector<unsigned> edited = StatesFromTheTop(view);
        EXPECT_EQ(KnownStates(view), edited) << codePage;
        EXPECT_EQ(edited[20007], unsigned {LS_COMMENT});
        m_buffer->Undo();
        RunStatesAhead(view);
        ASSERT_EQ(view.KnownStatesEnd(), view.LineCount());
        EXPECT_EQ(KnownStates(view), StatesFromTheTop(view)) << codePage;
    }
}

// While colouring is paused (a load runs and the setting asks for no colours then) lines parse
// to 0; once it resumes, the states are the scheme's again, also for lines seen meanwhile and
// for those the worker computed meanwhile.
TEST_F(TextViewSyntax, StatesTakenWhileColouringIsPausedAreDroppedWhenItResumes)
{
    struct CPausableView : CNamedView
    {
        bool IsColouringPaused() const override { return paused; }
        bool paused = true;
    };
    CSchemeCatalog::Program().Discover(CORLA_SHIPPED_SYNTAX);
    Open({""}, 4, 30, false);
    auto* view = new CPausableView;
    view->name = "/data/x.cpp";
    m_view.reset(view);
    m_buffer->InsertText(nullptr, {0, 0}, "/* a\r\nb\r\nc\r\nd */ e", UndoAction::Typing);
    view->AttachBuffer(m_buffer.get());
    ASSERT_TRUE(view->Scheme().IsLoaded());
    EXPECT_EQ(view->GetLineEndState(2), 0u);
    RunStatesAhead(*view);
    EXPECT_EQ(view->GetLineEndState(2), 0u);
    view->paused = false;
    EXPECT_EQ(view->GetLineEndState(2), unsigned {LS_COMMENT});
    EXPECT_EQ(view->GetLineEndState(1), unsigned {LS_COMMENT});
    EXPECT_EQ(view->GetLineEndState(3), 0u);
}

/// Gives the file a few kilobytes at a time, slowly, so that lines arrive in several blocks.
// The worker computes states while a load runs, following the lines as they come, and they
// equal the states from the top once it ends.
TEST_F(TextViewSyntax, StatesAreComputedDuringALoadAndAfterIt)
{
    struct CLoadView : CNamedView
    {
        void OnLinesAppended(int count) override
        {
            CCorlaTextView::OnLinesAppended(count);
            ++blocks;
            aheadDuringLoad = aheadDuringLoad || IsComputingStatesAhead();
        }
        void OnLoadFinished() override
        {
            CCorlaTextView::OnLoadFinished();
            finished = true;
        }
        int blocks = 0;
        bool aheadDuringLoad = false;
        bool finished = false;
    };
    CSchemeCatalog::Program().Discover(CORLA_SHIPPED_SYNTAX);
    WriteSettings("[FileWorks]\nOpenBlockSize=500\nCreateOpenThread=1\n");
    const std::string path = m_folder + "/big.cpp";
    {
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < 6000; ++i) {
            out << (i % 3 == 0   ? "int a; /* open "
                    : i % 3 == 1 ? "b */ \"s\\"
                                 : "t\" x")
                << i << "\r\n";
        }
    }
    m_buffer = std::make_unique<CCorlaTextBuffer>();
    m_buffer->SetUiDispatcher(&UiDispatcher());
    static CTricklingFileSystem slow(3ms, 8192); // outlives the fixture's buffer
    m_buffer->SetFileSystem(&slow);
    auto* view = new CLoadView;
    view->name = path;
    m_view.reset(view);
    view->AttachBuffer(m_buffer.get());
    ASSERT_TRUE(view->Scheme().IsLoaded());
    view->show();
    ASSERT_TRUE(m_buffer->StartLoad(path, -1));
    QElapsedTimer timer;
    timer.start();
    while (!view->finished && timer.elapsed() < 30000) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    ASSERT_TRUE(view->finished);
    EXPECT_GE(view->blocks, 1);
    EXPECT_TRUE(view->aheadDuringLoad);
    RunStatesAhead(*view);
    ASSERT_EQ(view->KnownStatesEnd(), 6000);
    EXPECT_EQ(KnownStates(*view), StatesFromTheTop(*view));
}

// Edits while the worker's pass runs restart it from the changed line; once it has ended the
// states equal the states from the top.
TEST_F(TextViewSyntax, EditsDuringTheWorkersPassEndInTheStatesFromTheTop)
{
    std::string text;
    const char* const kLines[] = {
        "int a = 1; /* open", "b */ x", "s = \"q\\\" r\";", "t = \"a\\", "b\" // c", "return 2;"};
    for (int i = 0; i < 200000; ++i) {
        text += kLines[i % 6];
        text += "\r\n";
    }
    CNamedView& view = OpenNamed("/data/edits.cpp", text);
    ASSERT_TRUE(view.Scheme().IsLoaded());
    unsigned seed = 11;
    for (int round = 0; round < 30; ++round) {
        seed = seed * 1103515245u + 12345u;
        const int line = static_cast<int>((seed >> 8) % 200000u);
        m_buffer->InsertText(nullptr, {0, line}, round % 3 ? "/*" : "*/\r\n", UndoAction::Typing);
        EXPECT_LE(view.KnownStatesEnd(), line);
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < static_cast<qint64>(seed % 5)) {
            QCoreApplication::processEvents();
        }
    }
    RunStatesAhead(view);
    ASSERT_EQ(view.KnownStatesEnd(), view.LineCount());
    EXPECT_EQ(KnownStates(view), StatesFromTheTop(view));
}

// A load into the buffer while the worker's pass runs over its old text gives the new text's
// states; closing the view while a pass runs ends the pass first.
TEST_F(TextViewSyntax, ALoadOrClosingTheViewDuringThePass)
{
    std::string text;
    for (int i = 0; i < 200000; ++i) {
        text += i % 2 ? "x /* a\r\n" : "y */ \"b\r\n";
    }
    CNamedView& view = OpenNamed(m_folder + "/load.cpp", text);
    const std::string path = m_folder + "/load.cpp";
    {
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < 100000; ++i) {
            out << (i % 3 ? "q \" /* s\r\n" : "*/ // t\\\r\n");
        }
    }
    CLoadSaveSettings settings;
    settings.createOpenThread = false;
    settings.autosaveAfter = 0;
    m_buffer->SetLoadSaveSettings(settings);
    m_buffer->InsertText(nullptr, {0, 0}, "/*", UndoAction::Typing);
    QCoreApplication::processEvents(); // the pass starts
    ASSERT_TRUE(view.IsComputingStatesAhead());
    ASSERT_TRUE(m_buffer->StartLoad(path, kLineEndDetect));
    ASSERT_EQ(view.LineCount(), 100000);
    RunStatesAhead(view);
    ASSERT_EQ(view.KnownStatesEnd(), view.LineCount());
    EXPECT_EQ(KnownStates(view), StatesFromTheTop(view));

    m_buffer->InsertText(nullptr, {0, 0}, "/*", UndoAction::Typing);
    QCoreApplication::processEvents();
    ASSERT_TRUE(view.IsComputingStatesAhead());
    m_view.reset();
}

// Right after a jump to the end, rows far below the known states show without colours instead
// of this thread parsing every line above them; when the worker has come they are painted
// again, coloured as if every state had been parsed here.
TEST_F(TextViewSyntax, FarRowsWaitForTheWorkerInsteadOfParsingOnThisThread)
{
    struct CCountingView : CNamedView
    {
        void ParseLineStates(unsigned startState, int first, int count, int* states) override
        {
            parsed += count;
            CCorlaTextView::ParseLineStates(startState, first, count, states);
        }
        int parsed = 0;
    };
    CSchemeCatalog::Program().Discover(CORLA_SHIPPED_SYNTAX);
    std::string text = "/* never closed\r\n";
    for (int i = 0; i < 300000; ++i) {
        text += "int x = 1; return x;\r\n";
    }
    Open({""}, 4, 30, false);
    auto* view = new CCountingView;
    view->name = "/data/far.cpp";
    m_view.reset(view);
    m_buffer->InsertText(nullptr, {0, 0}, text, UndoAction::Typing);
    view->AttachBuffer(m_buffer.get());
    view->show();
    SetViewportCells(4, 30);
    ASSERT_TRUE(view->Scheme().IsLoaded());
    m_buffer->InsertText(nullptr, {0, 1}, " ", UndoAction::Typing); // the pass starts again
    view->parsed = 0;
    view->ScrollToTopLine(view->LineCount() - 4, true, true);
    const QImage waiting = Render();
    EXPECT_EQ(view->parsed, 0);
    EXPECT_LT(view->KnownStatesEnd(), view->LineCount() - 4);
    RunStatesAhead(*view);
    ASSERT_EQ(view->KnownStatesEnd(), view->LineCount());
    const QImage coloured = Render();
    EXPECT_LT(view->parsed, 10);
    EXPECT_NE(waiting, coloured);
    // Without the worker the same rows parse the lines above them here, and look the same.
    view->SetStatesWorkerAllowed(false);
    m_buffer->InsertText(nullptr, {0, 1}, " ", UndoAction::Typing);
    view->ScrollToTopLine(view->LineCount() - 4, true, true);
    EXPECT_EQ(Render(), coloured);
    EXPECT_EQ(view->GetLineEndState(view->LineCount() - 1), unsigned {LS_COMMENT});
}

// Without a scheme nothing is computed ahead, whatever the edits.
TEST_F(TextViewSyntax, NoStatesAreComputedAheadWithoutAScheme)
{
    CNamedView& view = OpenNamed("/data/notes.txt", "/* a\r\nb\r\nc */");
    ASSERT_FALSE(view.Scheme().IsLoaded());
    EXPECT_FALSE(view.IsComputingStatesAhead());
    m_buffer->InsertText(nullptr, {0, 1}, "/*", UndoAction::Typing);
    EXPECT_FALSE(view.IsComputingStatesAhead());
    EXPECT_FALSE(view.ComputeStatesAhead(1'000'000));
    // A scheme chosen starts them; choosing none again stops them.
    view.SelectSyntaxScheme(SchemeId("C-C++"));
    EXPECT_TRUE(view.IsComputingStatesAhead());
    view.SelectSyntaxScheme(20460);
    EXPECT_FALSE(view.IsComputingStatesAhead());
}

} // namespace
} // namespace corla::test
