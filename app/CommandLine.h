#pragma once

#include <QString>
#include <QStringList>

namespace corla {

/// What the command line asks the program to do at start-up.
struct CCommandLineInfo
{
    enum class Action
    {
        FileNew,
        FileOpen,
        FilePrint,
        FilePrintTo,
        FileDde,
        Nothing
    };
    Action action = Action::FileNew;
    QString fileName;
    QStringList moreFileNames; // the plain arguments after the first, when opening
    QString printerName;
    QString driverName;
    QString portName;
    bool runEmbedded = false; // "/Embedding" or "/Automation": start without a document

    /// A start that prints and ends ("/p", "/pt").
    bool PrintsOnly() const { return action == Action::FilePrint || action == Action::FilePrintTo; }
};

/// Reads the arguments after the program name. Switches begin with "-", or with "/" when the
/// name is one of those below (a path begins with "/" too), and are compared without regard
/// to case: "p" prints, "pt" prints to the printer, driver and port
/// that follow the file, "dde" waits for the desktop's open request, "embedding" and
/// "automation" start without a document; others are ignored. The first plain argument is the
/// file; further plain arguments are more files to open (ignored when printing).
CCommandLineInfo ParseCommandLine(const QStringList& arguments);

/// "--help" (or "-h") and "--version" anywhere on the command line ask for text and no
/// window; the first of them counts.
enum class InformationRequest
{
    None,
    Help,
    Version
};
InformationRequest FindInformationRequest(const QStringList& arguments);

/// What "--help" prints: the forms of the command line, the exit statuses, where the
/// settings live.
QString UsageText();
/// What "--version" prints: "Corla 0.2.0" and a line break.
QString VersionText();

/// Whether the environment names a display to connect to (X11 or Wayland).
bool HasDisplayEnvironment();

} // namespace corla
