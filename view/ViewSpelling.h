#pragma once

#include "resources/ResourceIds.h"
#include "spell/SpellCache.h"
#include "spell/SpellCorrection.h"
#include "text/TextTypes.h"

#include <QPoint>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QMenu;

namespace corla {

class CCorlaTextView;
class CSpeller;

/// The spell checking of one text view: the chosen dictionary, its speller, the misspelt
/// segments cached per line and the "Variants" offer of the open context menu. The view owns
/// it and hands each painted row its marks; nothing here is asked while a row is drawn.
/// UI thread only.
class CViewSpelling
{
public:
    explicit CViewSpelling(CCorlaTextView& view);
    ~CViewSpelling();
    CViewSpelling(const CViewSpelling&) = delete;
    CViewSpelling& operator=(const CViewSpelling&) = delete;

    /// A dictionary chooser item: 20520 none, 20521 + n the program's dictionary n. Choosing
    /// the current choice, or an id without a dictionary, does nothing.
    void Select(int id);
    /// The chosen item (ID_SPELL_NONE when none).
    int Command() const { return m_command; }
    /// The speller; null while no dictionary is chosen.
    const CSpeller* Speller() const { return m_speller.get(); }
    /// Back to no dictionary, forgetting the cache and any offer.
    void Reset();

    /// The misspelt segments of `line` whose display text is `text`, as the underline shows
    /// them (the caret's word skipped); on a very long line only those meeting characters
    /// [fromIndex, toIndex). Empty without a dictionary. Valid until the next call.
    std::span<const CSpellSegment> Marks(
        int line, std::string_view text, int fromIndex = 0, int toIndex = 0x7fffffff);
    /// The marks of a row as painted: those of the characters between display columns
    /// `firstColumn` and `lastColumn` on a very long line, else the whole line's.
    std::span<const CSpellSegment> RowMarks(
        int line, std::string_view text, int tabSize, int firstColumn, int lastColumn);

    /// Repaints what the caret's move from `oldCaret` changes in the underlines.
    void CaretMoved(CTextPos oldCaret);

    /// The text position whose word the context menu offers corrections for: under
    /// `viewportPoint`, or at the caret when the keyboard asked for the menu.
    std::optional<CTextPos> MenuPosition(QPoint viewportPoint, bool fromKeyboard) const;
    /// Adds "Variants" to `menu` when the word at `pos` is wrong, and remembers the offer.
    void AddVariants(QMenu* menu, std::optional<CTextPos> pos);
    /// Carries out a "Variants" item of the menu that just closed; false for any other id.
    /// The offer is forgotten either way.
    bool RunCommand(int id);

private:
    struct COffer // the word and corrections of the context menu that is open
    {
        CSpellWord word;
        std::vector<std::string> suggestions;
    };

    CCorlaTextView& m_view;
    int m_command = ID_SPELL_NONE;
    std::unique_ptr<CSpeller> m_speller;
    CSpellLineCache m_cache;
    std::optional<COffer> m_offer;
};

} // namespace corla
