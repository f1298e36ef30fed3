/*
 * Runs edit and file commands through a view on a live buffer and checks what they do to the text,
 * the undo history and the state of the commands themselves. Commands arrive by key or by id, and
 * Update asks the same view whether a command is enabled or checked. The read-only state and the
 * undo history belong to the buffer, the caret and overwrite mode to the view, so a test may
 * change one side and look at the other.
 */
#include "EditFixture.h"
#include "framework/Prompts.h"
#include "resources/ResourceIds.h"

#include <QStringList>

namespace corla::test {
namespace {

// One row of the case conversion table, with texts in the notation of CMarkedText. A row whose two
// texts are equal also claims that no undo step is recorded.
struct CaseCommandCase
{
    const char* name;
    const char* before;
    const char* keys; // empty: send `command` instead
    int command;
    const char* after;
};

// A period inside a number starts no sentence: after 3.5 the word "three" stays in lower case,
// while "four", which follows a period and a line break, gets its capital.
const CaseCommandCase kCaseCommands[] = {
    {"UpperCyrillic", "^абвгдеёжзийклмнопрстуфхцчшщъыьэюя|", "{C-u}", 0,
        "^АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ|"},
    {"LowerCyrillicKeepsReversedSelection", "|ПРИВЕТ Мир^", "{C-l}", 0, "|привет мир^"},
    {"InvertPair", "x ^aB| y", "{C-k}", 0, "x ^Ab| y"},
    {"InvertCyrillic", "^Ёж ўІ|", "{C-k}", 0, "^ёЖ Ўі|"},
    {"CapitalizeOverLines", "^hello wORLD\nнова строка|", "{C-j}", 0, "^Hello World\nНова Строка|"},
    {"SentenceCaseFromTheMenu", "^one. TWO 3.5 three.\nfour|", "", ID_EDIT_SENTENCE_CASE,
        "^One. Two 3.5 three.\nFour|"},
    {"WithoutSelectionNothing", "ab|c", "{C-u}", 0, "ab|c"},
};

class EditCaseCommandTest : public EditFixture, public testing::WithParamInterface<CaseCommandCase>
{ };

TEST_P(EditCaseCommandTest, ConvertsTheSelectionInOneStep)
{
    const CaseCommandCase& c = GetParam();
    OpenMarked(c.before);
    if (*c.keys != '\0') {
        Type(c.keys);
    } else {
        EXPECT_TRUE(Command(c.command));
    }
    EXPECT_EQ(Marked(), c.after);
    if (std::string_view(c.before) == c.after) {
        EXPECT_FALSE(m_buffer->CanUndo());
        return;
    }
    EXPECT_EQ(UndoName(), "Changing Case");
    // One undo must bring back all the lines, two of them in CapitalizeOverLines. Parse strips the
    // caret and selection marks, so just the characters are compared.
    Type("{C-z}");
    const CMarkedText before = CMarkedText::Parse(c.before);
    for (size_t i = 0; i < before.lines.size(); ++i) {
        EXPECT_EQ(std::string(m_buffer->GetLineChars(static_cast<int>(i))), before.lines[i]) << i;
    }
    EXPECT_FALSE(m_buffer->CanUndo());
}

INSTANTIATE_TEST_SUITE_P(EditCase, EditCaseCommandTest, testing::ValuesIn(kCaseCommands),
    [](const auto& param) { return std::string(param.param.name); });

class EditCommands : public EditFixture
{ };

TEST_F(EditCommands, CaseChangeKeepsCharactersTheDisplayLacks)
{
    // UTF-8: the Chinese characters read as "?" in the view.
    const std::string path = WriteFile("u.txt", "\xE6\x97\xA5\xE6\x9C\xAC abc \xD0\xB6?\n");
    OpenFile(path, 65001);
    // Each three-byte Chinese character shows as one question mark, and ж as the display byte E6.
    ASSERT_EQ(std::string(m_buffer->GetLineChars(0)), "?? abc \xE6?");
    Type("{C-a}{C-u}");
    // The letters alone may change: ж goes from D0 B6 to D0 96 and the Chinese bytes stay. Writing
    // the converted display text back would turn them into real question marks.
    EXPECT_EQ(std::string(m_buffer->GetLineBytes(0)), "\xE6\x97\xA5\xE6\x9C\xAC ABC \xD0\x96?");
    Type("{C-z}");
    EXPECT_EQ(std::string(m_buffer->GetLineBytes(0)), "\xE6\x97\xA5\xE6\x9C\xAC abc \xD0\xB6?");
}

TEST_F(EditCommands, CaseCommandsAreDisabledWithoutSelectionOrInReadOnlyView)
{
    OpenMarked("^ab|");
    // The ids are walked as numbers, so the case commands between these two must stay consecutive.
    for (int id = ID_EDIT_LOWER_CASE; id <= ID_EDIT_INVERT_CASE; ++id) {
        EXPECT_TRUE(Update(id).IsEnabled()) << id;
    }
    m_buffer->SetReadOnly(true);
    EXPECT_FALSE(Update(ID_EDIT_UPPER_CASE).IsEnabled());
    Type("{C-u}");
    EXPECT_EQ(Text(), "ab");
    m_buffer->SetReadOnly(false);
    Type("{End}");
    EXPECT_FALSE(Update(ID_EDIT_UPPER_CASE).IsEnabled());
}

TEST_F(EditCommands, ReadOnlySwitchFollowsTheBuffer)
{
    OpenMarked("ab|");
    EXPECT_TRUE(m_view->IsCaretShown());
    EXPECT_EQ(Update(ID_EDIT_READ_ONLY).Check(), 0);
    Type("{C-r}");
    EXPECT_TRUE(m_buffer->IsReadOnly());
    EXPECT_FALSE(m_view->IsCaretShown());
    EXPECT_EQ(Update(ID_EDIT_READ_ONLY).Check(), 1);
    // The switch itself stays enabled, since the same command has to turn the read-only state off
    // again.
    EXPECT_TRUE(Update(ID_EDIT_READ_ONLY).IsEnabled());
    EXPECT_FALSE(Update(ID_EDIT_DELETE).IsEnabled());
    Type("x");
    EXPECT_EQ(Text(), "ab");
    Type("{C-r}x");
    EXPECT_FALSE(m_buffer->IsReadOnly());
    EXPECT_TRUE(m_view->IsCaretShown());
    EXPECT_EQ(Text(), "abx");
}

// Answers the desktop hand-over and records the paths it was given.
class CRecordingPrompts final : public IUserPrompts
{
public:
    MsgAnswer MessageBox(QWidget*, const QString&, MsgButtons, MsgIcon) override
    {
        return MsgAnswer::Ok;
    }
    QStringList GetOpenFileNames(QWidget*, const CFileDialogRequest&) override { return {}; }
    QString GetSaveFileName(QWidget*, const CFileDialogRequest&) override { return {}; }
    bool OpenWithDefaultProgram(const QString& path) override
    {
        opened << path;
        return true;
    }
    QStringList opened;
};

TEST_F(EditCommands, ReloadAndDefaultProgramNeedTheFile)
{
    CRecordingPrompts prompts;
    // The prompts object is local to this test, so the pointer has to be taken back before the
    // test returns.
    SetUserPrompts(&prompts);
    const std::string path = WriteFile("имя файла.txt", "one\r\ntwo\r\n");
    OpenFile(path, 1251);
    EXPECT_TRUE(Update(ID_FILE_RELOAD).IsEnabled());
    EXPECT_TRUE(Update(ID_TOOLS_OPEN_DEFAULT).IsEnabled());
    EXPECT_TRUE(Command(ID_TOOLS_OPEN_DEFAULT));
    EXPECT_EQ(prompts.opened, QStringList {QString::fromStdString(path)});

    // Overwrite mode is on, yet x is inserted and gives "xone". The reload must then undo all of
    // this: text, history and mode.
    Type("{C-'}{Ins}x");
    EXPECT_EQ(std::string(m_buffer->GetLineChars(0)), "xone");
    EXPECT_TRUE(Command(ID_FILE_RELOAD));
    EXPECT_EQ(std::string(m_buffer->GetLineChars(0)), "one");
    EXPECT_FALSE(m_buffer->CanUndo());
    EXPECT_EQ(m_buffer->GetLineMark(0), 0);
    EXPECT_FALSE(m_view->IsOverwriteMode());

    std::filesystem::remove(path);
    EXPECT_FALSE(Update(ID_FILE_RELOAD).IsEnabled());
    EXPECT_FALSE(Update(ID_TOOLS_OPEN_DEFAULT).IsEnabled());
    // With the file gone the command still counts as handled, but nothing more is handed over: the
    // list keeps its one path.
    EXPECT_TRUE(Command(ID_TOOLS_OPEN_DEFAULT));
    EXPECT_EQ(prompts.opened.size(), 1);
    SetUserPrompts(nullptr);

    OpenMarked("new|");
    EXPECT_FALSE(Update(ID_FILE_RELOAD).IsEnabled());
}

} // namespace
} // namespace corla::test
