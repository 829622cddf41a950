#pragma once

#include <QObject>

// The application's one object notification: the "设置…" command asks the
// main window to open its settings sheet ("dev.virurevor.openSettings").
// The application owns it and hands it to the windows and screens that post
// or hear it.
class AppNotifications final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppNotifications)
public:
    static inline const char *openSettingsName = "dev.virurevor.openSettings";
    AppNotifications() = default;
    void postOpenSettings() { emit openSettings(); }
    // The open-window action of the scenes: "chat" or "remote".
    void requestWindow(const QString &identifier) { emit windowRequested(identifier); }

signals:
    void openSettings();
    void windowRequested(const QString &identifier);
};
