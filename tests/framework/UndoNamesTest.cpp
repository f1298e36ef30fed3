#include "framework/UndoNames.h"

#include <gtest/gtest.h>

namespace corla {
namespace {

struct NameCase
{
    const char* name;
    int code;
    const char* text; // display code page
};

const NameCase kNameCases[] = {
    {"Unknown", 0, "Unknown Action"},
    {"Paste", 1, "Pasting"},
    {"DeleteSelection", 2, "Deleting Selection"},
    {"Cut", 3, "Cutting"},
    {"Typing", 4, "Typing"},
    {"BackspaceHasACyrillicLetter", 5, "Ba\xF1kspace"},
    {"Indent", 6, "Indenting"},
    {"Drag", 7, "Dragging"},
    {"Replace", 8, "Replacing"},
    {"Delete", 9, "Deleting"},
    {"AutoIndent", 10, "Automatic Indenting"},
    {"ChangeCase", 13, "Changing Case"},
    {"Spelling", 15, "Spelling"},
    {"UnusedCodeHasNoName", 11, ""},
};

class UndoNames : public testing::TestWithParam<NameCase>
{ };

TEST_P(UndoNames, ActionCodeGivesItsResourceText)
{
    EXPECT_EQ(UndoActionName(static_cast<UndoAction>(GetParam().code)), GetParam().text);
}

// The name becomes part of the test's name, so each row needs its own, made of letters and digits;
// a space or a duplicate is refused by the test library.
INSTANTIATE_TEST_SUITE_P(Actions, UndoNames, testing::ValuesIn(kNameCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(UndoNamesNone, NoActionHasNoName)
{
    EXPECT_EQ(UndoActionName(std::nullopt), "");
}

} // namespace
} // namespace corla
