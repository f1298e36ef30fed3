#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace corla {

class CSpeller;

/// The words the user added to the dictionaries and those ignored for this run, shared by
/// every speller. Added words live in a file (UTF-8, one word a line; by default
/// "UserWords.txt" beside the settings file) and reach every speller now open or built later.
/// Words are display text (Windows-1251). UI thread only.
class CUserWords
{
public:
    /// `path`: the words file; empty keeps added words for this run only.
    explicit CUserWords(std::string path = {});
    CUserWords(const CUserWords&) = delete;
    CUserWords& operator=(const CUserWords&) = delete;

    const std::string& Path() const { return m_path; }
    /// Reads the file again (missing: no words). Lines without a display form stay in the
    /// file but check nothing.
    void Load();
    /// The added words in display text, each once, in the file's order.
    const std::vector<std::string>& Words() const { return m_words; }

    /// Adds `word` to the file, which is reread first so that lines written meanwhile stay,
    /// then replaced atomically, and to every attached speller. False when the file could not
    /// be read or written: the word counts for this run all the same, and an unreadable file
    /// is left as it is.
    bool Add(std::string_view word);
    /// Every speller accepts `word` in any letter case until the program ends.
    void Ignore(std::string_view word);
    bool IsIgnored(std::string_view word) const;
    /// Changes with every added or ignored word.
    unsigned Generation() const { return m_generation; }

    /// A speller takes the added words from index `firstWord` on (every one when there are
    /// fewer) when it attaches, and later ones as they come.
    void Attach(CSpeller* speller, size_t firstWord = 0);
    void Detach(CSpeller* speller);

    /// The program's words: "UserWords.txt" in the settings file's folder, read on first use
    /// and again when the settings file changes; for this run only while none is set.
    static CUserWords& Program();

private:
    /// Reads the file's lines into `lines`; false when the file exists but cannot be read.
    bool ReadLines(std::vector<std::string>& lines) const;
    void TakeLines(const std::vector<std::string>& lines);
    void AddToSpellers(const std::string& word);

    std::string m_path;
    std::vector<std::string> m_lines; // as in the file, UTF-8
    std::vector<std::string> m_words; // display text
    std::unordered_set<std::string> m_wordSet;
    std::unordered_set<std::string> m_ignored; // small letters
    std::vector<CSpeller*> m_spellers;
    unsigned m_generation = 0;
};

} // namespace corla
