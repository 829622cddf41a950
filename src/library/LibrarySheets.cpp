/*
 * Presents the library screen's modal sheets one at a time, plus separate alert dialogs. present()
 * builds the dialog for a LibrarySheet from the composer factories, the screen's sheet table or
 * library classes, and records it as the current sheet. When that dialog finishes, closed() frees
 * it and runs whatever step was queued in m_next. A request made while a sheet is open is queued
 * and the open sheet dismissed, so the next sheet opens only after the first has gone. Alerts go
 * through showAlert(), which replaces any current alert; each alert clears its pending state when
 * it finishes.
 */
#include "library/LibrarySheets.h"

#include "accounts/core/AccountAvatars.h"
#include "feedback/FriendlyError.h"
#include "library/ArchivedList.h"
#include "library/BatchSessionView.h"
#include "library/LibraryTasks.h"
#include "text/Localization.h"
#include "ui-kit/AvatarPicker.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/KitSheet.h"
#include "ui-kit/Look.h"
#include "ui-kit/Paint.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/Surfaces.h"
#include "workspace/Workspace.h"

#include <QVBoxLayout>

namespace {
// Builds a 400-wide sheet whose message is wrapped, selectable and muted. Delete-on-close is off
// because showAlert's finished handler frees the sheet with deleteLater.
KitSheet *libraryAlertSheet(const QString &title, const QString &message, const QString &name,
                            QWidget *parent)
{
    auto *sheet = new KitSheet(title, std::nullopt, std::nullopt, 400, false, parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose, false);
    sheet->setObjectName(name);
    sheet->setAccessibleName(title);
    auto *text = new PlainLabel(message, sheet);
    text->setObjectName(QStringLiteral("alertMessage"));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setFont(fonts::styledFont(13));
    paint::setTextColor(text, Look::shared().color(&Ink::muted));
    sheet->fields()->addWidget(text);
    return sheet;
}

// Adds the button to the sheet's action row, with an accessible name that matches its text.
KitButton *libraryAlertButton(KitSheet *sheet, const QString &text, const QString &name, ButtonRole role)
{
    auto *button = new KitButton(text, role, false, false, sheet);
    button->setObjectName(name);
    button->setAccessibleName(text);
    sheet->addAction(button);
    return button;
}
} // namespace

LibrarySheets::LibrarySheets(LibraryView &view, LibraryTasks &tasks, Screen screen)
    : m_view(view), m_sheets(view.composerSheets()), m_screens(view.screens()), m_tasks(tasks),
      m_screen(std::move(screen))
{}

// The compose and project sheets depend on optional factories from the composer sheets. Any other
// sheet not listed here is looked up in the screen's table, where a missing entry yields an empty
// function and so false.
bool LibrarySheets::available(LibrarySheet sheet) const
{
    switch (sheet) {
    case LibrarySheet::compose:
        return bool(m_sheets.compose);
    case LibrarySheet::project:
        return bool(m_sheets.project);
    case LibrarySheet::archive:
    case LibrarySheet::avatar:
    case LibrarySheet::batch:
        return true; // built by the library itself
    default:
        return bool(m_screens.sheets.value(sheet));
    }
}

void LibrarySheets::present(LibrarySheet sheet)
{
    if (!available(sheet))
        return;
    // The queued step runs from closed() after finished fires. A second request made before then
    // overwrites m_next, so only the latest request opens.
    if (m_sheet) {
        // One presentation at a time: the next opens once this one has gone.
        QPointer<LibrarySheets> self(this);
        m_next = [self, sheet] {
            if (self)
                self->present(sheet);
        };
        dismiss();
        return;
    }
    const std::optional<Account> account = m_view.workspace().account();
    const SavedHost &host = m_view.host();
    QDialog *dialog = nullptr;
    QPointer<LibrarySheets> self(this);
    switch (sheet) {
    case LibrarySheet::archive: {
        dialog = new ArchivedList(m_view.library(), host, m_screens.handoff, m_screens.openArchived, &m_view);
        break;
    }
    case LibrarySheet::batch: {
        dialog = new BatchSessionView(m_view.library(), host, m_batchScope, m_screens.handoff, &m_view);
        break;
    }
    // An empty compose directory is passed as nullopt rather than as an empty path.
    case LibrarySheet::compose:
        dialog = m_sheets.compose(
            host, m_composeDirectory.isEmpty() ? std::nullopt : std::optional<QString>(m_composeDirectory),
            [self](const Conversation &conversation) {
                if (self)
                    self->m_screen.started(conversation);
            },
            &m_view);
        break;
    case LibrarySheet::project:
        dialog = m_sheets.project(
            host,
            [self](const QString &added) {
                if (self)
                    self->m_screen.projectAdded(added);
            },
            &m_view);
        break;
    case LibrarySheet::avatar: {
        // Returning here leaves m_sheet unset and emits no sheetChanged.
        if (!account)
            return; // nothing to choose without an account
        const Account chosenFor = *account;
        const Pairing pairing = host.pairing;
        dialog = new AvatarPicker(
            chosenFor, m_view.avatars().avatar(chosenFor, pairing),
            [avatars = QPointer<AccountAvatars>(&m_view.avatars()), chosenFor, pairing](AvatarPreset preset) {
                if (avatars)
                    avatars->saveAvatar(preset, chosenFor, pairing);
            },
            FriendlyError::wording(), &m_view);
        break;
    }
    default: {
        // Profile actions chosen inside screen-built sheets are routed to applyProfileAction(),
        // which queues a follow-up and dismisses the sheet.
        LibrarySheetContext context{host, m_githubDirectory, [self](ProfileAction action) {
                                        if (self)
                                            self->applyProfileAction(action);
                                    }};
        dialog = m_screens.sheets.value(sheet)(context, &m_view);
        break;
    }
    }
    // A factory may return null, in which case nothing is recorded or emitted.
    if (!dialog)
        return;
    dialog->setAttribute(Qt::WA_DeleteOnClose, false); // freed by the screen once closed
    dialog->setProperty("librarySheet", librarysheet::rawValue(sheet));
    dialog->setWindowModality(Qt::WindowModal);
    m_sheet = sheet;
    m_sheetWidget = dialog;
    // The comparison ensures that a finished signal from a dialog that is no longer current cannot
    // run closed() a second time.
    connect(dialog, &QDialog::finished, this, [self, dialog] {
        if (self && self->m_sheetWidget == dialog)
            self->closed();
    });
    emit sheetChanged();
    dialog->open();
}

// Each action queues its follow-up and then dismisses the current sheet, so the follow-up opens
// only after finished. When no sheet is open, dismiss() does nothing and the step waits for the
// next close.
void LibrarySheets::applyProfileAction(ProfileAction action)
{
    QPointer<LibrarySheets> self(this);
    const auto open = [self](LibrarySheet sheet) {
        return [self, sheet] {
            if (self)
                self->present(sheet);
        };
    };
    switch (action) {
    case ProfileAction::avatar:
        m_next = open(LibrarySheet::avatar);
        break;
    case ProfileAction::usage:
        m_next = open(LibrarySheet::usage);
        break;
    case ProfileAction::archive:
        m_next = open(LibrarySheet::archive);
        break;
    case ProfileAction::addHost:
        m_next = open(LibrarySheet::add);
        break;
    case ProfileAction::manageHost:
        m_next = open(LibrarySheet::manage);
        break;
    // Backup is not a sheet: it raises the backup health alert once the sheet has closed.
    case ProfileAction::backup:
        m_next = [self] {
            if (self)
                self->setShowBackupHealth(true);
        };
        break;
    }
    dismiss();
}

// done() emits finished, and that signal drives closed().
void LibrarySheets::dismiss()
{
    if (QDialog *dialog = m_sheetWidget)
        dialog->done(QDialog::Rejected);
}

// This runs inside the dialog's finished signal, so the dialog is hidden now and freed later by
// the event loop.
void LibrarySheets::closed()
{
    if (QDialog *dialog = m_sheetWidget) {
        m_sheetWidget = nullptr;
        dialog->hide();
        dialog->deleteLater();
    }
    // State is cleared and announced before the next step runs, so a queued present() sees no open
    // sheet and opens at once.
    m_sheet.reset();
    emit sheetChanged();
    runNextStep();
}

void LibrarySheets::runNextStep()
{
    // Taken before it runs: the step may store the next one.
    const std::function<void()> step = std::exchange(m_next, {});
    if (step)
        step();
}

void LibrarySheets::showPath(const QString &path)
{
    m_detailPath = path;
    presentPath();
}

void LibrarySheets::proposeConnection(const SavedHost &host)
{
    // Proposing the host that is already in use does nothing.
    if (host.id() == m_view.host().id())
        return;
    m_proposedConnection = host;
    presentConnection();
}

void LibrarySheets::setShowBackupHealth(bool show)
{
    // Turning the flag off closes the current alert only if it is the backup health alert; any
    // other alert stays open.
    if (show == m_showBackupHealth)
        return;
    m_showBackupHealth = show;
    if (show)
        presentBackupHealth();
    else if (m_alert && m_alert->objectName() == u"backupHealthAlert")
        m_alert->done(QDialog::Rejected);
}

void LibrarySheets::showAlert(QDialog *dialog)
{
    // The old alert's signals to this object are cut first, so its finished handlers cannot clear
    // m_alert or pending state that now belongs to the new alert.
    if (m_alert) {
        QDialog *old = m_alert;
        old->disconnect(this);
        old->hide();
        old->deleteLater();
    }
    m_alert = dialog;
    dialog->setWindowModality(Qt::WindowModal);
    QPointer<QDialog> guard(dialog);
    // Only the alert that is still current clears m_alert; every finished alert is freed
    // regardless.
    connect(dialog, &QDialog::finished, this, [this, guard] {
        if (m_alert == guard) {
            m_alert = nullptr;
            emit alertChanged();
        }
        if (guard)
            guard->deleteLater();
    });
    emit alertChanged();
    dialog->open();
}

void LibrarySheets::presentPath()
{
    // m_detailPath stays set while the alert is open and is reset when it finishes.
    if (!m_detailPath)
        return;
    const QString path = *m_detailPath;
    KitSheet *sheet = libraryAlertSheet(L("项目路径"), path, QStringLiteral("projectPathAlert"), &m_view);
    KitButton *copy =
        libraryAlertButton(sheet, L("复制路径"), QStringLiteral("copyProjectPath"), ButtonRole::secondary);
    KitButton *done = libraryAlertButton(sheet, L("完成"), QStringLiteral("alertDone"), ButtonRole::primary);
    // Copying accepts the sheet and Done rejects it; both paths emit finished, which clears the
    // path.
    connect(copy, &QAbstractButton::clicked, sheet, [sheet, path] {
        copyToClipboard(path, false);
        sheet->accept();
    });
    connect(done, &QAbstractButton::clicked, sheet, &QDialog::reject);
    connect(sheet, &QDialog::finished, this, [this] { m_detailPath.reset(); });
    showAlert(sheet);
}

void LibrarySheets::presentBackupHealth()
{
    const BackupHealth health = m_view.workspace().backupHealth();
    KitSheet *sheet =
        libraryAlertSheet(L("偏好备份 · ") + libraryscreen::backupTitle(health),
                          libraryscreen::backupDetail(health), QStringLiteral("backupHealthAlert"), &m_view);
    KitButton *check =
        libraryAlertButton(sheet, L("重新检查"), QStringLiteral("backupCheckAgain"), ButtonRole::secondary);
    KitButton *done = libraryAlertButton(sheet, L("完成"), QStringLiteral("alertDone"), ButtonRole::primary);
    QPointer<LibrarySheets> self(this);
    // Check again starts compareBackup() and closes the sheet. Its finished handler resets the
    // flag, so a later setShowBackupHealth(true) presents the alert again.
    connect(check, &QAbstractButton::clicked, sheet, [self, sheet] {
        if (self)
            self->m_tasks.compareBackup();
        sheet->accept();
    });
    connect(done, &QAbstractButton::clicked, sheet, &QDialog::reject);
    connect(sheet, &QDialog::finished, this, [this] { m_showBackupHealth = false; });
    showAlert(sheet);
}

void LibrarySheets::presentConnection()
{
    if (!m_proposedConnection)
        return;
    const SavedHost proposed = *m_proposedConnection;
    KitSheet *sheet = libraryAlertSheet(
        L("切换连接？"), m_view.workspace().book().connectionTitle(proposed, m_view.workspace().routes()),
        QStringLiteral("switchConnectionAlert"), &m_view);
    KitButton *cancel =
        libraryAlertButton(sheet, L("取消"), QStringLiteral("switchConnectionCancel"), ButtonRole::secondary);
    KitButton *confirm =
        libraryAlertButton(sheet, L("切换"), QStringLiteral("switchConnectionConfirm"), ButtonRole::primary);
    QPointer<LibrarySheets> self(this);
    connect(cancel, &QAbstractButton::clicked, sheet, &QDialog::reject);
    // The sheet is accepted before the switch is made, and the switch is skipped if this object is
    // gone.
    connect(confirm, &QAbstractButton::clicked, sheet, [self, sheet, proposed] {
        sheet->accept();
        if (!self)
            return;
        self->m_tasks.switchConnection(proposed);
    });
    // Cancel and confirm both end here, so the proposal never outlives its alert.
    connect(sheet, &QDialog::finished, this, [this] { m_proposedConnection.reset(); });
    showAlert(sheet);
}
