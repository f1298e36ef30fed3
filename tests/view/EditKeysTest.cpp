/*
 * Types keys into a view and compares the resulting text, caret and selection, then looks at how
 * such keys are grouped into undo steps. Table rows go through OpenMarked, Type and Marked, so a
 * row states its whole outcome as one marked string. The undo tests rely on OpenMarked leaving an
 * empty history and an unmodified buffer, which lets CanUndo and the record count show that the
 * keys made just the expected steps.
 */
#include "EditFixture.h"
#include "resources/ResourceIds.h"

namespace corla::test {
namespace {

struct KeyCase
{
    const char* name;
    const char* before; // "|" caret, "^" other end of the selection, "\n" between lines
    // Braces press a key only when PressNamed knows the name between them. In BraceBlockTyped the
    // first brace finds "{Enter" as its name, which matches nothing, so it is typed; then {Enter}
    // is pressed, and the last closing brace is typed too.
    const char* keys;
    const char* after;
};

// Default settings: tab size 4, automatic indentation on, insert mode.
const KeyCase kKeyCases[] = {
    {"TypeIntoLine", "ab|cd", "xy", "abxy|cd"},
    {"TypeCyrillic", "|", "Жёлтый", "Жёлтый|"},
    {"TypeReplacesSelection", "a^bc|d", "X", "aX|d"},
    {"TypeReplacesSelectionOverLines", "a^b\ncd\ne|f", "-", "a-|f"},
    {"EnterSplitsLine", "ab|cd", "{Enter}", "ab\n|cd"},
    {"EnterKeepsIndentation", "  \tx|", "{Enter}", "  \tx\n  \t|"},
    {"EnterAfterOpenBraceAddsTab", "    if (x) {|", "{Enter}", "    if (x) {\n    \t|"},
    {"EnterBalancedBracesNoExtraTab", "  {}|", "{Enter}", "  {}\n  |"},
    {"EnterReplacesSelection", "a^bc|d", "{Enter}", "a\n|d"},
    {"ClosingBraceUnindentsTab", "\t|", "}", "}|"},
    {"ClosingBraceUnindentsSpace", "    |", "}", "   }|"},
    {"ClosingBraceWithoutIndent", "x|", "}", "x}|"},
    {"BraceBlockTyped", "|", "{{Enter}x;{Enter}}", "{\n\tx;\n}|"},
    {"DeleteCharacter", "a|bc", "{Del}", "a|c"},
    {"DeleteJoinsLines", "ab|\ncd", "{Del}", "ab|cd"},
    {"DeleteAtTextEnd", "ab\ncd|", "{Del}", "ab\ncd|"},
    {"DeleteSelection", "a^bc|d", "{Del}", "a|d"},
    {"BackspaceCharacter", "ab|c", "{BS}", "a|c"},
    {"BackspaceJoinsLines", "ab\n|cd", "{BS}", "ab|cd"},
    {"BackspaceAtTextStart", "|ab", "{BS}", "|ab"},
    {"BackspaceSelection", "a|bc^d", "{BS}", "a|d"},
    {"TabInserts", "ab|c", "{Tab}", "ab\t|c"},
    {"TabReplacesSelectionInLine", "a^bc|d", "{Tab}", "a\t|d"},
    {"ShiftTabToPreviousStop", "abcdefg|h", "{S-Tab}", "abcd|efgh"},
    {"ShiftTabFromStop", "abcd|efgh", "{S-Tab}", "|abcdefgh"},
    {"ShiftTabOverTab", "a\tb|c", "{S-Tab}", "a\t|bc"},
    {"ShiftTabAtLineStart", "ab\n|cd", "{S-Tab}", "ab\n|cd"},
    {"BlockIndentLinesTwoToFour", "0\n1\nab^c\nd\ne\n|f\ng", "{Tab}",
        "0\n1\n^\tabc\n\td\n\te\n|f\ng"},
    {"BlockIndentToTextEnd", "^ab\ncd|", "{Tab}", "^\tab\n\tcd|"},
    {"BlockIndentCaretAbove", "a|b\ncd^\nef", "{Tab}", "^\tab\n\tcd\n|ef"},
    {"BlockUnindent", "^  \tx\n        y\n\tz\nw\n|end", "{S-Tab}", "^x\n    y\nz\nw\n|end"},
    {"BlockUnindentSkipsEmptyLines", "^  a\n\n b\n|", "{S-Tab}", "^a\n\nb\n|"},
    {"OverwriteEnterMovesDown", "a|b\ncd", "{Ins}{Enter}", "ab\n|cd"},
    {"OverwriteEnterOnLastLine", "ab\nc|d", "{Ins}{Enter}", "ab\nc|d"},
    {"OverwriteStillInsertsCharacters", "a|bc", "{Ins}x", "ax|bc"},
    {"OverwriteEnterNoIndent", "  {a|\n  b", "{Ins}{Enter}", "  {a\n|  b"},
    {"OverwriteTabReplacesToStop", "a|bcdef", "{Ins}{Tab}", "a\t|ef"},
    {"OverwriteTabStopsAfterTab", "|a\tbcd", "{Ins}{Tab}", "\t|bcd"},
    {"OverwriteTabAtLineEnd", "ab|", "{Ins}{Tab}", "ab\t|"},
    {"InsertTogglesBack", "a|b", "{Ins}{Ins}{Enter}", "a\n|b"},
    {"CtrlBackspaceDoesNothing", "ab|", "{C-BS}", "ab|"},
};

class EditKeysTest : public EditFixture, public testing::WithParamInterface<KeyCase>
{ };

// In the table a closing brace takes one blank off the indentation, so four spaces become three.
// Shift+Tab without a selection moves the caret to the tab stop before it: from column 7 to 4, and
// from 4 to 0. A block that ends at the start of a line leaves that line out, as
// BlockIndentLinesTwoToFour does with f.
TEST_P(EditKeysTest, TypesThroughTheView)
{
    const KeyCase& c = GetParam();
    OpenMarked(c.before);
    Type(c.keys);
    EXPECT_EQ(Marked(), c.after);
}

// The row's name becomes part of the test's name, so GoogleTest needs it to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(EditKeys, EditKeysTest, testing::ValuesIn(kKeyCases),
    [](const auto& param) { return std::string(param.param.name); });

class EditUndo : public EditFixture
{ };

TEST_F(EditUndo, TypingIsUndoneWordByWord)
{
    OpenMarked("|");
    Type("ab cd");
    EXPECT_EQ(UndoName(), "Typing");
    // The space opened the second step, so the first undo takes " cd" and leaves "ab".
    Type("{C-z}");
    EXPECT_EQ(Marked(), "ab|");
    Type("{C-z}");
    EXPECT_EQ(Marked(), "|");
    EXPECT_FALSE(m_buffer->CanUndo());
    Type("{C-y}");
    EXPECT_EQ(Marked(), "ab|");
    Type("{C-y}");
    EXPECT_EQ(Marked(), "ab cd|");
}

TEST_F(EditUndo, EnterWithIndentationIsTwoSteps)
{
    OpenMarked("    if (x) {|");
    Type("{Enter}");
    EXPECT_EQ(Marked(), "    if (x) {\n    \t|");
    EXPECT_EQ(UndoName(), "Automatic Indenting");
    // The indentation, four spaces and a tab, is undone first; the line break stays until the
    // second undo.
    Type("{C-z}");
    EXPECT_EQ(Marked(), "    if (x) {\n|");
    EXPECT_EQ(UndoName(), "Typing");
    Type("{C-z}");
    EXPECT_EQ(Marked(), "    if (x) {|");
    EXPECT_FALSE(m_buffer->CanUndo());
}

TEST_F(EditUndo, AutoIndentOffGivesNoIndentation)
{
    // Written before OpenMarked, so the new view starts with automatic indentation off; even the
    // open brace then adds no tab.
    WriteSettings("[Editor]\nAutoindent=0\n");
    OpenMarked("    {|\n\tx");
    Type("{Enter}");
    EXPECT_EQ(Marked(), "    {\n|\n\tx");
    // The last brace is a typed character, not a part of {End}.
    Type("{Down}{End}}");
    EXPECT_EQ(Marked(), "    {\n\n\tx}|");
}

TEST_F(EditUndo, SpaceOverSelectionStartsUnknownActionStep)
{
    OpenMarked("ab ^cd|");
    Type("x");
    Type(" y");
    EXPECT_EQ(Marked(), "ab x y|");
    // The space began a step of typing; the step before began by deleting the selection.
    EXPECT_EQ(UndoName(), "Typing");
    Type("{C-z}");
    EXPECT_EQ(Marked(), "ab x|");
    EXPECT_EQ(UndoName(), "Unknown Action");
    Type("{C-z}");
    EXPECT_EQ(Marked(), "ab cd|");

    OpenMarked("^ab| cd");
    // Here the space itself replaces the selection, so its step gets this name and not Typing.
    Type(" ");
    EXPECT_EQ(UndoName(), "Unknown Action");
    EXPECT_EQ(Update(ID_EDIT_UNDO).Text().value_or(QString()).toStdString(),
        "Undo Unknown Action\tCtrl+Z");
}

TEST_F(EditUndo, NothingToDeleteRecordsNoStep)
{
    const char* const cases[][2] = {
        {"ab\ncd|", "{Del}"},
        {"|ab\ncd", "{BS}"},
        {"|", "{Del}{BS}"},
    };
    for (const auto& c : cases) {
        OpenMarked(c[0]);
        Type(c[1]);
        EXPECT_EQ(Marked(), c[0]) << c[1];
        EXPECT_EQ(m_buffer->GetUndoRecordCount(), 0) << c[0];
        EXPECT_FALSE(m_buffer->IsModified()) << c[0];
    }
}

TEST_F(EditUndo, UndoRedoMenuTexts)
{
    OpenMarked("|");
    EXPECT_EQ(Update(ID_EDIT_UNDO).Text().value_or(QString()).toStdString(), "Undo\tCtrl+Z");
    EXPECT_FALSE(Update(ID_EDIT_UNDO).IsEnabled());
    // The menu names Ctrl+Shift+Z, although Ctrl+Y redoes as well, as TypingIsUndoneWordByWord
    // shows.
    EXPECT_EQ(Update(ID_EDIT_REDO).Text().value_or(QString()).toStdString(), "Redo\tCtrl+Shift+Z");
    Type("a{BS}");
    EXPECT_EQ(
        Update(ID_EDIT_UNDO).Text().value_or(QString()).toStdString(), "Undo Baсkspace\tCtrl+Z");
    Type("{C-z}");
    EXPECT_TRUE(Update(ID_EDIT_REDO).IsEnabled());
    EXPECT_EQ(Update(ID_EDIT_REDO).Text().value_or(QString()).toStdString(),
        "Redo Baсkspace\tCtrl+Shift+Z");
    // Both directions have a step at this point, the typed a to undo and the deletion to redo, so
    // the read-only state alone disables them.
    m_buffer->SetReadOnly(true);
    EXPECT_FALSE(Update(ID_EDIT_UNDO).IsEnabled());
    EXPECT_FALSE(Update(ID_EDIT_REDO).IsEnabled());
    Type("{C-z}");
    EXPECT_EQ(Marked(), "a|");
}

TEST_F(EditUndo, BlockIndentIsOneStepAndRestoresTheText)
{
    OpenMarked("0\n1\nab^c\nd\ne\n|f\ng");
    Type("{Tab}");
    EXPECT_EQ(UndoName(), "Indenting");
    Type("{S-Tab}");
    EXPECT_EQ(Marked(), "0\n1\n^abc\nd\ne\n|f\ng");
    Type("{S-Tab}"); // nothing left to remove: no step
    // This takes back the first Shift+Tab, since the second recorded nothing, and the indented
    // text returns.
    Type("{C-z}");
    EXPECT_EQ(Text(), "0\n1\n\tabc\n\td\n\te\nf\ng");
    Type("{C-z}");
    EXPECT_EQ(Text(), "0\n1\nabc\nd\ne\nf\ng");
    EXPECT_FALSE(m_buffer->CanUndo());
}

TEST_F(EditUndo, ReadOnlyViewTakesNoText)
{
    OpenMarked("a^b|c");
    m_buffer->SetReadOnly(true);
    // The final brace is typed, so the closing brace that would unindent is tried as well.
    Type("x{Enter}{Tab}{S-Tab}{Del}{BS}}");
    EXPECT_EQ(Marked(), "a^b|c");
    EXPECT_EQ(m_buffer->GetUndoRecordCount(), 0);
    // Overwrite mode moves the caret to the next line even here.
    OpenMarked("a|\nb");
    m_buffer->SetReadOnly(true);
    Type("{Ins}{Enter}");
    EXPECT_EQ(Marked(), "a\n|b");
}

} // namespace
} // namespace corla::test
