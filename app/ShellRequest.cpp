/*
 * Converts between a shell request and its bracketed text form. Parsing walks the text once and
 * gives up at the first deviation, so a caller gets a complete request or none; formatting doubles
 * the quotes that parsing undoes.
 */
#include "app/ShellRequest.h"

namespace corla {

std::optional<CShellRequest> ParseShellRequest(QStringView text)
{
    if (!text.startsWith(u'[') || !text.endsWith(u")]")) {
        return std::nullopt;
    }
    const qsizetype open = text.indexOf(u'(');
    if (open < 0) {
        return std::nullopt;
    }
    CShellRequest request;
    // In [open("A")] the parenthesis is at 5, so the verb is the 4 characters from 1. The leading
    // bracket keeps `open` at 1 or more.
    const QStringView verb = text.mid(1, open - 1);
    int count = 1;
    if (verb == u"open") {
        request.verb = CShellRequest::Verb::Open;
    } else if (verb == u"print") {
        request.verb = CShellRequest::Verb::Print;
    } else if (verb == u"printto") {
        request.verb = CShellRequest::Verb::PrintTo;
        count = 4;
    } else {
        return std::nullopt;
    }
    // Quoted arguments separated by commas, up to the closing ")]".
    const qsizetype end = text.size() - 2;
    qsizetype i = open + 1;
    while (true) {
        if (i >= end || text[i] != u'"') {
            return std::nullopt;
        }
        QString argument;
        ++i;
        while (true) {
            if (i >= end) {
                return std::nullopt;
            }
            if (text[i] == u'"') {
                // A doubled quote stands for one and the argument goes on: "a""b" yields a"b. A
                // single quote ends it.
                if (i + 1 < end && text[i + 1] == u'"') {
                    argument += u'"';
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            argument += text[i++];
        }
        request.arguments << argument;
        if (i == end) {
            break;
        }
        if (text[i] != u',') {
            return std::nullopt;
        }
        // After a comma the loop demands another quote, so a trailing comma is refused.
        ++i;
    }
    // Only the first argument must have text; the other three of printto may be empty.
    if (request.arguments.size() != count || request.arguments.front().isEmpty()) {
        return std::nullopt;
    }
    return request;
}

QString FormatShellRequest(const CShellRequest& request)
{
    // Indexed by the value of Verb, so the order must match the enum.
    static const char* const kVerbs[] = {"open", "print", "printto"};
    QString text = QStringLiteral("[") + QLatin1String(kVerbs[static_cast<int>(request.verb)])
        + QStringLiteral("(");
    for (qsizetype i = 0; i < request.arguments.size(); ++i) {
        QString argument = request.arguments[i];
        argument.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        text += (i > 0 ? QStringLiteral(",\"") : QStringLiteral("\"")) + argument
            + QStringLiteral("\"");
    }
    return text + QStringLiteral(")]");
}

} // namespace corla
