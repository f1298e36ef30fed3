#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace corla {

/// A request from the desktop or a later start to the running program, in the forms
/// "[open("PATH")]", "[print("PATH")]" and "[printto("PATH","PRINTER","DRIVER","PORT")]";
/// a quote inside an argument is written twice.
struct CShellRequest
{
    enum class Verb
    {
        Open,
        Print,
        PrintTo
    };
    Verb verb = Verb::Open;
    QStringList arguments; // one for open and print, four for printto

    friend bool operator==(const CShellRequest&, const CShellRequest&) = default;
};

/// The request that `text` holds exactly, or nothing: only the three forms above, every
/// argument quoted, nothing before or after.
std::optional<CShellRequest> ParseShellRequest(QStringView text);
QString FormatShellRequest(const CShellRequest& request);

} // namespace corla
