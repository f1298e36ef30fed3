/*
 * Keeps a bounded list of file paths without repeats, newest first, and moves it to and from the
 * settings. Add, Remove and ReadList change only the list in memory, so WriteList must follow for
 * a change to be stored.
 */
#include "framework/RecentFileList.h"

#include "platform/Profile.h"

#include <string>

namespace corla {

namespace {

constexpr const char* kSection = "Recent File List";

std::string KeyName(int index)
{
    return "File" + std::to_string(index + 1);
}

} // namespace

CRecentFileList::CRecentFileList(int size, int displayLength)
    : m_size(size > 0 ? size : 1)
    , m_displayLength(displayLength)
{ }

void CRecentFileList::Add(const QString& path)
{
    if (path.isEmpty()) {
        return;
    }
    // Removing first makes room: with size 4, adding c to a, b, c, d gives c, a, b, d and drops
    // nothing.
    m_paths.removeAll(path);
    m_paths.prepend(path);
    while (m_paths.size() > m_size) {
        m_paths.removeLast();
    }
}

void CRecentFileList::Remove(int index)
{
    if (index >= 0 && index < Count()) {
        m_paths.removeAt(index);
    }
}

QString CRecentFileList::At(int index) const
{
    return index >= 0 && index < Count() ? m_paths[index] : QString();
}

void CRecentFileList::ReadList()
{
    m_paths.clear();
    for (int i = 0; i < m_size; ++i) {
        const QString path = QString::fromStdString(GetProfileString(kSection, KeyName(i), ""));
        // Skipped slots leave no gap, so later entries move up to lower numbers.
        if (!path.isEmpty() && !m_paths.contains(path)) {
            m_paths.append(path);
        }
    }
}

bool CRecentFileList::WriteList() const
{
    bool ok = true;
    for (int i = 0; i < m_size; ++i) {
        if (i < Count()) {
            // The write stands left of "&&" so that it still runs after an earlier one has failed.
            ok = WriteProfileString(kSection, KeyName(i), m_paths[i].toStdString()) && ok;
        } else {
            ok = DeleteProfileKey(kSection, KeyName(i)) && ok;
        }
    }
    return ok;
}

QString CRecentFileList::MenuText(int index) const
{
    QString shown = AbbreviatePath(At(index), m_displayLength);
    // Doubled so that Qt shows an ampersand instead of a mnemonic; this comes after shortening, so
    // the extra characters do not count towards the display length.
    shown.replace(u'&', QStringLiteral("&&"));
    // The path is inserted last, so a "%1" inside it is not replaced.
    return QStringLiteral("&%1 %2").arg(index + 1).arg(shown);
}

QString AbbreviatePath(const QString& path, int maxLength)
{
    if (path.size() <= maxLength) {
        return path;
    }
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString name = slash < 0 ? path : path.mid(slash + 1);
    const QString root = path.startsWith(u'/') ? QStringLiteral("/") : QString();
    // Folders between the root and the name, dropped from the front until the rest fits.
    QStringList folders =
        path.mid(root.size(), slash < 0 ? 0 : slash - root.size()).split(u'/', Qt::SkipEmptyParts);
    // With maxLength 18, "/home/ann/docs/a.txt" first becomes "/.../ann/docs/a.txt" (19, too
    // long), then "/.../docs/a.txt" (15), which is returned.
    while (!folders.isEmpty()) {
        folders.removeFirst();
        QString candidate = root + QStringLiteral("...");
        for (const QString& folder : folders) {
            candidate += u'/' + folder;
        }
        candidate += u'/' + name;
        if (candidate.size() <= maxLength) {
            return candidate;
        }
    }
    return name;
}

} // namespace corla
