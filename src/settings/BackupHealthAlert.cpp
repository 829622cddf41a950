/*
 * Shows the preference backup's state in a small sheet and keeps it current while it is open. The
 * constructor builds a message label and two buttons. Those buttons end the sheet in two different
 * ways: "重新检查" runs the caller's callback and then accepts, while "完成" rejects. showHealth reads
 * the health again from the referenced backup each time it runs, so that backup must outlive the
 * alert.
 */
#include "settings/BackupHealthAlert.h"

#include "library/core/LibraryViewRules.h"
#include "text/Localization.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/Look.h"
#include "ui-kit/Paint.h"
#include "ui-kit/PlainLabel.h"
#include "workspace/PreferencesBackup.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {
// ProfileSettings builds the backup entry's title from the same prefix and backupTitle, so the
// alert's heading matches the row that opened it.
QString alertTitle(BackupHealth health)
{
    return L("偏好备份 · ") + libraryscreen::backupTitle(health);
}
} // namespace

// The base class is constructed before m_backup is bound, so the first title is read straight from
// `backup`; showHealth rewrites it right after.
BackupHealthAlert::BackupHealthAlert(const PreferencesBackup &backup, std::function<void()> checkAgain,
                                     QWidget *parent)
    : KitSheet(alertTitle(backup.health()), std::nullopt, QStringLiteral("externaldrive"), 420, false,
               parent),
      m_backup(backup), m_message(new PlainLabel(this))
{
    setObjectName(QStringLiteral("backupHealthAlert"));
    m_message->setObjectName(QStringLiteral("alertMessage"));
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    fields()->addWidget(m_message);
    auto *check = new KitButton(L("重新检查"), ButtonRole::secondary, false, false, this);
    check->setObjectName(QStringLiteral("backupCheckAgain"));
    check->setAccessibleName(L("重新检查"));
    auto *done = new KitButton(L("完成"), ButtonRole::primary, false, false, this);
    done->setObjectName(QStringLiteral("alertDone"));
    done->setAccessibleName(L("完成"));
    addAction(check);
    addAction(done);
    // The callback is moved into the lambda. An empty callback is simply skipped, and the sheet
    // still ends with accept, so the caller can tell a re-check from a plain close by the result.
    connect(check, &QAbstractButton::clicked, this, [this, checkAgain = std::move(checkAgain)] {
        if (checkAgain)
            checkAgain();
        accept();
    });
    // "完成" is the alert's cancel: it and Escape close it without a check.
    connect(done, &QAbstractButton::clicked, this, &QDialog::reject);
    // Look changes also re-run showHealth, because the message's font and muted colour are taken
    // from the current look rather than kept.
    connect(&m_backup, &PreferencesBackup::healthChanged, this, &BackupHealthAlert::showHealth);
    connect(&Look::shared(), &Look::changed, this, &BackupHealthAlert::showHealth);
    showHealth();
    // Initial focus goes to the closing button rather than the one that starts a new check.
    done->setFocus();
}

void BackupHealthAlert::showHealth()
{
    const BackupHealth health = m_backup.health();
    const QString title = alertTitle(health);
    setWindowTitle(title);
    setAccessibleName(title);
    // The heading label is found by its object name. When no child has that name, only the window
    // title and accessible name change.
    if (auto *heading = findChild<QLabel *>(QStringLiteral("sheetTitle")))
        heading->setText(title);
    m_message->setText(libraryscreen::backupDetail(health));
    m_message->setFont(fonts::styledFont(13));
    paint::setTextColor(m_message, Look::shared().color(&Ink::muted));
}
