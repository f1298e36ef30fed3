/*
 * Turns accelerator entries given as text into key combinations and finds the command for a key
 * event. KeyOfEvent brings an event to the form the tables use, and the lookup then compares whole
 * combinations. Parsed tables are kept by id in a static cache without a lock, so lookups belong
 * on one thread.
 */
#include "view/KeyTable.h"

#include <QKeyEvent>
#include <QKeySequence>

#include <algorithm>
#include <map>

namespace corla {

CKeyTable::CKeyTable(const std::vector<CAccelEntry>& entries)
{
    m_entries.reserve(entries.size());
    for (const CAccelEntry& entry : entries) {
        const QKeySequence sequence =
            QKeySequence::fromString(QString::fromStdString(entry.key), QKeySequence::PortableText);
        // Our tables bind single keys; a text that does not parse binds nothing.
        if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown) {
            // "Ctrl+K, Ctrl+C" parses to two combinations and is left out here.
            continue;
        }
        m_entries.push_back({sequence[0], entry.command});
    }
}

int CKeyTable::CommandFor(QKeyCombination key) const
{
    for (const CEntry& entry : m_entries) {
        if (entry.key == key) {
            return entry.command;
        }
    }
    return 0;
}

int CKeyTable::CommandFor(const QKeyEvent& event) const
{
    return CommandFor(KeyOfEvent(event));
}

QKeyCombination KeyOfEvent(const QKeyEvent& event)
{
    Qt::KeyboardModifiers modifiers = event.modifiers()
        & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    int key = event.key();
    // Qt reports Shift+Tab as Key_Backtab, while the text "Shift+Tab" parses to Key_Tab with
    // Shift; unconverted, the two would not compare equal.
    if (key == Qt::Key_Backtab) {
        key = Qt::Key_Tab;
        modifiers |= Qt::ShiftModifier;
    }
    return QKeyCombination(modifiers, static_cast<Qt::Key>(key));
}

const CKeyTable& ResourceKeyTable(int tableId)
{
    // A language module replaces the whole resource set, so the parsed table is kept with
    // a copy of the entries it came from and rebuilt when they differ.
    struct CCached
    {
        std::vector<CAccelEntry> source;
        CKeyTable table;
    };
    static std::map<int, CCached> cache;
    static const CKeyTable empty;
    const std::vector<CAccelEntry>* source = Resources().GetAccelTable(tableId);
    if (source == nullptr) {
        return empty;
    }
    // Map nodes do not move, so a returned reference stays valid when other tables are added; a
    // rebuild changes the table behind it.
    CCached& cached = cache[tableId];
    const bool same = std::equal(source->begin(), source->end(), cached.source.begin(),
        cached.source.end(), [](const CAccelEntry& a, const CAccelEntry& b) {
            return a.command == b.command && a.key == b.key;
        });
    if (!same || cached.table.IsEmpty()) {
        cached.source = *source;
        cached.table = CKeyTable(*source);
    }
    return cached.table;
}

int CommandForKey(int tableId, const QKeyEvent& event)
{
    return ResourceKeyTable(tableId).CommandFor(event);
}

} // namespace corla
