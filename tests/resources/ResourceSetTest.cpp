#include "platform/ResourceSet.h"

#include "resources/BuiltInResources.h"
#include "resources/ResourceIds.h"
#include "tests/platform/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace corla {
namespace {

// Loaded once, by whichever test calls first, and kept until the program ends, so pointers and
// references into the set stay valid across calls. A failed load is reported in that first test;
// later callers get the same set without a new report.
const CResourceSet& BuiltIn()
{
    static const CResourceSet set = [] {
        CResourceSet loaded;
        std::string error;
        // EXPECT and not ASSERT: a gtest ASSERT returns without a value, which does not compile in
        // a lambda that returns the set.
        EXPECT_TRUE(loaded.LoadFromText(BuiltInResourceScript(), &error)) << error;
        return loaded;
    }();
    return set;
}

// A menu as text, one item a line, popups indented: "&Edit" / "  57643 &Undo" / "  ---".
void RenderItems(const std::vector<CMenuItem>& items, int depth, std::ostringstream& out)
{
    // Items are written in vector order, two blanks for each level: a command inside a popup
    // inside another popup has depth 2, so its line starts with four blanks.
    for (const CMenuItem& item : items) {
        out << std::string(static_cast<std::size_t>(depth) * 2, ' ');
        switch (item.kind) {
        case CMenuItem::Kind::Separator:
            out << "---\n";
            break;
        case CMenuItem::Kind::Command:
            out << item.id << ' ' << item.text << '\n';
            break;
        case CMenuItem::Kind::Popup:
            // The brackets tell a popup from a command in the output, and the popup's id is not
            // shown because only commands print one.
            out << '[' << item.text << "]\n";
            // The children go to the same stream right after their header, so an empty popup
            // leaves just its bracketed line.
            RenderItems(item.items, depth + 1, out);
            break;
        }
    }
}

// A missing menu gives a readable text in place of a null dereference, and it differs from a menu
// without items, which gives an empty string.
std::string Render(const CMenuResource* menu)
{
    if (!menu) {
        return "(no menu)";
    }
    std::ostringstream out;
    RenderItems(menu->items, 0, out);
    return out.str();
}

// Loads into a set of its own and not through BuiltIn(), so a broken script fails here by name
// whatever test ran before.
TEST(CResourceSet, BuiltInScriptLoads)
{
    CResourceSet set;
    std::string error;
    EXPECT_TRUE(set.LoadFromText(BuiltInResourceScript(), &error)) << error;
    EXPECT_TRUE(error.empty());
}

struct StringCase
{
    int id;
    const char* text;
};

// The texts are written decoded: "\n" and "\t" here are single characters, so a reader that kept
// the script's backslash forms would fail. Blanks at the ends count, as in " Write ", and
// placeholders such as %s and %1 must come through untouched. A C++ hex escape takes in every hex
// digit that follows; "\x81" ends where it should because "k" is not one.
const StringCase kKnownStrings[] = {
    {IDS_APP_TITLE, "Corla"},
    {IDS_FILE_CHANGED_OUTSIDE,
        "File %s has been modified outside of Corla.\nDo you want to reload this file?"},
    {IDS_FILE_DELETED_OUTSIDE,
        "File %s has been deleted or moved.\nIf you don't save it data will be lost."},
    {IDS_CANNOT_FIND, "Can not find following text:\n%s"},
    {IDS_UNDO_NAMED, "Undo %s\tCtrl+Z"},
    {IDS_REDO, "Redo\tCtrl+Shift+Z"},
    {IDS_ACTION_BACKSPACE, "Ba\xD1\x81kspace"}, // the fourth letter is Cyrillic es
    {IDS_ACTION_SPELLING, "Spelling"},
    {IDS_POSITION, "\tLine: %d/%d, symbol: %d/%d, selected: %d\t"},
    {IDS_WORKING_FILE, "\tWorking: file %s\t"},
    {IDS_WRITE, " Write "},
    {IDS_READ, " Read "},
    {ID_INDICATOR_OVR, " OVR "},
    {IDS_TIP_EDIT_MODE, "Edit Mode"},
    {IDS_PARSE_INT_RANGE, "Please enter an integer between %1 and %2."},
    {IDS_ASK_TO_SAVE, "Save changes to %1?"},
    {IDS_PANE_INSERT_FAILED,
        "Pane index out of range\nor pane with same ID already exists in the status bar"},
};

TEST(CResourceSet, KnownStringsKeepTheirTextAndEscapes)
{
    for (const StringCase& c : kKnownStrings) {
        EXPECT_EQ(BuiltIn().GetString(c.id), c.text) << "string " << c.id;
    }
}

// One string resource holds several fields parted by newlines, and their position is their
// meaning, so an empty field must keep its place.
TEST(CResourceSet, TemplateStringHasSevenFields)
{
    std::vector<std::string> fields;
    std::istringstream in(BuiltIn().GetString(IDS_DOC_TEMPLATE));
    // The text begins with a newline, which is what makes the first field empty. std::getline
    // gives no extra field for a newline at the very end, so the count below would not notice one.
    for (std::string field; std::getline(in, field, '\n');) {
        fields.push_back(field);
    }
    // ASSERT, because the lines below index up to fields[6].
    ASSERT_EQ(fields.size(), 7u);
    EXPECT_EQ(fields[0], "");
    EXPECT_EQ(fields[1], "Text file ");
    EXPECT_EQ(fields[2], "Text file");
    EXPECT_EQ(fields[3], "Supported Documents");
    // The list of extensions is checked at its two ends: the first 24 characters cover five
    // extensions, the last five are ";.nsi". An entry changed in between does not fail this test.
    EXPECT_EQ(fields[4].substr(0, 24), ".txt;.csx,.dic,.php,.lsp");
    EXPECT_EQ(fields[4].substr(fields[4].size() - 5), ";.nsi");
    EXPECT_EQ(fields[5], "Corla.Document");
    EXPECT_EQ(fields[6], "Text file");
}

// Every string id the program names must be present; a missing one shows as an empty text.
TEST(CResourceSet, EveryNamedStringIsPresent)
{
    const int ids[] = {IDS_APP_TITLE, IDS_DOC_TEMPLATE, IDS_RESTART_TO_TAKE_EFFECT,
        IDS_COMMAND_LINE, IDS_SETTINGS, IDS_TIP_LINE_END, IDS_TIP_POSITION, IDS_TIP_OVERWRITE,
        IDS_TIP_CAPS, IDS_TIP_NUM, IDS_TIP_SCRL, IDS_TIP_EDIT_MODE, IDS_WRITE, IDS_READ,
        IDS_LINE_END_DOS, IDS_LINE_END_UNIX, IDS_LINE_END_MAC, IDS_POSITION, IDS_POSITION_READ_ONLY,
        IDS_WORKING_FILE, IDS_CANNOT_FIND, IDS_FILE_CHANGED_OUTSIDE, IDS_FILE_DELETED_OUTSIDE,
        IDS_UNDO_NAMED, IDS_REDO_NAMED, IDS_UNDO, IDS_REDO, IDS_VARIANTS, IDS_FILE_NOT_EXIST,
        IDS_AUTO, IDS_NONE, IDS_SPELL_CHECKING, IDS_SYNTAX_HIGHLIGHT, IDS_TEXT_ENCODING,
        IDS_DROP_COPY, IDS_DROP_MOVE, IDS_DROP_CANCEL, IDS_PAGE_NUMBER, IDS_OPEN_TITLE,
        IDS_ALL_FILES_FILTER, IDS_ASK_TO_SAVE, IDS_PRINT_FAILED, IDS_PARSE_INT, IDS_PARSE_INT_RANGE,
        IDS_SAVE_FAILED, IDS_PANE_INSERT_FAILED, IDS_LOVE_REPLY, IDS_LANGUAGES, IDS_ENGLISH,
        IDS_LANGUAGE_LOAD_FAILED, IDS_OPEN_FAILED, IDS_FILE_TYPE_DESCRIPTION,
        IDS_SAVE_WHILE_LOADING, IDS_SAVE_AS_TITLE, IDS_BUTTON_OK, IDS_BUTTON_CANCEL, IDS_BUTTON_YES,
        IDS_BUTTON_NO, IDS_BUTTON_APPLY, IDS_ACTION_UNKNOWN, IDS_ACTION_PASTE,
        IDS_ACTION_DELETE_SELECTION, IDS_ACTION_CUT, IDS_ACTION_TYPING, IDS_ACTION_BACKSPACE,
        IDS_ACTION_INDENT, IDS_ACTION_DRAG, IDS_ACTION_REPLACE, IDS_ACTION_DELETE,
        IDS_ACTION_AUTO_INDENT, IDS_ACTION_CHANGE_CASE, IDS_ACTION_SPELLING, ID_INDICATOR_OVR,
        ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL, IDS_HUGE_FILE_LOST_EDITED};
    for (int id : ids) {
        EXPECT_FALSE(BuiltIn().GetString(id).empty()) << "string " << id;
    }
}

// Every command reachable from a menu or a toolbar has a prompt for the status bar.
TEST(CResourceSet, EveryMenuAndToolbarCommandHasAPrompt)
{
    // A set, because the same command sits in several menus and toolbars; 57602, for one, is in
    // both the document menu and the tabs popup, and is checked once.
    std::set<int> commands;
    // Item lists still to be walked, used as a stack in place of recursion. They are pointers into
    // the shared set, which does not change while the test runs.
    std::vector<const std::vector<CMenuItem>*> pending;
    for (int menuId : {IDR_MAINFRAME, IDR_CORLATYPE, IDR_TABS_POPUP, IDR_TEXT_POPUP}) {
        const CMenuResource* menu = BuiltIn().GetMenu(menuId);
        ASSERT_NE(menu, nullptr) << "menu " << menuId;
        pending.push_back(&menu->items);
    }
    while (!pending.empty()) {
        // The pointer is copied out before the pop; popups found in the loop are pushed onto the
        // same stack, which may move its storage but does not touch the list being read.
        const std::vector<CMenuItem>* items = pending.back();
        pending.pop_back();
        for (const CMenuItem& item : *items) {
            if (item.kind == CMenuItem::Kind::Command) {
                commands.insert(item.id);
            } else if (item.kind == CMenuItem::Kind::Popup) {
                pending.push_back(&item.items);
            }
        }
    }
    for (int toolbarId : {IDR_MAINFRAME, IDR_EDIT_TOOLBAR}) {
        for (int button : BuiltIn().GetToolbar(toolbarId)->buttons) {
            // A separator is stored in a toolbar as command 0 and has no text to look for.
            if (button != 0) {
                commands.insert(button);
            }
        }
    }
    for (int id : commands) {
        const std::string& text = BuiltIn().GetString(id);
        // The prompt is the part of a command's text before the newline and the tip comes after
        // it. A text that starts with a newline therefore has a tip but no prompt, which counts as
        // missing here.
        EXPECT_FALSE(text.empty() || text[0] == '\n') << "command " << id;
    }
}

// One expected toolbar slot. The tip of a separator is not compared, so its empty text is only a
// filler.
struct ButtonCase
{
    int id; // 0 for a separator
    const char* tip;
};

const ButtonCase kStandardToolbar[] = {
    {ID_FILE_NEW, "New"},
    {ID_FILE_OPEN, "Open"},
    {ID_FILE_SAVE, "Save"},
    {ID_FILE_SAVE_AS, "Save As..."},
    {0, ""},
    {ID_FILE_SAVE_ALL, "Save All"},
    {0, ""},
    {ID_FILE_RELOAD, "Reload File"},
    {0, ""},
    {ID_FILE_PRINT, "Print"},
    {ID_FILE_PRINT_PREVIEW, "Print Preview..."},
    {0, ""},
    {ID_WINDOW_NOTES, "Notes"},
    {ID_VIEW_CUSTOMIZE, "Properties"},
    {0, ""},
    {ID_WINDOW_TILE_HORZ, "Tile Horizontally"},
    {ID_WINDOW_TILE_VERT, "Tile Vertically"},
    {ID_WINDOW_CASCADE, "Cascade"},
    {ID_WINDOW_CLOSE_ALL, "Close All Documents"},
    {0, ""},
    {ID_HELP_CONTEXT, "Help Context"},
    {ID_APP_ABOUT, "About"},
    {0, ""},
    {ID_APP_EXIT, "Exit"},
};

// 25 rows, of which 8 are separators. The empty tip of ID_EDIT_CLEAR_BOOKMARKS is compared, unlike
// those of the separators, so giving that button a tip means changing this row.
const ButtonCase kEditToolbar[] = {
    {ID_EDIT_CUT, "Cut"},
    {ID_EDIT_COPY, "Copy"},
    {ID_EDIT_PASTE, "Paste"},
    {ID_EDIT_DELETE, "Delete"},
    {0, ""},
    {ID_EDIT_UNDO, "Undo"},
    {ID_EDIT_REDO, "Redo"},
    {0, ""},
    {ID_EDIT_TOGGLE_BOOKMARK, "Toggle Bookmark"},
    {ID_EDIT_PREV_BOOKMARK, "Previous Bookmark"},
    {ID_EDIT_NEXT_BOOKMARK, "Next Bookmark"},
    {ID_EDIT_CLEAR_BOOKMARKS, ""}, // this button has no tip
    {0, ""},
    {ID_TOOLS_OPEN_DEFAULT, "Open in Default Program"},
    {0, ""},
    {ID_TOOLS_FUNCTIONS, "Functions"},
    {0, ""},
    {ID_TOOLS_CODE_PAGE, "Code Page"},
    {0, ""},
    {ID_TOOLS_SYNTAX, "Syntax Highlight"},
    {0, ""},
    {ID_EDIT_FIND_REPLACE, "Find / Replace..."},
    {ID_EDIT_REPEAT, "Find Next"},
    {0, ""},
    {ID_FILE_CLOSE, "Close"},
};

// N is deduced from the array, so adding or removing a row changes the expected button count by
// itself. An ASSERT that fails in here ends this helper and not the calling test, so checks placed
// after the call would still run.
template <std::size_t N> void ExpectToolbar(int toolbarId, const ButtonCase (&expected)[N])
{
    const CToolbarResource* toolbar = BuiltIn().GetToolbar(toolbarId);
    ASSERT_NE(toolbar, nullptr);
    // Must hold before the loop, which indexes both sides up to N - 1.
    ASSERT_EQ(toolbar->buttons.size(), N);
    for (std::size_t i = 0; i < N; ++i) {
        EXPECT_EQ(toolbar->buttons[i], expected[i].id) << "toolbar " << toolbarId << " #" << i;
        if (expected[i].id != 0) {
            // CommandTip takes just the id: the order of buttons is read from BuiltIn(), but the
            // tips come from the active set.
            EXPECT_EQ(CommandTip(expected[i].id), expected[i].tip) << "command " << expected[i].id;
        }
    }
}

TEST(CResourceSet, StandardToolbarButtonsAndTipsInOrder)
{
    ExpectToolbar(IDR_MAINFRAME, kStandardToolbar);
}

TEST(CResourceSet, EditToolbarButtonsAndTipsInOrder)
{
    ExpectToolbar(IDR_EDIT_TOOLBAR, kEditToolbar);
}

TEST(CResourceSet, DocumentMenuItemsInOrder)
{
    EXPECT_EQ(Render(BuiltIn().GetMenu(IDR_CORLATYPE)), R"([&File]
  57600 &New
  57601 &Open...
  57602 &Close
  57603 &Save
  57604 Save &As...
  1033 Save A&ll
  20400 &Reload
  20401 P&roperties
  ---
  57607 &Print...
  57609 Print previe&w
  57605 Page Set&up...
  57606 Print &Setup...
  ---
  57612 Send by &mail...
  ---
  57616 History
  ---
  57665 E&xit
[&Edit]
  57643 &Undo
  57644 &Redo
  ---
  57635 Cu&t
  57634 &Copy
  57637 &Paste
  20431 &Delete
  57642 Select &All
  ---
  20550 &Find/Replace...
  57640 Find &Next
  20555 &Go to Line...	Ctrl+G
  ---
  [&Bookmarks]
    20551 &Toggle Bookmark
    20552 &Next Bookmark
    20553 &Previous Bookmark
    20554 &Kill Bookmarks
[&View]
  20540 &Read Only
  ---
  1032 &Customize...
[&Tools]
  20452 &Open in Default Program
  ---
  [&Functions]
    [Change Case]
      20420 Lower Case
      20421 Upper Case
      20423 Sentence Case
[&Window]
  1030 &Notes
  ---
  57650 &Cascade
  57652 Tile &Vertically
  57651 Tile &Horizontally
  ---
  128 C&lose All Documents
[&Help]
  57669 &Help Context...
  57664 &About Corla...
)");
}

TEST(CResourceSet, FrameAndPopupMenusInOrder)
{
    // The frame menu is a separate resource with its own items and not a part of the document
    // menu, so a command in both, such as 57600, has to be kept in step in both expected texts.
    EXPECT_EQ(Render(BuiltIn().GetMenu(IDR_MAINFRAME)), R"([&File]
  57600 &New
  57601 &Open...
  ---
  57616 History
  ---
  57665 E&xit
[&View]
  1032 &Customize...
[&Help]
  57669 &Help Context...
  57664 &About Corla...
)");
    // The commands of this menu sit one level down, under a single top-level popup whose text is a
    // label, so code that shows it has to take the first popup's items.
    EXPECT_EQ(Render(BuiltIn().GetMenu(IDR_TABS_POPUP)), R"([Popup for tabs]
  57602 &Close
  57603 &Save
  20400 &Reload
  20401 P&roperties
)");
    // An ordinary literal and not a raw one, because the tab before each shortcut has to be
    // visible. The shortcut is just item text here; the key itself is bound in the accelerator
    // table.
    EXPECT_EQ(Render(BuiltIn().GetMenu(IDR_TEXT_POPUP)),
        "[Popup for CorlaText Control]\n  57643 Undo\tCtrl+Z\n  ---\n  57635 Cut\tCtrl+X\n"
        "  57634 Copy\tCtrl+C\n  57637 Paste\tCtrl+V\n  20431 Delete\tDel\n  ---\n"
        "  57642 Select All\tCtrl+A\n");
}

// Serves both the lookup cases below and the list of the frame's own keys.
struct KeyCase
{
    const char* key;
    int command;
};

// Keys given twice in the view's table: the first entry counts.
const KeyCase kFirstEntryWins[] = {
    {"Ctrl+X", ID_EDIT_CUT}, // not sentence case, listed later
    {"Alt+Backspace", ID_EDIT_UNDO},
    {"Ctrl+Z", ID_EDIT_UNDO},
    {"Ctrl+C", ID_EDIT_COPY},
    {"Ins", ID_EDIT_TOGGLE_OVERWRITE},
    {"Ctrl+]", ID_EDIT_NEXT_BOOKMARK},
    {"Ctrl+;", ID_EDIT_CLEAR_BOOKMARKS},
    {"Ctrl+G", ID_EDIT_GOTO_LINE},
    {"Shift+Tab", ID_EDIT_UNTAB},
    {"Ctrl+Shift+PgDown", ID_EDIT_EXT_WINDOW_BOTTOM},
};

TEST(CResourceSet, ViewKeyTableFirstEntryOfAKeyWins)
{
    const std::vector<CAccelEntry>* table = BuiltIn().GetAccelTable(IDR_TEXT_ACCEL);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->size(), 64u);
    EXPECT_EQ(table->front().key, "Ctrl+]");
    EXPECT_EQ(table->back().key, "Ctrl+;");
    for (const KeyCase& c : kFirstEntryWins) {
        EXPECT_EQ(BuiltIn().FindAccelCommand(IDR_TEXT_ACCEL, c.key), c.command) << c.key;
    }
    EXPECT_EQ(BuiltIn().FindAccelCommand(IDR_TEXT_ACCEL, "Ctrl+N"), 0);
    EXPECT_EQ(BuiltIn().FindAccelCommand(12345, "Ctrl+X"), 0);
}

TEST(CResourceSet, FrameKeyTableIsItsOwnKeysThenTheViewTable)
{
    const std::vector<CAccelEntry>* frame = BuiltIn().GetAccelTable(IDR_MAINFRAME);
    const std::vector<CAccelEntry>* view = BuiltIn().GetAccelTable(IDR_TEXT_ACCEL);
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(view, nullptr);
    // These six come first in the frame's table. As the first entry of a key wins, a frame key
    // would take precedence over the same key among the view's entries.
    const KeyCase own[] = {{"Ctrl+N", ID_FILE_NEW}, {"Ctrl+O", ID_FILE_OPEN},
        {"Ctrl+S", ID_FILE_SAVE}, {"Ctrl+P", ID_FILE_PRINT}, {"F6", ID_NEXT_PANE},
        {"Shift+F6", ID_PREV_PANE}};
    // With 6 own keys and the 63 of the view the frame's table has 69 entries. The size is
    // asserted first because both loops index by it.
    ASSERT_EQ(frame->size(), std::size(own) + view->size());
    for (std::size_t i = 0; i < std::size(own); ++i) {
        EXPECT_EQ((*frame)[i].key, own[i].key);
        EXPECT_EQ((*frame)[i].command, own[i].command);
    }
    // View entry i must be frame entry 6 + i, in key and command. A change to the view's table
    // that is not made at the same place in the frame's fails here.
    for (std::size_t i = 0; i < view->size(); ++i) {
        EXPECT_EQ((*frame)[std::size(own) + i].key, (*view)[i].key) << i;
        EXPECT_EQ((*frame)[std::size(own) + i].command, (*view)[i].command) << i;
    }
}

TEST(CResourceSet, DialogTextsByControl)
{
    const CDialogResource* find = BuiltIn().GetDialog(IDD_FIND_REPLACE);
    ASSERT_NE(find, nullptr);
    EXPECT_EQ(find->caption, "Find/Replace");
    EXPECT_EQ(find->ControlText(IDC_FIND_SCOPE), "Document\nSelection");
    EXPECT_EQ(find->ControlText(IDC_FIND_IGNORE_WHITESPACE), "Ignore whitespace");
    EXPECT_EQ(find->ControlText(IDC_FIND_TEXT), "");
    const CDialogResource* appearance = BuiltIn().GetDialog(IDD_APPEARANCE_PAGE);
    ASSERT_NE(appearance, nullptr);
    EXPECT_EQ(appearance->ControlText(IDC_SCROLLBARS_APPEARANCE),
        "Windows standard\nFlat\nFlat with hot tracking");
    for (int id : {IDD_TEXT_EDITOR_PAGE, IDD_FILE_TYPES_PAGE, IDD_ABOUTBOX, IDD_OPEN_PREVIEW}) {
        ASSERT_NE(BuiltIn().GetDialog(id), nullptr) << "dialog " << id;
        EXPECT_FALSE(BuiltIn().GetDialog(id)->caption.empty());
    }
}

// The contract callers build on: an unknown id is not an error. Texts come back empty and can be
// used at once, while menus, tables, toolbars and dialogs come back null and must be checked.
TEST(CResourceSet, MissingIdsGiveEmptyTextOrNull)
{
    const CResourceSet& set = BuiltIn();
    EXPECT_EQ(set.GetString(99999), "");
    EXPECT_EQ(set.GetMenu(99999), nullptr);
    EXPECT_EQ(set.GetAccelTable(99999), nullptr);
    EXPECT_EQ(set.GetToolbar(99999), nullptr);
    EXPECT_EQ(set.GetDialog(99999), nullptr);
    EXPECT_EQ(CommandTip(99999), "");
    EXPECT_EQ(CommandPrompt(99999), "");
    // A set that was never loaded answers as if every id were missing.
    CResourceSet empty;
    EXPECT_EQ(empty.GetString(IDS_APP_TITLE), "");
}

// No set is loaded or chosen here, so the free functions have to work on the built-in script
// without any setup.
TEST(CResourceSet, ActiveSetIsTheBuiltInOne)
{
    EXPECT_EQ(LoadString(IDS_APP_TITLE), "Corla");
    EXPECT_EQ(CommandTip(ID_FILE_NEW), "New");
    // Tip and prompt come from one text: "Create a new document", a newline, then "New".
    EXPECT_EQ(CommandPrompt(ID_FILE_NEW), "Create a new document");
    EXPECT_EQ(CommandTip(IDS_TIP_EDIT_MODE), ""); // no newline: no tip
    // Without a newline the whole text is the prompt.
    EXPECT_EQ(CommandPrompt(IDS_TIP_EDIT_MODE), "Edit Mode");
}

TEST(CResourceSet, ScriptFormsBomCrLfCommentsAndEscapes)
{
    // The string part ends its lines with CR LF and the rest with LF, so both must work in one
    // script. The byte order mark stands directly before a comment, which must still be seen as
    // one. Blanks before and after an entry are ignored, and "#" starts a comment at the start of
    // a line but not inside quotes. Doubled backslashes here are single ones in the script.
    const std::string script = "\xEF\xBB\xBF# a comment\r\n"
                               "\r\n"
                               "STRINGTABLE\r\n"
                               "  # inside a block\r\n"
                               "\t1 \"tab\\there\"\r\n"
                               "  2 \"quote \\\" and backslash \\\\\"\r\n"
                               "  3 \"line\\nbreak\"   \r\n"
                               "  4 \"\"\r\n"
                               "  5 \"# not a comment\"\r\n"
                               "  6 \"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\"\r\n"
                               "END\r\n"
                               "MENU 7\n"
                               "POPUP \"&A\"\n"
                               "POPUP \"B\"\n"
                               "ITEM 8 \"C\"\n"
                               "END\n"
                               "SEPARATOR\n"
                               "END\n"
                               "ITEM 9 \"top level\"\n"
                               "END\n"
                               "TOOLBAR 10\nBUTTON 8\nSEPARATOR\nBUTTON 9\nEND\n"
                               "ACCELERATORS 11\n\"Ctrl+'\" 8\nEND"; // no final newline
    CResourceSet set;
    std::string error;
    ASSERT_TRUE(set.LoadFromText(script, &error)) << error;
    EXPECT_EQ(set.GetString(1), "tab\there");
    EXPECT_EQ(set.GetString(2), "quote \" and backslash \\");
    EXPECT_EQ(set.GetString(3), "line\nbreak");
    EXPECT_EQ(set.GetString(4), "");
    // GetString(4) would be empty even if the entry had been dropped, so the map itself is asked
    // whether the id is there.
    EXPECT_EQ(set.Strings().count(4), 1u);
    EXPECT_EQ(set.GetString(5), "# not a comment");
    EXPECT_EQ(set.GetString(6), "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");
    // END closes the innermost block, and indentation plays no part. The first END closes B, so
    // the separator belongs to &A; the second closes &A, so item 9 is at the top level; the third
    // closes MENU 7.
    EXPECT_EQ(Render(set.GetMenu(7)), "[&A]\n  [B]\n    8 C\n  ---\n9 top level\n");
    // SEPARATOR in a toolbar is kept as a 0 between the buttons, the same value the expected
    // toolbars above use.
    EXPECT_EQ(set.GetToolbar(10)->buttons, (std::vector<int> {8, 0, 9}));
    // The last END has no newline after it, so finding this key shows that the final line was
    // read.
    EXPECT_EQ(set.FindAccelCommand(11, "Ctrl+'"), 8);
}

struct ErrorCase
{
    // Becomes part of the gtest name, so it must be unique in the table and hold just letters,
    // digits and underscores.
    const char* name;
    // A std::string and not a char pointer, because the BinaryBytes script holds a zero byte. Its
    // length of 24 is given by hand (12 + 8 + 4 bytes for its three lines), so editing that script
    // means counting again.
    std::string script;
    const char* error; // the whole message: line number and reason
};

const ErrorCase kErrorCases[] = {
    {"UnknownStatement", "\nFOO 1\n",
        "line 2: expected STRINGTABLE, MENU, ACCELERATORS, TOOLBAR or DIALOG, found \"FOO\""},
    {"MissingEnd", "STRINGTABLE\n1 \"a\"\n\n",
        "line 3: missing END of STRINGTABLE (opened at line 1)"},
    {"MissingEndOfPopup", "MENU 5\nPOPUP \"a\"\nEND\n",
        "line 3: missing END of MENU 5 (opened at line 1)"},
    {"EndWithoutBlock", "# x\nEND\n", "line 2: END without an open block"},
    {"UnclosedQuote", "STRINGTABLE\n1 \"abc\nEND\n", "line 2: text without its closing quote"},
    {"UnknownEscape", "STRINGTABLE\n1 \"a\\qb\"\nEND\n",
        "line 2: unknown escape \"\\q\" (use \\n, \\t, \\\" or \\\\)"},
    {"BackslashAtLineEnd", "STRINGTABLE\n1 \"a\\\nEND\n", "line 2: text without its closing quote"},
    {"TextGluedToWord", "STRINGTABLE\n1 \"a\"b\nEND\n",
        "line 2: a blank must follow the closing quote"},
    {"QuoteInsideWord", "STRINGTABLE\n1x\"a\"\nEND\n", "line 2: a quote inside a word"},
    {"ZeroId", "STRINGTABLE\n0 \"a\"\nEND\n",
        "line 2: expected <id> \"<text>\" or END in STRINGTABLE"},
    {"NegativeId", "STRINGTABLE\n-5 \"a\"\nEND\n",
        "line 2: expected <id> \"<text>\" or END in STRINGTABLE"},
    {"IdTooLarge", "STRINGTABLE\n2147483648 \"a\"\nEND\n",
        "line 2: expected <id> \"<text>\" or END in STRINGTABLE"},
    {"TextMissing", "STRINGTABLE\n7\nEND\n",
        "line 2: expected <id> \"<text>\" or END in STRINGTABLE"},
    {"ExtraToken", "STRINGTABLE\n7 \"a\" \"b\"\nEND\n",
        "line 2: expected <id> \"<text>\" or END in STRINGTABLE"},
    {"DuplicateString", "STRINGTABLE\n7 \"a\"\nEND\nSTRINGTABLE\n7 \"b\"\nEND\n",
        "line 5: string 7 is defined twice (first at line 2)"},
    {"DuplicateMenu", "MENU 3\nEND\nMENU 3\nEND\n",
        "line 3: MENU 3 is defined twice (first at line 1)"},
    {"MenuWithoutId", "MENU\nEND\n", "line 1: expected MENU <id>"},
    {"ItemWithoutText", "MENU 3\nITEM 5\nEND\n", "line 2: expected ITEM <id> \"<text>\""},
    {"StringInsideMenu", "MENU 3\n5 \"a\"\nEND\n",
        "line 2: expected POPUP, ITEM, SEPARATOR or END in MENU 3"},
    {"PopupTooDeep",
        "MENU 1\n" +
            [] {
                std::string s;
                for (int i = 0; i < 9; ++i) {
                    s += "POPUP \"p\"\n";
                }
                return s;
            }(),
        "line 10: popups nested deeper than 8 levels"},
    {"KeyNotQuoted", "ACCELERATORS 4\nCtrl+X 5\nEND\n",
        "line 2: expected \"<key>\" <command id> or END in ACCELERATORS 4"},
    {"KeyWithBlank", "ACCELERATORS 4\n\"Page Up\" 5\nEND\n",
        "line 2: a key is written without blanks, as in \"Ctrl+Shift+Left\""},
    {"EmptyKey", "ACCELERATORS 4\n\"\" 5\nEND\n",
        "line 2: a key is written without blanks, as in \"Ctrl+Shift+Left\""},
    {"ButtonZero", "TOOLBAR 4\nBUTTON 0\nEND\n",
        "line 2: expected BUTTON <command id>, SEPARATOR or END in TOOLBAR 4"},
    {"DialogWithoutCaption", "DIALOG 4\nEND\n", "line 1: expected DIALOG <id> \"<caption>\""},
    {"DuplicateControl", "DIALOG 4 \"x\"\nCONTROL 1 \"a\"\nCONTROL 1 \"b\"\nEND\n",
        "line 3: control 1 appears twice in DIALOG 4"},
    {"InvalidUtf8", "STRINGTABLE\n1 \"caf\xE9\"\nEND\n", "line 2: the line is not valid UTF-8"},
    {"TruncatedUtf8", "STRINGTABLE\n1 \"\xD0\"\nEND\n", "line 2: the line is not valid UTF-8"},
    {"OverlongUtf8", "STRINGTABLE\n1 \"\xC0\xAF\"\nEND\n", "line 2: the line is not valid UTF-8"},
    {"BinaryBytes", std::string("STRINGTABLE\n1 \"a\0b\"\nEND\n", 24),
        "line 2: control character in the line (is this a text file?)"},
    {"LoneCarriageReturns", "STRINGTABLE\r1 \"a\"\rEND\r",
        "line 1: control character in the line (is this a text file?)"},
};

class CResourceScriptError : public testing::TestWithParam<ErrorCase>
{ };

TEST_P(CResourceScriptError, ReportsTheFirstErrorAndKeepsTheSet)
{
    const ErrorCase& c = GetParam();
    CResourceSet set;
    // Gives the set something to lose. Several of the bad scripts define string 1 themselves
    // before their error, MissingEnd for example with "a", so a reader that stored entries as it
    // went would overwrite "kept".
    ASSERT_TRUE(set.LoadFromText("STRINGTABLE\n1 \"kept\"\nEND\n"));
    std::string error;
    EXPECT_FALSE(set.LoadFromText(c.script, &error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(set.GetString(1), "kept");
    EXPECT_FALSE(set.LoadFromText(c.script)); // no error text wanted: still refused
}

// Names each case after its row, so a failure shows BackslashAtLineEnd and not an index.
INSTANTIATE_TEST_SUITE_P(Scripts, CResourceScriptError, testing::ValuesIn(kErrorCases),
    [](const testing::TestParamInfo<ErrorCase>& param) { return std::string(param.param.name); });

// LoadFromFile returns 0 or an errno value and puts a message in the error text. One set is used
// throughout, so the later checks also show what the failed loads left behind.
TEST(CResourceSet, LoadFromFileReportsSystemErrors)
{
    test::CTempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    CResourceSet set;
    std::string error;

    EXPECT_EQ(set.LoadFromFile(folder / "missing.clm", &error), ENOENT);
    // Just not empty: the wording for a system error is not fixed here, unlike that of script
    // errors.
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(set.LoadFromFile(folder.Path(), &error), EISDIR);
    // Neither waits for a writer nor reads without end.
    ASSERT_EQ(::mkfifo((folder / "fifo.clm").c_str(), 0644), 0);
    // A plain open of a FIFO for reading blocks until a writer comes, and none does here; a reader
    // that did so would hang the test and not fail it.
    EXPECT_EQ(set.LoadFromFile(folder / "fifo.clm", &error), EINVAL);
    EXPECT_EQ(set.LoadFromFile("/dev/zero", &error), EINVAL);

    test::WriteFile(folder / "bad.clm", "STRINGTABLE\n1 \"ok\"\n2 oops\nEND\n");
    // A script error is reported as EINVAL, with the same kind of line message that LoadFromText
    // gives.
    EXPECT_EQ(set.LoadFromFile(folder / "bad.clm", &error), EINVAL);
    EXPECT_EQ(error, "line 3: expected <id> \"<text>\" or END in STRINGTABLE");

    // One byte over the limit. The content is a single long comment, so the size is what gets it
    // refused.
    test::WriteFile(folder / "huge.clm", std::string(CResourceSet::kMaxScriptBytes + 1, '#'));
    EXPECT_EQ(set.LoadFromFile(folder / "huge.clm", &error), EFBIG);
    EXPECT_EQ(set.GetString(1), "");

    test::WriteFile(folder / "good.clm", "STRINGTABLE\n1 \"ok\"\nEND\n");
    EXPECT_EQ(set.LoadFromFile(folder / "good.clm", &error), 0);
    EXPECT_EQ(set.GetString(1), "ok");
}

// A module cut short (a copy interrupted, a truncated download) is refused with a line number
// or, when the cut falls between blocks, loads what it holds; it never breaks the reader.
TEST(CResourceSet, TruncatedScriptsFailCleanly)
{
    const std::string_view script = BuiltInResourceScript();
    // Starts with an empty script and moves on by 53 bytes at a time, so the cuts fall at varied
    // places: in words, in quoted texts and between lines.
    for (std::size_t cut = 0; cut < script.size(); cut += 53) {
        CResourceSet set;
        std::string error;
        if (!set.LoadFromText(script.substr(0, cut), &error)) {
            // rfind with start position 0 tests whether the text begins with "line ". A cut that
            // loads is accepted as it is, without looking at what it holds.
            EXPECT_EQ(error.rfind("line ", 0), 0u) << "cut at " << cut << ": " << error;
        }
    }
}

// A translator starts from a copy of the built-in script: the copy must load as it stands.
TEST(CResourceSet, CopyOfTheBuiltInScriptLoadsAsALanguageModule)
{
    test::CTempFolder folder;
    test::WriteFile(folder / "Copy.clm", BuiltInResourceScript());
    CResourceSet set;
    std::string error;
    ASSERT_EQ(set.LoadFromFile(folder / "Copy.clm", &error), 0) << error;
    // Compares the whole map of strings, so an added, lost or altered text fails. Menus, toolbars,
    // key tables and dialogs have to load but are not compared.
    EXPECT_EQ(set.Strings(), BuiltIn().Strings());
}

} // namespace
} // namespace corla
