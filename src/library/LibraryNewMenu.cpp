/*
 * Builds the toolbar's options button and refills its menu each time the menu is about to show, so
 * the items reflect the view at that moment. Each item calls straight into `LibraryView`, and
 * composing is enabled only while the view can compose.
 */
#include "library/LibraryNewMenu.h"

#include "library/LibraryView.h"
#include "text/Localization.h"
#include "ui-kit/Look.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/PopupMenus.h"
#include "ui-kit/Symbols.h"

#include <QMenu>
#include <QToolButton>

LibraryNewMenu::LibraryNewMenu(LibraryView &view, QWidget *parent)
    : m_view(view), m_button(new popupmenus::MenuButton(parent))
{
    m_button->setObjectName(QStringLiteral("newMenu"));
    m_button->setAccessibleName(L("项目与会话选项"));
    setPlainToolTip(m_button, L("项目与会话选项"));
    m_button->setAutoRaise(true);
    m_button->setFixedSize(40, 40);
    m_button->setIconSize(QSize(20, 20));
    m_button->setFocusPolicy(Qt::StrongFocus);
    // Hides the drop-down arrow Qt draws for a button with a menu, leaving only the icon.
    m_button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator{image:none;width:0;}"));
    auto *menu = new QMenu(m_button);
    menu->setObjectName(QStringLiteral("newMenuItems"));
    connect(menu, &QMenu::aboutToShow, this, &LibraryNewMenu::fill);
    popupmenus::attach(m_button, menu);
}

void LibraryNewMenu::restyle()
{
    // The icon is painted in the look's current text colour, so this has to run again after each
    // look change.
    m_button->setIcon(Symbols::icon(QStringLiteral("ellipsis"), Look::shared().color(&Ink::text), 20));
}

void LibraryNewMenu::fill()
{
    QMenu *menu = popupmenus::attached(m_button);
    // Clearing first keeps the items from piling up, since the menu is refilled on every opening.
    menu->clear();
    const QColor color = Look::shared().color(&Ink::text);
    QAction *compose =
        menu->addAction(Symbols::icon(QStringLiteral("square.and.pencil"), color), L("新对话"));
    compose->setObjectName(QStringLiteral("newConversation"));
    compose->setEnabled(m_view.canCompose());
    // The view is the connection's context, so every action's callback ends with the view; an
    // empty string composes with no project location.
    connect(compose, &QAction::triggered, &m_view, [this] { m_view.compose(QString()); });
    QAction *project =
        menu->addAction(Symbols::icon(QStringLiteral("folder.badge.plus"), color), L("新建项目"));
    project->setObjectName(QStringLiteral("newProject"));
    connect(project, &QAction::triggered, &m_view, &LibraryView::addProject);
    menu->addSeparator();
    QAction *manage =
        menu->addAction(Symbols::icon(QStringLiteral("checkmark.circle"), color), L("批量管理会话"));
    manage->setObjectName(QStringLiteral("manageSessions"));
    connect(manage, &QAction::triggered, &m_view,
            [this] { m_view.manageSessions(BatchSessionScope::all()); });
}
