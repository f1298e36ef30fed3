#pragma once

#include <QDialog>

#include <vector>

class QAbstractButton;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTreeWidget;

namespace corla {

class CPropertyPage;

/// A modal property sheet that lists its pages with their icons in a tree on the left and
/// shows the chosen page under a caption, with OK, Cancel and Apply. The sheet's size follows
/// its largest page and cannot be changed by the user. Pages are shown once before anything
/// is asked of them; OK and Apply ask only the pages that have been shown, so a page never
/// visited writes nothing. UI thread only.
class CTreePropSheetEx : public QDialog
{
    Q_OBJECT

public:
    CTreePropSheetEx(const QString& caption, QWidget* owner);
    ~CTreePropSheetEx() override;

    /// Adds `page` at the end; the sheet takes it (as a child widget). Pages are added before
    /// the sheet is shown.
    void AddPage(CPropertyPage* page);
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CPropertyPage* GetPage(int index) const;
    int GetActiveIndex() const { return m_active; }
    CPropertyPage* GetActivePage() const { return GetPage(m_active); }
    /// Shows page `index` (0 before the sheet is shown). Refused, false, when the active page
    /// does not let go (its values are invalid).
    bool SetActivePage(int index);

    /// The OK button's work: false (the sheet stays open) when the active page refuses.
    bool PressOk();
    /// The Apply button's work: every shown page writes; false when the active page refuses.
    bool PressApply();

    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }
    QPushButton* ApplyButton() const { return m_apply; }
    QTreeWidget* PageTree() const { return m_tree; }
    QLabel* PageCaption() const { return m_caption; }

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool ApplyPages();
    void OnTreeSelection();
    void UpdateApplyButton();

    std::vector<CPropertyPage*> m_pages;
    int m_active = -1;
    bool m_selecting = false;
    QTreeWidget* m_tree = nullptr;
    QLabel* m_caption = nullptr;
    QStackedWidget* m_stack = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_apply = nullptr;
};

} // namespace corla
