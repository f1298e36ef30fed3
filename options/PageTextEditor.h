#pragma once

#include "options/PropertyPage.h"

class QCheckBox;
class QLineEdit;

namespace corla {

/// The "Editor" page: the text view's switches, tab size and font height of section
/// "Editor". UI thread only.
class CPageTextEditor : public CPropertyPage
{
    Q_OBJECT

public:
    static constexpr int kMinTabSize = 0;
    static constexpr int kMaxTabSize = 64;
    static constexpr int kMinFontHeight = 3;
    static constexpr int kMaxFontHeight = 50;

    CPageTextEditor(const QIcon& icon, QWidget* parent = nullptr);

    /// Reads the nine keys; the drag box shows the inverse of "DragAndDrog".
    void OnInitDialog() override;
    /// Takes the values from the controls; an invalid number gets its message and the focus.
    bool OnKillActive() override;
    /// Writes the nine keys in their fixed order, then has every open view read its settings.
    void OnOK() override;

    // The page's values, as the controls last gave them or as read.
    int m_dragEnabled = 1;
    int m_margin = 1;
    int m_autoIndent = 1;
    int m_showInactiveSelection = 1;
    int m_smoothScroll = 1;
    int m_drawWhitespaces = 1;
    int m_invertColors = 1;
    int m_reopen = 0; // "Main"/"ReopenDocuments"
    int m_fontHeight = 15;
    int m_tabSize = 4;

private:
    /// Moves the values into the controls, or with `save` out of them with the two numbers
    /// checked; false when a number is invalid.
    bool DoDataExchange(bool save);
    bool ExchangeNumber(QLineEdit* edit, int& value, int low, int high, bool save);
    QCheckBox* Check(int id) const;
};

} // namespace corla
