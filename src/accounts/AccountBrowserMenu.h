#pragma once

#include "accounts/core/AuthorizationBrowser.h"

#include <QWidget>
#include <functional>

class KitButton;
class QMenu;

// A menu button that starts an action with a browser: pressing it uses the
// account's remembered browser, its menu offers the others (those not
// installed here shown and disabled). It follows the remembered choice
// while it is on screen but never writes it: the callers remember the
// browser they used.
class AccountBrowserMenu final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AccountBrowserMenu)
public:
    using Select = std::function<void(AuthorizationBrowser)>;

    // `name` is the objectName of the button; its menu's arrow is `name`
    // followed by "Browsers".
    AccountBrowserMenu(const QString &title, QString accountId, Select select, const QString &name,
                       QWidget *parent = nullptr);

    AuthorizationBrowser preferred() const;
    KitButton *button() const { return m_button; }
    QMenu *menu() const { return m_menu; }

private:
    void refresh();

    QString m_title;
    QString m_accountId;
    Select m_select;
    KitButton *m_button = nullptr;
    KitButton *m_arrow = nullptr;
    QMenu *m_menu = nullptr;
};
