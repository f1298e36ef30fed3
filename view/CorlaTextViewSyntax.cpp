#include "resources/ResourceIds.h"
#include "text/CodePage.h"
#include "view/CorlaTextView.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QTimer>

#include <cstring>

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

int CCorlaTextView::ParserLineTexts(
    int first, int count, std::string_view* texts, bool utf8AsStored)
{
    const int lines = LineCount();
    if (m_buffer == nullptr || first < 0 || first >= lines || count <= 0) {
        return 0;
    }
    count = std::min(count, lines - first);
    const CCodePage::Kind kind = CCodePage::Get(m_buffer->GetCodePage()).GetKind();
    if (kind == CCodePage::Kind::Identity || (kind == CCodePage::Kind::Utf8 && utf8AsStored)) {
        return m_buffer->GetLinesBytes(first, count, texts);
    }
    // Converted lines are copied out of the buffer's one conversion room; as many as fit
    // in ours, and always one.
    constexpr size_t kRoom = 256 * 1024;
    if (m_stateTexts.size() < kRoom) {
        m_stateTexts.resize(kRoom);
    }
    size_t used = 0;
    int given = 0;
    for (; given < count; ++given) {
        const std::string_view text = m_buffer->GetLineChars(first + given);
        if (used + text.size() > m_stateTexts.size()) {
            if (given > 0) {
                break;
            }
            m_stateTexts.resize(text.size());
        }
        std::memcpy(m_stateTexts.data() + used, text.data(), text.size());
        texts[given] = std::string_view(m_stateTexts.data() + used, text.size());
        used += text.size();
    }
    return given;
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
        m_workerScheme.reset();
        ChooseSchemeByExtension();
        return;
    }
    LoadSyntaxSchemeFile(path, m_scheme);
    // The worker keeps its own copy for as long as it needs it.
    m_workerScheme =
        m_scheme.IsLoaded() ? std::make_shared<const CSyntaxScheme>(m_scheme) : nullptr;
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
    m_states.InvalidateAll();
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
    // A huge text gets no scheme by itself: the states of every line before the last would be
    // parsed at Ctrl+End. The user may still choose one.
    const int index = HugeText() ? -1 : catalog.FindForDocument(path);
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
    return m_states.EndState(line);
}

void CCorlaTextView::ParseLineStates(unsigned startState, int first, int count, int* states)
{
    m_parser.ParseLineStates(startState, first, count, states);
}

void CCorlaTextView::ParseLineStatesOneByOne(unsigned startState, int first, int count, int* states)
{
    int none = 0;
    for (int i = 0; i < count; ++i) {
        startState = ParseLineColours(startState, first + i, nullptr, 0, none);
        states[i] = static_cast<int>(startState);
    }
}

bool CCorlaTextView::CStatesHost::StatesAheadWanted() const
{
    return m_view.m_buffer != nullptr && !m_view.m_buffer->IsLoading() && m_view.m_scheme.IsLoaded()
        && !m_view.IsColouringPaused();
}

const CCorlaTextBuffer* CCorlaTextView::CStatesHost::StateBuffer() const
{
    return m_view.m_buffer;
}

std::shared_ptr<const CSyntaxScheme> CCorlaTextView::CStatesHost::WorkerScheme()
{
    return m_view.m_workerScheme;
}

void CCorlaTextView::CStatesHost::StatesArrived()
{
    m_view.viewport()->update();
}

} // namespace corla
