#include "framework/TextFileOpenDlg.h"

#include "framework/Prompts.h"
#include "platform/Profile.h"
#include "resources/ResourceIds.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace corla {
namespace {

// "Привет, мир" in KOI8-R.
const QByteArray kKoi8Greeting("\xF0\xD2\xC9\xD7\xC5\xD4, \xCD\xC9\xD2");

class TextFileOpenDlgTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Without a valid folder path() is empty and the profile would be placed in the file
        // system's root, so a failure here ends the test before its body.
        ASSERT_TRUE(m_dir.isValid());
        SetProfilePath((m_dir.path() + "/Corla.ini").toStdString());
    }
    // The profile path outlives the fixture, so it is reset here, before m_dir is destroyed and
    // takes the folder with it.
    void TearDown() override { SetProfilePath(std::string()); }

    // Returns the full path. The QFile closes as it goes out of scope, so the bytes are on disk
    // before a dialog reads them. The open is checked with EXPECT because ASSERT cannot be used in
    // a function that returns a value.
    QString MakeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.path() + "/" + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }

    CFileDialogRequest Request() const
    {
        CFileDialogRequest request;
        request.title = "Open";
        request.initialPath = m_dir.path();
        return request;
    }

    // Splits at each line break, so text that ends in one gives an extra empty string at the end:
    // "one\ntwo\n" counts as three.
    static QStringList Lines(const CTextFileOpenDlg& dialog)
    {
        return dialog.Preview()->toPlainText().split(u'\n');
    }

    QTemporaryDir m_dir;
};

TEST_F(TextFileOpenDlgTest, OffersAutoThenTheEncodingsBesideAReadOnlyPreview)
{
    CTextFileOpenDlg dialog(nullptr, Request());
    // The added widgets and the file list can be found as child objects just because Qt draws the
    // dialog itself; a native one has no such children.
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(dialog.windowTitle(), "Open");
    EXPECT_TRUE(dialog.Preview()->isReadOnly());
    EXPECT_EQ(dialog.Preview()->objectName(), QString::number(IDC_OPEN_PREVIEW));
    // The controls carry their resource number in decimal as object name, which is how they are
    // looked up here.
    const auto* label = dialog.findChild<QLabel*>(QString::number(IDC_OPEN_ENCODING_LABEL));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "&Encoding:");
    QComboBox* list = dialog.EncodingList();
    QStringList names;
    QList<int> codePages;
    for (int i = 0; i < list->count(); ++i) {
        names << list->itemText(i);
        codePages << list->itemData(i).toInt();
    }
    EXPECT_EQ(names,
        QStringList(
            {"Auto", "Windows", "Dos", "Koi-u", "Koi-r", "Unicode (UTF-7)", "Unicode (UTF-8)"}));
    EXPECT_EQ(codePages, QList<int>({0, 1251, 866, 21866, 20866, 65000, 65001}));
    EXPECT_EQ(list->currentIndex(), 0);
    EXPECT_EQ(dialog.ChosenCodePage(), 0);
}

TEST_F(TextFileOpenDlgTest, PreviewShowsTheFirstHundredLines)
{
    struct Case
    {
        const char* name;
        const char* lineEnd;
    };
    const Case cases[] = {{"dos", "\r\n"}, {"unix", "\n\r"}, {"mac", "\n"}};
    for (const Case& c : cases) {
        QByteArray bytes;
        // 500 lines come to less than 5,000 bytes, far below the byte limit, so it is the line
        // limit that cuts the preview.
        for (int i = 0; i < 500; ++i) {
            bytes += "line " + QByteArray::number(i) + c.lineEnd;
        }
        CTextFileOpenDlg dialog(nullptr, Request());
        dialog.UpdatePreview(MakeFile(QString::fromLatin1(c.name) + ".txt", bytes));
        const QStringList lines = Lines(dialog);
        ASSERT_EQ(lines.size(), 101) << c.name; // a line break ends each line
        EXPECT_EQ(lines.front(), "line 0") << c.name;
        EXPECT_EQ(lines[99], "line 99") << c.name;
        EXPECT_EQ(lines.back(), "") << c.name;
    }

    // A short file shows whole, also its last line without a line end.
    CTextFileOpenDlg dialog(nullptr, Request());
    dialog.UpdatePreview(MakeFile("short.txt", "one\r\ntwo"));
    EXPECT_EQ(dialog.Preview()->toPlainText(), "one\ntwo\n");
}

TEST_F(TextFileOpenDlgTest, PreviewReadsNoMoreThanItsLimit)
{
    const QByteArray line(1000, 'a');
    QByteArray bytes;
    for (int i = 0; i < 200; ++i) {
        bytes += line + "\r\n";
    }
    const QString path = MakeFile("wide.txt", bytes);
    const auto sample = ReadPreviewSample(path, CTextFileOpenDlg::kPreviewBytes);
    ASSERT_TRUE(sample.has_value());
    EXPECT_EQ(sample->size(), CTextFileOpenDlg::kPreviewBytes);
    CTextFileOpenDlg dialog(nullptr, Request());
    dialog.UpdatePreview(path);
    // 64 KiB hold 65 whole lines of 1,002 bytes and the start of the 66th.
    EXPECT_EQ(Lines(dialog).size(), 67);
}

TEST_F(TextFileOpenDlgTest, FoldersPipesDevicesAndMissingFilesEmptyThePreview)
{
    const QString text = MakeFile("text.txt", "some text\r\n");
    const QString fifo = m_dir.path() + "/pipe";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Opening a FIFO for reading blocks until a writer comes, and /dev/zero has no end, so both
    // must be refused by their kind before a read is tried.
    const QString others[] = {m_dir.path(), fifo, "/dev/zero", m_dir.path() + "/gone.txt"};
    for (const QString& other : others) {
        CTextFileOpenDlg dialog(nullptr, Request());
        dialog.UpdatePreview(text);
        // The pane has to hold text first; otherwise an empty pane afterwards would not show that
        // UpdatePreview cleared it.
        ASSERT_EQ(dialog.Preview()->toPlainText(), "some text\n");
        QElapsedTimer timer;
        timer.start();
        dialog.UpdatePreview(other);
        EXPECT_LT(timer.elapsed(), 2000) << other.toStdString(); // a FIFO without writer
        EXPECT_TRUE(dialog.Preview()->toPlainText().isEmpty()) << other.toStdString();
        EXPECT_EQ(dialog.PreviewCodePage(), 0);
        EXPECT_FALSE(ReadPreviewSample(other, 100).has_value()) << other.toStdString();
    }
}

TEST_F(TextFileOpenDlgTest, Koi8TextPreviewsInCyrillicAndFollowsTheChosenEncoding)
{
    const QString path = MakeFile("koi.txt", kKoi8Greeting + "\r\n");
    CTextFileOpenDlg dialog(nullptr, Request());
    dialog.UpdatePreview(path);
    EXPECT_EQ(dialog.Preview()->toPlainText(), QString::fromUtf8("Привет, мир\n"));
    // Koi-u comes first in the list and reads Russian letters as Koi-r does.
    EXPECT_EQ(dialog.PreviewCodePage(), 21866);

    QComboBox* list = dialog.EncodingList();
    // findData turns a code page into its row. The change of row alone must decode the shown file
    // again, as UpdatePreview is not called between these checks.
    list->setCurrentIndex(list->findData(1251));
    EXPECT_EQ(dialog.ChosenCodePage(), 1251);
    EXPECT_EQ(dialog.PreviewCodePage(), 1251);
    EXPECT_EQ(dialog.Preview()->toPlainText(), QString::fromUtf8("рТЙЧЕФ, НЙТ\n"));
    // In 866 the first byte, 0xF0, is the letter Ё and survives; the other five bytes of the first
    // word each become a question mark.
    list->setCurrentIndex(list->findData(866));
    // Read as 866 most of these bytes are box-drawing characters, which the editor's display
    // code page lacks.
    EXPECT_EQ(dialog.Preview()->toPlainText(), QString::fromUtf8("Ё?????, ???\n"));
    // Back on "Auto" the chosen code page is 0 again, while the preview returns to the detected
    // one.
    list->setCurrentIndex(0);
    EXPECT_EQ(dialog.ChosenCodePage(), 0);
    EXPECT_EQ(dialog.Preview()->toPlainText(), QString::fromUtf8("Привет, мир\n"));

    // With detection switched off "Auto" reads the default code page, as a load would.
    WriteProfileInt("FileWorks", "AutodetectCodePage", 0);
    // The list still stands on "Auto"; passing the file again makes the dialog read it under the
    // changed setting.
    dialog.UpdatePreview(path);
    EXPECT_EQ(dialog.PreviewCodePage(), 1251);
}

TEST_F(TextFileOpenDlgTest, BinaryBytesShowWithoutEndingThePreview)
{
    CTextFileOpenDlg dialog(nullptr, Request());
    // The length is given because QByteArray would otherwise stop at the zero byte. That byte
    // shows as U+FFFD, and the text behind it must still appear.
    dialog.UpdatePreview(MakeFile("binary.bin", QByteArray("ab\0cd\r\nef", 9)));
    EXPECT_EQ(dialog.Preview()->toPlainText(), QString::fromUtf8("ab\uFFFDcd\nef\n"));
}

TEST_F(TextFileOpenDlgTest, ClickingAFileInTheListShowsItsPreview)
{
    const QString path = MakeFile("chosen.txt", "chosen text\r\n");
    CTextFileOpenDlg dialog(nullptr, Request());
    // The dialog has to be shown for the list to be laid out; visualRect() below needs the item's
    // real place.
    dialog.show();
    auto* list = dialog.findChild<QListView*>("listView"); // the dialog's own file list
    ASSERT_NE(list, nullptr);
    QModelIndex item;
    // Qt's file model reads the folder in the background, so the entry may not be there yet. Each
    // try searches the first column under the list's root, or the top level while no root is set,
    // and keeps the index for the click.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QModelIndexList found = list->model()->match(list->rootIndex().isValid()
                    ? list->model()->index(0, 0, list->rootIndex())
                    : list->model()->index(0, 0),
                Qt::DisplayRole, "chosen.txt", 1, Qt::MatchExactly);
            item = found.isEmpty() ? QModelIndex() : found.front();
            return item.isValid();
        },
        5000));
    // Item views receive mouse events through their viewport, and visualRect() gives its rectangle
    // in the viewport's coordinates.
    QTest::mouseClick(
        list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(item).center());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return dialog.Preview()->toPlainText() == "chosen text\n"; }, 5000));
    EXPECT_EQ(dialog.selectedFiles(), QStringList({path}));
}

TEST_F(TextFileOpenDlgTest, ANameTypedIntoTheNameFieldShowsItsPreview)
{
    MakeFile("alpha.txt", "alpha text\r\n");
    MakeFile("beta.txt", "beta text\r\n");
    QDir(m_dir.path()).mkdir("sub");
    const QString elsewhere = MakeFile("sub/gamma.txt", "gamma text\r\n");
    CTextFileOpenDlg dialog(nullptr, Request());
    dialog.show();
    auto* name = dialog.findChild<QLineEdit*>("fileNameEdit"); // the dialog's own field
    ASSERT_NE(name, nullptr);
    const struct
    {
        QString typed;
        QString preview;
    } cases[] = {{"beta.txt", "beta text\n"}, {"bet", ""}, {"alpha.txt", "alpha text\n"},
        {"sub/gamma.txt", "gamma text\n"}, {elsewhere, "gamma text\n"}, {"sub", ""}};
    for (const auto& c : cases) {
        name->setText(c.typed);
        EXPECT_EQ(dialog.Preview()->toPlainText(), c.preview) << c.typed.toStdString();
    }
}

TEST_F(TextFileOpenDlgTest, QtsOwnColumnsAreWideEnoughForWhatTheyShow)
{
    MakeFile("sized.txt", QByteArray(367, 'x'));
    CTextFileOpenDlg dialog(nullptr, Request());
    dialog.show();
    auto* sidebar = dialog.findChild<QListView*>("sidebar");
    ASSERT_NE(sidebar, nullptr);
    EXPECT_GE(sidebar->width(), sidebar->sizeHintForColumn(0));
    auto* details = dialog.findChild<QTreeView*>("treeView");
    ASSERT_NE(details, nullptr);
    const QFontMetrics metrics = details->fontMetrics();
    EXPECT_GT(details->header()->sectionSize(1), metrics.horizontalAdvance("367 bytes"));
    EXPECT_GT(details->header()->sectionSize(3),
        metrics.horizontalAdvance(
            QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat)));
    // The whole list beside the preview, no column scrolled out of sight.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return details->viewport()->width() >= details->header()->length(); }, 2000))
        << details->viewport()->width() << " " << details->header()->length();
    EXPECT_GE(dialog.width(), details->header()->length() + dialog.Preview()->minimumWidth());
}

} // namespace
} // namespace corla
