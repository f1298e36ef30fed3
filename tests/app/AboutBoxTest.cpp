#include "app/AboutBox.h"

#include "ShellFixture.h"
#include "app/HyperLink.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace corla {
namespace {

class AboutBoxTest : public ShellTest
{
protected:
    const CAboutLinks m_links {"https://corla.test/", "corla@corla.test"};
};

TEST_F(AboutBoxTest, ShowsTheVersionLinksAndCredits)
{
    ASSERT_TRUE(Start());
    CAboutBox box(&Frame(), m_links);
    box.show();
    EXPECT_EQ(box.windowTitle(), "About Corla");
    auto label = [&](int id) {
        const auto* widget = box.findChild<QLabel*>(QString::number(id));
        return widget != nullptr ? widget->text() : QStringLiteral("<missing>");
    };
    EXPECT_EQ(label(IDC_ABOUT_VERSION), "Corla Version 0.2.0.0");
    EXPECT_FALSE(label(IDC_ABOUT_SECOND_LINE).isEmpty());
    EXPECT_EQ(label(IDC_ABOUT_HOMEPAGE_LABEL), "Homepage:");
    EXPECT_EQ(label(IDC_ABOUT_EMAIL_LABEL), "E-mail:");
    EXPECT_EQ(label(IDC_ABOUT_CODE_CREDITS_LABEL), "Paths of code:");
    EXPECT_EQ(label(IDC_ABOUT_TESTERS_LABEL), "Testers:");
    const auto* picture = box.findChild<QLabel*>(QString::number(IDB_ABOUT_PICTURE));
    ASSERT_NE(picture, nullptr);
    EXPECT_FALSE(picture->pixmap().isNull());

    for (int id : {IDC_ABOUT_CODE_CREDITS, IDC_ABOUT_TESTERS}) {
        const auto* text = box.findChild<QPlainTextEdit*>(QString::number(id));
        ASSERT_NE(text, nullptr) << id;
        EXPECT_TRUE(text->isReadOnly());
        EXPECT_EQ(text->toPlainText(), DialogText(IDD_ABOUTBOX, id));
    }
    EXPECT_GT(box.findChild<QPlainTextEdit*>(QString::number(IDC_ABOUT_CODE_CREDITS))
                  ->document()
                  ->blockCount(),
        1);

    // The address shown is the target.
    CHyperLink* home = box.HomepageLink();
    CHyperLink* mail = box.EmailLink();
    EXPECT_EQ(home->text(), "https://corla.test/");
    EXPECT_EQ(home->Target(), QUrl(home->text()));
    EXPECT_EQ(home->Target().scheme(), "https");
    EXPECT_EQ(mail->Target(), QUrl(mail->text()));
    EXPECT_EQ(mail->Target(), QUrl("mailto:corla@corla.test"));
    EXPECT_TRUE(home->font().underline());
    EXPECT_EQ(box.minimumSize(), box.maximumSize());
}

TEST_F(AboutBoxTest, AClickedLinkGoesToTheDesktopAndLooksVisited)
{
    ASSERT_TRUE(Start());
    CAboutBox box(&Frame(), m_links);
    box.show();
    CHyperLink* home = box.HomepageLink();
    const QColor fresh = home->palette().color(QPalette::WindowText);
    EXPECT_EQ(fresh, home->palette().color(QPalette::Link));
    QTest::mouseClick(home, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    ASSERT_EQ(m_prompts.urls.size(), 1u);
    EXPECT_EQ(m_prompts.urls[0], home->Target());
    EXPECT_TRUE(home->IsVisited());
    EXPECT_NE(home->palette().color(QPalette::WindowText), fresh);
    EXPECT_FALSE(box.EmailLink()->IsVisited());

    box.EmailLink()->setFocus();
    QTest::keyClick(box.EmailLink(), Qt::Key_Space);
    ASSERT_EQ(m_prompts.urls.size(), 2u);
    EXPECT_EQ(m_prompts.urls[1].toString(), box.EmailLink()->text());
}

TEST_F(AboutBoxTest, ALinkTheBuildLeavesEmptyLeavesItsRowOut)
{
    ASSERT_TRUE(Start());
    const auto rows = [](const CAboutBox& box) {
        QStringList shown;
        for (int id : {IDC_ABOUT_HOMEPAGE_LABEL, IDC_ABOUT_HOMEPAGE, IDC_ABOUT_EMAIL_LABEL,
                 IDC_ABOUT_EMAIL}) {
            if (box.findChild<QLabel*>(QString::number(id)) != nullptr) {
                shown.append(QString::number(id));
            }
        }
        return shown;
    };
    // The build's own settings are empty unless set with -DCORLA_HOMEPAGE and -DCORLA_EMAIL.
    EXPECT_EQ(BuiltAboutLinks().homepage, "");
    EXPECT_EQ(BuiltAboutLinks().email, "");
    CAboutBox plain(&Frame());
    EXPECT_EQ(plain.HomepageLink(), nullptr);
    EXPECT_EQ(plain.EmailLink(), nullptr);
    EXPECT_EQ(rows(plain), QStringList());

    CAboutBox homeOnly(&Frame(), {"https://corla.test/", ""});
    EXPECT_EQ(rows(homeOnly),
        (QStringList {
            QString::number(IDC_ABOUT_HOMEPAGE_LABEL), QString::number(IDC_ABOUT_HOMEPAGE)}));
    CAboutBox mailOnly(&Frame(), {"", "corla@corla.test"});
    EXPECT_EQ(rows(mailOnly),
        (QStringList {QString::number(IDC_ABOUT_EMAIL_LABEL), QString::number(IDC_ABOUT_EMAIL)}));
}

TEST_F(AboutBoxTest, AboutCommandRunsTheBoxModally)
{
    ASSERT_TRUE(Start());
    QString title;
    // Queued before the command, because ExecuteCommand does not return until the box closes. The
    // timer fires in the box's own event loop, notes the title and clicks OK, which ends that
    // loop.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<CAboutBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        title = box->windowTitle();
        box->findChild<QPushButton*>(QString::number(IDC_OK))->click();
    });
    EXPECT_TRUE(Frame().ExecuteCommand(ID_APP_ABOUT));
    EXPECT_EQ(title, "About Corla");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
} // namespace corla
