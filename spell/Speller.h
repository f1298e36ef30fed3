#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class Hunspell;

namespace corla {

class CUserWords;

/// How building a speller went.
enum class DictionaryState
{
    Loaded,
    Unreadable, // the .aff or the .dic is missing, unreadable or no regular file
    Damaged, // the .dic does not begin with its word count
    OutOfMemory, // the library ran out of memory reading the files
};

/// A spell checker over one dictionary, taking and giving display text (Windows-1251). The
/// library sees every word in the dictionary's own encoding (its "SET" line: UTF-8, KOI8-R,
/// ...), so one dictionary serves documents of any code page. One per view, used by one thread
/// at a time: the UI thread, or a worker while the view lends it (and then detaches it from
/// the user words).
class CSpeller
{
public:
    /// Builds from `basePath` + ".aff" and + ".dic" (slow for a big dictionary: seconds). When
    /// that fails (State()) the speller knows no words except those the user added. Attaches
    /// to `userWords` (may be null), which must outlive the speller. Never throws.
    explicit CSpeller(const std::string& basePath, CUserWords* userWords = nullptr);
    ~CSpeller();
    CSpeller(const CSpeller&) = delete;
    CSpeller& operator=(const CSpeller&) = delete;

    /// Both files were read.
    bool HasDictionary() const { return m_hunspell != nullptr; }
    DictionaryState State() const { return m_state; }
    /// Takes the added words of `userWords` from index `firstWord` on, and later ones as they
    /// come (a speller that was lent takes only what was added meanwhile). UI thread.
    void AttachUserWords(CUserWords* userWords, size_t firstWord = 0);
    /// No more words from the user words until attached again. UI thread.
    void DetachUserWords();
    /// The dictionary's encoding as the library names it; empty without a dictionary.
    const std::string& Encoding() const { return m_encoding; }

    /// Whether display `word` is right as it stands (no trimming, no change of case). Words of
    /// kMaxSpellWord bytes or more are wrong without a lookup; ignored words are right.
    bool Spell(std::string_view word) const;
    /// At most `max` corrections of display `word`, best first, in display text. One holding a
    /// character that the display or `documentCodePage` cannot store is left out. Slow (tens
    /// of milliseconds): never call it while painting.
    std::vector<std::string> Suggest(std::string_view word, int max, int documentCodePage) const;
    /// Accepts display `word` and its small-letter form from now on (CUserWords calls this).
    void AddWord(std::string_view word);
    /// Changes whenever the set of words this speller accepts changes.
    unsigned Generation() const;

    /// Display `word` in the dictionary's encoding; false when one of its characters has no
    /// form there (then the dictionary cannot hold the word).
    bool ToDictionary(std::string_view word, std::string& out) const;
    /// Dictionary text in display text; false when a character has no display form.
    bool FromDictionary(std::string_view text, std::string& out) const;

private:
    struct CByteForm
    {
        std::array<char, 6> bytes {};
        unsigned char size = 0; // 0: no form in the dictionary's encoding
    };

    void SetUpEncoding();

    std::unique_ptr<Hunspell> m_hunspell;
    DictionaryState m_state = DictionaryState::Unreadable;
    std::string m_encoding;
    std::array<CByteForm, 256> m_toDictionary {};
    bool m_identity = true; // the dictionary is in the display code page, or unknown to iconv
    void* m_fromDictionary = nullptr; // iconv_t, dictionary to display
    std::unordered_set<std::string> m_added; // display words, without a dictionary
    CUserWords* m_userWords = nullptr;
    unsigned m_generation = 0;
    mutable std::string m_scratch;
};

} // namespace corla
