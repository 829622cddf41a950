/*
 * Drives the library toolbar's account button and the popup that holds the account panel. A click
 * toggles the popover through setOpen, which sizes it from the view's size, the settings mode and
 * the account count, places it under the button and refreshes the panel before showing it. The
 * popover can also hide by itself, as a Qt popup does on an outside click, so an event filter
 * catches every hide and popoverClosed brings the open flag back in line before emitting closed.
 * The avatar inside the button is built once and then repainted in place whenever its inputs
 * change.
 */
#include "library/LibraryAccountMenu.h"

#include "accounts/core/AccountAvatars.h"
#include "library/LibraryAccountPanel.h"
#include "library/LibrarySheets.h"
#include "library/LibraryTasks.h"
#include "text/Localization.h"
#include "ui-kit/AccountAvatar.h"
#include "ui-kit/PlainLabel.h"
#include "workspace/Workspace.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

LibraryAccountMenu::LibraryAccountMenu(LibraryView &view, QToolButton &button)
    : m_view(view), m_button(button)
{
    m_button.setObjectName(QStringLiteral("accountPicker"));
    m_button.setAccessibleName(L("切换账号"));
    setPlainToolTip(&m_button, L("切换账号"));
    m_button.setAutoRaise(true);
    m_button.setFixedSize(40, 40);
    m_button.setFocusPolicy(Qt::StrongFocus);
    auto *avatarLine = new QHBoxLayout(&m_button);
    avatarLine->setContentsMargins(3, 3, 3, 3);
    connect(&m_button, &QAbstractButton::clicked, this, [this] {
        // Each fresh open starts on the account list rather than the settings view; a click that
        // closes the popover leaves the mode as it is.
        if (!m_open)
            setShowsSettings(false);
        setOpen(!m_open);
    });

    m_popover = new QFrame(&view, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    m_popover->setObjectName(QStringLiteral("accountPopover"));
    m_popover->setAttribute(Qt::WA_TranslucentBackground);
    auto *popoverLine = new QVBoxLayout(m_popover);
    popoverLine->setContentsMargins(0, 0, 0, 0);
    m_panel = new LibraryAccountPanel(view.workspace(), view.host(), view.screens().accountChoices, view,
                                      *this, m_popover);
    connect(&view, &LibraryView::accountMenuChanged, m_panel, &LibraryAccountPanel::refresh);
    connect(&view, &LibraryView::errorChanged, m_panel, &LibraryAccountPanel::refresh);
    popoverLine->addWidget(m_panel);
    m_popover->installEventFilter(this);
}

LibraryAccountMenu::~LibraryAccountMenu()
{
    // The popover hides as it goes: that is no dismissal to act on.
    m_popover->removeEventFilter(this);
}

QSize LibraryAccountMenu::popoverSize() const
{
    return libraryscreen::popoverSize(m_view.size(), m_settings, int(m_view.workspace().accounts().size()));
}

void LibraryAccountMenu::refreshAvatar(const std::optional<Account> &account)
{
    // The toolbar's avatar follows the account and its model.
    std::optional<AvatarMark> mark;
    if (account) {
        const std::optional<ModelSelection> selection = m_view.workspace().modelSelection();
        mark = accountmarks::apiMark(*account, selection ? selection->model : std::nullopt);
    }
    const AvatarInputs inputs{m_view.avatars().currentAvatar(m_view.host()),
                              account && account->engine ? account->engine
                                                         : std::optional<QString>(QStringLiteral("claude")),
                              mark};
    // Unchanged inputs leave the avatar untouched, so frequent refreshes do no work once it
    // already matches.
    if (inputs == m_avatarInputs)
        return;
    m_avatarInputs = inputs;
    // One avatar for the button's life, shown for each account in place: a
    // screen reader may hold it between two refreshes.
    if (m_avatar) {
        m_avatar->setPicture(inputs.preset, inputs.engine, inputs.mark);
        return;
    }
    // Size 34 fits the 40-pixel button less its 3-pixel layout margin on each side.
    m_avatar = new AccountAvatar(inputs.preset, 34, true, inputs.engine, inputs.mark, &m_button);
    // Clicks pass through the avatar to the button underneath it.
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_button.layout()->addWidget(m_avatar);
    m_avatar->show();
}

void LibraryAccountMenu::resized()
{
    if (m_open)
        m_popover->resize(popoverSize());
}

void LibraryAccountMenu::setOpen(bool open)
{
    if (open == m_open)
        return;
    m_open = open;
    emit changed();
    if (open) {
        m_popover->resize(popoverSize());
        // Six pixels below the button's bottom-left corner, in global coordinates because the
        // popover is its own top-level popup window.
        const QPoint anchor = m_button.mapToGlobal(QPoint(0, m_button.height() + 6));
        m_popover->move(anchor);
        m_panel->refresh();
        m_popover->show();
    } else {
        m_popover->hide(); // the hide runs the step stored for afterwards
    }
}

void LibraryAccountMenu::setShowsSettings(bool settings)
{
    if (settings == m_settings)
        return;
    m_settings = settings;
    // An open popover is resized at once, so a switch of mode shows without waiting for the next
    // open.
    if (m_open)
        m_popover->resize(popoverSize());
    emit changed();
}

bool LibraryAccountMenu::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_popover && event->type() == QEvent::Hide)
        popoverClosed();
    return QObject::eventFilter(watched, event);
}

void LibraryAccountMenu::popoverClosed()
{
    // The hide may come from setOpen(false), which has already cleared the flag and emitted
    // changed, or from the popup closing itself; only the latter still needs changed, while closed
    // is emitted in both cases.
    if (m_open) {
        m_open = false;
        emit changed();
    }
    emit closed();
}
