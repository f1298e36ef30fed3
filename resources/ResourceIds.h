#pragma once

// Ids of the program's resources: commands, strings, menus, key tables, toolbars, dialogs and
// status panes. The numbers are fixed: language modules and settings files refer to them. A
// command's string (same id) holds "prompt\ntip"; a status pane's string (same id) holds its
// indicator text.

namespace corla {

// Resource ids shared by several kinds of resource.
constexpr int IDR_MAINFRAME = 100; // frame menu, frame key table, standard toolbar
constexpr int IDR_CORLATYPE = 101; // document menu, template string, document icon
constexpr int IDR_EDIT_TOOLBAR = 101; // edit toolbar
constexpr int IDR_TABS_POPUP = 132; // context menu of the document tabs
constexpr int IDR_TEXT_ACCEL = 20111; // key table of the text view
constexpr int IDR_TEXT_POPUP = 20113; // context menu of the text view
constexpr int IDC_SELECTION_STRIP = 20110; // cursor over the gutter's selection strip
constexpr int IDI_APPEARANCE_PAGE = 126; // icon of the options sheet's "Appearance" page
constexpr int IDB_ABOUT_PICTURE = 123; // the program's picture in the About box

// Dialogs.
constexpr int IDD_APPEARANCE_PAGE = 103;
constexpr int IDD_ABOUTBOX = 110;
constexpr int IDD_FILE_TYPES_PAGE = 112;
constexpr int IDD_VARIOUS_PAGE = 113; // never shown
constexpr int IDD_OPEN_PREVIEW = 1110;
constexpr int IDD_FIND_REPLACE = 20120;
constexpr int IDD_TEXT_EDITOR_PAGE = 20121;
constexpr int IDD_GOTO_LINE = 20122;

// File commands.
constexpr int ID_FILE_NEW = 57600;
constexpr int ID_FILE_OPEN = 57601;
constexpr int ID_FILE_CLOSE = 57602;
constexpr int ID_FILE_SAVE = 57603;
constexpr int ID_FILE_SAVE_AS = 57604;
constexpr int ID_FILE_PAGE_SETUP = 57605;
constexpr int ID_FILE_PRINT_SETUP = 57606;
constexpr int ID_FILE_PRINT = 57607;
constexpr int ID_FILE_PRINT_DIRECT = 57608;
constexpr int ID_FILE_PRINT_PREVIEW = 57609;
constexpr int ID_FILE_SEND_MAIL = 57612;
constexpr int ID_FILE_MRU_FILE1 = 57616; // recent files: four commands from here on
constexpr int ID_FILE_MRU_FILE4 = 57619;
constexpr int ID_FILE_SAVE_ALL = 1033;
constexpr int ID_FILE_RELOAD = 20400;
constexpr int ID_FILE_PROPERTIES = 20401;
constexpr int ID_APP_ABOUT = 57664;
constexpr int ID_APP_EXIT = 57665;
constexpr int ID_HELP_CONTEXT = 57669;

// Edit commands.
constexpr int ID_EDIT_CLEAR = 57632;
constexpr int ID_EDIT_COPY = 57634;
constexpr int ID_EDIT_CUT = 57635;
constexpr int ID_EDIT_PASTE = 57637;
constexpr int ID_EDIT_REPEAT = 57640; // Find Next
constexpr int ID_EDIT_REPLACE = 57641;
constexpr int ID_EDIT_SELECT_ALL = 57642;
constexpr int ID_EDIT_UNDO = 57643;
constexpr int ID_EDIT_REDO = 57644;
constexpr int ID_EDIT_LOWER_CASE = 20420;
constexpr int ID_EDIT_UPPER_CASE = 20421;
constexpr int ID_EDIT_CAPITALIZE = 20422;
constexpr int ID_EDIT_SENTENCE_CASE = 20423;
constexpr int ID_EDIT_INVERT_CASE = 20424;
constexpr int ID_EDIT_DELETE = 20431;
constexpr int ID_EDIT_DELETE_BACK = 20432;
constexpr int ID_EDIT_DELETE_WORD_BACK = 20433;
constexpr int ID_EDIT_TAB = 20434;
constexpr int ID_EDIT_UNTAB = 20435;
constexpr int ID_EDIT_TOGGLE_OVERWRITE = 20436;
constexpr int ID_EDIT_READ_ONLY = 20540;
constexpr int ID_EDIT_FIND_REPLACE = 20550;
constexpr int ID_EDIT_TOGGLE_BOOKMARK = 20551;
constexpr int ID_EDIT_NEXT_BOOKMARK = 20552;
constexpr int ID_EDIT_PREV_BOOKMARK = 20553;
constexpr int ID_EDIT_CLEAR_BOOKMARKS = 20554;
constexpr int ID_EDIT_GOTO_LINE = 20555;

// Caret movement; EXT_ commands extend the selection.
constexpr int ID_EDIT_CHAR_LEFT = 20000;
constexpr int ID_EDIT_EXT_CHAR_LEFT = 20001;
constexpr int ID_EDIT_CHAR_RIGHT = 20002;
constexpr int ID_EDIT_EXT_CHAR_RIGHT = 20003;
constexpr int ID_EDIT_WORD_LEFT = 20004;
constexpr int ID_EDIT_EXT_WORD_LEFT = 20005;
constexpr int ID_EDIT_WORD_RIGHT = 20006;
constexpr int ID_EDIT_EXT_WORD_RIGHT = 20007;
constexpr int ID_EDIT_LINE_UP = 20008;
constexpr int ID_EDIT_EXT_LINE_UP = 20009;
constexpr int ID_EDIT_LINE_DOWN = 20010;
constexpr int ID_EDIT_EXT_LINE_DOWN = 20011;
constexpr int ID_EDIT_SCROLL_UP = 20012;
constexpr int ID_EDIT_SCROLL_DOWN = 20013;
constexpr int ID_EDIT_PAGE_UP = 20014;
constexpr int ID_EDIT_EXT_PAGE_UP = 20015;
constexpr int ID_EDIT_PAGE_DOWN = 20016;
constexpr int ID_EDIT_EXT_PAGE_DOWN = 20017;
constexpr int ID_EDIT_LINE_END = 20018;
constexpr int ID_EDIT_EXT_LINE_END = 20019;
constexpr int ID_EDIT_HOME = 20040;
constexpr int ID_EDIT_EXT_HOME = 20021;
constexpr int ID_EDIT_TEXT_BEGIN = 20022;
constexpr int ID_EDIT_EXT_TEXT_BEGIN = 20023;
constexpr int ID_EDIT_TEXT_END = 20024;
constexpr int ID_EDIT_EXT_TEXT_END = 20025;
constexpr int ID_EDIT_WINDOW_BOTTOM = 20026; // Ctrl+Page Down: last visible line
constexpr int ID_EDIT_EXT_WINDOW_BOTTOM = 20027;
constexpr int ID_EDIT_WINDOW_TOP = 20028; // Ctrl+Page Up: top visible line
constexpr int ID_EDIT_EXT_WINDOW_TOP = 20029;

// View, tools and window commands.
constexpr int ID_VIEW_CUSTOMIZE = 1032;
constexpr int ID_TOOLS_OPEN_DEFAULT = 20452;
constexpr int ID_TOOLS_FUNCTIONS = 20453;
constexpr int ID_TOOLS_CODE_PAGE = 20454;
constexpr int ID_TOOLS_SYNTAX = 20458;
constexpr int ID_WINDOW_NOTES = 1030; // has no handler: always disabled
constexpr int ID_WINDOW_CLOSE_ALL = 128;
constexpr int ID_WINDOW_CASCADE = 57650;
constexpr int ID_WINDOW_TILE_HORZ = 57651;
constexpr int ID_WINDOW_TILE_VERT = 57652;
constexpr int ID_NEXT_PANE = 57680;
constexpr int ID_PREV_PANE = 57681;

// Chooser ranges.
constexpr int ID_SYNTAX_NONE = 20460;
constexpr int ID_SYNTAX_AUTO = 20461;
constexpr int ID_SYNTAX_FIRST = 20462;
constexpr int ID_SYNTAX_LAST = 20480;
constexpr int ID_SPELL_NONE = 20520;
constexpr int ID_SPELL_FIRST = 20521;
constexpr int ID_SPELL_LAST = 20529;
constexpr int ID_ENCODING_FIRST = 20530;
constexpr int ID_ENCODING_LAST = 20539;
constexpr int ID_SUGGESTION_FIRST = 20541;
constexpr int ID_SUGGESTION_LAST = 20545;
constexpr int ID_SPELL_ADD_WORD = 20546; // "Add to dictionary" under "Variants"
constexpr int ID_SPELL_IGNORE_ALL = 20547; // "Ignore all" under "Variants"
constexpr int ID_LANGUAGE_ENGLISH = 1100;
constexpr int ID_LANGUAGE_FIRST = 1101;
constexpr int ID_LANGUAGE_LAST = 1109;

// Items of the menu shown after a drag with the right button.
constexpr int ID_DROP_CANCEL = 20543;
constexpr int ID_DROP_COPY = 20544;
constexpr int ID_DROP_MOVE = 20545;

// Status bar panes, left to right; the pane's string is its indicator text.
constexpr int ID_INDICATOR_EDIT_MODE = 20031;
constexpr int ID_INDICATOR_LINE_END = 20032;
constexpr int ID_INDICATOR_POSITION = 20033;
constexpr int ID_INDICATOR_OVR = 59140;
constexpr int ID_INDICATOR_CAPS = 59137;
constexpr int ID_INDICATOR_NUM = 59138;
constexpr int ID_INDICATOR_SCRL = 59139;
constexpr int ID_INDICATOR_PROGRESS = 123456;

// Docked bars.
constexpr int IDW_TOOLBAR = 59392;
constexpr int IDW_STATUS_BAR = 59393;
constexpr int IDW_DOCUMENT_TABS = 59418;

// Strings.
constexpr int IDS_APP_TITLE = 57344; // "Corla"
constexpr int IDS_DOC_TEMPLATE = 101; // the template's seven newline-separated fields
constexpr int IDS_RESTART_TO_TAKE_EFFECT = 1029;
constexpr int IDS_COMMAND_LINE = 1031;
constexpr int IDS_SETTINGS = 1042;
constexpr int IDS_TIP_LINE_END = 1043;
constexpr int IDS_TIP_POSITION = 1044;
constexpr int IDS_TIP_OVERWRITE = 1045;
constexpr int IDS_TIP_CAPS = 1046;
constexpr int IDS_TIP_NUM = 1047;
constexpr int IDS_TIP_SCRL = 1048;
constexpr int IDS_TIP_EDIT_MODE = 1049;
constexpr int IDS_WRITE = 20031; // " Write "
constexpr int IDS_READ = 20318; // " Read "
constexpr int IDS_HUGE_FILE = 20640; // " Huge file ": after the edit mode of a huge text
constexpr int IDS_LINE_END_DOS = 20032; // " DOS "
constexpr int IDS_LINE_END_UNIX = 20036; // " UNIX "
constexpr int IDS_LINE_END_MAC = 20037; // " MAC "
constexpr int IDS_POSITION = 20033; // "\tLine: %d/%d, symbol: %d/%d, selected: %d\t"
constexpr int IDS_POSITION_READ_ONLY = 20034; // "\tLines: %d, selected: %d\t"
constexpr int IDS_WORKING_FILE = 20035; // "\tWorking: file %s\t"
constexpr int IDS_CANNOT_FIND = 20153;
constexpr int IDS_FILE_CHANGED_OUTSIDE = 20155;
constexpr int IDS_FILE_DELETED_OUTSIDE = 20156;
constexpr int IDS_UNDO_NAMED = 20200; // "Undo %s\tCtrl+Z"
constexpr int IDS_REDO_NAMED = 20201;
constexpr int IDS_UNDO = 20202;
constexpr int IDS_REDO = 20203;
constexpr int IDS_VARIANTS = 20316;
constexpr int IDS_ADD_TO_DICTIONARY = 20546;
constexpr int IDS_IGNORE_ALL = 20547;
constexpr int IDS_USER_WORDS_NOT_SAVED = 20548; // "The word could not be saved in %s."
constexpr int IDS_DICTIONARY_UNREADABLE = 20549; // "The dictionary %s could not be loaded: ..."
constexpr int IDS_DICTIONARY_DAMAGED = 20556;
constexpr int IDS_DICTIONARY_NO_MEMORY = 20557;
constexpr int IDS_LOOKING_FOR_SUGGESTIONS = 20558; // under "Variants" while the lookup runs
constexpr int IDS_NO_SUGGESTIONS_IN_TIME = 20559; // under "Variants" while another one runs
constexpr int IDS_CLIPBOARD_TOO_BIG = 20641; // "... larger than %s MB ..."
constexpr int IDS_CHANGE_TOO_BIG = 20670; // "... more than %s MB ... nothing was changed"
constexpr int IDS_HUGE_FILE_LOST_EDITED = 20660; // "... lines you have not edited ... save ..."
constexpr int IDS_FILE_NOT_EXIST = 20317; // "File %s does not exist"
constexpr int IDS_AUTO = 20320;
constexpr int IDS_NONE = 20321;
constexpr int IDS_SPELL_CHECKING = 20322;
constexpr int IDS_SYNTAX_HIGHLIGHT = 20323;
constexpr int IDS_TEXT_ENCODING = 20324;
constexpr int IDS_DROP_COPY = 20325;
constexpr int IDS_DROP_MOVE = 20326;
constexpr int IDS_DROP_CANCEL = 20327;
constexpr int IDS_PAGE_NUMBER = 20328; // "Page %d/%d"
constexpr int IDS_OPEN_TITLE = 61440;
constexpr int IDS_SAVE_AS_TITLE = 61441;
constexpr int IDS_ALL_FILES_FILTER = 61442;
constexpr int IDS_ASK_TO_SAVE = 61699; // "Save changes to %1?"
constexpr int IDS_PRINT_FAILED = 61702;
constexpr int IDS_PARSE_INT = 61712;
constexpr int IDS_PARSE_INT_RANGE = 61714; // "... between %1 and %2."

// Strings of our own: messages and texts that have no id elsewhere.
constexpr int IDS_SAVE_FAILED = 20157; // "Error while saving file"
constexpr int IDS_PANE_INSERT_FAILED = 20158;
constexpr int IDS_LOVE_REPLY = 20159;
constexpr int IDS_LANGUAGES = 20160; // title of the Languages popup
constexpr int IDS_ENGLISH = 20161; // its first item
constexpr int IDS_LANGUAGE_LOAD_FAILED = 20162; // "%s, %d: error while loading language module"
constexpr int IDS_OPEN_FAILED = 20163; // "Failed to open document."
constexpr int IDS_FILE_TYPE_DESCRIPTION = 20164; // "%s file" with the application title
constexpr int IDS_SAVE_WHILE_LOADING = 20165; // "%s" is the path
constexpr int IDS_REGEX_ERROR = 20166; // PCRE2's message, then the offset in the expression
constexpr int IDS_SEARCH_LINES_SKIPPED = 20180; // "Lines too complex for this expression: %d."
constexpr int IDS_SEARCH_NO_MEMORY = 20181;
// The limits of a text (file path first).
constexpr int IDS_TOO_MANY_LINES = 20650; // "... more lines than ... first %s lines ..."
constexpr int IDS_READ_FAILED = 20651; // "... could not be read to its end: %s ..." (the reason)
constexpr int IDS_CANNOT_READ = 20652; // "File %s cannot be read: %s."
constexpr int IDS_LINES_CUT = 20653; // "... lines longer than %s bytes ..."
constexpr int IDS_TOO_MANY_LINES_TO_INSERT = 20654; // "... more than %s lines ..."
constexpr int IDS_FILE_UNREADABLE = 20655; // "File %s can no longer be read ..."
// Recovery of unsaved changes (app/Recovery.h).
constexpr int IDS_RECOVERY_TITLE = 20600;
constexpr int IDS_RECOVERY_INTRO = 20601;
constexpr int IDS_RECOVERY_COLUMNS = 20602; // the list's column titles, one a line
constexpr int IDS_RECOVERY_RECOVER = 20603;
constexpr int IDS_RECOVERY_DISCARD = 20604;
constexpr int IDS_RECOVERY_LATER = 20605;
constexpr int IDS_RECOVERY_DAMAGED = 20606; // "%1": the edits before the damage
constexpr int IDS_RECOVERY_KEPT_COPY = 20607; // "%1": where the old content is
constexpr int IDS_RECOVERY_CHANGED_TITLE = 20608; // "%1": the file name
constexpr int IDS_RECOVERY_REFUSED = 20609; // "%1": the file, "%2": the journal
constexpr int IDS_RECOVERY_FAILED = 20610; // "%1": the journal
constexpr int IDS_JOURNAL_FAILED = 20611; // "%1": the document, "%2": the reason
constexpr int IDS_BUTTON_OK = 20190;
constexpr int IDS_BUTTON_CANCEL = 20191;
constexpr int IDS_BUTTON_YES = 20192;
constexpr int IDS_BUTTON_NO = 20193;
constexpr int IDS_BUTTON_APPLY = 20194;

// Controls of the dialogs, by dialog. A list control's text holds its entries, one a line.
constexpr int IDC_OK = 1;
constexpr int IDC_CANCEL = 2;
// IDD_FIND_REPLACE
constexpr int IDC_FIND_SCOPE = 20144;
constexpr int IDC_FIND_TEXT = 20152;
constexpr int IDC_FIND_REPLACE_TEXT = 20147;
constexpr int IDC_FIND_MATCH_CASE = 20151;
constexpr int IDC_FIND_WHOLE_WORD = 20150;
constexpr int IDC_FIND_IGNORE_WHITESPACE = 20141;
constexpr int IDC_FIND_NEXT = 20149;
constexpr int IDC_FIND_MARK_ALL = 20140;
constexpr int IDC_FIND_REPLACE = 20145;
constexpr int IDC_FIND_REPLACE_ALL = 20146;
constexpr int IDC_FIND_CANCEL = 20142;
constexpr int IDC_FIND_SCOPE_LABEL = 20170;
constexpr int IDC_FIND_TEXT_LABEL = 20171;
constexpr int IDC_FIND_REPLACE_LABEL = 20172;
constexpr int IDC_FIND_OPTIONS_LABEL = 20173;
constexpr int IDC_FIND_REGULAR_EXPRESSION = 20176;
// IDD_GOTO_LINE
constexpr int IDC_GOTO_LINE_LABEL = 20177;
// IDD_TEXT_EDITOR_PAGE
constexpr int IDC_EDITOR_DRAG = 20130;
constexpr int IDC_EDITOR_MARGIN = 20131;
constexpr int IDC_EDITOR_AUTO_INDENT = 20132;
constexpr int IDC_EDITOR_INACTIVE_SELECTION = 20133;
constexpr int IDC_EDITOR_SMOOTH_SCROLL = 20134;
constexpr int IDC_EDITOR_WHITESPACES = 20135;
constexpr int IDC_EDITOR_INVERT_COLORS = 20136;
constexpr int IDC_EDITOR_TAB_SIZE = 20137;
constexpr int IDC_EDITOR_FONT_SIZE = 20138;
constexpr int IDC_EDITOR_REOPEN = 20612; // "Main"/"ReopenDocuments"
constexpr int IDC_EDITOR_TAB_SIZE_LABEL = 20174;
constexpr int IDC_EDITOR_FONT_SIZE_LABEL = 20175;
// IDD_APPEARANCE_PAGE
constexpr int IDC_SCROLLBARS_APPEARANCE = 1041;
constexpr int IDC_SCROLLBARS_APPEARANCE_LABEL = 1064;
// IDD_FILE_TYPES_PAGE
constexpr int IDC_FILE_TYPES_LIST = 1020;
constexpr int IDC_FILE_TYPES_ASSOCIATE = 1021;
constexpr int IDC_FILE_TYPES_EXTENSION = 1022;
constexpr int IDC_FILE_TYPES_UNASSOCIATE = 1023;
constexpr int IDC_FILE_TYPES_DESCRIPTION = 1024;
constexpr int IDC_FILE_TYPES_ICON = 1025;
constexpr int IDC_FILE_TYPES_ICON_PREVIEW = 1026;
constexpr int IDC_FILE_TYPES_PATTERN = 1027;
constexpr int IDC_FILE_TYPES_DESCRIPTION_COPY = 1028;
constexpr int IDC_FILE_TYPES_EXTENSION_LABEL = 1065;
constexpr int IDC_FILE_TYPES_DESCRIPTION_LABEL = 1066;
constexpr int IDC_FILE_TYPES_ICON_LABEL = 1067;
// IDD_ABOUTBOX
constexpr int IDC_ABOUT_VERSION = 1039;
constexpr int IDC_ABOUT_SECOND_LINE = 1040;
constexpr int IDC_ABOUT_HOMEPAGE = 1035;
constexpr int IDC_ABOUT_EMAIL = 1036;
constexpr int IDC_ABOUT_CODE_CREDITS = 1037;
constexpr int IDC_ABOUT_TESTERS = 1038;
constexpr int IDC_ABOUT_HOMEPAGE_LABEL = 1060;
constexpr int IDC_ABOUT_EMAIL_LABEL = 1061;
constexpr int IDC_ABOUT_CODE_CREDITS_LABEL = 1062;
constexpr int IDC_ABOUT_TESTERS_LABEL = 1063;
// IDD_OPEN_PREVIEW
constexpr int IDC_OPEN_ENCODING_LABEL = 1053;
constexpr int IDC_OPEN_ENCODING = 1111;
constexpr int IDC_OPEN_PREVIEW = 1118;

// Names of undo actions, by action code.
constexpr int IDS_ACTION_UNKNOWN = 20204; // 0
constexpr int IDS_ACTION_PASTE = 20205; // 1
constexpr int IDS_ACTION_DELETE_SELECTION = 20206; // 2
constexpr int IDS_ACTION_CUT = 20207; // 3
constexpr int IDS_ACTION_TYPING = 20209; // 4
constexpr int IDS_ACTION_BACKSPACE = 20310; // 5
constexpr int IDS_ACTION_INDENT = 20311; // 6
constexpr int IDS_ACTION_DRAG = 20312; // 7
constexpr int IDS_ACTION_REPLACE = 20313; // 8
constexpr int IDS_ACTION_DELETE = 20208; // 9
constexpr int IDS_ACTION_AUTO_INDENT = 20314; // 10
constexpr int IDS_ACTION_CHANGE_CASE = 20315; // 13
constexpr int IDS_ACTION_SPELLING = 20319; // 15

} // namespace corla
