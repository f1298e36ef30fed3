#pragma once

#include <QDialog>

namespace corla {

class CHyperLink;

/// The modal "About Corla" box of command 57664: the program's picture, version and second
/// line, the home-page and e-mail links, and the acknowledgements, all from dialog 110 of the
/// active resources. Controls are named by their ids. UI thread only.
class CAboutBox : public QDialog
{
    Q_OBJECT

public:
    explicit CAboutBox(QWidget* owner);

    CHyperLink* HomepageLink() const { return m_homepage; }
    CHyperLink* EmailLink() const { return m_email; }

private:
    CHyperLink* m_homepage = nullptr;
    CHyperLink* m_email = nullptr;
};

} // namespace corla
