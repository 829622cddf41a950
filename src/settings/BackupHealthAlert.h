#pragma once

#include "ui-kit/KitSheet.h"

#include <functional>

class PreferencesBackup;
class PlainLabel;

// The state of the preference backup in a small alert: its short title in
// the heading, its explanation below, "重新检查", which asks for a new
// comparison and closes the alert, and "完成". While it shows, it follows
// the state as it changes.
class BackupHealthAlert final : public KitSheet
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BackupHealthAlert)
public:
    BackupHealthAlert(const PreferencesBackup &backup, std::function<void()> checkAgain,
                      QWidget *parent = nullptr);

private:
    void showHealth();
    const PreferencesBackup &m_backup;
    PlainLabel *m_message;
};
