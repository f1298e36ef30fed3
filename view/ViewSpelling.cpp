#include "view/ViewSpelling.h"

#include "framework/Prompts.h"
#include "spell/Dictionaries.h"
#include "spell/Speller.h"
#include "spell/UserWords.h"
#include "view/CorlaTextView.h"
#include "view/DisplayCodePage.h"

#include <QAction>
#include <QMenu>

#include <algorithm>
#include <utility>

namespace corla {

namespace {

constexpr int kMaxSuggestions = ID_SUGGESTION_LAST - ID_SUGGESTION_FIRST + 1;

// Every view shows the words of the one user dictionary: after an addition or an ignore
// their underlines change at once.
void RepaintAllTextViews()
{
    for (CCorlaTextView* view : CCorlaTextView::AllViews()) {
        view->viewport()->update();
    }
}

} // namespace

CViewSpelling::CViewSpelling(CCorlaTextView& view)
    : m_view(view)
{ }

CViewSpelling::~CViewSpelling() = default;

void CViewSpelling::Select(int id)
{
    if (id == m_command) {
        return;
    }
    std::string basePath;
    if (id != ID_SPELL_NONE) {
        basePath = CDictionaryCatalog::Program().BasePath(id - ID_SPELL_FIRST);
        if (basePath.empty()) {
            return; // an id without a dictionary
        }
    }
    m_command = id;
    m_speller.reset();
    m_cache.Clear();
    if (id != ID_SPELL_NONE) {
        // Missing or unreadable files give a speller that knows no words: every word is
        // underlined, which tells the user as much as a message would.
        m_speller = std::make_unique<CSpeller>(basePath, &CUserWords::Program());
    }
    m_view.viewport()->update();
}

void CViewSpelling::Reset()
{
    m_command = ID_SPELL_NONE;
    m_speller.reset();
    m_cache.Clear();
    m_offer.reset();
}

std::span<const CSpellSegment> CViewSpelling::Marks(
    int line, std::string_view text, int fromIndex, int toIndex)
{
    if (m_speller == nullptr || line < 0) {
        return {};
    }
    const CTextPos caret = m_view.GetCaret();
    const int caretIndex = line == caret.line ? caret.index : -1;
    return m_cache.Marks(*m_speller, line, text, caretIndex, fromIndex, toIndex);
}

std::span<const CSpellSegment> CViewSpelling::RowMarks(
    int line, std::string_view text, int tabSize, int firstColumn, int lastColumn)
{
    if (m_speller == nullptr || text.empty()) {
        return {};
    }
    if (text.size() <= static_cast<size_t>(CSpellLineCache::kMaxCachedLength)) {
        return Marks(line, text);
    }
    // Columns expand tabs: the characters shown are found by walking the line.
    const int tab = std::max(1, tabSize);
    auto columnAfter = [&](int column, int index) {
        return text[static_cast<size_t>(index)] == '\t' ? column + tab - column % tab : column + 1;
    };
    const int size = static_cast<int>(text.size());
    int column = 0;
    int i = 0;
    for (; i < size && columnAfter(column, i) <= firstColumn; ++i) {
        column = columnAfter(column, i);
    }
    const int firstIndex = i;
    for (; i < size && column <= lastColumn; ++i) {
        column = columnAfter(column, i);
    }
    return Marks(line, text, firstIndex, i + 1);
}

void CViewSpelling::CaretMoved(CTextPos oldCaret)
{
    if (m_speller == nullptr) {
        return;
    }
    // Leaving the word being typed shows its underline; entering one hides it.
    const auto segment = [this](CTextPos caret) {
        return CaretSegmentStart(m_view.LineText(caret.line), caret.index);
    };
    const CTextPos caret = m_view.GetCaret();
    if (oldCaret.line != caret.line) {
        m_view.InvalidateLineRange(oldCaret.line, oldCaret.line, false);
        m_view.InvalidateLineRange(caret.line, caret.line, false);
    } else if (segment(oldCaret) != segment(caret)) {
        m_view.InvalidateLineRange(caret.line, caret.line, false);
    }
}

std::optional<CTextPos> CViewSpelling::MenuPosition(QPoint viewportPoint, bool fromKeyboard) const
{
    if (fromKeyboard) {
        // The word at the caret, or the one it stands just after.
        CTextPos pos = m_view.GetCaret();
        const std::string_view text = m_view.LineText(pos.line);
        if (pos.index > 0
            && (pos.index >= static_cast<int>(text.size())
                || text[static_cast<size_t>(pos.index)] == ' ')) {
            --pos.index;
        }
        return pos;
    }
    if (viewportPoint.y() < 0
        || viewportPoint.y() / m_view.LineHeight() + m_view.GetTopLine() >= m_view.LineCount()) {
        return std::nullopt;
    }
    return m_view.PixelToPosition(viewportPoint);
}

void CViewSpelling::AddVariants(QMenu* menu, std::optional<CTextPos> pos)
{
    m_offer.reset();
    CCorlaTextBuffer* buffer = m_view.GetBuffer();
    if (m_speller == nullptr || buffer == nullptr || !pos) {
        return;
    }
    std::optional<CSpellWord> word = SpellWordAt(m_view.LineText(pos->line), pos->line, pos->index);
    if (!word) {
        return;
    }
    CSpellOffer offer = OfferCorrections(*m_speller, *word, kMaxSuggestions, buffer->GetCodePage());
    if (!offer.wrong) {
        return;
    }
    QMenu* variants = menu->addMenu(ResourceText(IDS_VARIANTS));
    const bool editable = m_view.IsEditable();
    const char* property = CCorlaTextView::kContextCommand;
    for (size_t i = 0; i < offer.suggestions.size(); ++i) {
        QAction* action = variants->addAction(DisplayToQString(offer.suggestions[i]));
        action->setProperty(property, ID_SUGGESTION_FIRST + static_cast<int>(i));
        action->setEnabled(editable);
    }
    if (!offer.suggestions.empty()) {
        variants->addSeparator();
    }
    variants->addAction(ResourceText(IDS_ADD_TO_DICTIONARY))
        ->setProperty(property, ID_SPELL_ADD_WORD);
    variants->addAction(ResourceText(IDS_IGNORE_ALL))->setProperty(property, ID_SPELL_IGNORE_ALL);
    m_offer = COffer {*word, std::move(offer.suggestions)};
}

bool CViewSpelling::RunCommand(int id)
{
    const std::optional<COffer> offer = std::exchange(m_offer, std::nullopt);
    if (!offer) {
        return false;
    }
    if (id >= ID_SUGGESTION_FIRST && id <= ID_SUGGESTION_LAST) {
        const auto index = static_cast<size_t>(id - ID_SUGGESTION_FIRST);
        CCorlaTextBuffer* buffer = m_view.GetBuffer();
        if (index >= offer->suggestions.size() || buffer == nullptr || !m_view.IsEditable()) {
            return true;
        }
        const std::optional<CTextPos> end =
            ApplySuggestion(*buffer, &m_view, offer->word, offer->suggestions[index]);
        if (end) {
            m_view.CollapseTo(*end);
        }
        return true;
    }
    if (id == ID_SPELL_ADD_WORD) {
        CUserWords& words = CUserWords::Program();
        if (!words.Add(offer->word.text)) {
            MessageBoxId(&m_view, IDS_USER_WORDS_NOT_SAVED, {QString::fromStdString(words.Path())});
        }
        RepaintAllTextViews();
        return true;
    }
    if (id == ID_SPELL_IGNORE_ALL) {
        CUserWords::Program().Ignore(offer->word.text);
        RepaintAllTextViews();
        return true;
    }
    return false;
}

} // namespace corla
