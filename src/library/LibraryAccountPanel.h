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

// What the account panel reads from and asks of the library screen that
// holds it. The screen fills every entry; each does nothing once the screen
// is gone.
struct LibraryAccountScreen
{
    std::function<bool(LibrarySheet)> sheetAvailable;
    std::function<std::optional<QString>()> error;
    std::function<bool()> showsSettings;
    std::function<bool()> refreshingAccounts;
    std::function<void(const QString &)> setError;
    std::function<void(bool)> setAccountMenuOpen;
    std::function<void(bool)> setAccountMenuSettings;
    std::function<void(std::function<void()> step)> closeAccountMenuThen;
    std::function<void(LibrarySheet)> present;
    std::function<void()> refreshAccounts;
    std::function<void(bool)> setShowBackupHealth;
    std::function<void(const SavedHost &)> proposeConnection;
};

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
    // it is gone the panel shows none.
    LibraryAccountPanel(const Workspace &workspace, SavedHost host, const LibraryAccountChoices &choices,
                        LibraryAccountScreen screen, QWidget *parent = nullptr);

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

    const QPointer<const Workspace> m_workspace;
    const SavedHost m_host;
    const LibraryAccountScreen m_screen;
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
