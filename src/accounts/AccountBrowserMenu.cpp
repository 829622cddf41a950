/*
 * Builds a split button for acting with a browser on one account. The main button acts with the
 * browser remembered for the account, and the arrow opens a menu that lists every browser. The
 * constructor connects both to the caller's Select callback. It also listens to Defaults, so
 * refresh relabels the button and rebuilds the menu whenever that account's remembered browser
 * changes.
 */
#include "accounts/AccountBrowserMenu.h"

#include "platform/Defaults.h"
#include "text/Localization.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/Look.h"
#include "ui-kit/PopupMenus.h"
#include "ui-kit/Symbols.h"

#include <QHBoxLayout>
#include <QMenu>

AccountBrowserMenu::AccountBrowserMenu(const QString &title, QString accountId, Select select,
                                       const QString &name, QWidget *parent)
    : QWidget(parent), m_title(title), m_accountId(std::move(accountId)), m_select(std::move(select))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(2);
    m_button = new KitButton(QString(), ButtonRole::secondary, true, false, this);
    m_button->setObjectName(name);
    line->addWidget(m_button);
    m_arrow = new KitButton(QStringLiteral("▾"), ButtonRole::secondary, true, false, this);
    m_arrow->setObjectName(name + QStringLiteral("Browsers"));
    m_arrow->setAccessibleName(L("选择浏览器"));
    line->addWidget(m_arrow);
    m_menu = new QMenu(this);
    m_menu->setObjectName(name + QStringLiteral("Menu"));
    popupmenus::attach(m_arrow, m_menu);

    // preferred() is read at click time rather than at construction, so a click always uses the
    // latest remembered browser. When Select is empty, the click does nothing.
    connect(m_button, &QAbstractButton::clicked, this, [this] {
        if (m_select)
            m_select(preferred());
    });
    // The key is computed once. The lambda compares each changed key against it, so writes to
    // other preferences don't rebuild the menu.
    const QString key = authorizationbrowser::preferenceKey(m_accountId);
    connect(&Defaults::shared(), &Defaults::changed, this, [this, key](const QString &changed) {
        if (changed == key)
            refresh();
    });
    // Without this first fill, the button would stay blank until the preference first changed.
    refresh();
}

AuthorizationBrowser AccountBrowserMenu::preferred() const
{
    return authorizationbrowser::remembered(m_accountId);
}

void AccountBrowserMenu::refresh()
{
    const AuthorizationBrowser current = preferred();
    const QString label = authorizationbrowser::menuLabel(m_title, current);
    m_button->setText(label);
    m_button->setAccessibleName(label);
    // Clearing before refilling makes each refresh replace the rows instead of appending a second
    // set. The old actions belong to the menu, so their connections go with them.
    m_menu->clear();
    for (AuthorizationBrowser browser : authorizationbrowser::allCases) {
        QAction *row = m_menu->addAction(authorizationbrowser::choiceText(browser));
        row->setObjectName(QStringLiteral("browser-") + authorizationbrowser::rawValue(browser));
        // Only the current browser carries the checkmark; the other rows have no icon.
        if (browser == current)
            row->setIcon(Symbols::icon(QStringLiteral("checkmark"), ink(&Ink::text), 14));
        row->setEnabled(authorizationbrowser::installed(browser));
        // browser is captured by value, so each row selects its own browser.
        connect(row, &QAction::triggered, this, [this, browser] {
            if (m_select)
                m_select(browser);
        });
    }
}
