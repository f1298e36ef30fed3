#include "app/CommandLine.h"

namespace corla {

CCommandLineInfo ParseCommandLine(const QStringList& arguments)
{
    CCommandLineInfo info;
    bool printTo = false;
    int printToParts = 0; // printer, driver and port come after the file
    for (const QString& argument : arguments) {
        const bool isSwitch =
            argument.size() > 1 && (argument.startsWith(u'/') || argument.startsWith(u'-'));
        if (isSwitch) {
            const QString name = argument.mid(1).toLower();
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
            if (info.action == CCommandLineInfo::Action::FileNew) {
                info.action = CCommandLineInfo::Action::FileOpen;
            }
            continue;
        }
        if (printTo && printToParts < 3) {
            QString* parts[] = {&info.printerName, &info.driverName, &info.portName};
            *parts[printToParts++] = argument;
        }
    }
    // A print request without a file has nothing to print: a new document as usual.
    if ((info.action == CCommandLineInfo::Action::FilePrint
            || info.action == CCommandLineInfo::Action::FilePrintTo)
        && info.fileName.isEmpty()) {
        info.action = CCommandLineInfo::Action::FileNew;
    }
    return info;
}

} // namespace corla
