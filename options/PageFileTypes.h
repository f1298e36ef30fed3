#pragma once

#include "options/PropertyPage.h"
#include "platform/FileTypes.h"

#include <memory>

class QLabel;
class QListWidget;

namespace corla {

/// The "File types" page: associates file extensions with the program on the desktop and
/// removes the association again, at once by its two buttons (OK and Apply write nothing for
/// it). The extensions it associated are listed from and kept in "Main"/"FileTypes". UI
/// thread only.
class CPageFileTypes : public CPropertyPage
{
    Q_OBJECT

public:
    CPageFileTypes(const QIcon& icon, QWidget* parent = nullptr);
    ~CPageFileTypes() override;

    void OnInitDialog() override;

    void OnAssociate();
    void OnUnassociate();

    /// The icon a field "path,index" names: an image file, an icon of the theme, or for the
    /// program's own path its icons by index (0 the program, 1 a document); null when none.
    static QIcon IconForField(const QString& field);

private:
    void OnSelectionChanged();
    void OnExtensionEdited(const QString& text);
    void OnIconEdited(const QString& text);
    void WriteList() const;
    /// Clears the status line after a success; after a failure it shows why.
    void ShowResult(bool done);

    std::unique_ptr<CFileTypeRegistry> m_registry;
    QListWidget* m_list = nullptr;
    QLabel* m_status = nullptr;
    bool m_searching = false; // the list's selection follows the typed extension
    bool m_filling = false; // the fields follow the selected entry
};

} // namespace corla
