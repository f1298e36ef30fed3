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

InformationRequest FindInformationRequest(const QStringList& arguments)
{
    for (const QString& argument : arguments) {
        if (argument == u"--help" || argument == u"-h") {
            return InformationRequest::Help;
        }
        if (argument == u"--version") {
            return InformationRequest::Version;
        }
    }
    return InformationRequest::None;
}

QString UsageText()
{
    return QStringLiteral(
        "Usage: corla [FILE...]\n"
        "       corla /p FILE\n"
        "       corla /pt FILE PRINTER [DRIVER PORT]\n"
        "       corla /dde [FILE]\n"
        "       corla --help | --version\n"
        "\n"
        "A text editor for Cyrillic code pages, with syntax colouring and spell checking.\n"
        "\n"
        "  FILE...      open the files in order; the first is the active document. While\n"
        "               Corla runs on this display, the files go to its window and this\n"
        "               start ends.\n"
        "  /p FILE      print FILE on the default printer without a dialog, then end\n"
        "  /pt FILE PRINTER [DRIVER PORT]\n"
        "               print FILE on the printer named PRINTER (DRIVER and PORT are\n"
        "               accepted and ignored), then end\n"
        "  /dde [FILE]  open FILE as the desktop's open request does\n"
        "  --help, -h   show this text and end\n"
        "  --version    show the version and end\n"
        "Switches may also begin with \"-\" (-p, -pt, -dde) and are read in any case.\n"
        "\n"
        "Exit status:\n"
        "  0  the editor ran and was closed, the files went to the running window, or a\n"
        "     print job was done\n"
        "  1  nothing could start: no printer or a failed print job, none of the named\n"
        "     files could be opened, or the window could not be made\n"
        "\n"
        "Settings: Corla.ini beside the program when its folder may be written, otherwise\n"
        "$XDG_CONFIG_HOME/corla/Corla.ini (~/.config/corla/Corla.ini).\n");
}

QString VersionText()
{
    return QStringLiteral("Corla " CORLA_VERSION "\n");
}

bool HasDisplayEnvironment()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace corla
