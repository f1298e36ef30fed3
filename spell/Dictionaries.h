#pragma once

#include "platform/FolderList.h"
#include "resources/ResourceIds.h"

namespace corla {

/// The dictionaries offered to the user: the files "*.dic" of one folder, one for each
/// command id from ID_SPELL_FIRST. A dictionary is the pair name.aff and name.dic; the ".aff"
/// is not looked for here.
class CDictionaryCatalog final : public CFileCatalog
{
public:
    static constexpr int kMaxDictionaries = ID_SPELL_LAST - ID_SPELL_FIRST + 1;

    CDictionaryCatalog()
        : CFileCatalog(".dic", kMaxDictionaries)
    { }

    /// The catalog of the running program: "Dictionaries/" beside the executable, read on
    /// first use (tests may Discover() another folder first). UI thread only.
    static CDictionaryCatalog& Program();
};

} // namespace corla
