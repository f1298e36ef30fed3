#pragma once

#include "platform/RecoveryFolder.h"
#include "text/JournalFormat.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace corla {

/// The recovery folder this run uses (RecoveryFolder(), chosen once by StartRecovery); empty
/// when there is none, and then documents keep no journal.
const std::string& DocumentJournalFolder();
/// At start-up: finds the recovery folder, tells saving in place to keep its copies there, and
/// lets documents keep journals. A folder that cannot be used is told on stderr once.
void StartRecovery();

/// What a run that ended without closing its documents left in the recovery folder: a journal
/// or the old copy of a save in place. Its lock is held while it lives.
struct CLeftWork
{
    enum class Kind
    {
        Journal,
        KeptCopy,
    };
    Kind kind = Kind::Journal;
    CLeftFile file; // the journal, or the copy's note
    std::string copyPath; // KeptCopy: the old content
    std::string target; // KeptCopy: the file the save was writing
    std::string bytes; // Journal: its contents
    CJournalScan scan;
    QDateTime lastChange; // the file's modification time
};

/// What the user chose for all of them.
enum class RecoveryAnswer
{
    Recover,
    Discard,
    Later,
};

/// The rows the recovery dialog shows: file name, folder, time of the last edit, edits.
struct CRecoveryRow
{
    QString name;
    QString folder;
    QString lastEdit;
    QString edits;
};

/// The recovery dialog: the rows, Recover (the default), Discard and Later; closing it is Later.
RecoveryAnswer RunRecoveryDialog(QWidget* parent, const std::vector<CRecoveryRow>& rows);

/// Who answers the recovery dialog: the real dialog unless a test sets another (null restores);
/// without a display (offscreen) the answer is Later.
using RecoveryChooser = std::function<RecoveryAnswer(const std::vector<CRecoveryRow>& rows)>;
void SetRecoveryChooser(RecoveryChooser chooser);

/// The journals and kept copies in `folder` left by runs that no longer hold them.
std::vector<CLeftWork> CollectLeftWork(const std::string& folder);
std::vector<CRecoveryRow> RecoveryRows(const std::vector<CLeftWork>& work);

/// At start-up, before the command line: offers what earlier runs left (one dialog) and carries
/// out the answer. True when a document was opened.
bool OfferRecovery(QWidget* parent);

} // namespace corla
