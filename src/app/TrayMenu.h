#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QMenu;
class QSystemTrayIcon;
class RemoteConnection;

// The menu-bar extra: the tray icon with the number of conversations waiting
// for the user, and its menu of the local host's state and the ways back into
// the windows.
namespace traymenu {
struct Item
{
    enum class Kind { info, button, separator, settings };
    Kind kind = Kind::info;
    QString text;
    QString action; // "chat", "remote", "quit"
    bool operator==(const Item &) const = default;
};
QList<Item> items(const QString &health, const std::optional<QString> &accountName, qint64 waiting);
// The label: the number beside "terminal.fill" while some wait, else "terminal" alone.
QString symbol(qint64 waiting);
QString countText(qint64 waiting);
} // namespace traymenu

class TrayMenu final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrayMenu)
public:
    using Open = std::function<void(const QString &)>;
    // Without a system tray the application runs without the extra.
    TrayMenu(RemoteConnection &remote, std::function<qint64()> waiting, Open open, QObject *parent = nullptr);
    ~TrayMenu() override;
    void refresh();
    QMenu *menu() const { return m_menu; }
    QSystemTrayIcon *tray() const { return m_tray; }

private:
    void rebuild();
    RemoteConnection &m_remote;
    std::function<qint64()> m_waiting;
    Open m_open;
    QMenu *m_menu;
    QSystemTrayIcon *m_tray = nullptr;
    QList<QObject *> m_lookMenus;
};
