#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>

namespace corla {

class CTreePropSheetEx;

/// One page of a property sheet: a title and an icon for the sheet's tree, controls named by
/// their ids (the object name is the id in decimal), and the page's part of the sheet's
/// life cycle. The controls exist from construction on; their values are filled when the page
/// is first shown (OnInitDialog). UI thread only.
class CPropertyPage : public QWidget
{
    Q_OBJECT

public:
    /// `dialogId` names the dialog resource whose caption is the page's title.
    CPropertyPage(int dialogId, const QIcon& icon, QWidget* parent = nullptr);
    ~CPropertyPage() override;

    int DialogId() const { return m_dialogId; }
    const QString& Title() const { return m_title; }
    const QIcon& Icon() const { return m_icon; }

    /// The control with id `id`, or null.
    QWidget* GetDlgItem(int id) const;
    template <class T> T* Item(int id) const { return qobject_cast<T*>(GetDlgItem(id)); }

    /// True once OnInitDialog has run (the page has been shown in its sheet).
    bool IsInitialized() const { return m_initialized; }
    /// Runs OnInitDialog the first time; the sheet calls it before it shows the page.
    void EnsureInitialized();

    /// The page has changes that Apply would write; the sheet's Apply button follows.
    void SetModified(bool modified = true);
    bool IsModified() const { return m_modified; }

    /// Reads the page's settings and fills its controls.
    virtual void OnInitDialog() { }
    /// Before the page is left or the sheet applies: false keeps the page (the page has told
    /// the user why and put the focus on the field).
    virtual bool OnKillActive() { return true; }
    /// OK or Apply, for a page that has been shown: write what the page edits, then clear
    /// the modified state.
    virtual void OnOK() { SetModified(false); }

signals:
    void ModifiedChanged(bool modified);

protected:
    /// Gives `control` its id (its object name) and returns it.
    template <class T> T* Named(T* control, int id)
    {
        control->setObjectName(QString::number(id));
        return control;
    }
    /// The text of control `controlId` of the page's dialog resource.
    QString ControlText(int controlId) const;

private:
    int m_dialogId;
    QString m_title;
    QIcon m_icon;
    bool m_initialized = false;
    bool m_modified = false;
};

} // namespace corla
