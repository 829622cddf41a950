/*
 * Lets the user view, enable, disable, sign in and add CLI accounts on this computer, all backed
 * by a LocalAccounts model the sheet owns. The constructor lays out the account list, the add
 * form, links and an error row once. Edits in the form are written into the model, and every
 * changed signal from the model calls rebuild(), which copies the model's state back into the
 * form, recreates the account rows and notices, and restores keyboard focus by object name. What
 * is listed, allowed or shown comes from localaccountrules, so the sheet turns those answers into
 * widgets. Showing starts a load, hiding stops it, and finishing or destruction calls the model's
 * closed() once.
 */
#include "accounts/LocalAccountsSheet.h"

#include "accounts/AccountBrowserMenu.h"
#include "accounts/AuthorizationBrowserOpen.h"
#include "accounts/core/AccountAvatars.h"
#include "accounts/core/LocalAccountRules.h"
#include "accounts/core/LocalAccounts.h"
#include "feedback/FriendlyError.h"
#include "host-service/RemoteConnection.h"
#include "text/Localization.h"
#include "text/ProductSite.h"
#include "ui-kit/AccountAvatar.h"
#include "ui-kit/AvatarPicker.h"
#include "ui-kit/Avatars.h"
#include "ui-kit/Buttons.h"
#include "ui-kit/ErrorLine.h"
#include "ui-kit/Fields.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/InkLabel.h"
#include "ui-kit/Look.h"
#include "ui-kit/Paint.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/SourceTag.h"
#include "ui-kit/SpinningRing.h"
#include "ui-kit/Symbols.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {
// Size of the switch's capsule track in pixels; the widget adds 2 pixels on every side for the
// focus ring.
constexpr int kLocalSwitchWidth = 36;
constexpr int kLocalSwitchHeight = 20;

// The enable switch of an account row: a capsule track, filled while on.
class LocalAccountSwitch final : public QCheckBox
{
public:
    explicit LocalAccountSwitch(QWidget *parent) : QCheckBox(parent) { setCursor(Qt::PointingHandCursor); }
    // 40 by 24 pixels: the track plus a 2-pixel margin, so the focus ring drawn 1.5 pixels outside
    // the track is not clipped.
    QSize sizeHint() const override { return {kLocalSwitchWidth + 4, kLocalSwitchHeight + 4}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // The whole widget rectangle counts as the hit area, so a click anywhere on the capsule
    // toggles it, not only on an indicator box.
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A disabled switch is painted at 45% opacity.
        if (!isEnabled())
            painter.setOpacity(0.45);
        // The track starts at x = 2 and is centred vertically: at a height of 24 its top is (24 -
        // 20) / 2 = 2.
        const QRectF track(2, (height() - kLocalSwitchHeight) / 2.0, kLocalSwitchWidth, kLocalSwitchHeight);
        QPainterPath capsule;
        capsule.addRoundedRect(track, kLocalSwitchHeight / 2.0, kLocalSwitchHeight / 2.0);
        painter.fillPath(capsule, isChecked() ? ink(&Ink::text) : ink(&Ink::muted, 0.4));
        // The knob is 16 pixels across with a 2-pixel inset: checked it sits at x = 2 + 36 - 16 -
        // 2 = 20, unchecked at x = 4.
        const qreal knob = kLocalSwitchHeight - 4;
        const qreal x = isChecked() ? track.right() - knob - 2 : track.left() + 2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink(&Ink::paper));
        painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
        // The focus ring grows the track and its corner radius by 1.5 pixels, so it follows the
        // capsule's outline.
        if (hasFocus()) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(ink(&Ink::accent), 1.5));
            painter.drawRoundedRect(track.adjusted(-1.5, -1.5, 1.5, 1.5), kLocalSwitchHeight / 2.0 + 1.5,
                                    kLocalSwitchHeight / 2.0 + 1.5);
        }
    }
};

// A section title: a muted metadata label made semibold and indented 2 pixels.
QLabel *localSectionHeader(const QString &text, QWidget *parent)
{
    QLabel *label = inkLabel(text, TextRole::Kind::metadata, &Ink::muted, parent);
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    label->setContentsMargins(2, 0, 0, 0);
    return label;
}

// A muted metadata note under a group, with 2-pixel side margins matching the section headers.
QLabel *localFootnote(const QString &text, QWidget *parent)
{
    QLabel *label = inkLabel(text, TextRole::Kind::metadata, &Ink::muted, parent, LabelOptions{1.0, true});
    label->setContentsMargins(2, 0, 2, 0);
    return label;
}

// Empties a layout for refilling, handling widget items only; each layout passed to it here holds
// its widgets directly.
void clearLocalLayout(QVBoxLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Leaving with deleteLater: marked so that a search by name
            // in the same turn finds the new one.
            widget->setProperty("leaving", true);
            for (QWidget *child : widget->findChildren<QWidget *>())
                child->setProperty("leaving", true);
            widget->hide();
            // deleteLater keeps the widget alive until control returns to the event loop, so a
            // signal still being delivered from it does not reach a deleted object.
            widget->deleteLater();
        }
        // Frees the layout item taken above; the widget itself goes through deleteLater.
        delete item;
    }
}
} // namespace

// The LocalAccounts model gets this sheet as parent and is deleted with it; openModelServices may
// be empty and is checked before each call.
LocalAccountsSheet::LocalAccountsSheet(RemoteConnection &remote, Workspace &workspace,
                                       AccountAvatars &avatars, std::function<void()> openModelServices,
                                       QWidget *parent)
    : KitSheet(L("管理本机 CLI 账号"), std::nullopt, QStringLiteral("person.2"), 660, true, parent),
      m_avatars(avatars), m_accounts(new LocalAccounts(remote, workspace, this)),
      m_openModelServices(std::move(openModelServices))
{
    setObjectName(QStringLiteral("localAccountsSheet"));
    setAccessibleName(L("管理本机 CLI 账号"));
    setMinimumSize(475, 380);

    m_form = new QWidget(this);
    m_form->setObjectName(QStringLiteral("localAccountsForm"));
    auto *form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(8);

    // This computer's accounts.
    form->addWidget(localSectionHeader(L("这台电脑"), m_form));
    auto *accountsBox = new GroupBox(m_form);
    accountsBox->setObjectName(QStringLiteral("localAccountsList"));
    auto *rows = new QWidget(accountsBox);
    // m_rows holds the account rows and separators that fillRows() recreates on every rebuild.
    m_rows = new QVBoxLayout(rows);
    m_rows->setContentsMargins(14, 6, 14, 6);
    m_rows->setSpacing(0);
    accountsBox->contentLayout()->addWidget(rows);
    form->addWidget(accountsBox);
    form->addWidget(localFootnote(L("关闭开关可停用一个账号：它不会出现在账号切换和接力里，登录、配置和对话都"
                                    "保留在这台电脑上，随时可以再打开。"),
                                  m_form));
    form->addSpacing(10);

    // The add form.
    form->addWidget(localSectionHeader(L("添加 CLI 账号"), m_form));
    auto *addBox = new GroupBox(m_form);
    auto *addContent = new QWidget(addBox);
    auto *addColumn = new QVBoxLayout(addContent);
    addColumn->setContentsMargins(14, 12, 14, 12);
    addColumn->setSpacing(12);
    m_kind = new QComboBox(addContent);
    m_kind->setObjectName(QStringLiteral("localAccountKind"));
    m_kind->setAccessibleName(L("CLI 类型"));
    // One entry per CLI kind; the item data is the engine string that setEngine receives and
    // findData looks up in rebuild().
    for (const auto &kind : localaccountrules::cliKinds())
        m_kind->addItem(kind.label, kind.engine);
    addColumn->addWidget(new KitField(L("CLI 类型"), m_kind, std::nullopt, addContent));
    // Pressing Enter in the label field clicks the add button only while it is enabled, so the
    // same rule applies to both.
    m_label = new TextRoleField(
        L("备注名，例如：工作账号"), QString(), false, QStringLiteral("localAccountLabel"),
        [this] {
            if (m_add->isEnabled())
                m_add->click();
        },
        addContent);
    m_label->setAccessibleName(L("备注名，例如：工作账号"));
    addColumn->addWidget(m_label);
    // The browser list is left empty here; rebuild() fills it on every call.
    m_browser = new QComboBox(addContent);
    m_browser->setObjectName(QStringLiteral("localAccountBrowser"));
    m_browser->setAccessibleName(L("授权浏览器"));
    addColumn->addWidget(new KitField(L("授权浏览器"), m_browser, std::nullopt, addContent));
    m_add = new KitButton(L("添加并登录"), ButtonRole::primary, false, false, addContent);
    m_add->setObjectName(QStringLiteral("localAccountAdd"));
    m_add->setAccessibleName(L("添加并登录"));
    auto *addLine = new QHBoxLayout;
    addLine->addStretch(1);
    addLine->addWidget(m_add);
    addColumn->addLayout(addLine);
    addBox->contentLayout()->addWidget(addContent);
    form->addWidget(addBox);
    form->addWidget(localFootnote(
        L("每个账号会记住自己的授权浏览器。登录完成后，可以在已配对的手机和电脑上切换账号。"), m_form));
    // The guide link appears only when productSiteUrl returns an address; both the address and the
    // label are HTML-escaped before they go into the anchor markup.
    if (const auto site = productSiteUrl(QStringLiteral("clis/"))) {
        auto *link = new PlainLabel(m_form);
        link->setObjectName(QStringLiteral("localAccountsGuide"));
        showMarkup(link);
        link->setOpenExternalLinks(true);
        link->setTextInteractionFlags(Qt::TextBrowserInteraction);
        link->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                          .arg(site->toString(QUrl::FullyEncoded).toHtmlEscaped(),
                               L("支持的 CLI 和接入方法").toHtmlEscaped()));
        link->setAccessibleName(L("支持的 CLI 和接入方法"));
        link->setContentsMargins(2, 0, 2, 0);
        form->addWidget(link);
    }
    form->addSpacing(10);

    // The API model services live in a sheet of their own.
    auto *services = new KitButton(L("管理 API 模型…"), ButtonRole::secondary, false, false, m_form);
    services->setObjectName(QStringLiteral("localAccountsModelServices"));
    services->setAccessibleName(L("管理 API 模型…"));
    // The callback is called only when one was given.
    connect(services, &QAbstractButton::clicked, this, [this] {
        if (m_openModelServices)
            m_openModelServices();
    });
    auto *servicesLine = new QHBoxLayout;
    servicesLine->addWidget(services);
    servicesLine->addStretch(1);
    form->addLayout(servicesLine);
    form->addWidget(localFootnote(L("填 API Key 用其他厂商的模型（DeepSeek、OpenRouter、Claude API "
                                    "等）在「API 模型」里单独管理，不算 CLI 账号。"),
                                  m_form));

    auto *notices = new QWidget(m_form);
    m_notices = new QVBoxLayout(notices);
    m_notices->setContentsMargins(2, 4, 2, 0);
    m_notices->setSpacing(6);
    form->addWidget(notices);
    fields()->addWidget(m_form);

    // The error and "刷新" stay usable while an operation runs.
    m_errorRow = new QWidget(this);
    // The error row is a child of the sheet, not of m_form, so it stays enabled while the form is
    // disabled; rebuild() shows it only while the model holds an error.
    m_errorRow->setObjectName(QStringLiteral("localAccountsErrorRow"));
    auto *errorColumn = new QVBoxLayout(m_errorRow);
    errorColumn->setContentsMargins(0, 0, 0, 0);
    errorColumn->setSpacing(8);
    auto *errorLine = new QWidget(m_errorRow);
    m_errorLine = new QVBoxLayout(errorLine);
    m_errorLine->setContentsMargins(0, 0, 0, 0);
    errorColumn->addWidget(errorLine);
    auto *retry = new KitButton(L("刷新"), ButtonRole::secondary, true, false, m_errorRow);
    retry->setObjectName(QStringLiteral("localAccountsRetry"));
    retry->setAccessibleName(L("刷新"));
    retry->setIcon(Symbols::icon(QStringLiteral("arrow.clockwise"), ink(&Ink::text), 14));
    // The refresh button starts a new load through the model.
    connect(retry, &QAbstractButton::clicked, m_accounts, &LocalAccounts::load);
    auto *retryLine = new QHBoxLayout;
    retryLine->addWidget(retry);
    retryLine->addStretch(1);
    errorColumn->addLayout(retryLine);
    fields()->addWidget(m_errorRow);
    fields()->addStretch(1);

    auto *done = new KitButton(L("完成"), ButtonRole::primary, false, false, this);
    done->setObjectName(QStringLiteral("localAccountsDone"));
    done->setAccessibleName(L("完成"));
    connect(done, &QAbstractButton::clicked, this, &QDialog::accept);
    addAction(done);

    // Each kind chosen in the combo is written to the model; rebuild() sets the combo back with
    // its signals blocked, so it does not send the engine again.
    connect(m_kind, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_accounts->setEngine(m_kind->itemData(index).toString()); });
    // textEdited fires only for user edits, not for setText, so rebuild() copying the label back
    // into the field starts no loop.
    connect(m_label, &QLineEdit::textEdited, m_accounts, &LocalAccounts::setLabel);
    // activated fires only for a user choice, so rebuild()'s clear and refill never reaches the
    // model; a value fromRawValue rejects is dropped.
    connect(m_browser, &QComboBox::activated, this, [this](int index) {
        if (const auto browser = authorizationbrowser::fromRawValue(m_browser->itemData(index).toString()))
            m_accounts->setNewAccountBrowser(*browser);
    });
    connect(m_add, &QAbstractButton::clicked, m_accounts, &LocalAccounts::add);
    connect(m_accounts, &LocalAccounts::changed, this, &LocalAccountsSheet::rebuild);
    // Finishing calls leave(); the destructor calls it too, and m_left lets only the first call
    // through.
    connect(this, &QDialog::finished, this, &LocalAccountsSheet::leave);
    rebuild();
}

// Closed by its own buttons the sheet finishes; closed by the frame it sits
// in, or replaced by another sheet, it is only deleted.
LocalAccountsSheet::~LocalAccountsSheet()
{
    leave();
}

void LocalAccountsSheet::leave()
{
    // Only the first call passes, so closed() reaches the model once whichever way the sheet ends.
    if (m_left)
        return;
    m_left = true;
    m_accounts->closed();
}

void LocalAccountsSheet::showEvent(QShowEvent *event)
{
    KitSheet::showEvent(event);
    // m_shown makes the first show after construction, or after a full hide, focus the kind combo
    // and start a load, and no later show while the sheet stays visible.
    if (!m_shown) {
        m_shown = true;
        // The keyboard starts in the form, on the first control of the add form.
        m_kind->setFocus(Qt::OtherFocusReason);
        m_accounts->load();
    }
}

void LocalAccountsSheet::hideEvent(QHideEvent *event)
{
    KitSheet::hideEvent(event);
    // The load follows the sheet: shown again, it starts afresh.
    if (m_shown && !isVisible()) {
        m_shown = false;
        m_accounts->stop();
    }
}

void LocalAccountsSheet::refresh()
{
    KitSheet::refresh();
    // Called first from the frame's own constructor, before the rows exist.
    if (!m_accounts || !m_rows)
        return;
    rebuild();
}

void LocalAccountsSheet::rebuild()
{
    // Every section below is derived from the model's current state on each call.
    const LocalAccounts &state = *m_accounts;
    // The rows are drawn again: the keyboard goes back to the control of
    // the same name.
    QWidget *focused = focusWidget();
    // Only a focus inside this sheet is remembered, by object name, since the focused widget
    // itself may be replaced below.
    const QString focusName = focused && isAncestorOf(focused) ? focused->objectName() : QString();
    // The whole form is disabled while the model is busy; the error row and the done button sit
    // outside it.
    m_form->setEnabled(!state.busy());

    // The add form follows the state without taking the keyboard.
    if (m_label->text() != state.label())
        m_label->setText(state.label());
    // The kind combo follows the model with signals blocked; an engine not in the list (findData
    // gives -1) leaves the combo as it is.
    const int kind = m_kind->findData(state.engine());
    if (kind >= 0 && kind != m_kind->currentIndex()) {
        const QSignalBlocker block(m_kind);
        m_kind->setCurrentIndex(kind);
    }
    {
        // The browser list is rebuilt each time so each browser's installed state is current; a
        // browser that is not installed stays listed but disabled through the combo's standard
        // item model.
        const QSignalBlocker block(m_browser);
        m_browser->clear();
        auto *model = qobject_cast<QStandardItemModel *>(m_browser->model());
        for (AuthorizationBrowser browser : authorizationbrowser::allCases) {
            m_browser->addItem(authorizationbrowser::choiceText(browser),
                               authorizationbrowser::rawValue(browser));
            if (model && !authorizationbrowser::installed(browser))
                model->item(m_browser->count() - 1)->setEnabled(false);
        }
        // Selects the model's browser for new accounts; when findData finds no entry it returns -1
        // and the combo shows no selection.
        m_browser->setCurrentIndex(
            m_browser->findData(authorizationbrowser::rawValue(state.newAccountBrowser())));
    }
    // The add button follows the rule on the label, the loaded info and the chosen engine.
    m_add->setEnabled(localaccountrules::canAdd(state.label(), state.info(), state.engine()));

    fillRows();

    // Notices get numbered object names, localAccountsNotice-0, localAccountsNotice-1 and so on,
    // in the order the rules return them.
    clearLocalLayout(m_notices);
    int index = 0;
    for (const QString &notice : localaccountrules::notices(state.info(), state.engine())) {
        QLabel *label = inkLabel(notice, TextRole::Kind::preview, &Ink::warning, m_notices->parentWidget(),
                                 LabelOptions{1.0, true});
        label->setObjectName(QStringLiteral("localAccountsNotice-") + QString::number(index++));
        m_notices->addWidget(label);
    }

    clearLocalLayout(m_errorLine);
    // The error row is visible exactly while the model holds an error.
    m_errorRow->setVisible(state.error().has_value());
    if (const auto &error = state.error()) {
        auto *line = new ErrorLine(*error, FriendlyError::wording(), m_errorLine->parentWidget());
        line->setObjectName(QStringLiteral("localAccountsError"));
        m_errorLine->addWidget(line);
    }
    // When focus was lost or moved to another name, the first enabled widget with the old name
    // that is not marked leaving gets it back. Example: if cliAccountEnabled-abc had focus, the
    // old and the new switch both carry that name until deferred deletion, and the mark picks the
    // new one.
    if (!focusName.isEmpty() && (!focusWidget() || focusWidget()->objectName() != focusName))
        for (QWidget *candidate : findChildren<QWidget *>(focusName))
            if (!candidate->property("leaving").toBool() && candidate->isEnabled()) {
                candidate->setFocus(Qt::OtherFocusReason);
                break;
            }
}

void LocalAccountsSheet::fillRows()
{
    // The rows are recreated from scratch on every rebuild.
    clearLocalLayout(m_rows);
    QWidget *content = m_rows->parentWidget();
    const LocalAccounts &state = *m_accounts;
    // listedAccounts decides which accounts appear and in what order.
    const QList<Account> listed = localaccountrules::listedAccounts(state.info());
    for (qsizetype i = 0; i < listed.size(); ++i) {
        // A 1-pixel separator goes between rows and none before the first, so three accounts get
        // two lines.
        if (i > 0) {
            auto *line = new QWidget(content);
            line->setFixedHeight(1);
            line->setAutoFillBackground(true);
            QPalette palette = line->palette();
            palette.setColor(QPalette::Window, ink(&Ink::line));
            line->setPalette(palette);
            m_rows->addWidget(line);
        }
        m_rows->addWidget(accountRow(listed.at(i), content));
    }
    // The spinner shows only while nothing has loaded and no error is held; after a failed load
    // the list shows neither rows nor spinner.
    if (!state.info() && !state.error()) {
        auto *progress = new QWidget(content);
        progress->setObjectName(QStringLiteral("localAccountsProgress"));
        progress->setMinimumHeight(44);
        auto *line = new QHBoxLayout(progress);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        line->addWidget(new SpinningRing(14, progress));
        line->addWidget(inkLabel(L("正在连接本机 CLI…"), TextRole::Kind::preview, &Ink::muted, progress));
        line->addStretch(1);
        m_rows->addWidget(progress);
    }
    // Hides the list's container when it holds nothing, as after a failed load with no accounts.
    m_rows->parentWidget()->parentWidget()->setVisible(m_rows->count() > 0);
}

QWidget *LocalAccountsSheet::accountRow(const Account &account, QWidget *parent)
{
    const LocalAccounts &state = *m_accounts;
    const QString id = account.id;
    // This account's login job, if any, feeds the caption, the sign-in controls and the switch
    // below.
    const auto login = localaccountrules::loginJob(state.logins(), id);
    auto *row = new QWidget(parent);
    // Object names carry the account id so focus restore and lookups find the same control after
    // the rows are recreated.
    row->setObjectName(QStringLiteral("cliAccount-") + id);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 10, 0, 10);
    line->setSpacing(12);

    // The avatar button appears only when the model has a local pairing, because avatars are
    // looked up and saved per pairing.
    if (const auto pairing = state.localPair()) {
        auto *avatarButton = new KitRowButton(QString(), row);
        avatarButton->setObjectName(QStringLiteral("cliAccountAvatar-") + id);
        avatarButton->setFixedSize(36, 36);
        auto *avatarLine = new QHBoxLayout(avatarButton);
        avatarLine->setContentsMargins(2, 2, 2, 2);
        auto *avatar = new AccountAvatar(m_avatars.avatar(account, *pairing), 32, true,
                                         account.engine.value_or(QStringLiteral("claude")),
                                         accountmarks::apiMark(account), avatarButton);
        // Mouse events pass through the avatar to the button behind it.
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        avatarLine->addWidget(avatar);
        avatarButton->setAccessibleName(L("更换 {0} 的头像", account.label));
        setPlainToolTip(avatarButton, L("更换头像"));
        // A disabled account's avatar button is disabled and dimmed to 40% opacity.
        avatarButton->setEnabled(!account.isDisabled());
        if (account.isDisabled()) {
            auto *dim = new QGraphicsOpacityEffect(avatarButton);
            dim->setOpacity(0.4);
            avatarButton->setGraphicsEffect(dim);
        }
        // The account is captured by value, so the picker opens with the data of the row that was
        // clicked.
        connect(avatarButton, &QAbstractButton::clicked, this,
                [this, account] { openAvatarPicker(account); });
        line->addWidget(avatarButton);
    }

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *title = new QHBoxLayout;
    title->setSpacing(6);
    // The name of a disabled account is drawn in the muted ink.
    QLabel *name = inkLabel(account.engineName() + QStringLiteral(" · ") + account.label,
                            TextRole::Kind::session, account.isDisabled() ? &Ink::muted : &Ink::text, row);
    name->setObjectName(QStringLiteral("cliAccountName-") + id);
    QFont nameFont = name->font();
    nameFont.setWeight(QFont::Medium);
    name->setFont(nameFont);
    title->addWidget(name);
    title->addWidget(new SourceTag(QStringLiteral("CLI"), 9.5, row));
    title->addStretch(1);
    texts->addLayout(title);
    QLabel *status =
        inkLabel(localaccountrules::statusLine(account), TextRole::Kind::metadata, &Ink::muted, row);
    status->setObjectName(QStringLiteral("cliAccountStatus-") + id);
    texts->addWidget(status);
    // The caption is optional and depends on both the account and its login job.
    if (const auto caption = localaccountrules::caption(account, login)) {
        QLabel *text = inkLabel(caption->text, fonts::styledFont(TextStyle::caption),
                                caption->secondary ? &Ink::muted : &Ink::text, row, LabelOptions{1.0, true});
        text->setObjectName(QStringLiteral("cliAccountCaption-") + id);
        texts->addWidget(text);
    }
    line->addLayout(texts, 1);

    // The callbacks reach the model through a QPointer and do nothing once the model is gone.
    QPointer<LocalAccounts> model(m_accounts);
    // The rules pick one of running (open-page menu plus cancel), menu (sign in with a chosen
    // browser) or neither.
    const auto controls = localaccountrules::signInControls(account, login, state.info());
    if (controls.kind == localaccountrules::SignInControls::Kind::running) {
        // The open-page menu appears only when the running login has a page.
        if (controls.page) {
            const QUrl page = *controls.page;
            auto *open = new AccountBrowserMenu(
                L("打开授权页"), id,
                [model, id, page](AuthorizationBrowser browser) {
                    // The page is opened before the model is checked; on success the browser is
                    // remembered for this account, and the model receives the failure text, or
                    // none on success.
                    const auto failure = authorizationbrowser::open(browser, page);
                    if (!model)
                        return;
                    if (!failure)
                        authorizationbrowser::remember(browser, id);
                    model->setError(failure);
                },
                QStringLiteral("cliAccountOpenPage-") + id, row);
            line->addWidget(open);
        }
        auto *cancel = new KitButton(L("取消"), ButtonRole::secondary, true, false, row);
        cancel->setObjectName(QStringLiteral("cliAccountCancel-") + id);
        cancel->setAccessibleName(L("取消"));
        connect(cancel, &QAbstractButton::clicked, this, [model, id] {
            if (model)
                model->cancelLogin(id);
        });
        line->addWidget(cancel);
    } else if (controls.kind == localaccountrules::SignInControls::Kind::menu) {
        // The sign-in menu takes its title and enabled state from the rules and starts a login
        // with the browser picked.
        auto *menu = new AccountBrowserMenu(
            controls.title, id,
            [model, id](AuthorizationBrowser browser) {
                if (model)
                    model->login(id, browser);
            },
            QStringLiteral("cliAccountLogin-") + id, row);
        menu->setEnabled(controls.enabled);
        line->addWidget(menu);
    }

    const auto toggle = localaccountrules::enableSwitch(account, state.info(), state.logins());
    auto *enabled = new LocalAccountSwitch(row);
    enabled->setObjectName(QStringLiteral("cliAccountEnabled-") + id);
    // The checked state is set before toggled is connected, so the initial value sends nothing to
    // the model.
    enabled->setChecked(toggle.on);
    enabled->setEnabled(toggle.enabled);
    setPlainToolTip(enabled, toggle.help);
    enabled->setAccessibleName(toggle.accessibleName);
    enabled->setAccessibleDescription(toggle.help);
    // Each toggle goes to the model, whose changed signal then rebuilds the row with the resulting
    // state.
    connect(enabled, &QAbstractButton::toggled, this, [model, id](bool on) {
        if (model)
            model->setEnabled(id, on);
    });
    line->addWidget(enabled);
    return row;
}

// Returns without a picker when the model has no local pairing. The pairing is copied so the save
// callback keeps it, and the avatar store is held through a QPointer. The picker deletes itself on
// close, blocks only this window, and on finishing triggers a rebuild so the new avatar shows;
// open() returns at once.
void LocalAccountsSheet::openAvatarPicker(const Account &account)
{
    const auto pairing = m_accounts->localPair();
    if (!pairing)
        return;
    const Pairing at = *pairing;
    auto *picker = new AvatarPicker(
        account, m_avatars.avatar(account, at),
        [avatars = QPointer<AccountAvatars>(&m_avatars), account, at](AvatarPreset preset) {
            if (avatars)
                avatars->saveAvatar(preset, account, at);
        },
        FriendlyError::wording(), this);
    picker->setObjectName(QStringLiteral("localAccountAvatarPicker"));
    picker->setAttribute(Qt::WA_DeleteOnClose);
    picker->setWindowModality(Qt::WindowModal);
    connect(picker, &QDialog::finished, this, [this] { rebuild(); });
    picker->open();
}
