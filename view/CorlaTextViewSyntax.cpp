#include "resources/ResourceIds.h"
#include "view/CorlaTextView.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QTimer>

namespace corla {

unsigned CCorlaTextView::ParseLineColours(
    unsigned startState, int line, CLineRun* runs, int capacity, int& runCount)
{
    return m_parser.ParseLineColours(startState, line, runs, capacity, runCount);
}

std::string_view CCorlaTextView::ParserLineText(int line)
{
    return LineText(line);
}

bool CCorlaTextView::IsColouringPaused() const
{
    return !m_settings.syntaxHighlightOnOpening && m_buffer != nullptr
        && CCorlaTextBuffer::IsFileWorkRunning();
}

const CSyntaxScheme* CCorlaTextView::ParserScheme()
{
    // The scheme was loaded when it was chosen; painting never loads one.
    return m_scheme.IsLoaded() ? &m_scheme : nullptr;
}

void CCorlaTextView::ShowGreeting()
{
    if (m_greetingOpen) {
        return;
    }
    m_greetingOpen = true;
    // The parser asks from inside painting; the box opens once the paint is over.
    QTimer::singleShot(0, this, [this] {
        QMessageBox::information(this, QGuiApplication::applicationDisplayName(),
            QStringLiteral("I love you too, my user!"));
        m_greetingOpen = false;
    });
}

void CCorlaTextView::LoadSyntaxScheme(const std::string& path)
{
    if (!path.empty() && path[0] == '*') {
        m_scheme.Clear();
        ChooseSchemeByExtension();
        return;
    }
    LoadSyntaxSchemeFile(path, m_scheme);
    auto toColor = [](SchemeColourValue v) {
        return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
            static_cast<int>((v >> 16) & 0xFF));
    };
    const int first = m_scheme.IsLoaded() ? 0 : SC_NORMAL_TEXT;
    const int last = m_scheme.IsLoaded() ? kSchemeColourCount - 1 : SC_NORMAL_TEXT;
    for (int i = first; i <= last; ++i) {
        const CSchemeColours& colours = m_scheme.colours[static_cast<size_t>(i)];
        m_colours[static_cast<size_t>(i)] = {toColor(colours.text), toColor(colours.background)};
    }
    // States of the old scheme mean nothing under the new one. Only the valid range is
    // dropped, not the entries: a parse under way may still read the entry above its line.
    m_stateValidEnd = 0;
}

void CCorlaTextView::ChooseSchemeByExtension()
{
    if (m_syntaxCommand != ID_SYNTAX_AUTO) {
        return;
    }
    const std::string path = DocumentPathName();
    if (path.empty()) {
        return; // a new document: chosen when it gets a name
    }
    const CSchemeCatalog& catalog = CSchemeCatalog::Program();
    const int index = catalog.FindForDocument(path);
    if (index >= 0) {
        m_syntaxCommand = ID_SYNTAX_FIRST + index;
        LoadSyntaxScheme(catalog.SchemePath(index));
        viewport()->update();
    } else {
        m_syntaxCommand = ID_SYNTAX_NONE;
        LoadSyntaxScheme(std::string());
    }
}

void CCorlaTextView::SelectSyntaxScheme(int id)
{
    if (id < ID_SYNTAX_NONE || id > ID_SYNTAX_LAST
        || (id == m_syntaxCommand && id != ID_SYNTAX_AUTO)) {
        return;
    }
    m_syntaxCommand = id;
    if (id == ID_SYNTAX_NONE) {
        LoadSyntaxScheme(std::string());
    } else if (id == ID_SYNTAX_AUTO) {
        LoadSyntaxScheme("*");
    } else {
        LoadSyntaxScheme(CSchemeCatalog::Program().SchemePath(id - ID_SYNTAX_FIRST));
    }
    viewport()->update();
}

bool CCorlaTextView::LineStatesMatter()
{
    return ParserScheme() != nullptr;
}

unsigned CCorlaTextView::GetLineEndState(int line)
{
    if (line < 0 || !LineStatesMatter()) {
        return 0;
    }
    if (m_stateCache.Count() <= line) {
        m_stateCache.Resize(std::max(LineCount(), line + 1));
    }
    if (line < m_stateValidEnd && m_stateCache[line] != CLineCache::kInvalid) {
        return static_cast<unsigned>(m_stateCache[line]);
    }
    // Entries before m_stateValidEnd are set unless a single one was marked unset; find the
    // nearest set one and parse forward from it. The walk is bounded by the line number.
    int from = std::min(line, m_stateValidEnd) - 1;
    while (from >= 0 && m_stateCache[from] == CLineCache::kInvalid) {
        --from;
    }
    int dummy = 0;
    for (int i = from + 1; i <= line; ++i) {
        const unsigned previous = i == 0 ? 0u : static_cast<unsigned>(m_stateCache[i - 1]);
        m_stateCache[i] = static_cast<int>(ParseLineColours(previous, i, nullptr, 0, dummy));
    }
    m_stateValidEnd = std::max(m_stateValidEnd, line + 1);
    return static_cast<unsigned>(m_stateCache[line]);
}

} // namespace corla
