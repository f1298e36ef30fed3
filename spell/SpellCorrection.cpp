#include "spell/SpellCorrection.h"

#include "spell/Speller.h"
#include "text/CodePage.h"
#include "text/CorlaTextBuffer.h"

namespace corla {

std::optional<CSpellWord> SpellWordAt(std::string_view text, int line, int index)
{
    const CSpellSegment segment = SegmentAt(text, index);
    if (segment.start < 0) {
        return std::nullopt;
    }
    const CSpellSegment word = TrimSegment(text, segment);
    if (word.start == word.end) {
        return std::nullopt;
    }
    CSpellWord result;
    result.line = line;
    result.segment = segment;
    result.word = word;
    result.text.assign(
        text.substr(static_cast<size_t>(word.start), static_cast<size_t>(word.end - word.start)));
    return result;
}

CSpellOffer OfferCorrections(
    const CSpeller& speller, const CSpellWord& word, int max, int documentCodePage)
{
    CSpellOffer offer;
    // The word is tested without the punctuation around it, so that "hello," is right; its
    // letter case stays as written, so that "NASA" is right though underlined as "nasa".
    if (word.text.empty() || speller.Spell(word.text)) {
        return offer;
    }
    offer.wrong = true;
    offer.suggestions = speller.Suggest(word.text, max, documentCodePage);
    return offer;
}

std::optional<CTextPos> ApplySuggestion(CCorlaTextBuffer& buffer, ICorlaBufferListener* source,
    const CSpellWord& word, std::string_view suggestion)
{
    if (word.line < 0 || word.line >= buffer.GetLineCount()) {
        return std::nullopt;
    }
    const std::string_view line = buffer.GetLineChars(word.line);
    const auto start = static_cast<size_t>(word.word.start);
    const auto length = static_cast<size_t>(word.word.end - word.word.start);
    if (start + length > line.size() || line.substr(start, length) != word.text) {
        return std::nullopt;
    }
    // The buffer cuts an insertion that makes its line too long; a cut word is no correction.
    const CCodePage& page = CCodePage::Get(buffer.GetCodePage());
    std::string oldBytes;
    std::string newBytes;
    page.FromDisplay(word.text, oldBytes);
    page.FromDisplay(suggestion, newBytes);
    if (buffer.GetLineBytes(word.line).size() - oldBytes.size() + newBytes.size()
        > static_cast<size_t>(buffer.GetTuning().maxLineLength)) {
        return std::nullopt;
    }
    const CTextPos from {word.word.start, word.line};
    CTextPos end = from;
    {
        CEditStep step(buffer, source);
        if (!buffer.DeleteText(source, from, {word.word.end, word.line}, UndoAction::Spelling)) {
            return std::nullopt;
        }
        if (!suggestion.empty()
            && !buffer.InsertText(source, from, suggestion, UndoAction::Spelling, &end)) {
            buffer.InsertText(source, from, word.text, UndoAction::Spelling); // no text lost
            return std::nullopt;
        }
    }
    return end;
}

} // namespace corla
