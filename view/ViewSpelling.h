#pragma once

#include "resources/ResourceIds.h"
#include "spell/SpellCache.h"
#include "spell/SpellCorrection.h"
#include "spell/SpellJob.h"
#include "spell/Speller.h"
#include "text/TextTypes.h"

#include <QPoint>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QAction;
class QMenu;

namespace corla {

class CCorlaTextView;

/// What tests change in a view's spelling.
struct CSpellingTuning
{
    /// How long the context menu waits for the suggestions before it opens without them; they
    /// come into the open menu when found.
    std::chrono::milliseconds suggestionWait {250};
    /// Builds the speller of a dictionary on the load's thread; CSpeller's constructor when
    /// empty.
    std::function<std::unique_ptr<CSpeller>(const std::string& basePath)> load;
    /// Looks up the suggestions on the lookup's thread; CSpeller::Suggest when empty.
    std::function<std::vector<std::string>(
        const CSpeller& speller, const std::string& word, int max, int codePage)>
        suggest;
};

/// The spell checking of one text view: the chosen dictionary, its speller, the misspelt
/// segments cached per line and the "Variants" offer of the open context menu. The view owns
/// it and hands each painted row its marks; nothing here is asked while a row is drawn.
/// A dictionary loads on a thread of its own and a suggestion lookup runs on one, lent the
/// speller: meanwhile rows show the marks cached for them. UI thread only.
class CViewSpelling
{
public:
    explicit CViewSpelling(CCorlaTextView& view);
    ~CViewSpelling();
    CViewSpelling(const CViewSpelling&) = delete;
    CViewSpelling& operator=(const CViewSpelling&) = delete;

    /// A dictionary chooser item: 20520 none, 20521 + n the program's dictionary n. Choosing
    /// the current choice, or an id without a dictionary, does nothing. The choice holds at
    /// once; the dictionary loads on a worker and the underlines come when it is there. A
    /// dictionary that fails to load says why in a message and the choice goes back to none.
    void Select(int id);
    /// The chosen item (ID_SPELL_NONE when none).
    int Command() const { return m_command; }
    /// The chosen dictionary is still loading.
    bool IsLoading() const { return m_load != nullptr; }
    /// A suggestion lookup has the speller.
    bool IsLookingUp() const { return m_lent; }
    /// The speller; null while no dictionary is chosen or it loads.
    const CSpeller* Speller() const { return m_speller.get(); }
    /// Back to no dictionary, forgetting the cache and any offer; work under way is abandoned.
    void Reset();
    void SetTuning(CSpellingTuning tuning) { m_tuning = std::move(tuning); }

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
    struct CLoaded : CSpellJobResult // what a load's thread ends with
    {
        std::unique_ptr<CSpeller> speller;
    };
    struct CFound : CSpellJobResult // what a lookup's thread ends with
    {
        std::vector<std::string> suggestions;
    };

    void LoadFinished(CLoaded loaded, const std::string& basePath);
    void LookupFinished(CFound found);
    /// The speller comes back from a lookup: it takes the user's words added meanwhile.
    void TakeSpellerBack();
    /// Puts `suggestions` into the "Variants" popup before its separator, enabled when the
    /// view is editable.
    void AddSuggestionItems(
        QMenu* variants, const std::vector<std::string>& suggestions, QAction* before) const;
    void Drop();

    CCorlaTextView& m_view;
    CSpellingTuning m_tuning;
    int m_command = ID_SPELL_NONE;
    std::shared_ptr<CSpeller> m_speller;
    bool m_lent = false; // a lookup's thread has the speller
    size_t m_wordsWhenLent = 0; // the user's words it had then
    std::shared_ptr<CSpellJob<CLoaded>> m_load;
    std::shared_ptr<CSpellJob<CFound>> m_lookup;
    CSpellLineCache m_cache;
    std::optional<COffer> m_offer;
    QPointer<QMenu> m_waitingMenu; // the open "Variants" popup the lookup fills
    QPointer<QAction> m_placeholder; // its "Looking for suggestions..."
};

} // namespace corla
