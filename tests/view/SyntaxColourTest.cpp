#include "ViewFixture.h"
#include "framework/Document.h"
#include "syntax/SyntaxScheme.h"
#include "view/CorlaView.h"

#include <QImage>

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

} // namespace
} // namespace corla::test
