/*
 * Fills temporary folders with empty files and checks which dictionary names the catalog lists, in
 * which order, and what path it gives for an index.
 */
#include "spell/Dictionaries.h"

#include "../platform/TempFolder.h"

#include <gtest/gtest.h>

namespace corla {
namespace {

using test::CTempFolder;
using test::WriteFile;

TEST(CDictionaryCatalog, MissingFolderGivesNoDictionaries)
{
    CTempFolder folder;
    CDictionaryCatalog catalog;
    catalog.Discover(folder / "missing/");
    EXPECT_TRUE(catalog.IsDiscovered());
    EXPECT_TRUE(catalog.Names().empty());
    // Index 0 is already out of range here and gives an empty path.
    EXPECT_EQ(catalog.BasePath(0), "");
}

// A bare ".dic" has no name to list, and the capital extension of "de.DIC" does not count.
TEST(CDictionaryCatalog, ListsDicFilesByNameWithoutExtension)
{
    CTempFolder folder;
    for (const char* name :
        {"ru_RU.dic", "en_US.dic", "en_US.aff", "notes.txt", ".dic", "de.DIC"}) {
        WriteFile(folder / name, "");
    }
    CDictionaryCatalog catalog;
    catalog.Discover(folder.Path() + "/");
    EXPECT_EQ(catalog.Names(), (std::vector<std::string> {"en_US", "ru_RU"}));
    EXPECT_EQ(catalog.BasePath(1), folder / "ru_RU");
}

// Files are created from d9 down to d0, so keeping d0 to d8 shows that names are sorted before the
// list is cut.
TEST(CDictionaryCatalog, NineAreListedATenthIsNot)
{
    CTempFolder folder;
    for (int i = 9; i >= 0; --i) {
        WriteFile(folder / ("d" + std::to_string(i) + ".dic"), "");
    }
    CDictionaryCatalog catalog;
    catalog.Discover(folder.Path() + "/");
    ASSERT_EQ(catalog.Names().size(), 9u);
    EXPECT_EQ(catalog.Names().front(), "d0");
    EXPECT_EQ(catalog.Names().back(), "d8");
}

} // namespace
} // namespace corla
