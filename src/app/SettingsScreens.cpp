/*
 * Registers the settings and avatar sheets. The settings sheet links each profile action either to
 * another sheet of the window or, for backup, to an alert over the window. In both cases the
 * settings sheet closes first, and the follow-up runs on a later event-loop turn. Diagnostics and
 * licences links are set only where the window offers those sheets. The avatar sheet saves the
 * chosen preset for the current account and host pairing.
 */
#include "app/SettingsScreens.h"

#include "accounts/core/AccountAvatars.h"
#include "app/AccountScreens.h"
#include "feedback/FriendlyError.h"
#include "settings/BackupHealthAlert.h"
#include "settings/ProfileSettings.h"
#include "ui-kit/AvatarPicker.h"
#include "window/WindowScreens.h"
#include "workspace/PreferencesBackup.h"
#include "workspace/Workspace.h"

#include <QPointer>
#include <QTimer>

namespace settingsscreens {

namespace {
// The window's sheet for the settings entries that open one.
std::optional<SheetKind> sheetOf(ProfileAction action)
{
    // Every action but backup maps to a sheet; backup breaks out and yields nullopt.
    switch (action) {
    case ProfileAction::avatar:
        return SheetKind::avatar;
    case ProfileAction::usage:
        return SheetKind::usage;
    case ProfileAction::archive:
        return SheetKind::archive;
    case ProfileAction::addHost:
        return SheetKind::add;
    case ProfileAction::manageHost:
        return SheetKind::manage;
    case ProfileAction::backup:
        break;
    }
    return std::nullopt; // the backup alert is not a sheet
}

// The backup alert over the window; "重新检查" compares again in the
// background and the state it shows follows.
void showBackupAlert(Workspace &workspace, QWidget *window)
{
    // The alert can outlive the workspace; its re-check callback then does nothing.
    QPointer<Workspace> alive(&workspace);
    auto *alert = new BackupHealthAlert(
        workspace.backup(),
        [alive] {
            if (alive)
                alive->compareBackup();
        },
        window);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->open();
}

QWidget *settingsSheet(const SheetContext &context)
{
    if (!context.workspace || !context.avatars)
        return nullptr;
    Workspace &workspace = *context.workspace;
    QPointer<Workspace> alive(&workspace);
    const auto setSheet = context.setSheet;
    const auto available = context.available;
    // With no availability callback, every sheet counts as offered.
    const auto offered = [available](SheetKind sheet) { return !available || available(sheet); };
    // The view is made after the lambdas that need it, so they share this holder and read it when
    // they run.
    auto settings = std::make_shared<QPointer<ProfileSettings>>();
    // Closes the settings sheet, then runs `next` once it has gone, over the
    // window that held it.
    const auto closeThen = [setSheet, settings, alive](std::function<void(QWidget * window)> next) {
        // The window is looked up before setSheet, while the settings view still sits in it.
        QPointer<QWidget> window;
        if (*settings && (*settings)->window())
            window = (*settings)->window()->parentWidget();
        if (setSheet)
            setSheet(std::nullopt);
        if (!alive)
            return;
        // The zero-delay timer runs `next` only after the sheet change has been handled. The timer
        // is tied to the workspace and is dropped if the workspace goes first.
        QTimer::singleShot(0, alive.data(), [next, window] { next(window); });
    };
    ProfileSettings::Links links;
    links.onAction = [closeThen, setSheet, alive](ProfileAction action) {
        const std::optional<SheetKind> sheet = sheetOf(action);
        closeThen([sheet, setSheet, alive](QWidget *window) {
            if (sheet) {
                if (setSheet)
                    setSheet(*sheet);
            } else if (alive && window) {
                showBackupAlert(*alive, window);
            }
        });
    };
    links.offers = [offered](ProfileAction action) {
        const std::optional<SheetKind> sheet = sheetOf(action);
        // Actions without a sheet, such as backup, are always offered; the others only when their
        // sheet is.
        return !sheet || offered(*sheet);
    };
    for (const auto &[sheet, open] : {std::pair{SheetKind::diagnostics, &links.openDiagnostics},
                                      std::pair{SheetKind::licenses, &links.openLicenses}}) {
        // Unlike `offered`, a missing availability callback here leaves these links unset.
        if (!available || !available(sheet))
            continue;
        *open = [closeThen, setSheet, sheet] {
            closeThen([setSheet, sheet](QWidget *) {
                if (setSheet)
                    setSheet(sheet);
            });
        };
    }
    auto *view = new ProfileSettings(workspace, *context.avatars, context.host, std::move(links));
    *settings = view;
    view->setWindowFlags(Qt::Widget);
    QObject::connect(view, &QDialog::finished, view, [setSheet] {
        if (setSheet)
            setSheet(std::nullopt);
    });
    return view;
}

// The current account's avatar on the window's host; an empty sheet without
// an account.
QWidget *avatarSheet(const SheetContext &context)
{
    if (!context.workspace || !context.avatars)
        return nullptr;
    const std::optional<Account> account = context.workspace->account();
    if (!account)
        return nullptr;
    QPointer<AccountAvatars> alive(context.avatars);
    // The account and pairing are copied now, so the save goes to the account the picker opened
    // for, even if the current account changes meanwhile.
    const Pairing pairing = context.host.pairing;
    const Account chosenFor = *account;
    auto *picker = new AvatarPicker(
        chosenFor, context.avatars->avatar(chosenFor, pairing),
        [alive, chosenFor, pairing](AvatarPreset preset) {
            if (alive)
                alive->saveAvatar(preset, chosenFor, pairing);
        },
        FriendlyError::wording());
    picker->setWindowFlags(Qt::Widget);
    const auto close = context.setSheet;
    QObject::connect(picker, &QDialog::finished, picker, [close] {
        if (close)
            close(std::nullopt);
    });
    return picker;
}
} // namespace

void add(WindowScreens &screens)
{
    screens.sheets.insert(SheetKind::settings, settingsSheet);
    screens.sheets.insert(SheetKind::avatar, avatarSheet);
}

} // namespace settingsscreens
