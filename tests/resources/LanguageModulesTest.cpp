/*
 * Holds every shipped language module against the built-in resource set, so that a translation
 * cannot drop an entry or damage a placeholder, key or menu structure. Texts differ between
 * languages, so they are first reduced to a skeleton of the parts that must agree, and the
 * skeletons are compared. Menus are walked as two trees in step, which also checks that mnemonics
 * do not clash. The built-in set drives the loops over ids, so an id found only in a module is not
 * looked at.
 */
#include "platform/ResourceSet.h"
#include "resources/BuiltInResources.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace corla {
namespace {

// What a translation must keep of a text: the placeholders the program fills in, in order,
// the key text after a tab, and the number of line breaks (prompt and tip, list entries).
std::string Skeleton(const std::string& text)
{
    // Static, so the expression is compiled once. "Undo %s\tCtrl+Z" gives "%s breaks 0 key
    // [Ctrl+Z]".
    static const std::regex placeholder("%[sd]|%[0-9]");
    std::string skeleton;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), placeholder);
         it != std::sregex_iterator(); ++it) {
        // Appended in order of appearance, so a translation that swaps "%s" and "%d" does not
        // match.
        skeleton += it->str() + " ";
    }
    skeleton += "breaks " + std::to_string(std::count(text.begin(), text.end(), '\n'));
    // A key text follows the last tab ("Undo %s\tCtrl+Z"); status texts are framed by tabs.
    if (const std::size_t tab = text.rfind('\t'); tab != std::string::npos && tab != 0) {
        // A text framed by tabs ends in one and so adds an empty "key []"; a text whose only tab
        // is its first character adds nothing.
        skeleton += " key [" + text.substr(tab + 1) + "]";
    }
    return skeleton;
}

// The mnemonic of a menu text: the character after a lone "&", lower-cased (UTF-8 aware for
// Cyrillic), empty when there is none.
std::string Mnemonic(const std::string& text)
{
    // Stops one short of the end so that text[i + 1] exists; an "&" at the very end marks nothing.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') {
            continue;
        }
        if (text[i + 1] == '&') {
            // Steps over the second "&" of the pair. Otherwise "Fish && &Chips" would give the
            // blank after the pair instead of "c".
            ++i;
            continue;
        }
        const unsigned char lead = static_cast<unsigned char>(text[i + 1]);
        if (lead < 0x80) {
            return std::string(1, static_cast<char>(std::tolower(lead)));
        }
        // A Cyrillic letter takes two bytes in UTF-8. One that is already small matches no branch
        // below and is returned unchanged.
        std::string letter = text.substr(i + 1, 2);
        // Cyrillic capitals to small letters: А-П (D0 90-9F) -> D0 B0-BF, Р-Я (D0 A0-AF) ->
        // D1 80-8F, Ё Є І Ї (D0 81-87) -> D1 91-97, Ґ (D2 90) -> D2 91.
        const unsigned char second = static_cast<unsigned char>(letter[1]);
        if (lead == 0xD0 && second >= 0x90 && second <= 0x9F) {
            letter[1] = static_cast<char>(second + 0x20);
        } else if (lead == 0xD0 && second >= 0xA0 && second <= 0xAF) {
            // The small letter has another lead byte, so both bytes are rebuilt: Ф (D0 A4) becomes
            // ф (D1 84).
            letter = std::string("\xD1") + static_cast<char>(second - 0x20);
        } else if (lead == 0xD0 && second >= 0x80 && second <= 0x8F) {
            // І (D0 86) becomes і (D1 96).
            letter = std::string("\xD1") + static_cast<char>(second + 0x10);
        } else if (lead == 0xD2 && second == 0x90) {
            letter[1] = static_cast<char>(0x91);
        }
        return letter;
    }
    return {};
}

// Items are paired by position, so a module has to keep their order. A failed ASSERT leaves only
// this call, and the caller goes on with its next item or menu; the size check must come first
// because both vectors share one index.
void CompareMenuItems(const std::vector<CMenuItem>& builtIn, const std::vector<CMenuItem>& module,
    const std::string& where)
{
    ASSERT_EQ(module.size(), builtIn.size()) << where;
    // A fresh map for each call: mnemonics must differ within one menu, but a submenu may use them
    // again.
    std::map<std::string, std::string> mnemonics;
    for (std::size_t i = 0; i < builtIn.size(); ++i) {
        const CMenuItem& b = builtIn[i];
        const CMenuItem& m = module[i];
        const std::string item = where + " / " + b.text;
        ASSERT_EQ(m.kind, b.kind) << item;
        EXPECT_EQ(m.id, b.id) << item;
        EXPECT_EQ(Skeleton(m.text), Skeleton(b.text)) << item << ": " << m.text;
        if (const std::string key = Mnemonic(m.text); !key.empty()) {
            // emplace keeps the earlier entry when the key is taken, so it->second names the item
            // that had the mnemonic first.
            const auto [it, fresh] = mnemonics.emplace(key, m.text);
            EXPECT_TRUE(fresh) << where << ": \"" << m.text << "\" and \"" << it->second
                               << "\" share the mnemonic " << key;
        }
        if (b.kind == CMenuItem::Kind::Popup) {
            CompareMenuItems(b.items, m.items, item);
        }
    }
}

std::vector<std::filesystem::path> ShippedModules()
{
    std::vector<std::filesystem::path> modules;
    for (const auto& entry : std::filesystem::directory_iterator(CORLA_SHIPPED_LANGUAGES)) {
        if (entry.path().extension() == ".clm") {
            modules.push_back(entry.path());
        }
    }
    // directory_iterator promises no order, and the test of the names compares a fixed list.
    std::sort(modules.begin(), modules.end());
    return modules;
}

// Also guards the next test, whose loop would check nothing if no module were found. A new module
// has to be added to this list.
TEST(LanguageModules, RussianAndUkrainianShip)
{
    std::vector<std::string> names;
    for (const auto& path : ShippedModules()) {
        names.push_back(path.stem().string());
    }
    EXPECT_EQ(names, (std::vector<std::string> {"Русский", "Українська"}));
}

// A module replaces the whole set: whatever is added to resources/Corla.res needs its
// translation in every data/Languages/*.clm too, or that text is empty in that language.
TEST(LanguageModules, EveryShippedModuleHoldsTheWholeBuiltInSetWithItsPlaceholdersAndKeys)
{
    CResourceSet builtIn;
    ASSERT_TRUE(builtIn.LoadFromText(BuiltInResourceScript()));
    for (const auto& path : ShippedModules()) {
        SCOPED_TRACE(path.filename().string());
        CResourceSet module;
        std::string error;
        // LoadFromFile returns 0 on success, while LoadFromText returns true. A failure here ends
        // the test, so later modules are not checked in that run.
        ASSERT_EQ(module.LoadFromFile(path.string(), &error), 0) << error;

        for (const auto& [id, text] : builtIn.Strings()) {
            const auto found = module.Strings().find(id);
            ASSERT_NE(found, module.Strings().end())
                << "string " << id << " missing: translate it in the module";
            EXPECT_EQ(Skeleton(found->second), Skeleton(text)) << "string " << id;
            // The skeletons cannot show this: an empty text and a plain one both give "breaks 0".
            EXPECT_FALSE(found->second.empty()) << "string " << id;
        }
        for (const auto& [id, menu] : builtIn.Menus()) {
            const CMenuResource* translated = module.GetMenu(id);
            ASSERT_NE(translated, nullptr) << "menu " << id << " missing";
            CompareMenuItems(menu.items, translated->items, "menu " + std::to_string(id));
        }
        for (const auto& [id, table] : builtIn.AccelTables()) {
            const std::vector<CAccelEntry>* keys = module.GetAccelTable(id);
            ASSERT_NE(keys, nullptr) << "key table " << id << " missing";
            ASSERT_EQ(keys->size(), table.size()) << "key table " << id;
            for (std::size_t i = 0; i < table.size(); ++i) {
                // Keys and commands are compared entry by entry, so a module may neither change
                // nor reorder a shortcut.
                EXPECT_EQ((*keys)[i].key, table[i].key) << "key table " << id << " entry " << i;
                EXPECT_EQ((*keys)[i].command, table[i].command) << "key table " << id;
            }
        }
        for (const auto& [id, toolbar] : builtIn.Toolbars()) {
            const CToolbarResource* buttons = module.GetToolbar(id);
            ASSERT_NE(buttons, nullptr) << "toolbar " << id << " missing";
            EXPECT_EQ(buttons->buttons, toolbar.buttons) << "toolbar " << id;
        }
        for (const auto& [id, dialog] : builtIn.Dialogs()) {
            const CDialogResource* translated = module.GetDialog(id);
            ASSERT_NE(translated, nullptr) << "dialog " << id << " missing";
            EXPECT_FALSE(translated->caption.empty()) << "dialog " << id;
            for (const auto& [control, text] : dialog.controls) {
                const std::string& own = translated->ControlText(control);
                // Fails for any listed control without text, even where the built-in text is empty
                // too.
                EXPECT_FALSE(own.empty()) << "dialog " << id << " control " << control;
                EXPECT_EQ(Skeleton(own), Skeleton(text))
                    << "dialog " << id << " control " << control;
            }
        }
    }
}

// Covers a capital whose small letter has another lead byte, a letter already small, a Ukrainian
// capital, an escaped "&&" and a text without a mnemonic.
TEST(LanguageModules, MnemonicsAreReadInCyrillic)
{
    EXPECT_EQ(Mnemonic("&Файл"), "ф");
    EXPECT_EQ(Mnemonic("Со&хранить"), "х");
    EXPECT_EQ(Mnemonic("&Інструменти"), "і");
    EXPECT_EQ(Mnemonic("Fish && &Chips"), "c");
    EXPECT_EQ(Mnemonic("No mnemonic"), "");
}

} // namespace
} // namespace corla
