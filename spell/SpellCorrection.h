#pragma once

#include "spell/SpellText.h"
#include "text/TextTypes.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corla {

class CCorlaTextBuffer;
class CSpeller;
class ICorlaBufferListener;

/// The word a context menu offers corrections for.
struct CSpellWord
{
    int line = -1;
    CSpellSegment segment; // as cut at spaces
    CSpellSegment word; // without the delimiters at its ends: what a correction replaces
    std::string text; // the word's characters, letter case as written
};

/// The word under character `index` of `line` (display text), or nothing when that character
/// is a space, lies outside the line, or its segment is all delimiters.
std::optional<CSpellWord> SpellWordAt(std::string_view text, int line, int index);

/// What the context menu offers for a word: nothing when `speller` takes the word as written
/// (no change of case), else its corrections, at most `max`, best first. `wrong` tells which.
struct CSpellOffer
{
    bool wrong = false;
    std::vector<std::string> suggestions;
};
CSpellOffer OfferCorrections(
    const CSpeller& speller, const CSpellWord& word, int max, int documentCodePage);

/// Replaces `word` by `suggestion` in one undo step "Spelling" made by `source`: the
/// delimiters around the word stay. Returns the position just after the inserted text (for
/// the caret), or nothing when the buffer refused the change (read-only, loading, the line no
/// longer holds the word).
std::optional<CTextPos> ApplySuggestion(CCorlaTextBuffer& buffer, ICorlaBufferListener* source,
    const CSpellWord& word, std::string_view suggestion);

} // namespace corla
