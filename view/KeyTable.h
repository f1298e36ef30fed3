#pragma once

#include "platform/ResourceSet.h"

#include <QKeyCombination>

#include <vector>

class QKeyEvent;

namespace corla {

/// An accelerator table ready for key events: the entries' key texts parsed once, in table
/// order, so that the first entry of a key wins.
class CKeyTable
{
public:
    CKeyTable() = default;
    explicit CKeyTable(const std::vector<CAccelEntry>& entries);

    /// The command bound to `key`, or 0.
    int CommandFor(QKeyCombination key) const;
    int CommandFor(const QKeyEvent& event) const;
    bool IsEmpty() const { return m_entries.empty(); }

private:
    struct CEntry
    {
        QKeyCombination key;
        int command = 0;
    };
    std::vector<CEntry> m_entries;
};

/// The key of an event as accelerator tables write it: Ctrl, Shift, Alt and Meta with the
/// key; the keypad flag is dropped and Shift+Tab (Backtab) reads as Shift with Tab.
QKeyCombination KeyOfEvent(const QKeyEvent& event);

/// Key table `tableId` of the active resource set, parsed once per set; empty when missing.
const CKeyTable& ResourceKeyTable(int tableId);

/// The command that key table `tableId` binds to `event`, or 0.
int CommandForKey(int tableId, const QKeyEvent& event);

} // namespace corla
