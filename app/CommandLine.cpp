/*
 * Turns the argument list into one start-up request in a single pass. Switches set the action, the
 * first plain argument becomes the file, and later ones become printer details or further files.
 * Combinations that make no sense are corrected after the loop, when the whole line is known.
 */
#include "app/CommandLine.h"

namespace corla {

namespace {

bool IsKnownSwitch(const QString& name)
{
    return name == u"p" || name == u"pt" || name == u"dde" || name == u"embedding"
        || name == u"automation";
}

} // namespace

CCommandLineInfo ParseCommandLine(const QStringList& arguments)
{
    CCommandLineInfo info;
    bool printTo = false;
    int printToParts = 0; // printer, driver and port come after the file
    for (const QString& argument : arguments) {
        // For a plain argument this value goes unused. A lone "-" is too short for a switch and
        // counts as a file name.
        const QString name = argument.mid(1).toLower();
        // A path begins with "/" here too, so "/" marks a switch only for the known names.
        const bool isSwitch = argument.size() > 1
            && (argument.startsWith(u'-') || (argument.startsWith(u'/') && IsKnownSwitch(name)));
        if (isSwitch) {
            if (name == u"p") {
                info.action = CCommandLineInfo::Action::FilePrint;
            } else if (name == u"pt") {
                info.action = CCommandLineInfo::Action::FilePrintTo;
                printTo = true;
            } else if (name == u"dde") {
                info.action = CCommandLineInfo::Action::FileDde;
            } else if (name == u"embedding" || name == u"automation") {
                info.runEmbedded = true;
                info.action = CCommandLineInfo::Action::Nothing;
            }
            continue;
        }
        if (info.fileName.isEmpty()) {
            info.fileName = argument;
            // Only the default action turns into opening, so "-p a.txt" still prints.
            if (info.action == CCommandLineInfo::Action::FileNew) {
                info.action = CCommandLineInfo::Action::FileOpen;
            }
            continue;
        }
        if (printTo) {
            // "-pt a.txt X Y Z" fills printer, driver and port in that order; further arguments
            // are dropped.
            if (printToParts < 3) {
                QString* parts[] = {&info.printerName, &info.driverName, &info.portName};
                *parts[printToParts++] = argument;
            }
            continue;
        }
        info.moreFileNames.append(argument);
    }
    // A print request without a file has nothing to print: a new document as usual.
    if ((info.action == CCommandLineInfo::Action::FilePrint
            || info.action == CCommandLineInfo::Action::FilePrintTo)
        && info.fileName.isEmpty()) {
        info.action = CCommandLineInfo::Action::FileNew;
    }
    // In "a.txt b.txt -p" the second file was collected before the switch was seen.
    if (info.action != CCommandLineInfo::Action::FileOpen) {
        info.moreFileNames.clear();
    }
    return info;
}

} // namespace corla
