/*
 * Builds the account footer button: a hand-placed avatar over space kept in the layout, a name
 * line with an optional source tag, a plan line and a chevron. refresh fills these from the
 * workspace's account and model selection. The child widgets let mouse events through, so the
 * whole area acts as one button. paintEvent draws its hover fill and focus ring on a surface inset
 * by 8 pixels.
 */
#include "window/SidebarAccountFooter.h"

#include "accounts/core/AccountAvatars.h"
#include "window/core/SidebarDerivation.h"
#include "ui-kit/Look.h"
#include "ui-kit/AccountAvatar.h"
#include "ui-kit/Avatars.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/Look.h"
#include "ui-kit/Paint.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/SourceTag.h"
#include "ui-kit/Symbols.h"
#include "workspace/Workspace.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>


SidebarAccountFooter::SidebarAccountFooter(QWidget *parent) : QToolButton(parent)
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("desktopAccountProfile"));
    auto *footerLayout = new QHBoxLayout(this);
    footerLayout->setContentsMargins(18, 16, 18, 16);
    footerLayout->setSpacing(11);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(2);
    auto *nameLine = new QHBoxLayout;
    nameLine->setSpacing(6);
    m_name = new PlainLabel(this);
    m_name->setObjectName(QStringLiteral("accountName"));
    m_tag = new SourceTag(QString(), 9, this);
    m_tag->setObjectName(QStringLiteral("accountSourceTag"));
    nameLine->addWidget(m_name);
    nameLine->addWidget(m_tag);
    nameLine->addStretch(1);
    m_plan = new PlainLabel(this);
    m_plan->setObjectName(QStringLiteral("accountPlan"));
    lines->addLayout(nameLine);
    lines->addWidget(m_plan);
    // One avatar for the footer's life, shown for each account in place: a
    // screen reader may hold it between two refreshes.
    m_avatar = new AccountAvatar(std::nullopt, 36, true, std::nullopt, std::nullopt, this);
    // Centred by hand: with the hint's height of 70, (70 - 36) / 2 puts the top at 17, and x 18
    // matches the layout's left margin.
    m_avatar->setGeometry(18, (sizeHint().height() - 36) / 2, 36, 36);
    footerLayout->addSpacing(36); // the avatar lies over this space
    footerLayout->addLayout(lines, 1);
    m_chevron = new PlainLabel(this);
    m_chevron->setObjectName(QStringLiteral("accountChevron"));
    footerLayout->addWidget(m_chevron);
    // Must run after every child exists, so clicks and hover on any label reach this button.
    for (QWidget *child : findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SidebarAccountFooter::refresh(Workspace &workspace, AccountAvatars &avatars, const SavedHost &host)
{
    const auto account = workspace.account();
    // The model is read only when there is a model selection; otherwise it stays empty.
    const auto model = workspace.modelSelection() ? workspace.modelSelection()->model : std::nullopt;
    std::optional<AvatarMark> mark;
    // With no account, the avatar gets no mark.
    if (account)
        mark = accountmarks::apiMark(*account, model);
    // The engine falls back to a fixed name when there is no account or the account has no engine.
    m_avatar->setPicture(avatars.currentAvatar(host),
                         account && account->engine ? account->engine
                                                    : std::optional<QString>(QStringLiteral("claude")),
                         mark);
    const QString title = sidebar::accountTitle(host, account, workspace.currentHostTitle());
    m_name->setText(title);
    setAccessibleName(title);
    m_name->setFont(fonts::styledFont(13.5, FontWeight::medium));
    paint::setTextColor(m_name, ink(&Ink::text));
    // The tag shows only when the host has a CLI account id and the workspace has an account.
    const bool tagged = host.cliAccountID && account;
    m_tag->setVisible(tagged);
    if (tagged) {
        m_tag->setText(account->sourceTag());
    }
    const QString plan = sidebar::planText(account, model);
    m_plan->setText(plan);
    // The name and the plan also become the button's accessible name and description, so a screen
    // reader gets both from one focusable item.
    setAccessibleDescription(plan);
    m_plan->setFont(fonts::textRoleFont(TextRole::Kind::metadata));
    paint::setTextColor(m_plan, ink(&Ink::muted));
    // Colours and fonts are set on every refresh, so a look change that refreshes the sidebar also
    // restyles the footer.
    m_chevron->setPixmap(Symbols::pixmap(QStringLiteral("chevron.up.chevron.down"), ink(&Ink::muted), 11,
                                         devicePixelRatioF()));
}

void SidebarAccountFooter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by 8 on each side; the sidebar opens the account menu with an (8, 8) offset to line up
    // with this surface.
    const QRectF surface = QRectF(rect()).adjusted(8, 8, -8, -8);
    if (underMouse())
        paint::fill(painter, surface, 8, ink(&Ink::selected, 0.55));
    if (hasFocus()) {
        painter.setPen(QPen(ink(&Ink::accent, 0.6), 1.5));
        painter.setBrush(Qt::NoBrush);
        // Inset by half the 1.5 pen width, so the whole stroke stays inside the surface.
        painter.drawRoundedRect(surface.adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
    }
}
