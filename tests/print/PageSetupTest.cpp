/*
 * Checks that page margins survive the trip through the profile file and that odd values there are
 * tamed. Each test points the profile at its own file, which does not exist until something writes
 * it.
 */
#include "print/PageSetup.h"

#include "platform/Profile.h"
#include "tests/platform/TempFolder.h"

#include <gtest/gtest.h>

namespace corla {
namespace {

class PageSetupTest : public ::testing::Test
{
protected:
    void SetUp() override { SetProfilePath(m_folder / "Corla.ini"); }
    // Runs before m_folder is destroyed, so the profile path is changed while the folder still
    // exists.
    void TearDown() override { SetProfilePath(std::string()); }
    std::string IniText() const { return test::ReadFile(m_folder / "Corla.ini"); }

    test::CTempFolder m_folder;
};

TEST_F(PageSetupTest, MissingKeysGiveTenMillimetresAndNegativeValuesZero)
{
    EXPECT_EQ(ReadPageMargins(), (CPageMargins {1000, 1000, 1000, 1000}));
    test::WriteFile(m_folder / "Corla.ini",
        "[PageSetup]\nLeftMargin=250\nTopMargin=-5\nRightMargin=junk\nBottomMargin=3000\n");
    // The default of 1000 is for missing keys only: "junk" reads as 0, and -5 is raised to 0.
    EXPECT_EQ(ReadPageMargins(), (CPageMargins {250, 0, 0, 3000}));
}

TEST_F(PageSetupTest, WrittenMarginsReadBack)
{
    ASSERT_TRUE(WritePageMargins({1500, 1200, 800, 2000}));
    EXPECT_EQ(ReadPageMargins(), (CPageMargins {1500, 1200, 800, 2000}));
    EXPECT_NE(IniText().find("[PageSetup]"), std::string::npos);
    EXPECT_NE(IniText().find("LeftMargin=1500"), std::string::npos);
}

} // namespace
} // namespace corla
