#pragma once

#include <QFileDialog>
#include <QString>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

class QComboBox;
class QLabel;
class QPlainTextEdit;

namespace corla {

struct CFileDialogRequest;

/// The beginning of a file for a preview: at most `maxBytes` of a regular file, read without
/// ever waiting on it (a FIFO or a device is refused before it is read). Nothing when the
/// file is no regular file or cannot be read.
std::optional<std::string> ReadPreviewSample(const QString& path, std::size_t maxBytes);

/// The first `maxLines` lines of `sample` as the editor would show them in `codePage`, each
/// followed by a line break. Lines end as the sample's detected line-end style says.
QString PreviewText(std::string_view sample, int codePage, int maxLines);

/// The code page a load would give a file beginning with `sample`: detected from the list of
/// "Encodings" unless "AutodetectCodePage" is 0, else "DefaultCodePage".
int LoadCodePageForSample(std::string_view sample);

/// The "Open" dialog of the editor: the file list with a read-only preview of the selected
/// file beside it and the "&Encoding:" list under the preview ("Auto", then the entries of
/// "Encodings"). Several existing files may be chosen. Always Qt's own dialog, so that the
/// preview can sit in it. UI thread only.
class CTextFileOpenDlg : public QFileDialog
{
    Q_OBJECT

public:
    static constexpr int kPreviewLines = 100;
    static constexpr std::size_t kPreviewBytes = 64 * 1024;

    CTextFileOpenDlg(QWidget* parent, const CFileDialogRequest& request);
    ~CTextFileOpenDlg() override;

    QPlainTextEdit* Preview() const { return m_preview; }
    QComboBox* EncodingList() const { return m_encodings; }
    /// The code page chosen in the list; 0 for "Auto" (each file's own, as a load finds it).
    int ChosenCodePage() const;
    /// The code page the preview is shown in; 0 while it is empty.
    int PreviewCodePage() const { return m_previewCodePage; }

    /// Shows the beginning of `path`, or nothing for a folder or a file that cannot be read.
    void UpdatePreview(const QString& path);
    /// Shows the file named by the text of the name field, relative to the folder shown.
    void PreviewTypedName(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowSample();
    /// Makes Qt's side bar and columns wide enough for what they show, and the dialog for
    /// them and the preview.
    void Widen();

    QPlainTextEdit* m_preview = nullptr;
    QLabel* m_encodingLabel = nullptr;
    QComboBox* m_encodings = nullptr;
    std::optional<std::string> m_sample;
    int m_previewCodePage = 0;
    bool m_widened = false;
};

} // namespace corla
