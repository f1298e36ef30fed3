#pragma once

#include <QDialog>
#include <QString>

namespace corla {

class CHyperLink;

/// The home page and e-mail address the About box links to: the build's settings
/// CORLA_HOMEPAGE and CORLA_EMAIL, empty unless the build names them.
struct CAboutLinks
{
    QString homepage; // a URL
    QString email; // an address, linked as "mailto:"
};
CAboutLinks BuiltAboutLinks();

/// The modal "About Corla" box of command 57664: the program's picture, version and second
/// line, the home-page and e-mail links (a row without its link is left out), and the
/// acknowledgements, the texts from dialog 110 of the active resources. Controls are named by
/// their ids. UI thread only.
class CAboutBox : public QDialog
{
    Q_OBJECT

public:
    explicit CAboutBox(QWidget* owner, const CAboutLinks& links = BuiltAboutLinks());

    CHyperLink* HomepageLink() const { return m_homepage; }
    CHyperLink* EmailLink() const { return m_email; }

private:
    CHyperLink* m_homepage = nullptr;
    CHyperLink* m_email = nullptr;
};

} // namespace corla
