/*
 * Checks that integer settings read from the profile stay within the range their table entry
 * declares, whatever text the file holds. The first test writes one extreme text to all keys at
 * once and checks the bounds; the second checks exact results for chosen settings. Both go through
 * the real profile functions and a file in a temporary folder.
 */
#include "platform/IntSettings.h"

#include "platform/Profile.h"
#include "tests/platform/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace corla {
namespace {

class CIntSettings : public testing::Test
{
protected:
    void SetUp() override { SetProfilePath(m_folder / "Corla.ini"); }
    // The profile path is not part of the fixture object and would outlast it, so it is cleared
    // while m_folder still exists.
    void TearDown() override { SetProfilePath(""); }

    test::CTempFolder m_folder;
};

struct ExtremeCase
{
    const char* name;
    const char* text;
};

// What a hand-edited or hostile Corla.ini may hold.
const ExtremeCase kExtremes[] = {
    {"Minimum", "-2147483648"},
    {"Maximum", "2147483647"},
    {"BeyondTheMaximum", "99999999999999999999"},
    {"BeyondTheMinimum", "-99999999999999999999"},
    {"Negative", "-1"},
    {"Zero", "0"},
    {"Empty", ""},
    {"Text", "many"},
    {"NumberThenText", "12abc"},
};

TEST_F(CIntSettings, EveryKeyStaysInItsRangeForExtremeValues)
{
    const auto all = IntSettingsOfFileWorksAndEditor();
    for (const CIntSetting* setting : all) {
        // Checks the table itself first: a default outside its own range would make the bounds
        // below contradict the fallback.
        EXPECT_LE(setting->min, setting->def) << setting->key;
        EXPECT_GE(setting->max, setting->def) << setting->key;
        EXPECT_EQ(ReadIntSetting(*setting), setting->def) << setting->key; // no file yet
    }
    int file = 0;
    for (const ExtremeCase& c : kExtremes) {
        // One file per value, every key of both sections set to it.
        std::string ini;
        // Going through the settings once per section puts all keys of a section under a single
        // header.
        for (const char* section : {"FileWorks", "Editor"}) {
            ini += std::string("[") + section + "]\n";
            for (const CIntSetting* setting : all)
                if (std::string(setting->section) == section)
                    ini += std::string(setting->key) + "=" + c.text + "\n";
        }
        // A new file name for each text, so no row can be answered with values from the file
        // before it.
        const std::string path = m_folder / ("Corla" + std::to_string(++file) + ".ini");
        test::WriteFile(path, ini);
        SetProfilePath(path);
        for (const CIntSetting* setting : all) {
            const int value = ReadIntSetting(*setting);
            EXPECT_GE(value, setting->min) << setting->key << " " << c.name;
            EXPECT_LE(value, setting->max) << setting->key << " " << c.name;
            // An empty value counts as not set and gives the default, while "many" reads as 0 and
            // is then moved into the range.
            if (std::string(c.text).empty()) {
                EXPECT_EQ(value, setting->def) << setting->key;
            }
        }
    }
}

// The text is turned into an int first and limited afterwards: for kTabSize "many" becomes 0 and
// then 1, the lower end, not the default. Values inside the range, such as 250000 or -2, pass
// unchanged.
TEST_F(CIntSettings, ValuesOutsideTheRangeTakeItsNearestEnd)
{
    struct Case
    {
        const CIntSetting& setting;
        const char* text;
        int expected;
    };
    const Case cases[] = {
        {settings::kAverageStringsCount, "2147483647", 1000000},
        {settings::kAverageStringsCount, "0", 1},
        {settings::kAverageStringsCount, "250000", 250000},
        {settings::kFileWorkThreadPriority, "2147483647", 15},
        {settings::kFileWorkThreadPriority, "-2147483648", -15},
        {settings::kFileWorkThreadPriority, "-2", -2}, {settings::kTabSize, "0", 1},
        {settings::kTabSize, "many", 1}, // no number reads 0
        {settings::kFontSize, "2147483647", 50}, {settings::kAverageLineLength, "-5", 1},
        {settings::kUndoRedoBufferSize, "-1", 0}, {settings::kMaxBackupFileSize, "-1", 0},
        {settings::kOpenBlockSize, "0", 1}, {settings::kProgressBarRange, "-100", 1},
        {settings::kDefaultCodePage, "2147483647", 65535},
        {settings::kCreateOpenThread, "-2147483648", -2147483648}, // a switch: on
    };
    for (const Case& c : cases) {
        // Goes on only if the text was stored, as the read would otherwise judge the value of an
        // earlier row.
        ASSERT_TRUE(WriteProfileString(c.setting.section, c.setting.key, c.text));
        EXPECT_EQ(ReadIntSetting(c.setting), c.expected) << c.setting.key << "=" << c.text;
    }
    // Relies on the last row above, which leaves -2147483648 stored: a value other than 0 or 1
    // still counts as on.
    EXPECT_TRUE(ReadFlagSetting(settings::kCreateOpenThread));
}

} // namespace
} // namespace corla
