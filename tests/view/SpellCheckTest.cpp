#include "ViewFixture.h"
#include "framework/CmdTarget.h"
#include "resources/ResourceIds.h"
#include "spell/Dictionaries.h"
#include "spell/Speller.h"
#include "tests/framework/ScriptedPrompts.h"
#include "text/CodePage.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>

#include <atomic>
#include <future>
#include <new>

namespace corla::test {
namespace {

/// Waits until the view's dictionary has loaded (or failed to).
bool WaitForDictionary(CCorlaTextView& view)
{
    return QTest::qWaitFor([&] { return !view.Spelling().IsLoading(); }, 60000);
}

QStringList VariantsOf(const QMenu* menu)
{
    QStringList items;
    for (const QAction* action : menu->actions()) {
        if (action->menu() != nullptr && action->text() == "Variants") {
            for (const QAction* item : action->menu()->actions()) {
                items << (item->isSeparator() ? QStringLiteral("-") : item->text());
            }
        }
    }
    return items;
}

/// A view that records the "Variants" popup of its context menus and answers with `choice`.
/// Like a user it keeps the menu open until the suggestions are there, unless `leaveAtOnce`.
class CSpellView : public CCorlaTextView
{
public:
    int choice = 0;
    int menus = 0;
    bool leaveAtOnce = false;
    QStringList variantsAtOpen; // the items of the last "Variants" popup as it opened
    QStringList variants; // ... when chosen from; empty when there was none

    CSpellView()
    {
        ContextMenu().SetExecHook([this](QMenu* menu, QPoint) {
            ++menus;
            variantsAtOpen = VariantsOf(menu);
            if (!leaveAtOnce) {
                EXPECT_TRUE(QTest::qWaitFor([this] { return !Spelling().IsLookingUp(); }, 60000));
            }
            variants = VariantsOf(menu);
            return choice;
        });
    }
};

std::string Cp1251(std::string_view utf8)
{
    // 65001 is the code page number of UTF-8, the encoding of the literals here. In Windows-1251
    // each Cyrillic letter is one byte, so the text positions in the tests can be counted in
    // letters.
    return ConvertText(65001, 1251, utf8);
}

class SpellCheck : public ViewFixture
{
protected:
    SpellCheck()
    {
        // A small English dictionary of our own, and the system's Russian one where installed.
        const std::string folder = m_folder + "/Dictionaries/";
        std::filesystem::create_directories(folder);
        // The TRY letters are those Hunspell tries when it looks for suggestions; the "o" among
        // them turns "wrld" into "world". There are no affix rules, so only the words listed in
        // the .dic file are known.
        WriteText(folder + "en.aff", "SET UTF-8\nTRY esiarntolcdugmhbyfvkw\n");
        // The first line of a .dic file is its word count. "NASA" is listed in capitals only,
        // which makes its lower-case form a misspelling, as two tests below rely on.
        WriteText(folder + "en.dic", "7\nhello\nworld\nwrong\nNASA\nmail\nword\nthe\n");
        for (const char* extension : {".aff", ".dic"}) {
            const std::filesystem::path system =
                std::string("/usr/share/hunspell/ru_RU") + extension;
            std::error_code ec;
            if (std::filesystem::exists(system, ec)) {
                // The error code overloads keep a failed link from throwing; the Russian
                // dictionary is then simply not found and its test is skipped.
                std::filesystem::create_symlink(system, folder + "ru_RU" + extension, ec);
            }
        }
        // The files must be written before this call, which is what makes the catalog list them.
        CDictionaryCatalog::Program().Discover(folder);
    }
    ~SpellCheck() override
    {
        // The catalog is shared by the whole process, so later tests would otherwise look for
        // dictionaries in this fixture's folder.
        CDictionaryCatalog::Program().Discover(ExecutableFolder() + "Dictionaries/");
    }

    static void WriteText(const std::string& path, std::string_view text)
    {
        // The stream closes at the end of the function, so the whole text is on disk before a
        // caller runs Discover.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }

    int DictionaryId(const std::string& name)
    {
        const std::vector<std::string>& names = CDictionaryCatalog::Program().Names();
        const auto found = std::find(names.begin(), names.end(), name);
        // The id is the name's place in the catalog added to ID_SPELL_FIRST, so it must be looked
        // up again after a Discover that may change the list. 0 means that there is no such
        // dictionary.
        return found == names.end() ? 0 : ID_SPELL_FIRST + static_cast<int>(found - names.begin());
    }

    CSpellView& OpenSpellView(const std::vector<std::string>& lines, const char* dictionary = "en")
    {
        Open(lines, 6, 40, false);
        auto* view = new CSpellView;
        m_view.reset(view);
        m_buffer->ResetUndo();
        view->AttachBuffer(m_buffer.get());
        view->show();
        SetViewportCells(6, 40);
        // Without the focus no caret is drawn over the lines the tests look at.
        view->clearFocus();
        QApplication::processEvents();
        if (dictionary != nullptr) {
            const int id = DictionaryId(dictionary);
            EXPECT_NE(id, 0) << dictionary;
            view->Spelling().Select(id);
            EXPECT_TRUE(WaitForDictionary(*view));
        }
        return *view;
    }

    /// Opens the context menu with the mouse over character `pos`.
    void ContextMenuAt(CTextPos pos)
    {
        const QPoint point = m_view->PositionToPixel(pos) + QPoint(1, 1);
        m_view->ContextMenu().Show(m_view->viewport()->mapToGlobal(point));
    }

    /// The x ranges [first, last] of pure red pixels on each pixel line of row `row`.
    std::vector<std::pair<int, QPair<int, int>>> RedSpans(const QImage& image, int row)
    {
        const int h = m_view->LineHeight();
        std::vector<std::pair<int, QPair<int, int>>> spans;
        for (int y = row * h; y < (row + 1) * h; ++y) {
            int start = -1;
            // Runs one step past the last pixel, where `red` is false without reading the image,
            // so that a span touching the right edge is closed as well.
            for (int x = 0; x <= image.width(); ++x) {
                const bool red = x < image.width() && image.pixelColor(x, y) == QColor(255, 0, 0);
                if (red && start < 0) {
                    start = x;
                } else if (!red && start >= 0) {
                    spans.push_back({y, {start, x - 1}});
                    start = -1;
                }
            }
        }
        return spans;
    }

    /// The red line a misspelt segment [from, to) of line `row` (the top line) should get.
    std::vector<std::pair<int, QPair<int, int>>> Underline(int row, int from, int to)
    {
        const int g = m_view->GutterWidth();
        const int cw = m_view->CharWidth();
        const int line = m_view->GetTopLine() + row;
        // The line is expected on the last pixel row of the text line. Columns come from
        // IndexToColumn so that tabs count at their full width, and the end is inclusive: with
        // cells 8 pixels wide, [6, 11) covers the pixels 48 to 87 right of the gutter.
        const int y = (row + 1) * m_view->LineHeight() - 1;
        return {{y,
            {g + m_view->IndexToColumn(line, from) * cw,
                g + m_view->IndexToColumn(line, to) * cw - 1}}};
    }

    QImage Render()
    {
        QImage image;
        m_view->RenderRows(image);
        return image;
    }
};

using Spans = std::vector<std::pair<int, QPair<int, int>>>;

TEST_F(SpellCheck, WithoutADictionaryNothingIsUnderlinedAndNoVariants)
{
    CSpellView& view = OpenSpellView({"helo wrld"}, nullptr);
    EXPECT_EQ(view.GetDictionaryCommand(), ID_SPELL_NONE);
    EXPECT_TRUE(RedSpans(Render(), 0).empty());
    ContextMenuAt({1, 0});
    // Shows that the menu did open, so that the empty list means no popup rather than no menu.
    EXPECT_EQ(view.menus, 1);
    EXPECT_TRUE(view.variants.isEmpty());
}

TEST_F(SpellCheck, PaintedRowHasTheRedLineUnderExactlyTheMisspeltSegment)
{
    OpenSpellView({"hello wrld, word", "the\thelo world", "NASA (wrld)? mail"});
    const QImage image = Render();
    // Tested as "wrld", underlined with its comma.
    EXPECT_EQ(RedSpans(image, 0), Underline(0, 6, 11));
    // A tab joins two words into one segment; its cells are underlined too.
    EXPECT_EQ(RedSpans(image, 1), Underline(1, 0, 8));
    // "NASA" is tested as "nasa"; the question mark is part of the word.
    Spans both = Underline(2, 0, 4);
    // Both spans lie on the same pixel row and RedSpans finds them from left to right, so they
    // have to be added in that order.
    both.push_back(Underline(2, 5, 12).front());
    EXPECT_EQ(RedSpans(image, 2), both);
}

TEST_F(SpellCheck, TheCaretsWordIsSkippedUntilTheCaretLeaves)
{
    OpenSpellView({"hello wrld"});
    // The word covers [6, 10). Carets at 8 and 10 hide its line while 6 does not: the position
    // before the first letter is outside, the one after the last letter inside.
    Caret({10, 0}); // just after the last letter
    EXPECT_TRUE(RedSpans(Render(), 0).empty());
    Caret({8, 0});
    EXPECT_TRUE(RedSpans(Render(), 0).empty());
    Caret({6, 0}); // before its first letter: not typing in it
    EXPECT_EQ(RedSpans(Render(), 0), Underline(0, 6, 10));
}

TEST_F(SpellCheck, HundredCharacterWordsAreAlwaysUnderlined)
{
    const std::string word(100, 'a');
    OpenSpellView({word});
    // The view is 40 columns wide and the word 100, so it runs past the right edge; the test
    // counts one span and leaves its ends open.
    EXPECT_EQ(RedSpans(Render(), 0).size(), 1u);
}

TEST_F(SpellCheck, VariantsOnlyForAWordWrongAsWritten)
{
    CSpellView& view = OpenSpellView({"NASA hello, wrld,"});
    ContextMenuAt({1, 0}); // underlined as "nasa", yet right as written
    EXPECT_TRUE(view.variants.isEmpty());
    ContextMenuAt({7, 0});
    EXPECT_TRUE(view.variants.isEmpty());
    ContextMenuAt({4, 0}); // the space
    EXPECT_TRUE(view.variants.isEmpty());
    ContextMenuAt({13, 0});
    ASSERT_FALSE(view.variants.isEmpty());
    EXPECT_EQ(view.variants.front(), "world");
    // At most five suggestions, then the separator and the two fixed commands.
    EXPECT_LE(view.variants.size(), 5 + 3);
    EXPECT_EQ(view.variants.mid(view.variants.size() - 3),
        (QStringList {"-", "Add to dictionary", "Ignore all"}));
}

TEST_F(SpellCheck, FromTheKeyboardTheWordAtTheCaret)
{
    CSpellView& view = OpenSpellView({"wrld hello"});
    for (const int index : {0, 4}) { // in the word, and just after it
        Caret({index, 0});
        // The event's point is (0, 0) each time while the result changes with the caret, so for a
        // keyboard menu the caret decides and not the point.
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(0, 0), QPoint(0, 0));
        QApplication::sendEvent(view.viewport(), &event);
        EXPECT_FALSE(view.variants.isEmpty()) << index;
    }
    Caret({7, 0});
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(0, 0), QPoint(0, 0));
    QApplication::sendEvent(view.viewport(), &event);
    // Two menus from the loop and this one: a menu opens over a correct word too, only without the
    // popup.
    EXPECT_EQ(view.menus, 3);
    EXPECT_TRUE(view.variants.isEmpty());
}

TEST_F(SpellCheck, ACorrectionKeepsTheCommaAndUndoesInOneStep)
{
    CSpellView& view = OpenSpellView({"say wrld, then"});
    view.choice = ID_SUGGESTION_FIRST;
    ContextMenuAt({5, 0});
    EXPECT_EQ(view.LineText(0), "say world, then");
    // "say world" is nine characters long, so the caret ends up after the new word and before the
    // kept comma.
    EXPECT_EQ(view.GetCaret(), (CTextPos {9, 0}));
    EXPECT_EQ(m_buffer->GetUndoAction(), UndoAction::Spelling);
    EXPECT_TRUE(m_buffer->Undo());
    EXPECT_EQ(view.LineText(0), "say wrld, then");
    EXPECT_FALSE(m_buffer->CanUndo());
}

TEST_F(SpellCheck, RussianWordsOfAWindows1251DocumentAgainstTheUtf8Dictionary)
{
    if (DictionaryId("ru_RU") == 0) {
        GTEST_SKIP() << "no ru_RU dictionary (package hunspell-ru)";
    }
    CSpellView& view = OpenSpellView({Cp1251("Привет, мир! превет")}, "ru_RU");
    // The misspelt word is the letters 13 to 18. Counted in UTF-8 bytes it would start at 22, so a
    // position not converted back from the dictionary's encoding would put the line in the wrong
    // place.
    EXPECT_EQ(RedSpans(Render(), 0), Underline(0, 13, 19));
    view.choice = ID_SUGGESTION_FIRST;
    ContextMenuAt({15, 0});
    // The check must stop the test when the word is not offered: indexOf would return -1 below and
    // the choice would become the id before the first suggestion.
    ASSERT_TRUE(view.variants.contains(QString::fromUtf8("привет")));
    // The first of Hunspell's suggestions went in; choose "привет" by its place.
    view.choice = ID_SUGGESTION_FIRST + static_cast<int>(view.variants.indexOf("привет"));
    // Brings the misspelt word back, so that the second menu is opened over the same word and the
    // place found in the first list still holds.
    ASSERT_TRUE(m_buffer->Undo());
    ContextMenuAt({15, 0});
    EXPECT_EQ(view.LineText(0), Cp1251("Привет, мир! привет"));
    EXPECT_TRUE(RedSpans(Render(), 0).empty());
}

TEST_F(SpellCheck, AddedAndIgnoredWordsLoseTheirUnderlineInEveryView)
{
    CSpellView& view = OpenSpellView({"corla zorla wrld"});
    CSpellView other;
    other.AttachBuffer(m_buffer.get());
    other.Spelling().Select(DictionaryId("en"));
    ASSERT_TRUE(WaitForDictionary(other));
    view.choice = ID_SPELL_ADD_WORD;
    ContextMenuAt({1, 0});
    view.choice = ID_SPELL_IGNORE_ALL;
    ContextMenuAt({7, 0});
    EXPECT_EQ(RedSpans(Render(), 0), Underline(0, 12, 16));
    EXPECT_EQ(other.Spelling().Marks(0, other.LineText(0)).size(), 1u);
    EXPECT_EQ(view.LineText(0), "corla zorla wrld"); // no text changes
    EXPECT_FALSE(m_buffer->CanUndo());

    std::ifstream in(m_folder + "/UserWords.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "corla\n");
}

// A failed load tells the user once and leaves no dictionary chosen, where a speller that
// knows no words would underline every word under a check mark that says all is well.
TEST_F(SpellCheck, ADictionaryThatFailsToLoadSaysSoOnceAndTheChoiceGoesBackToNone)
{
    const std::string folder = m_folder + "/Dictionaries/";
    WriteText(folder + "noaff.dic", "1\nhello\n");
    WriteText(folder + "nocount.aff", "SET UTF-8\n");
    WriteText(folder + "nocount.dic", "hello\nworld\n");
    CDictionaryCatalog::Program().Discover(folder);
    struct Case
    {
        const char* name;
        const char* dictionary;
        bool throwsBadAlloc; // the load runs out of memory, as an .aff with "REP 2000000000" does
        QString message;
    };
    const Case cases[] = {
        {"MissingAff", "noaff", false,
            "The dictionary " + QString::fromStdString(folder)
                + "noaff could not be loaded: its "
                  ".aff or .dic file is missing or cannot be read.\nSpell checking is off."},
        {"NoWordCount", "nocount", false,
            "The dictionary " + QString::fromStdString(folder)
                + "nocount could not be loaded: its "
                  ".dic file does not begin with the number of its words.\nSpell checking is off."},
        {"OutOfMemory", "en", true,
            "The dictionary " + QString::fromStdString(folder)
                + "en could not be loaded: there is "
                  "not enough memory for it.\nSpell checking is off."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScriptedPrompts prompts;
        CSpellView& view = OpenSpellView({"hello world"}, nullptr);
        if (c.throwsBadAlloc) {
            CSpellingTuning tuning;
            tuning.load = [](const std::string&) -> std::unique_ptr<CSpeller> {
                throw std::bad_alloc();
            };
            view.Spelling().SetTuning(tuning);
        }
        const int id = DictionaryId(c.dictionary);
        view.Spelling().Select(id);
        EXPECT_EQ(view.GetDictionaryCommand(), id); // the choice shows while it loads
        ASSERT_TRUE(WaitForDictionary(view));
        QApplication::processEvents();
        EXPECT_EQ(prompts.messages, QStringList {c.message});
        EXPECT_EQ(view.GetDictionaryCommand(), ID_SPELL_NONE);
        EXPECT_EQ(view.Spelling().Speller(), nullptr);
        EXPECT_TRUE(RedSpans(Render(), 0).empty());
        CCmdUI none(ID_SPELL_NONE);
        view.Choosers().OnUpdateDictionary(none);
        CCmdUI chosen(id);
        view.Choosers().OnUpdateDictionary(chosen);
        EXPECT_EQ(none.Check(), 1);
        EXPECT_EQ(chosen.Check(), 0);
    }
}

/// A loader that waits for the test to open its gate before it builds the speller.
struct CGatedLoad
{
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    std::shared_ptr<std::atomic<int>> started = std::make_shared<std::atomic<int>>(0);

    std::function<std::unique_ptr<CSpeller>(const std::string&)> Loader() const
    {
        return [open = open, started = started](const std::string& basePath) {
            ++*started;
            open.wait();
            return std::make_unique<CSpeller>(basePath);
        };
    }
};

TEST_F(SpellCheck, TheChoiceShowsAtOnceAndTheUnderlinesComeWhenTheDictionaryIsThere)
{
    CSpellView& view = OpenSpellView({"hello wrld"}, nullptr);
    CGatedLoad slow;
    CSpellingTuning tuning;
    tuning.load = slow.Loader();
    view.Spelling().SetTuning(tuning);
    const int id = DictionaryId("en");
    view.Spelling().Select(id);
    EXPECT_EQ(view.GetDictionaryCommand(), id);
    EXPECT_TRUE(view.Spelling().IsLoading());
    EXPECT_TRUE(RedSpans(Render(), 0).empty()); // painting goes on meanwhile
    ContextMenuAt({7, 0});
    EXPECT_TRUE(view.variants.isEmpty());
    slow.gate.set_value();
    ASSERT_TRUE(WaitForDictionary(view));
    EXPECT_EQ(RedSpans(Render(), 0), Underline(0, 6, 10));
}

TEST_F(SpellCheck, ChoosingAnotherDictionaryOrClosingTheViewDuringALoadIsSafe)
{
    WriteText(m_folder + "/Dictionaries/other.aff", "SET UTF-8\n");
    WriteText(m_folder + "/Dictionaries/other.dic", "1\nwrld\n");
    CDictionaryCatalog::Program().Discover(m_folder + "/Dictionaries/");
    CScriptedPrompts prompts;
    CSpellView& view = OpenSpellView({"hello wrld"}, nullptr);
    CGatedLoad slow;
    CSpellingTuning tuning;
    tuning.load = slow.Loader();
    view.Spelling().SetTuning(tuning);
    view.Spelling().Select(DictionaryId("en"));
    view.Spelling().Select(DictionaryId("other"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return *slow.started == 2; }, 60000));
    slow.gate.set_value();
    ASSERT_TRUE(WaitForDictionary(view));
    QTest::qWait(50); // the abandoned load's end, had it been delivered
    EXPECT_EQ(view.GetDictionaryCommand(), DictionaryId("other"));
    EXPECT_EQ(RedSpans(Render(), 0), Underline(0, 0, 5)); // "other" knows "wrld" only

    CGatedLoad closing;
    tuning.load = closing.Loader();
    view.Spelling().SetTuning(tuning);
    view.Spelling().Select(DictionaryId("en"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return *closing.started == 1; }, 60000));
    m_view.reset();
    closing.gate.set_value();
    QTest::qWait(100);
    EXPECT_TRUE(prompts.messages.isEmpty());
}

/// A lookup that waits for the test to open its gate before it asks the speller.
struct CGatedLookup
{
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();

    CSpellingTuning Tuning() const
    {
        CSpellingTuning tuning;
        tuning.suggestionWait = std::chrono::milliseconds(0);
        tuning.suggest = [open = open](const CSpeller& speller, const std::string& word, int max,
                             int codePage) {
            open.wait();
            return speller.Suggest(word, max, codePage);
        };
        return tuning;
    }
};

TEST_F(SpellCheck, ASlowLookupFillsTheOpenMenuWhenItEnds)
{
    CSpellView& view = OpenSpellView({"say wrld, then"});
    CGatedLookup slow;
    view.Spelling().SetTuning(slow.Tuning());
    view.choice = ID_SUGGESTION_FIRST;
    QTimer::singleShot(50, [&] { slow.gate.set_value(); });
    ContextMenuAt({5, 0});
    EXPECT_EQ(view.variantsAtOpen,
        (QStringList {"Looking for suggestions...", "-", "Add to dictionary", "Ignore all"}));
    ASSERT_FALSE(view.variants.isEmpty());
    EXPECT_EQ(view.variants.front(), "world");
    EXPECT_EQ(view.variants.mid(view.variants.size() - 3),
        (QStringList {"-", "Add to dictionary", "Ignore all"}));
    EXPECT_EQ(view.LineText(0), "say world, then"); // the item that came in is the one chosen
}

// While a lookup of a closed menu still has the speller: rows keep their cached underlines,
// the next menu says there are no suggestions in time, and a word added meanwhile reaches the
// speller when it comes back.
TEST_F(SpellCheck, WhileALookupRunsTheViewGoesOnWithoutTheSpeller)
{
    CSpellView& view = OpenSpellView({"wrld xorla hello", "helo"});
    const QImage before = Render();
    CGatedLookup slow;
    view.Spelling().SetTuning(slow.Tuning());
    view.leaveAtOnce = true;
    ContextMenuAt({1, 0});
    EXPECT_EQ(view.variantsAtOpen,
        (QStringList {"Looking for suggestions...", "-", "Add to dictionary", "Ignore all"}));
    ASSERT_TRUE(view.Spelling().IsLookingUp());

    const QImage meanwhile = Render();
    EXPECT_EQ(RedSpans(meanwhile, 0), RedSpans(before, 0));
    EXPECT_EQ(RedSpans(meanwhile, 1), RedSpans(before, 1));
    // A right-click puts the caret into the word: only that segment loses its underline.
    Caret({7, 0});
    EXPECT_EQ(RedSpans(Render(), 0), Underline(0, 0, 4));
    ContextMenuAt({12, 0}); // a right word
    EXPECT_TRUE(view.variantsAtOpen.isEmpty());
    view.choice = ID_SPELL_ADD_WORD;
    ContextMenuAt({7, 0}); // with the caret in it
    EXPECT_EQ(view.variantsAtOpen,
        (QStringList {"No suggestions in time", "-", "Add to dictionary", "Ignore all"}));
    EXPECT_TRUE(view.Spelling().IsLookingUp());

    slow.gate.set_value();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.Spelling().IsLookingUp(); }, 60000));
    Caret({0, 1});
    EXPECT_EQ(RedSpans(Render(), 0), Underline(0, 0, 4)); // "xorla" is the user's now
    EXPECT_EQ(view.Spelling().Marks(1, view.LineText(1)).size(), 1u);
}

TEST_F(SpellCheck, ChoosingAnotherDictionaryOrClosingTheViewDuringALookupIsSafe)
{
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "close" : "choose another");
        CSpellView& view = OpenSpellView({"say wrld, then"});
        CGatedLookup slow;
        view.Spelling().SetTuning(slow.Tuning());
        view.leaveAtOnce = true;
        ContextMenuAt({5, 0});
        ASSERT_TRUE(view.Spelling().IsLookingUp());
        if (close) {
            m_view.reset();
        } else {
            view.Spelling().Select(ID_SPELL_NONE);
            EXPECT_FALSE(view.Spelling().IsLookingUp());
            EXPECT_EQ(view.Spelling().Speller(), nullptr);
        }
        slow.gate.set_value();
        QTest::qWait(100); // the abandoned lookup's end, had it been delivered
        if (!close) {
            EXPECT_TRUE(RedSpans(Render(), 0).empty());
        }
    }
}

TEST_F(SpellCheck, AResetForgetsTheDictionary)
{
    CSpellView& view = OpenSpellView({"helo"});
    ASSERT_NE(view.Spelling().Speller(), nullptr);
    EXPECT_EQ(view.GetDictionaryCommand(), DictionaryId("en"));
    view.AttachBuffer(m_buffer.get());
    EXPECT_EQ(view.GetDictionaryCommand(), ID_SPELL_NONE);
    EXPECT_EQ(view.Spelling().Speller(), nullptr);
    EXPECT_TRUE(RedSpans(Render(), 0).empty());
}

} // namespace
} // namespace corla::test
