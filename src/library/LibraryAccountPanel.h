#pragma once

#include "library/core/LibraryViewRules.h"
#include "model/Account.h"
#include "model/BackupHealth.h"
#include "model/SavedHost.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class ErrorLine;
class LibraryAccountMenu;
class LibraryView;
class QLabel;
class QObject;
class QStackedLayout;
class QVBoxLayout;
class SpinningRing;
class Workspace;

// The account chooser at the top of the account panel, for the screen's
// host: it writes its failures through `error` and calls `didSelect` once an
// account is chosen. Whoever makes it gives it the accounts it lists.
using LibraryAccountChoices = std::function<QWidget *(const SavedHost &, std::function<void(QString)> error,
                                                      std::function<void()> didSelect, QWidget *parent)>;

// The account panel of the library screen: a page to switch the account and
// reach usage, the archive and the settings page; the settings page with
// the preferences, the current host and its account refresh, the other
// saved hosts and the backup state. Items that open another screen close
// the panel first and leave the step to the screen.
class LibraryAccountPanel final : public QWidget
{
    Q_OBJECT
public:
    // `host` is the screen's host; `choices` may be empty, and then the
    // chooser is left out.
    // It reads the hosts and the account of `workspace`, held weakly: once
    // it is gone the panel shows none. It reads `screen`'s state and asks it
    // (its sheets and calls) for what the person chooses; `menu` is the
    // screen's account menu, which shows it.
    LibraryAccountPanel(const Workspace &workspace, SavedHost host, const LibraryAccountChoices &choices,
                        LibraryView &screen, LibraryAccountMenu &menu, QWidget *parent = nullptr);

    // Whether the settings page is the one shown.
    bool showsSettings() const;
    // Re-reads the screen and the hosts.
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *buildRoot(const LibraryAccountChoices &choices);
    QWidget *buildSettings();
    void refreshRoot();
    void refreshSettings();
    std::optional<QString> screenError() const;

    const QPointer<const Workspace> m_workspace;
    const SavedHost m_host;
    // The screen the panel sits in; a step left for after the panel closed
    // runs only while it is there.
    const QPointer<LibraryView> m_screen;
    const QPointer<LibraryAccountMenu> m_menu;
    QStackedLayout *m_pages;
    QWidget *m_root;
    QWidget *m_settings;
    QVBoxLayout *m_hostsSection;
    QStringList m_hostsKey;
    ErrorLine *m_rootError;
    ErrorLine *m_settingsError;
    QLabel *m_hostName = nullptr;
    SpinningRing *m_refreshSpinner = nullptr;
};
