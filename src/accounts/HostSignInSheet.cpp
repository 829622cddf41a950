/*
 * Builds a sheet that shows one account of a saved host and redraws its status, actions and error
 * each time the HostSignInRun emits changed. The constructor lays out a fixed account row and
 * three empty column layouts (status, actions, error), which rebuild() empties and refills from
 * the run's phase, busy flag and error. The first show after construction, or after a full hide,
 * calls start() on the run; a full hide and the destructor call end(). Buttons made in rebuild()
 * connect straight to the run's reopen, cancel and start slots, so each user action comes back
 * through changed as another rebuild.
 */
#include "accounts/HostSignInSheet.h"

#include "accounts/core/AccountAvatars.h"
#include "accounts/core/HostSignInRun.h"
#include "feedback/FriendlyError.h"
#include "text/Localization.h"
#include "ui-kit/AccountAvatar.h"
#include "ui-kit/Avatars.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/ErrorLine.h"
#include "ui-kit/Fields.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/InkLabel.h"
#include "ui-kit/Look.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/SpinningRing.h"
#include "ui-kit/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
// Empties a layout so rebuild() can refill it, recursing into nested layouts such as the button
// lines. Widgets are hidden at once but deleted through deleteLater, which keeps each one alive
// until control returns to the event loop, so a signal still being delivered from one of them does
// not reach a deleted object.
void clearSignInLayout(QLayout *layout)
{
    // takeAt(0) detaches the first item and returns null once the layout is empty, which ends the
    // loop; the caller then owns the taken item.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Marked: a search by name in the same turn finds the new one.
            widget->setProperty("leaving", true);
            // Children are marked as well, because a lookup by object name searches the whole
            // subtree and would otherwise find an old child button.
            for (QWidget *child : widget->findChildren<QWidget *>())
                child->setProperty("leaving", true);
            // Hiding makes the old widget disappear now, not only when the deferred deletion runs.
            widget->hide();
            widget->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            // The nested layout's widgets are cleared the same way; the layout itself is the taken
            // item and is deleted just below.
            clearSignInLayout(inner);
        }
        // For a widget item this frees only the wrapper, since the widget was already handed to
        // deleteLater; for a nested layout the item is the layout itself.
        delete item;
    }
}

// One finished-state status row: a 16-pixel symbol beside a body label, both tinted from the same
// Ink member through ink(), so the tint follows the current look.
QWidget *signInSymbolLine(const QString &symbol, const QString &text, InkColor Ink::*color, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto *icon = new PlainLabel(row);
    // The pixmap is rendered at the row's device pixel ratio so it stays sharp on high-density
    // screens.
    icon->setPixmap(Symbols::pixmap(symbol, ink(color), 16, row->devicePixelRatioF()));
    line->addWidget(icon);
    // Stretch 1 gives the text all the remaining width and leaves the icon at its natural size.
    line->addWidget(inkLabel(text, TextRole::Kind::body, color, row, LabelOptions{1.0, true}), 1);
    return row;
}

// A pending-state status row: a 14-pixel spinning ring, then the label in the given ink; used for
// the starting and waiting phases.
QWidget *signInSpinnerLine(const QString &text, InkColor Ink::*color, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    line->addWidget(new SpinningRing(14, row));
    line->addWidget(inkLabel(text, TextRole::Kind::body, color, row), 1);
    return row;
}

// Makes an action button with an object name for lookup and its text as accessible name. The icon,
// when a symbol is given, uses the danger ink for destructive buttons and the text ink for every
// other role.
KitButton *signInAction(const QString &text, const QString &symbol, ButtonRole role, const QString &name,
                        QWidget *parent)
{
    auto *button = new KitButton(text, role, false, false, parent);
    button->setObjectName(name);
    button->setAccessibleName(text);
    if (!symbol.isEmpty())
        button->setIcon(
            Symbols::icon(symbol, ink(role == ButtonRole::destructive ? &Ink::danger : &Ink::text), 14));
    return button;
}
} // namespace

// The subtitle is the host's alias, or none when the alias is empty. m_run gets this sheet as
// parent, so Qt deletes it with the sheet.
HostSignInSheet::HostSignInSheet(Workspace &workspace, AccountAvatars &avatars, SavedHost host,
                                 Account account, QWidget *parent)
    : KitSheet(L("在主机上登录"), host.alias.isEmpty() ? std::nullopt : std::optional<QString>(host.alias),
               QStringLiteral("person.crop.circle"), 480, false, parent),
      m_run(new HostSignInRun(workspace, host, account, this))
{
    setObjectName(QStringLiteral("hostSignInSheet"));
    setAccessibleName(L("在主机上登录"));

    m_body = new QWidget(this);
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(8);
    auto *box = new GroupBox(m_body);
    auto *content = new QWidget(box);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(14, 10, 14, 12);
    column->setSpacing(12);

    auto *accountRow = new QWidget(content);
    accountRow->setObjectName(QStringLiteral("hostSignInAccount"));
    auto *accountLine = new QHBoxLayout(accountRow);
    accountLine->setContentsMargins(0, 4, 0, 4);
    accountLine->setSpacing(12);
    // The avatar is looked up for this account under the host's pairing; when the account names no
    // engine, "claude" is passed instead.
    accountLine->addWidget(new AccountAvatar(avatars.avatar(account, host.pairing), 40, true,
                                             account.engine.value_or(QStringLiteral("claude")),
                                             accountmarks::apiMark(account), accountRow));
    auto *names = new QVBoxLayout;
    names->setSpacing(3);
    // Labels made once follow the look themselves.
    auto *engine = new InkLabel(account.engineName(), 15, FontWeight::medium, &Ink::text, accountRow);
    names->addWidget(engine);
    // The identity line comes from the run, not from the account, and is elided in the middle so
    // both ends of a long identity stay visible.
    auto *identity = new InkLabel(m_run->identity(), 12, FontWeight::regular, &Ink::muted, accountRow);
    identity->setObjectName(QStringLiteral("hostSignInIdentity"));
    identity->setElide(Qt::ElideMiddle);
    names->addWidget(identity);
    accountLine->addLayout(names, 1);
    // The accessible name joins the engine name and identity, the same two lines the row shows.
    accountRow->setAccessibleName(account.engineName() + QStringLiteral(" ") + m_run->identity());
    column->addWidget(accountRow);

    auto *status = new QWidget(content);
    status->setObjectName(QStringLiteral("hostSignInStatus"));
    // m_status is the layout rebuild() empties and refills; its widget `status` stays in place, so
    // rebuild() reaches it through parentWidget().
    m_status = new QVBoxLayout(status);
    m_status->setContentsMargins(0, 0, 0, 0);
    m_status->setSpacing(6);
    column->addWidget(status);
    box->contentLayout()->addWidget(content);
    body->addWidget(box);
    auto *footer = new InkLabel(
        L("授权页会在主机的浏览器中打开，请在主机上完成授权，完成后这里会自动更新。离开此页面不会中断登录。"),
        12, FontWeight::regular, &Ink::muted, m_body);
    footer->setWordWrap(true);
    body->addWidget(footer);

    // The actions and error containers start empty; rebuild() fills them from the run's phase and
    // error.
    auto *actions = new QWidget(m_body);
    m_actions = new QVBoxLayout(actions);
    m_actions->setContentsMargins(0, 4, 0, 0);
    m_actions->setSpacing(8);
    body->addWidget(actions);
    auto *error = new QWidget(m_body);
    m_error = new QVBoxLayout(error);
    m_error->setContentsMargins(0, 0, 0, 0);
    body->addWidget(error);
    // Everything except the close button sits in m_body, so one setEnabled call in rebuild() greys
    // it all out.
    fields()->addWidget(m_body);
    fields()->addStretch(1);

    // m_close sits in the sheet's action area, outside m_body, so rebuild() enables it on its own.
    m_close = new KitButton(L("关闭"), ButtonRole::secondary, false, false, this);
    m_close->setObjectName(QStringLiteral("hostSignInClose"));
    // Accepting hides the sheet, and hideEvent then stops following the run.
    connect(m_close, &QAbstractButton::clicked, this, &QDialog::accept);
    addAction(m_close);

    // Each changed signal from the run redraws the sheet; the direct call below shows the run's
    // initial phase before the sheet first appears.
    connect(m_run, &HostSignInRun::changed, this, &HostSignInSheet::rebuild);
    rebuild();
}

HostSignInSheet::~HostSignInSheet()
{
    // Stops following when the sheet is destroyed without being hidden first; hideEvent may
    // already have called end().
    m_run->end();
}

void HostSignInSheet::showEvent(QShowEvent *event)
{
    KitSheet::showEvent(event);
    // m_started keeps repeated show events from starting the run twice. Example: show starts it, a
    // full hide ends it and clears the flag, and the next show starts a new attempt.
    if (!m_started) {
        m_started = true;
        m_run->start();
    }
}

void HostSignInSheet::hideEvent(QHideEvent *event)
{
    KitSheet::hideEvent(event);
    // Closing stops following the login; it runs on on the host.
    if (m_started && !isVisible()) {
        m_started = false;
        m_run->end();
    }
}

void HostSignInSheet::refresh()
{
    KitSheet::refresh();
    // Returns when called before the constructor has made the run and the status layout.
    if (!m_run || !m_status)
        return;
    rebuild();
}

void HostSignInSheet::rebuild()
{
    // All three sections are derived from the run on every call; nothing from the previous rebuild
    // is kept.
    const HostSignInRun &run = *m_run;
    const bool done = run.phase() == HostSignInRun::Phase::done;
    // The close button reads "完成" once the run is done, and "关闭" in every other phase.
    m_close->setText(done ? L("完成") : L("关闭"));
    m_close->setAccessibleName(m_close->text());
    // Everything, the close button included, waits for a running action.
    m_body->setEnabled(!run.busy());
    m_close->setEnabled(!run.busy());

    clearSignInLayout(m_status);
    QWidget *status = m_status->parentWidget();
    // One status row per phase: spinner rows for starting and waiting, symbol rows for done and
    // failed.
    switch (run.phase()) {
    case HostSignInRun::Phase::starting:
        m_status->addWidget(signInSpinnerLine(L("正在通知主机打开授权页…"), &Ink::muted, status));
        break;
    case HostSignInRun::Phase::waiting: {
        m_status->addWidget(signInSpinnerLine(L("等待在主机上完成授权…"), &Ink::text, status));
        // The hint shows the run's notice when it has one, and a fixed prompt otherwise.
        QLabel *hint = inkLabel(run.notice().value_or(L("请到主机的浏览器里确认授权。")),
                                TextRole::Kind::metadata, &Ink::muted, status, LabelOptions{1.0, true});
        hint->setObjectName(QStringLiteral("hostSignInHint"));
        m_status->addWidget(hint);
        break;
    }
    case HostSignInRun::Phase::done:
        m_status->addWidget(signInSymbolLine(QStringLiteral("checkmark.circle.fill"),
                                             L("已登录，可以开始对话了。"), &Ink::text, status));
        break;
    case HostSignInRun::Phase::failed:
        m_status->addWidget(signInSymbolLine(QStringLiteral("exclamationmark.circle"),
                                             L("这次登录没有完成。"), &Ink::warning, status));
        break;
    }
    // The status area is named after the text of its last label, so assistive tools read the
    // latest line, which in the waiting phase is the hint; with no label the name is empty.
    status->setAccessibleName(status->findChildren<QLabel *>().isEmpty()
                                  ? QString()
                                  : status->findChildren<QLabel *>().last()->text());

    // The starting phase gets no buttons; waiting, done and failed each get one line of them.
    clearSignInLayout(m_actions);
    QWidget *actions = m_actions->parentWidget();
    switch (run.phase()) {
    case HostSignInRun::Phase::starting:
        break;
    case HostSignInRun::Phase::waiting: {
        KitButton *reopen = signInAction(L("在主机上重新打开授权页"), QStringLiteral("safari"),
                                         ButtonRole::secondary, QStringLiteral("hostSignInReopen"), actions);
        // Reopen and cancel call the run directly; whatever they change comes back through changed
        // as another rebuild.
        connect(reopen, &QAbstractButton::clicked, m_run, &HostSignInRun::reopen);
        KitButton *cancel = signInAction(L("取消登录"), QStringLiteral("xmark.circle"),
                                         ButtonRole::destructive, QStringLiteral("hostSignInCancel"), actions);
        connect(cancel, &QAbstractButton::clicked, m_run, &HostSignInRun::cancel);
        auto *line = new QHBoxLayout;
        line->setSpacing(8);
        line->addWidget(reopen);
        line->addWidget(cancel);
        line->addStretch(1);
        m_actions->addLayout(line);
        break;
    }
    case HostSignInRun::Phase::done: {
        // The done phase offers a primary button that accepts the sheet, just like the close
        // button.
        KitButton *finish =
            signInAction(L("完成"), QString(), ButtonRole::primary, QStringLiteral("hostSignInDone"), actions);
        connect(finish, &QAbstractButton::clicked, this, &QDialog::accept);
        auto *line = new QHBoxLayout;
        line->addWidget(finish);
        line->addStretch(1);
        m_actions->addLayout(line);
        break;
    }
    case HostSignInRun::Phase::failed: {
        KitButton *retry = signInAction(L("重新登录"), QStringLiteral("arrow.clockwise"),
                                        ButtonRole::secondary, QStringLiteral("hostSignInRetry"), actions);
        // Retry calls the same start() that showEvent uses, on the same run object.
        connect(retry, &QAbstractButton::clicked, m_run, &HostSignInRun::start);
        auto *line = new QHBoxLayout;
        line->addWidget(retry);
        line->addStretch(1);
        m_actions->addLayout(line);
        break;
    }
    }

    // The error line appears only while the run reports an error, worded through FriendlyError.
    clearSignInLayout(m_error);
    if (const auto &error = run.error()) {
        auto *line = new ErrorLine(*error, FriendlyError::wording(), m_error->parentWidget());
        line->setObjectName(QStringLiteral("hostSignInError"));
        m_error->addWidget(line);
    }
}
