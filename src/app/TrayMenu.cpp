/*
 * Builds the tray icon and its context menu from the remote connection's state and the waiting
 * count. traymenu::items turns health, account name and count into a flat list of items. rebuild
 * maps that list to disabled info actions, button actions, separators and a settings submenu made
 * of the look menus' attached popups. refresh rebuilds the menu and, when a tray exists, redraws
 * the icon with a count badge and sets the tooltip; it runs at construction and on every
 * connection or look change. Buttons open windows through the Open callback or quit the
 * application.
 */
#include "app/TrayMenu.h"

#include "compose/RunningSendMenu.h"
#include "host-service/RemoteConnection.h"
#include "text/Localization.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/Look.h"
#include "ui-kit/LookMenus.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/PopupMenus.h"
#include "ui-kit/Symbols.h"
#include "workspace/PreferenceEdits.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QToolButton>

namespace traymenu {
// Health always comes first. The account line appears only when a name is known, and the waiting
// button with its separator only for a count of one or more. Example: a count of 3 and no account
// gives health, separator, waiting button, separator, then the fixed open, remote, settings,
// separator and quit entries.
QList<Item> items(const QString &health, const std::optional<QString> &accountName, qint64 waiting)
{
    QList<Item> out;
    out.append({Item::Kind::info, health, {}});
    if (accountName)
        out.append({Item::Kind::info, *accountName, {}});
    if (waiting >= 1) {
        out.append({Item::Kind::separator, {}, {}});
        out.append({Item::Kind::button, L("{0} 个会话等你处理", waiting), QStringLiteral("chat")});
    }
    out.append({Item::Kind::separator, {}, {}});
    out.append({Item::Kind::button, L("打开对话"), QStringLiteral("chat")});
    out.append({Item::Kind::button, L("远程访问与手机配对…"), QStringLiteral("remote")});
    out.append({Item::Kind::settings, L("设置"), {}});
    out.append({Item::Kind::separator, {}, {}});
    out.append({Item::Kind::button, L("退出 Razedu CLI"), QStringLiteral("quit")});
    return out;
}

QString symbol(qint64 waiting)
{
    // Filled symbol while anything waits; zero or a negative count gives the plain one.
    return waiting > 0 ? QStringLiteral("terminal.fill") : QStringLiteral("terminal");
}

QString countText(qint64 waiting)
{
    // Empty for zero or less, so a badge is never drawn with "0".
    return waiting > 0 ? QString::number(waiting) : QString();
}
} // namespace traymenu

TrayMenu::TrayMenu(RemoteConnection &remote, std::function<qint64()> waiting, Open open, QObject *parent)
    : QObject(parent)
    , m_remote(remote)
    , m_waiting(std::move(waiting))
    , m_open(std::move(open))
    , m_menu(new QMenu)
{
    m_menu->setObjectName(QStringLiteral("trayMenu"));
    // The look menus keep their own items; the tray menu shows those items.
    const auto recordEdit = [](const QString &key, const QString &raw) {
        // Each look menu reports its edits here, and they are recorded as preference changes by
        // key and raw value.
        PreferenceEdits::changed(key, raw);
    };
    // The tray deletes these menus in its destructor. rebuild borrows their attached popups for
    // the settings submenu.
    m_lookMenus = {new AppearanceMenu(recordEdit), new BrandMenu(recordEdit), new TypefaceMenu(recordEdit),
                   new FontSizeMenu(recordEdit), new LanguageMenu(recordEdit),
                   new RunningSendMenu};
    // Without a system tray no icon exists, and refresh only rebuilds the menu. A plain click
    // (Trigger) on the icon opens "chat".
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray = new QSystemTrayIcon(this);
        m_tray->setContextMenu(m_menu);
        connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger)
                m_open(QStringLiteral("chat"));
        });
    }
    // Any change to pairing, account name, busy state or message, and any look change, rebuilds
    // the menu and redraws the icon.
    for (auto signal : {&RemoteConnection::localPairChanged, &RemoteConnection::accountNameChanged,
                        &RemoteConnection::busyChanged, &RemoteConnection::messageChanged})
        connect(&m_remote, signal, this, &TrayMenu::refresh);
    connect(&Look::shared(), &Look::changed, this, &TrayMenu::refresh);
    // The icon and tooltip are set before show, so the tray does not appear without them.
    refresh();
    if (m_tray)
        m_tray->show();
}

TrayMenu::~TrayMenu()
{
    // The menu was created without a parent, so it is deleted here, as are the look menus.
    qDeleteAll(m_lookMenus);
    delete m_menu;
}

void TrayMenu::refresh()
{
    // rebuild calls m_waiting itself, so the callback runs twice per refresh.
    rebuild();
    if (!m_tray)
        return;
    const qint64 waiting = m_waiting();
    // The count sits in the icon's corner and in the tooltip.
    QPixmap icon = Symbols::pixmap(traymenu::symbol(waiting), Look::shared().color(&Ink::text), 22, 2.0);
    // The badge is an 11-pixel circle in the danger colour at the icon's top right, with the count
    // centred in white over it.
    if (waiting > 0) {
        QPainter painter(&icon);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Look::shared().color(&Ink::danger));
        painter.drawEllipse(QRectF(11, 0, 11, 11));
        painter.setPen(Qt::white);
        QFont font = fonts::styledFont(7.5, FontWeight::bold);
        painter.setFont(font);
        painter.drawText(QRectF(11, 0, 11, 11), Qt::AlignCenter, traymenu::countText(waiting));
    }
    m_tray->setIcon(QIcon(icon));
    setPlainToolTip(m_tray, waiting > 0 ? L("{0} 个会话等你处理", waiting) : QStringLiteral("Razedu CLI"));
}

void TrayMenu::rebuild()
{
    // The menu is rebuilt from scratch on every refresh, so item order always follows
    // traymenu::items.
    m_menu->clear();
    for (const auto &item : traymenu::items(m_remote.health(), m_remote.accountName(), m_waiting())) {
        switch (item.kind) {
        case traymenu::Item::Kind::info: {
            QAction *a = m_menu->addAction(item.text);
            a->setEnabled(false);
            break;
        }
        case traymenu::Item::Kind::separator:
            m_menu->addSeparator();
            break;
        case traymenu::Item::Kind::button: {
            QAction *a = m_menu->addAction(item.text);
            const QString action = item.action;
            // action is copied into the lambda because item ends with the loop. "quit" ends the
            // application directly, and any other action goes to the Open callback.
            connect(a, &QAction::triggered, this, [this, action] {
                if (action == u"quit")
                    QApplication::quit();
                else
                    m_open(action);
            });
            break;
        }
        case traymenu::Item::Kind::settings: {
            QMenu *settings = m_menu->addMenu(Symbols::icon(QStringLiteral("gearshape"), Look::shared().color(&Ink::text), 14),
                                              item.text);
            for (QObject *object : m_lookMenus)
                if (auto *button = qobject_cast<QToolButton *>(object); QMenu *sub = popupmenus::attached(button)) {
                    sub->setTitle(button->accessibleName().isEmpty() ? plainToolTip(button) : button->accessibleName());
                    if (sub->title().isEmpty())
                        sub->setTitle(button->text());
                    settings->addMenu(sub);
                }
            break;
        }
        }
    }
}
