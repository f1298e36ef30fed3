#include "platform/ResourceSet.h"
#include "resources/BuiltInResources.h"
#include "resources/ResourceIds.h"

#include <QApplication>
#include <QKeySequence>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace corla {
namespace {

// Parses the way the program does: Qt's portable text. A name Qt does not know still gives a
// one-key sequence (Qt::Key_unknown), so the check is a round trip to the same text; that also
// keeps the script in Qt's canonical spelling, which a lookup by key text relies on.
void ExpectPortableKey(const std::string& key, const std::string& where)
{
    const QKeySequence sequence =
        QKeySequence::fromString(QString::fromStdString(key), QKeySequence::PortableText);
    ASSERT_EQ(sequence.count(), 1) << where << ": \"" << key << "\"";
    EXPECT_NE(sequence[0].key(), Qt::Key_unknown) << where << ": \"" << key << "\"";
    EXPECT_EQ(sequence.toString(QKeySequence::PortableText).toStdString(), key)
        << where << ": \"" << key << "\" is not in Qt's portable spelling";
}

TEST(CResourceSetKeys, EveryKeyOfEveryTableParses)
{
    CResourceSet set;
    std::string error;
    ASSERT_TRUE(set.LoadFromText(BuiltInResourceScript(), &error)) << error;
    for (int tableId : {IDR_TEXT_ACCEL, IDR_MAINFRAME}) {
        const std::vector<CAccelEntry>* table = set.GetAccelTable(tableId);
        ASSERT_NE(table, nullptr) << tableId;
        for (const CAccelEntry& entry : *table) {
            ExpectPortableKey(entry.key, "table " + std::to_string(tableId));
        }
    }
}

// The key texts shown after a tab in menu items are keys too.
TEST(CResourceSetKeys, KeyTextsInMenuItemsParse)
{
    CResourceSet set;
    ASSERT_TRUE(set.LoadFromText(BuiltInResourceScript()));
    std::vector<const std::vector<CMenuItem>*> pending {&set.GetMenu(IDR_TEXT_POPUP)->items};
    int keyTexts = 0;
    while (!pending.empty()) {
        const std::vector<CMenuItem>* items = pending.back();
        pending.pop_back();
        for (const CMenuItem& item : *items) {
            if (item.kind == CMenuItem::Kind::Popup) {
                pending.push_back(&item.items);
            }
            const std::size_t tab = item.text.find('\t');
            if (tab != std::string::npos) {
                ExpectPortableKey(item.text.substr(tab + 1), "item " + std::to_string(item.id));
                ++keyTexts;
            }
        }
    }
    EXPECT_GT(keyTexts, 0);
    for (int id : {IDS_UNDO, IDS_REDO}) {
        const std::string& text = set.GetString(id);
        ExpectPortableKey(text.substr(text.find('\t') + 1), "string " + std::to_string(id));
    }
}

} // namespace
} // namespace corla

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
