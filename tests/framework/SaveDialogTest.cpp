#include "framework/Prompts.h"

#include <QFileDialog>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace corla {
namespace {

struct CSaveNameCase
{
    const char* name;
    const char* initial; // in the dialog's folder; "" for the folder alone
    const char* chosen; // the file the dialog would save to
    int filter; // the filter shown
};

const CSaveNameCase kSaveNameCases[] = {
    {"NameOfAShownKindStays", "x.cpp", "x.cpp", 0},
    {"NameOfAnotherKindKeepsItsExtension", "x.log", "x.log", 1},
    {"NameWithoutExtensionGetsTheDefault", "README", "README.txt", 0},
    {"CaseOfTheExtensionDoesNotMatter", "Y.TXT", "Y.TXT", 0},
};

class SaveDialogName : public ::testing::TestWithParam<CSaveNameCase>
{ };

// Save As offers the document's own name: choosing the filter must not rewrite its extension.
TEST_P(SaveDialogName, TheProposedNameIsKept)
{
    const CSaveNameCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CFileDialogRequest request;
    request.title = "Save As";
    request.initialPath = dir.path() + "/" + c.initial;
    request.filters = {"Supported Documents (*.txt *.cpp *.h)", "All Files (*.*)"};
    request.defaultSuffix = "txt";
    QFileDialog dialog(nullptr, request.title, request.initialPath);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    PrepareSaveDialog(dialog, request);
    ASSERT_EQ(dialog.selectedFiles().size(), 1);
    EXPECT_EQ(
        dialog.selectedFiles().front().toStdString(), (dir.path() + "/" + c.chosen).toStdString());
    EXPECT_EQ(
        dialog.selectedNameFilter().toStdString(), request.filters.at(c.filter).toStdString());
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveDialogName, ::testing::ValuesIn(kSaveNameCases),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace corla
