#pragma once

#include <QDialog>

class QDialogButtonBox;
class QLineEdit;

namespace corla {

/// Edit > Go to Line: the number of a line from 1, with the line count shown. Only digits can
/// be typed, and OK (Enter) is offered only for a number from 1 on; a number past the last line
/// stands for the last line. UI thread.
class CGoToLineDialog : public QDialog
{
    Q_OBJECT

public:
    /// `lineCount` lines, the field filled with `currentLine` (from 0).
    CGoToLineDialog(int lineCount, int currentLine, QWidget* parent);

    /// The chosen line from 0, within `lineCount` lines (-1: the count shown); -1 while the
    /// field holds no number from 1 on.
    int ChosenLine(int lineCount = -1) const;
    /// The line (from 0, within `lineCount` lines) that `text` asks for; -1 when it is not a
    /// number from 1 on.
    static int LineFromText(const QString& text, int lineCount);

    QLineEdit* NumberField() const { return m_number; }

private:
    void UpdateOk();

    int m_lineCount;
    QLineEdit* m_number;
    QDialogButtonBox* m_buttons;
};

} // namespace corla
