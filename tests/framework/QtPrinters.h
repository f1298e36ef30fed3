#pragma once

#include <QString>
#include <QStringList>

#include <ostream>

// Readable values in failure messages of tests that compare Qt strings.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << '{';
    for (const QString& text : list) {
        *out << " \"" << text.toStdString() << '"';
    }
    *out << " }";
}
