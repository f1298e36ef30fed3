#pragma once

#include "options/TreePropSheetEx.h"

#include <memory>

namespace corla {

class CPageAppearance;
class CPageFileTypes;
class CPageTextEditor;
class CPageVarious;

/// The "Settings" sheet of command 1032: pages "Editor", "File types" and "Appearance" in
/// this order, the first one shown first. The sheet owns its pages. UI thread only.
class COptionsSheet : public CTreePropSheetEx
{
    Q_OBJECT

public:
    explicit COptionsSheet(QWidget* owner);
    ~COptionsSheet() override;

    CPageTextEditor& EditorPage() const { return *m_editor; }
    CPageFileTypes& FileTypesPage() const { return *m_fileTypes; }
    CPageAppearance& AppearancePage() const { return *m_appearance; }

private:
    CPageTextEditor* m_editor;
    CPageFileTypes* m_fileTypes;
    std::unique_ptr<CPageVarious> m_various; // made with the others, never added
    CPageAppearance* m_appearance;
};

/// Runs the sheet modally over `owner`; returns when it closes.
void RunOptionsSheet(QWidget* owner);

/// Every view of every open document reads its settings again (LoadSettings).
void LoadSettingsInAllViews();

/// The tree icons of the pages: 100 (Editor), 101 (File types), 126 (Appearance). The desktop
/// theme's icon where there is one, else a drawing of our own.
QIcon PageIcon(int iconId);

} // namespace corla
