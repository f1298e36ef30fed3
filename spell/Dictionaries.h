#pragma once

#include <string>
#include <vector>

namespace corla {

/// First and last command id of the dictionary items; 20520 chooses no dictionary.
constexpr int kSpellNoneId = 20520;
constexpr int kSpellIdFirst = 20521;
constexpr int kSpellIdLast = 20529;

/// The dictionaries offered to the user: the files "*.dic" of one folder, at most
/// kMaxDictionaries. Names are the file names without ".dic"; a dictionary is the pair
/// name.aff and name.dic, and the ".aff" is not looked for here.
class CDictionaryCatalog
{
public:
    static constexpr int kMaxDictionaries = kSpellIdLast - kSpellIdFirst + 1;

    /// Reads the folder (ending in "/"); a missing folder gives no dictionaries. Names come in
    /// byte order, so the ids do not depend on the order the file system lists them in.
    void Discover(const std::string& folder);
    bool IsDiscovered() const { return m_discovered; }
    const std::vector<std::string>& Names() const { return m_names; }
    /// folder + name of dictionary `index`, without extension; empty outside the list.
    std::string BasePath(int index) const;

    /// The catalog of the running program: "Dictionaries/" beside the executable, read on
    /// first use (tests may Discover() another folder first). UI thread only.
    static CDictionaryCatalog& Program();

private:
    std::string m_folder;
    std::vector<std::string> m_names;
    bool m_discovered = false;
};

} // namespace corla
