/*
 * Builds the host's settings sheet once, then refills it from the workspace whenever the host
 * information, book, avatars or backup health change. build creates five cards (host, account,
 * manage, preferences, help), leaving text empty and keeping pointers to what must change.
 * showState fills the host lines through reach(), retitles and enables the action rows, and
 * rebuilds the account line and sign-in entries only when their content differs from what is
 * shown. Clicks go out through the Links callbacks, or open a HostSignInSheet over this sheet. The
 * profilesettings functions hold the pure rules, with no widgets.
 */
#include "settings/ProfileSettings.h"

#include "accounts/HostSignInSheet.h"
#include "accounts/core/AccountAvatars.h"
#include "compose/RunningSendMenu.h"
#include "host-service/HostRuntime.h"
#include "model/HostAddress.h"
#include "model/HostInfo.h"
#include "platform/Defaults.h"
#include "relay/LanRouter.h"
#include "relay/RelayTransport.h"
#include "text/Localization.h"
#include "ui-kit/AccountAvatar.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/InkLabel.h"
#include "ui-kit/Look.h"
#include "ui-kit/LookMenus.h"
#include "ui-kit/Paint.h"
#include "ui-kit/PopupMenus.h"
#include "workspace/PreferenceEdits.h"
#include "workspace/PreferencesBackup.h"
#include "workspace/Workspace.h"

#include <QAction>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace profilesettings {

// The checks run in a fixed order, so a relayed pairing that points at this computer still reads
// as this computer. For a relayed host without a LAN base, the address shown is the route table's
// current base when it gives one, else the pairing's address. The relay title gets a host only
// when that base exists and has a non-empty host.
Reach reach(const SavedHost &host, const QUrl &localAddress, const std::optional<QUrl> &lanBase,
            const RelayRouteView &routes)
{
    const Pairing &pairing = host.pairing;
    if (hostaddress::isThisComputer(pairing, localAddress))
        return {L("这台电脑"), pairing.address.toDisplayString()};
    if (pairing.relay) {
        if (lanBase)
            return {L("局域网"), lanBase->toDisplayString()};
        std::optional<QUrl> base;
        if (routes.current)
            base = routes.current(*pairing.relay, pairing.address);
        const std::optional<QString> relayHost =
            base && !base->host().isEmpty() ? std::optional<QString>(base->host()) : std::nullopt;
        return {hostaddress::relayTitle(relayHost, routes),
                (base ? *base : pairing.address).toDisplayString()};
    }
    return {L("直连"), pairing.address.toDisplayString()};
}

// The backup case falls out of the switch to the shared return, so every path yields a title. Only
// the usage title depends on the account.
QString actionTitle(ProfileAction action, const std::optional<Account> &account, BackupHealth health)
{
    switch (action) {
    case ProfileAction::avatar:
        return L("更换头像");
    case ProfileAction::usage:
        return libraryscreen::usageTitle(account);
    case ProfileAction::archive:
        return L("已归档会话");
    case ProfileAction::addHost:
        return L("连接其他主机…");
    case ProfileAction::manageHost:
        return L("主机设置");
    case ProfileAction::backup:
        break;
    }
    return L("偏好备份 · ") + libraryscreen::backupTitle(health);
}

// Fixed object names for the action rows, independent of the interface language.
QString actionIdentifier(ProfileAction action)
{
    switch (action) {
    case ProfileAction::avatar:
        return QStringLiteral("settingsAvatar");
    case ProfileAction::usage:
        return QStringLiteral("settingsUsage");
    case ProfileAction::archive:
        return QStringLiteral("settingsArchive");
    case ProfileAction::addHost:
        return QStringLiteral("settingsAddHost");
    case ProfileAction::manageHost:
        return QStringLiteral("settingsManageHost");
    case ProfileAction::backup:
        break;
    }
    return QStringLiteral("settingsBackup");
}

bool actionNeedsAccount(ProfileAction action)
{
    return action == ProfileAction::avatar || action == ProfileAction::usage;
}

// Keeps the order of Account::listed and only filters it. A null info is passed through unchanged
// to canSignInOnHost.
QList<Account> signInCandidates(const QList<Account> &accounts, const HostInfo *info)
{
    QList<Account> out;
    for (const Account &account : Account::listed(accounts))
        if (account.canSignInOnHost(info))
            out.append(account);
    return out;
}

// An e-mail of only spaces trims to empty and falls back to the label. For example, "  " with
// label "Work" gives "Work".
QString identity(const Account &account)
{
    if (account.email) {
        const QString trimmed = account.email->trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return account.label;
}

} // namespace profilesettings

namespace {
// Symbol names handed to each action's MenuRow; the backup entry shares the alert's drive symbol.
QString actionSymbol(ProfileAction action)
{
    switch (action) {
    case ProfileAction::avatar:
        return QStringLiteral("person.crop.circle");
    case ProfileAction::usage:
        return QStringLiteral("chart.bar");
    case ProfileAction::archive:
        return QStringLiteral("archivebox");
    case ProfileAction::addHost:
        return QStringLiteral("plus");
    case ProfileAction::manageHost:
        return QStringLiteral("slider.horizontal.3");
    case ProfileAction::backup:
        break;
    }
    return QStringLiteral("externaldrive");
}

// A group of the screen: a heading over a rounded card that holds its rows.
class SettingsCard final : public QWidget
{
public:
    // Rows touch each other, with zero spacing; the 6-pixel top and bottom margins keep the first
    // and last rows off the rounded corners.
    explicit SettingsCard(QWidget *parent) : QWidget(parent)
    {
        m_rows = new QVBoxLayout(this);
        m_rows->setContentsMargins(0, 6, 0, 6);
        m_rows->setSpacing(0);
    }
    QVBoxLayout *rows() const { return m_rows; }

protected:
    // The look is read on every paint, so a theme change shows on the next repaint. The half-pixel
    // inset puts the 1-pixel border on pixel centres so it is not clipped at the widget's edge.
    // The surface colour is filled at 55% alpha.
    void paintEvent(QPaintEvent *) override
    {
        const Look &look = Look::shared();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = look.color(&Ink::surface);
        fill.setAlphaF(0.55f);
        paint::fill(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, fill);
        QPen pen(look.color(&Ink::line));
        pen.setWidthF(1);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }

private:
    QVBoxLayout *m_rows;
};

// The heading and card sit on a wrapper widget with 6 pixels between them. The wrapper goes into
// the column, and only the card is returned, so callers name the card and add rows to it.
SettingsCard *section(const QString &title, QVBoxLayout *column, QWidget *parent)
{
    auto *group = new QWidget(parent);
    auto *stack = new QVBoxLayout(group);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    auto *heading = new InkLabel(title, 12, FontWeight::semibold, &Ink::muted, group);
    heading->setContentsMargins(4, 0, 4, 0);
    heading->setAccessibleDescription(QStringLiteral("header"));
    stack->addWidget(heading);
    auto *card = new SettingsCard(group);
    stack->addWidget(card);
    column->addWidget(group);
    return card;
}

// A label and its value on one line of a card.
InkLabel *valueLine(const QString &label, const QString &identifier, QVBoxLayout *rows, QWidget *parent)
{
    // The line gets the identifier plus "Line", and the value label gets the identifier itself.
    // The value takes all spare width (stretch 1), aligns right and elides in the middle, so both
    // ends of a long address stay visible.
    auto *line = new QWidget(parent);
    line->setObjectName(identifier + QStringLiteral("Line"));
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(14, 6, 14, 6);
    layout->setSpacing(12);
    layout->addWidget(new InkLabel(label, 13, FontWeight::regular, &Ink::text, line));
    auto *value = new InkLabel(QString(), 13, FontWeight::regular, &Ink::muted, line);
    value->setObjectName(identifier);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setElide(Qt::ElideMiddle);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(value, 1);
    rows->addWidget(line);
    return value;
}

// Strong focus lets the keyboard reach each row. The fixed vertical policy keeps rows from
// stretching when the card grows.
MenuRow *actionRow(const QString &text, const QString &symbol, const QString &identifier, QWidget *parent)
{
    auto *row = new MenuRow(text, symbol, false, parent);
    row->setObjectName(identifier);
    row->setAccessibleName(text);
    row->setFocusPolicy(Qt::StrongFocus);
    row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return row;
}

// Rows of the shared menu style do not dim by themselves.
void setRowEnabled(QWidget *row, bool enabled)
{
    // Enabling drops any effect. Disabling adds an opacity effect only when none is installed, so
    // the repeated calls from showState do not replace the effect each time.
    row->setEnabled(enabled);
    if (enabled) {
        row->setGraphicsEffect(nullptr);
        return;
    }
    if (!qobject_cast<QGraphicsOpacityEffect *>(row->graphicsEffect())) {
        auto *effect = new QGraphicsOpacityEffect(row);
        effect->setOpacity(0.4);
        row->setGraphicsEffect(effect);
    }
}

// The title of the menu's current choice, at the trailing edge of its row;
// it follows the stored value as the menu itself does.
void showChoice(LookMenu *menu)
{
    // The layout is installed on the menu widget itself, so the label sits over the row's trailing
    // edge with a 10-pixel right margin.
    auto *line = new QHBoxLayout(menu);
    line->setContentsMargins(0, 0, 10, 0);
    line->addStretch(1);
    auto *value = new InkLabel(QString(), 13, FontWeight::regular, &Ink::muted, menu);
    value->setObjectName(menu->objectName() + QStringLiteral("Choice"));
    // Clicks pass through the label to the menu underneath.
    value->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(value, 0, Qt::AlignVCenter);
    // The text of the last checked, checkable action wins; none checked shows an empty label. The
    // menu reserves the label's width plus 16 pixels, so its own text does not run under the
    // label.
    const auto show = [menu, value] {
        QString chosen;
        for (const QAction *action : popupmenus::attached(menu)->actions())
            if (action->isCheckable() && action->isChecked())
                chosen = action->text();
        value->setFullText(chosen);
        menu->setValueInset(value->sizeHint().width() + 16);
    };
    // After the menu's own handlers, which rebuild its items first.
    QObject::connect(&Look::shared(), &Look::changed, value, show);
    // Stored-value changes made from the tray also reach this label through the same refresh.
    QObject::connect(&Defaults::shared(), &Defaults::changed, value, show);
    show();
}

// Takes items from the front until the layout is empty. Widgets are hidden at once so they leave
// the screen immediately, and they are deleted later from the event loop.
void clearBox(QVBoxLayout *box)
{
    while (QLayoutItem *item = box->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}
} // namespace

// build must run before showState, which writes into the labels and boxes that build creates. The
// last call fills the screen before it is first shown.
ProfileSettings::ProfileSettings(Workspace &workspace, AccountAvatars &avatars, SavedHost host, Links links,
                                 QWidget *parent)
    : KitSheet(L("设置"), std::nullopt, QStringLiteral("gearshape"), std::nullopt, true, parent),
      m_workspace(workspace), m_avatars(avatars), m_host(std::move(host)), m_links(std::move(links))
{
    setObjectName(QStringLiteral("profileSettings"));
    setAccessibleName(L("设置"));
    build();
    // Whatever the screen shows may change with the host's information, the
    // book, an avatar or the backup's health.
    for (auto signal : {&Workspace::infoChanged, &Workspace::bookChanged})
        connect(&m_workspace, signal, this, &ProfileSettings::showState);
    connect(&m_avatars, &AccountAvatars::changed, this, &ProfileSettings::showState);
    connect(&m_workspace.backup(), &PreferencesBackup::healthChanged, this, &ProfileSettings::showState);
    showState();
}

// Creates every widget once. Texts that depend on state are left empty for showState.
void ProfileSettings::build()
{
    QVBoxLayout *column = fields();
    column->setSpacing(20);

    SettingsCard *hostCard = section(L("主机"), column, this);
    hostCard->setObjectName(QStringLiteral("settingsHost"));
    m_hostName = valueLine(L("名称"), QStringLiteral("settingsHostName"), hostCard->rows(), hostCard);
    m_hostAddress = valueLine(L("地址"), QStringLiteral("settingsHostAddress"), hostCard->rows(), hostCard);
    m_hostWay = valueLine(L("连接方式"), QStringLiteral("settingsHostReach"), hostCard->rows(), hostCard);

    SettingsCard *accountCard = section(L("账号"), column, this);
    accountCard->setObjectName(QStringLiteral("settingsAccount"));
    // The account line and the sign-in entries get nested layouts of their own, so clearing them
    // leaves the card and its other rows in place.
    m_accountBox = new QVBoxLayout;
    m_accountBox->setContentsMargins(0, 0, 0, 0);
    accountCard->rows()->addLayout(m_accountBox);
    m_signInBox = new QVBoxLayout;
    m_signInBox->setContentsMargins(0, 0, 0, 0);
    accountCard->rows()->addLayout(m_signInBox);

    SettingsCard *manage = section(L("账号与主机"), column, this);
    // The rows start with no text. m_actions follows actionOrder index by index, which showState
    // relies on to pair each row with its action.
    for (ProfileAction action : profilesettings::actionOrder) {
        MenuRow *row =
            actionRow(QString(), actionSymbol(action), profilesettings::actionIdentifier(action), manage);
        connect(row, &QAbstractButton::clicked, this, [this, action] { pick(action); });
        manage->rows()->addWidget(row);
        m_actions.append(row);
    }

    SettingsCard *preferences = section(L("偏好设置"), column, this);
    preferences->setObjectName(QStringLiteral("settingsPreferences"));
    // The same menus as the tray's: each writes the stored value and follows
    // it, so a choice made in either shows in both.
    const auto recordEdit = [](const QString &key, const QString &raw) {
        PreferenceEdits::changed(key, raw);
    };
    // RunningSendMenu is built without the edit callback the other menus take.
    for (LookMenu *menu : QList<LookMenu *>{
             new AppearanceMenu(recordEdit, true, preferences),
             new LanguageMenu(recordEdit, true, preferences), new BrandMenu(recordEdit, true, preferences),
             new TypefaceMenu(recordEdit, true, preferences), new FontSizeMenu(recordEdit, true, preferences),
             new RunningSendMenu(true, preferences)}) {
        menu->setFocusPolicy(Qt::StrongFocus);
        // A menu with no accessible name of its own is announced by its visible text.
        if (menu->accessibleName().isEmpty())
            menu->setAccessibleName(menu->text());
        showChoice(menu);
        // Each menu sits in a holder with 8-pixel side margins inside the card.
        auto *holder = new QWidget(preferences);
        auto *line = new QHBoxLayout(holder);
        line->setContentsMargins(8, 0, 8, 0);
        line->addWidget(menu);
        preferences->rows()->addWidget(holder);
    }

    SettingsCard *help = section(L("帮助"), column, this);
    MenuRow *diagnostics = actionRow(L("诊断"), QStringLiteral("wrench.and.screwdriver"),
                                     QStringLiteral("settingsDiagnostics"), help);
    connect(diagnostics, &QAbstractButton::clicked, this, [this] {
        if (m_links.openDiagnostics)
            m_links.openDiagnostics();
    });
    // A link that is empty leaves its row disabled; the click handler checks again before calling.
    setRowEnabled(diagnostics, bool(m_links.openDiagnostics));
    help->rows()->addWidget(diagnostics);
    MenuRow *licenses = actionRow(L("开源许可"), QStringLiteral("text.book.closed"),
                                  QStringLiteral("settingsLicenses"), help);
    connect(licenses, &QAbstractButton::clicked, this, [this] {
        if (m_links.openLicenses)
            m_links.openLicenses();
    });
    setRowEnabled(licenses, bool(m_links.openLicenses));
    help->rows()->addWidget(licenses);

    auto *done = new KitButton(L("完成"), ButtonRole::primary, false, false, this);
    done->setObjectName(QStringLiteral("settingsDone"));
    done->setAccessibleName(L("完成"));
    // "完成" accepts the sheet.
    connect(done, &QAbstractButton::clicked, this, &QDialog::accept);
    addAction(done);
}

void ProfileSettings::showState()
{
    // Everything is read fresh from the workspace on each call; nothing is cached except what
    // decides the rebuilds below.
    const std::optional<Account> account = m_workspace.account();
    const BackupHealth health = m_workspace.backupHealth();

    // A relayed host is reached over the local network once the relay
    // transport's LAN router has confirmed its address there.
    const std::shared_ptr<RelayTransport> relay = m_workspace.relay();
    // The LAN base is looked up only for a relayed pairing while a relay transport exists;
    // otherwise it is empty and reach() goes on to the other cases.
    const std::optional<QUrl> lanBase =
        m_host.pairing.relay && relay ? relay->lan().active(m_host.pairing.relay->hostID) : std::nullopt;
    const profilesettings::Reach way =
        profilesettings::reach(m_host, HostRuntime::local(), lanBase, m_workspace.routes());
    m_hostName->setFullText(m_host.hostLabel());
    m_hostAddress->setFullText(way.address);
    m_hostWay->setFullText(way.way);
    m_hostName->setAccessibleName(L("名称") + QStringLiteral(": ") + m_host.hostLabel());
    m_hostAddress->setAccessibleName(L("地址") + QStringLiteral(": ") + way.address);
    m_hostWay->setAccessibleName(L("连接方式") + QStringLiteral(": ") + way.way);

    // i indexes both actionOrder and m_actions, which build filled from that same array.
    for (int i = 0; i < m_actions.size(); ++i) {
        const ProfileAction action = profilesettings::actionOrder[size_t(i)];
        MenuRow *row = m_actions[i];
        const QString title = profilesettings::actionTitle(action, account, health);
        row->setText(title);
        row->setAccessibleName(title);
        // With no offers callback, every action counts as offered. For example, with no current
        // account the avatar and usage rows are disabled even when offered, while archive stays
        // enabled.
        const bool offered = !m_links.offers || m_links.offers(action);
        setRowEnabled(row, offered && (account || !profilesettings::actionNeedsAccount(action)));
    }

    // The account line and the sign-in entries are made again only when
    // what they show changed, so the keyboard stays where it is.
    const std::optional<HostInfo> info = m_workspace.info();
    const QList<Account> candidates =
        profilesettings::signInCandidates(m_workspace.accounts(), info ? &*info : nullptr);
    // The first call always builds, through m_accountBuilt. After that, the line is rebuilt only
    // when the account compares unequal to the one shown.
    if (!m_accountBuilt || account != m_accountShown) {
        m_accountBuilt = true;
        m_accountShown = account;
        clearBox(m_accountBox);
        auto *line = new QWidget(this);
        line->setObjectName(QStringLiteral("settingsCurrentAccount"));
        auto *layout = new QHBoxLayout(line);
        layout->setContentsMargins(14, 8, 14, 8);
        layout->setSpacing(12);
        if (account) {
            auto *avatar =
                new AccountAvatar(m_avatars.currentAvatar(m_host), 40, true,
                                  account->engine.value_or(QStringLiteral("claude")), std::nullopt, line);
            layout->addWidget(avatar, 0, Qt::AlignVCenter);
            auto *names = new QVBoxLayout;
            names->setSpacing(3);
            auto *engine = new InkLabel(account->engineName(), 14, FontWeight::medium, &Ink::text, line);
            names->addWidget(engine);
            // The parts are joined with " · ". For example, label "Work", plan "Pro" and not
            // signed in gives "Work · Pro · 未登录". An empty plan adds nothing.
            QString detail = profilesettings::identity(*account);
            if (const auto plan = account->displayPlan(); plan && !plan->isEmpty())
                detail += QStringLiteral(" · ") + *plan;
            if (!account->signedIn)
                detail += QStringLiteral(" · ") + L("未登录");
            auto *who = new InkLabel(detail, 12, FontWeight::regular, &Ink::muted, line);
            who->setElide(Qt::ElideMiddle);
            names->addWidget(who);
            layout->addLayout(names, 1);
            line->setAccessibleName(account->engineName() + QStringLiteral(" · ") + detail);
        } else {
            layout->addWidget(new InkLabel(L("没有可用的账号"), 13, FontWeight::regular, &Ink::muted, line));
            line->setAccessibleName(L("没有可用的账号"));
        }
        m_accountBox->addWidget(line);
    }
    // The entries are rebuilt only when the candidate list differs from the one shown. Each row's
    // object name ends in the candidate's id.
    if (!m_signInBuilt || candidates != m_signInShown) {
        m_signInBuilt = true;
        m_signInShown = candidates;
        clearBox(m_signInBox);
        for (const Account &candidate : candidates) {
            const QString text = L("在主机电脑上登录 {0}", profilesettings::identity(candidate));
            MenuRow *row = actionRow(text, QStringLiteral("desktopcomputer"),
                                     QStringLiteral("settingsSignIn-") + candidate.id, this);
            // The candidate is captured by value, so a click signs in the account as it was when
            // the row was built.
            connect(row, &QAbstractButton::clicked, this, [this, candidate] { signIn(candidate); });
            m_signInBox->addWidget(row);
        }
    }
}

// Only reports the action through onAction; with no callback, a click does nothing.
void ProfileSettings::pick(ProfileAction action)
{
    // The window opens the action's screen once this sheet has gone.
    if (m_links.onAction)
        m_links.onAction(action);
}

void ProfileSettings::signIn(const Account &account)
{
    // The sign-in has no place in the window's slot: it opens over this
    // screen and hands the keyboard back to the entry when it closes.
    auto *sheet = new HostSignInSheet(m_workspace, m_avatars, m_host, account, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
}
