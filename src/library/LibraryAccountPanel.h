#pragma once

#include <QStringList>
#include <QWidget>

class ErrorLine;
class LibraryView;
class QLabel;
class QStackedLayout;
class QVBoxLayout;
namespace librarydetail {
class Spinner;
}

// The account panel of the library screen: a page to switch the account and
// reach usage, the archive and the settings page; the settings page with
// the preferences, the current host and its account refresh, the other
// saved hosts and the backup state. Items that open another screen close
// the panel first and leave the step to the screen.
class LibraryAccountPanel final : public QWidget
{
    Q_OBJECT
public:
    explicit LibraryAccountPanel(LibraryView &screen, QWidget *parent = nullptr);

    // Whether the settings page is the one shown.
    bool showsSettings() const;
    // Re-reads the screen and the workspace.
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *buildRoot();
    QWidget *buildSettings();
    void refreshRoot();
    void refreshSettings();

    LibraryView &m_screen;
    QStackedLayout *m_pages;
    QWidget *m_root;
    QWidget *m_settings;
    QVBoxLayout *m_hostsSection;
    QStringList m_hostsKey;
    ErrorLine *m_rootError;
    ErrorLine *m_settingsError;
    QLabel *m_hostName = nullptr;
    librarydetail::Spinner *m_refreshSpinner = nullptr;
};
