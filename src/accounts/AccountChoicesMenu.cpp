/*
 * Turns the sections computed by accountchoices into QMenu entries. add builds an input from the
 * current workspace, avatars and host, then gives each entry an icon, an object name, and its
 * accessible name as tooltip and data. A section's footer becomes a disabled note. What a
 * triggered entry does depends on its kind: host entries go to chooseHost, the refresh entry
 * starts refreshInfo in a coroutine, and account entries go through accountchoices::choose and
 * then didSelect or error. The workspace is captured through QPointer, so an entry triggered after
 * the workspace is gone does nothing.
 */
#include "accounts/AccountChoicesMenu.h"

#include "feedback/FriendlyError.h"
#include "ui-kit/AccountAvatar.h"
#include "ui-kit/Avatars.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/Look.h"
#include "ui-kit/Paint.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/Symbols.h"
#include "workspace/Workspace.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <qcoro/qcorotask.h>

namespace {
// Side in pixels of the avatar widget that is rendered into each entry's icon.
constexpr int choicesMenuIconSide = 16;

// Renders an AccountAvatar widget offscreen at the icon size and wraps the grabbed pixmap as an
// icon. Each caller in icon sets exactly one of the three inputs.
QIcon avatarIcon(std::optional<AvatarPreset> preset, std::optional<QString> engine,
                 std::optional<AvatarMark> mark)
{
    AccountAvatar avatar(preset, choicesMenuIconSide, true, std::move(engine), std::move(mark));
    avatar.resize(choicesMenuIconSide, choicesMenuIconSide);
    avatar.setAttribute(Qt::WA_TranslucentBackground);
    return QIcon(avatar.grab());
}

QIcon stackIcon()
{
    return Symbols::icon(QStringLiteral("square.stack.3d.up"), ink(&Ink::text), 14);
}

// A wrapped note under a section, as a menu entry that cannot be chosen.
QWidgetAction *footerAction(QMenu *menu, const QString &text)
{
    // The label has a fixed width of 280 and wraps, so a long note grows downward instead of
    // widening the menu. The action is disabled, so clicking it triggers nothing.
    auto *action = new QWidgetAction(menu);
    auto *holder = new QWidget(menu);
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(12, 2, 12, 6);
    auto *label = new PlainLabel(text, holder);
    label->setObjectName(QStringLiteral("accountChoicesFooter"));
    label->setWordWrap(true);
    label->setFixedWidth(280);
    label->setFont(fonts::styledFont(11));
    paint::setTextColor(label, ink(&Ink::muted));
    column->addWidget(label);
    action->setDefaultWidget(holder);
    action->setEnabled(false);
    return action;
}

// Runs from the refresh entry without being awaited. error receives an empty string on success. A
// failure reaches error only when FriendlyError does not count it as recoverable, so recoverable
// failures end silently.
QCoro::Task<> refreshAccounts(QPointer<Workspace> workspace, std::function<void(const QString &)> error)
{
    try {
        if (workspace)
            co_await workspace->refreshInfo();
        if (error)
            error(QString());
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (!FriendlyError::isRecoverable(failure) && error)
            error(FriendlyError::message(failure));
    }
}

// Looks through the CLI accounts first, then the API services. It returns the first account whose
// id matches, or nullopt when none does.
std::optional<Account> accountOf(const Workspace &workspace, const QString &id)
{
    for (const QList<Account> &list : {workspace.cliAccounts(), workspace.apiServices()})
        for (const Account &account : list)
            if (account.id == id)
                return account;
    return std::nullopt;
}
} // namespace

namespace accountchoicesmenu {

// The icon is chosen by image kind. For apiMark, the vendor avatar is used only when the account
// exists and its mark is a vendor mark; otherwise the generic stack symbol is used. A symbol kind
// with an empty name yields a null icon, as does the final return for any kind outside the switch.
QIcon icon(const AccountChoice &choice, const std::optional<Account> &account)
{
    const AccountChoiceImage &image = choice.image;
    switch (image.kind) {
    case AccountChoiceImage::Kind::avatar:
        return avatarIcon(avatarpreset::fromRawValue(image.name), std::nullopt, std::nullopt);
    case AccountChoiceImage::Kind::engine:
        return avatarIcon(std::nullopt, image.name, std::nullopt);
    case AccountChoiceImage::Kind::apiMark: {
        const auto mark = account ? accountmarks::apiMark(*account) : std::nullopt;
        if (mark && mark->asVendor())
            return avatarIcon(std::nullopt, std::nullopt, mark);
        return stackIcon();
    }
    case AccountChoiceImage::Kind::vendor:
        return avatarIcon(std::nullopt, std::nullopt, AvatarMark::vendor(image.name, QString()));
    case AccountChoiceImage::Kind::symbol:
        if (image.name.isEmpty())
            return {};
        return Symbols::icon(image.name, ink(&Ink::text), 14);
    }
    return {};
}

void add(QMenu *menu, Workspace &workspace, AccountAvatars &avatars, const SavedHost &host,
         const Options &options)
{
    // The saved-host section is requested only when a chooseHost callback is set; bool() turns the
    // callback into that flag.
    const AccountChoicesInput input =
        accountchoices::choicesInput(workspace, avatars, host, options.showRefresh, bool(options.chooseHost));
    for (const AccountChoiceSection &section : accountchoices::sections(input)) {
        QAction *header = menu->addSection(section.header);
        header->setObjectName(QStringLiteral("accountChoicesSection"));
        for (const AccountChoice &choice : section.entries) {
            // Entries without an accountId skip the lookup and reach icon with nullopt.
            const std::optional<Account> account =
                choice.accountId.isEmpty() ? std::nullopt : accountOf(workspace, choice.accountId);
            QAction *action = menu->addAction(icon(choice, account), choice.text);
            action->setObjectName(choice.objectName);
            setPlainToolTip(action, choice.accessibleName);
            // The accessible name is also stored as data so that AccountChoicesPanel can read it
            // back for its rows.
            action->setData(choice.accessibleName);
            action->setIconVisibleInMenu(true);
            if (choice.kind == AccountChoice::Kind::host) {
                // One line, cut at its end.
                action->setText(QFontMetrics(menu->font()).elidedText(choice.text, Qt::ElideRight, 320));
                // The current host, or any host when there is no chooseHost, stays listed but does
                // nothing when triggered.
                if (choice.current || !options.chooseHost)
                    continue;
                // The host is copied out of the choice so the lambda owns it. Host entries are
                // expected to carry one here.
                const SavedHost chosen = *choice.host;
                const auto chooseHost = options.chooseHost;
                // Using menu as the context object ends the connection when the menu is destroyed.
                QObject::connect(action, &QAction::triggered, menu,
                                 [chooseHost, chosen] { chooseHost(chosen); });
                continue;
            }
            if (choice.kind == AccountChoice::Kind::refresh) {
                const auto error = options.error;
                QObject::connect(
                    action, &QAction::triggered, menu,
                    [held = QPointer<Workspace>(&workspace), error] { refreshAccounts(held, error); });
                continue;
            }
            // The host, options and choice are copied into the lambda because the references
            // passed to add need not live until the entry is triggered.
            const SavedHost on = host;
            const Options callbacks = options;
            const QPointer<Workspace> held(&workspace);
            QObject::connect(action, &QAction::triggered, menu, [held, on, choice, callbacks] {
                if (!held)
                    return;
                // choose returns failure text only when selecting failed. In that case error gets
                // it and didSelect is skipped.
                if (const auto failure = accountchoices::choose(*held, on, choice)) {
                    if (callbacks.error)
                        callbacks.error(*failure);
                    return;
                }
                if (callbacks.didSelect)
                    callbacks.didSelect();
            });
        }
        // A section's note, if it has one, follows all of that section's entries.
        if (!section.footer.isEmpty())
            menu->addAction(footerAction(menu, section.footer));
    }
}

} // namespace accountchoicesmenu
