#include "view/ViewSpelling.h"

#include "framework/Prompts.h"
#include "framework/UiDispatcher.h"
#include "spell/Dictionaries.h"
#include "spell/Speller.h"
#include "spell/UserWords.h"
#include "view/CorlaTextView.h"
#include "view/DisplayCodePage.h"
#include "view/ViewContextMenu.h"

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

CViewSpelling::~CViewSpelling()
{
    Drop();
}

void CViewSpelling::Drop()
{
    // Abandoned work ends on its own thread; a lent speller goes with the lookup, detached
    // from the user's words, so nothing it does reaches this thread.
    if (m_load) {
        m_load->Abandon();
        m_load.reset();
    }
    if (m_lookup) {
        m_lookup->Abandon();
        m_lookup.reset();
    }
    m_speller.reset();
    m_lent = false;
    m_cache.Clear();
    m_offer.reset();
    m_waitingMenu = nullptr;
    m_placeholder = nullptr;
}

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
    Drop();
    m_command = id;
    if (id != ID_SPELL_NONE) {
        auto load = m_tuning.load;
        m_load = CSpellJob<CLoaded>::Start(
            UiDispatcher(),
            [load, basePath] {
                CLoaded loaded;
                loaded.speller = load ? load(basePath) : std::make_unique<CSpeller>(basePath);
                return loaded;
            },
            [this, basePath](CLoaded loaded) { LoadFinished(std::move(loaded), basePath); });
    }
    m_view.viewport()->update();
}

void CViewSpelling::LoadFinished(CLoaded loaded, const std::string& basePath)
{
    m_load.reset();
    DictionaryState state = DictionaryState::Damaged;
    if (loaded.outOfMemory) {
        state = DictionaryState::OutOfMemory;
    } else if (!loaded.failed && loaded.speller != nullptr) {
        state = loaded.speller->State();
    }
    if (state == DictionaryState::Loaded) {
        m_speller = std::move(loaded.speller);
        m_speller->AttachUserWords(&CUserWords::Program());
        m_cache.Clear();
        m_view.viewport()->update();
        return;
    }
    // Spell checking is off, and the menu's check says so, before the message is read.
    m_command = ID_SPELL_NONE;
    int message = IDS_DICTIONARY_DAMAGED;
    if (state == DictionaryState::Unreadable) {
        message = IDS_DICTIONARY_UNREADABLE;
    } else if (state == DictionaryState::OutOfMemory) {
        message = IDS_DICTIONARY_NO_MEMORY;
    }
    MessageBoxId(&m_view, message, {QString::fromStdString(basePath)});
}

void CViewSpelling::Reset()
{
    Drop();
    m_command = ID_SPELL_NONE;
}

std::span<const CSpellSegment> CViewSpelling::Marks(
    int line, std::string_view text, int fromIndex, int toIndex)
{
    if (m_speller == nullptr || line < 0) {
        return {};
    }
    const CTextPos caret = m_view.GetCaret();
    const int caretIndex = line == caret.line ? caret.index : -1;
    if (m_lent) {
        if (const auto cached = m_cache.Peek(line, text, caretIndex)) {
            return *cached;
        }
        return {}; // painted again when the speller is back
    }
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

void CViewSpelling::AddSuggestionItems(
    QMenu* variants, const std::vector<std::string>& suggestions, QAction* before) const
{
    const bool editable = m_view.IsEditable();
    for (size_t i = 0; i < suggestions.size(); ++i) {
        auto* action = new QAction(DisplayToQString(suggestions[i]), variants);
        action->setProperty(CViewContextMenu::kCommand, ID_SUGGESTION_FIRST + static_cast<int>(i));
        action->setEnabled(editable);
        variants->insertAction(before, action);
    }
}

void CViewSpelling::AddVariants(QMenu* menu, std::optional<CTextPos> pos)
{
    m_offer.reset();
    m_waitingMenu = nullptr;
    m_placeholder = nullptr;
    CCorlaTextBuffer* buffer = m_view.GetBuffer();
    if (m_speller == nullptr || buffer == nullptr || !pos) {
        return;
    }
    const std::string_view text = m_view.LineText(pos->line);
    std::optional<CSpellWord> word = SpellWordAt(text, pos->line, pos->index);
    if (!word) {
        return;
    }
    std::vector<std::string> suggestions;
    QString pending; // the item that stands for suggestions not there yet
    if (m_lent) {
        // An earlier menu's lookup still has the speller: the underline decides, and this
        // word's suggestions are not asked for.
        // The caret may stand in the word now (a right-click puts it there): its segment counts.
        const auto marks = m_cache.Peek(pos->line, text, -1);
        if (!marks || std::find(marks->begin(), marks->end(), word->segment) == marks->end()) {
            return;
        }
        pending = ResourceText(IDS_NO_SUGGESTIONS_IN_TIME);
    } else {
        // The word is tested without the punctuation around it, so that "hello," is right;
        // its letter case stays as written, so that "NASA" is right though underlined.
        if (m_speller->Spell(word->text)) {
            return;
        }
        m_speller->DetachUserWords();
        m_lent = true;
        m_wordsWhenLent = CUserWords::Program().Words().size();
        auto job = CSpellJob<CFound>::Start(
            UiDispatcher(),
            [suggest = m_tuning.suggest, speller = m_speller, wordText = word->text,
                codePage = buffer->GetCodePage()] {
                CFound found;
                found.suggestions = suggest ? suggest(*speller, wordText, kMaxSuggestions, codePage)
                                            : speller->Suggest(wordText, kMaxSuggestions, codePage);
                return found;
            },
            [this](CFound found) { LookupFinished(std::move(found)); });
        if (std::optional<CFound> found = job->TakeWithin(m_tuning.suggestionWait)) {
            TakeSpellerBack();
            suggestions = std::move(found->suggestions);
        } else {
            m_lookup = std::move(job);
            pending = ResourceText(IDS_LOOKING_FOR_SUGGESTIONS);
        }
    }
    QMenu* variants = menu->addMenu(ResourceText(IDS_VARIANTS));
    const char* property = CViewContextMenu::kCommand;
    if (!pending.isEmpty()) {
        QAction* placeholder = variants->addAction(pending);
        placeholder->setEnabled(false);
        variants->addSeparator();
        if (m_lookup) {
            m_waitingMenu = variants;
            m_placeholder = placeholder;
        }
    } else if (!suggestions.empty()) {
        AddSuggestionItems(variants, suggestions, variants->addSeparator());
    }
    variants->addAction(ResourceText(IDS_ADD_TO_DICTIONARY))
        ->setProperty(property, ID_SPELL_ADD_WORD);
    variants->addAction(ResourceText(IDS_IGNORE_ALL))->setProperty(property, ID_SPELL_IGNORE_ALL);
    m_offer = COffer {*word, std::move(suggestions)};
}

void CViewSpelling::LookupFinished(CFound found)
{
    m_lookup.reset();
    TakeSpellerBack();
    QMenu* variants = m_waitingMenu;
    QAction* placeholder = m_placeholder;
    m_waitingMenu = nullptr;
    m_placeholder = nullptr;
    if (variants == nullptr || placeholder == nullptr || !m_offer) {
        return; // the menu closed first: nothing waits for these any more
    }
    const QList<QAction*> actions = variants->actions();
    const qsizetype at = actions.indexOf(placeholder);
    QAction* separator = at >= 0 && at + 1 < actions.size() ? actions[at + 1] : nullptr;
    variants->removeAction(placeholder);
    placeholder->deleteLater();
    if (found.suggestions.empty() && separator != nullptr) {
        variants->removeAction(separator);
        separator->deleteLater();
    } else {
        AddSuggestionItems(variants, found.suggestions, separator);
    }
    m_offer->suggestions = std::move(found.suggestions);
}

void CViewSpelling::TakeSpellerBack()
{
    m_lent = false;
    if (m_speller != nullptr) {
        m_speller->AttachUserWords(&CUserWords::Program(), m_wordsWhenLent);
    }
    // Rows painted meanwhile showed what was cached or nothing, and an ignored word may
    // still have its underline.
    m_view.viewport()->update();
}

bool CViewSpelling::RunCommand(int id)
{
    m_waitingMenu = nullptr;
    m_placeholder = nullptr;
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
