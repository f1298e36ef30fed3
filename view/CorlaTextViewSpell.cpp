#include "framework/Prompts.h"
#include "resources/ResourceIds.h"
#include "spell/Dictionaries.h"
#include "spell/SpellCorrection.h"
#include "spell/Speller.h"
#include "spell/UserWords.h"
#include "view/CorlaTextView.h"
#include "view/DisplayCodePage.h"

#include <QAction>
#include <QMenu>

#include <utility>

namespace corla {

namespace {

// Both end ids belong to the range, hence the + 1.
constexpr int kMaxSuggestions = ID_SUGGESTION_LAST - ID_SUGGESTION_FIRST + 1;
// Name of the property in which each menu action carries its command id.
constexpr const char* kContextCommand = "corlaCommand";

// Every view shows the words of the one user dictionary: after an addition or an ignore
// their underlines change at once.
void RepaintAllTextViews()
{
    for (CCorlaTextView* view : CCorlaTextView::AllViews()) {
        view->viewport()->update();
    }
}

} // namespace

// The path is looked up before anything changes, so an id without a dictionary leaves the current
// choice in force.
void CCorlaTextView::SelectDictionary(int id)
{
    if (id == m_dictionaryCommand) {
        return;
    }
    std::string basePath;
    if (id != ID_SPELL_NONE) {
        basePath = CDictionaryCatalog::Program().BasePath(id - ID_SPELL_FIRST);
        if (basePath.empty()) {
            return; // an id without a dictionary
        }
    }
    m_dictionaryCommand = id;
    m_speller.reset();
    // The cached marks came from the previous speller and would be wrong for the new one.
    m_spellCache.Clear();
    if (id != ID_SPELL_NONE) {
        // Missing or unreadable files give a speller that knows no words: every word is
        // underlined, which tells the user as much as a message would.
        m_speller = std::make_unique<CSpeller>(basePath, &CUserWords::Program());
    }
    viewport()->update();
}

void CCorlaTextView::OnUpdateDictionary(CCmdUI& ui)
{
    ui.SetRadio(ui.Id() == m_dictionaryCommand);
}

// Goes further than choosing ID_SPELL_NONE, as it also forgets a pending menu offer, but it does
// not request a repaint.
void CCorlaTextView::ResetSpelling()
{
    m_dictionaryCommand = ID_SPELL_NONE;
    m_speller.reset();
    m_spellCache.Clear();
    m_spellMenu.reset();
}

std::span<const CSpellSegment> CCorlaTextView::SpellMarks(
    int line, std::string_view text, int fromIndex, int toIndex)
{
    if (m_speller == nullptr || line < 0) {
        return {};
    }
    const CTextPos caret = m_sel.Caret();
    // The caret matters only on its own line; for other lines -1 says that it is not there.
    const int caretIndex = line == caret.line ? caret.index : -1;
    return m_spellCache.Marks(*m_speller, line, text, caretIndex, fromIndex, toIndex);
}

// Call this after the caret has moved, with its former position. Moving inside one word repaints
// nothing, because both positions give the same segment start; a change of line repaints both
// lines.
void CCorlaTextView::SpellCaretMoved(CTextPos oldCaret)
{
    if (m_speller == nullptr) {
        return;
    }
    // Leaving the word being typed shows its underline; entering one hides it.
    const auto segment = [this](CTextPos caret) {
        return CaretSegmentStart(LineText(caret.line), caret.index);
    };
    const CTextPos caret = m_sel.Caret();
    if (oldCaret.line != caret.line) {
        InvalidateLineRange(oldCaret.line, oldCaret.line, false);
        InvalidateLineRange(caret.line, caret.line, false);
    } else if (segment(oldCaret) != segment(caret)) {
        InvalidateLineRange(caret.line, caret.line, false);
    }
}

std::optional<CTextPos> CCorlaTextView::SpellPosition(QPoint viewportPoint, bool fromKeyboard)
{
    if (fromKeyboard) {
        // The word at the caret, or the one it stands just after.
        CTextPos pos = m_sel.Caret();
        const std::string_view text = LineText(pos.line);
        // In "cat dog" a caret at index 3 stands on the space and steps back to 2, inside "cat";
        // at the end, index 7 becomes 6, inside "dog".
        if (pos.index > 0
            && (pos.index >= static_cast<int>(text.size())
                || text[static_cast<size_t>(pos.index)] == ' ')) {
            --pos.index;
        }
        return pos;
    }
    // Negative y needs its own test, because -5 / 16 is 0 and would pass for the first row. A
    // point below the last line has no position either.
    if (viewportPoint.y() < 0 || viewportPoint.y() / LineHeight() + m_topLine >= LineCount()) {
        return std::nullopt;
    }
    return PixelToPosition(viewportPoint);
}

void CCorlaTextView::AddSpellVariants(QMenu* menu, std::optional<CTextPos> pos)
{
    // Cleared before any early return, so an offer from an earlier menu cannot be applied to this
    // one.
    m_spellMenu.reset();
    if (m_speller == nullptr || m_buffer == nullptr || !pos) {
        return;
    }
    std::optional<CSpellWord> word = SpellWordAt(LineText(pos->line), pos->line, pos->index);
    if (!word) {
        return;
    }
    CSpellOffer offer =
        OfferCorrections(*m_speller, *word, kMaxSuggestions, m_buffer->GetCodePage());
    if (!offer.wrong) {
        return;
    }
    QMenu* variants = menu->addMenu(ResourceText(IDS_VARIANTS));
    const bool editable = IsEditable();
    for (size_t i = 0; i < offer.suggestions.size(); ++i) {
        QAction* action = variants->addAction(DisplayToQString(offer.suggestions[i]));
        // The id encodes the place in the list: the third suggestion gets ID_SUGGESTION_FIRST + 2,
        // and RunSpellCommand subtracts the base again.
        action->setProperty(kContextCommand, ID_SUGGESTION_FIRST + static_cast<int>(i));
        action->setEnabled(editable);
    }
    if (!offer.suggestions.empty()) {
        variants->addSeparator();
    }
    variants->addAction(ResourceText(IDS_ADD_TO_DICTIONARY))
        ->setProperty(kContextCommand, ID_SPELL_ADD_WORD);
    variants->addAction(ResourceText(IDS_IGNORE_ALL))
        ->setProperty(kContextCommand, ID_SPELL_IGNORE_ALL);
    // The suggestions are moved only now, since the code above still reads them.
    m_spellMenu = CSpellMenu {*word, std::move(offer.suggestions)};
}

// Returns true when the command was a spelling command for a pending offer, even if nothing could
// be changed, and false to let the caller go on.
bool CCorlaTextView::RunSpellCommand(int id)
{
    // The exchange makes the offer good for one command: whatever the id, a second call without a
    // new menu returns false.
    const std::optional<CSpellMenu> spell = std::exchange(m_spellMenu, std::nullopt);
    if (!spell) {
        return false;
    }
    if (id >= ID_SUGGESTION_FIRST && id <= ID_SUGGESTION_LAST) {
        const auto index = static_cast<size_t>(id - ID_SUGGESTION_FIRST);
        // Checked again because the buffer or the right to edit may have changed since the menu
        // was built.
        if (index >= spell->suggestions.size() || m_buffer == nullptr || !IsEditable()) {
            return true;
        }
        const std::optional<CTextPos> end =
            ApplySuggestion(*m_buffer, this, spell->word, spell->suggestions[index]);
        if (end) {
            CollapseTo(*end);
        }
        return true;
    }
    if (id == ID_SPELL_ADD_WORD) {
        CUserWords& words = CUserWords::Program();
        if (!words.Add(spell->word.text)) {
            MessageBoxId(this, IDS_USER_WORDS_NOT_SAVED, {QString::fromStdString(words.Path())});
        }
        // The views are repainted even when saving failed and the message was shown.
        RepaintAllTextViews();
        return true;
    }
    if (id == ID_SPELL_IGNORE_ALL) {
        CUserWords::Program().Ignore(spell->word.text);
        RepaintAllTextViews();
        return true;
    }
    return false;
}

} // namespace corla
