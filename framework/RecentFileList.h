#pragma once

#include <QString>
#include <QStringList>

namespace corla {

/// The most recently used files, number 1 first, kept in the settings section "Recent File
/// List" as keys "File1" .. "FileN". UI thread only.
class CRecentFileList
{
public:
    explicit CRecentFileList(int size = 4, int displayLength = 30);

    /// Puts `path` first; an entry for the same path moves up instead of repeating.
    void Add(const QString& path);
    /// Removes entry `index` (from 0); an index out of range does nothing.
    void Remove(int index);
    int Count() const { return static_cast<int>(m_paths.size()); }
    int Size() const { return m_size; }
    /// Entry `index` (from 0), or empty when out of range.
    QString At(int index) const;
    const QStringList& Paths() const { return m_paths; }

    /// Reads the list from the settings; empty values and repeats are skipped.
    void ReadList();
    /// Writes every entry and deletes the keys of empty slots; false when a write failed.
    bool WriteList() const;

    /// The menu text of entry `index`: "&1 " and the path cut to the display length.
    QString MenuText(int index) const;

private:
    QStringList m_paths;
    int m_size;
    int m_displayLength;
};

/// A path shortened to at most `maxLength` characters for a menu: the leading folders give
/// way to "..." first ("/home/.../docs/a.txt"); when even that is too long, the file name.
QString AbbreviatePath(const QString& path, int maxLength);

} // namespace corla
