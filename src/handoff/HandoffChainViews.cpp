/*
 * Builds the two handoff widgets. The first is a timeline banner that names the agents a
 * conversation passed between and can unfold the brief that went with it. The second is a bar
 * above the composer showing the chain's trail, a menu of targets to hand on to, and a close
 * button. Each constructor lays out its children and calls refresh last; refresh sets every text,
 * font, icon and colour. The banner re-measures its brief in fitBrief on each refresh and resize.
 * The bar rebuilds its menu on each setChain, and a single-shot timer calls the close action
 * unless setChain keeps the chain's key.
 */
#include "handoff/HandoffChainViews.h"

#include "handoff/core/HandoffChainRules.h"
#include "platform/Defaults.h"
#include "text/Localization.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/Paint.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/PopupMenus.h"
#include "ui-kit/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// ---- the baton banner

HandoffBanner::HandoffBanner(Transcript::Turn::HandoffBanner banner, QWidget *parent)
    : KitWidget(parent), m_banner(std::move(banner)), m_symbol(new PlainLabel(this)),
      m_title(new PlainLabel(this)), m_toggle(new QToolButton(this)), m_divider(new QWidget(this)),
      m_brief(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("batonBanner"));
    auto *column = new QVBoxLayout(this);
    // 12 by 9 inside, 6 below the drawn card.
    column->setContentsMargins(12, 9, 12, 9 + 6);
    column->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(m_symbol, 0, Qt::AlignVCenter);
    header->addWidget(m_title, 1, Qt::AlignVCenter);
    header->addSpacing(4);
    header->addWidget(m_toggle, 0, Qt::AlignVCenter);
    column->addLayout(header);
    column->addWidget(m_divider);
    column->addWidget(m_brief);

    m_title->setObjectName(QStringLiteral("batonBannerTitle"));
    m_title->setWordWrap(true);
    m_symbol->setAccessibleName(QString());
    m_toggle->setObjectName(QStringLiteral("batonBannerToggle"));
    m_toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toggle->setLayoutDirection(Qt::RightToLeft); // text first, then the chevron
    m_toggle->setAutoRaise(true);
    m_toggle->setCursor(Qt::PointingHandCursor);
    m_toggle->setFocusPolicy(Qt::StrongFocus);
    // The toggle only flips the state; setExpanded does the redraw.
    connect(m_toggle, &QToolButton::clicked, this, [this] { setExpanded(!m_expanded); });
    m_divider->setFixedHeight(1);
    m_divider->setAutoFillBackground(true);
    m_brief->setObjectName(QStringLiteral("batonBannerBrief"));
    m_brief->setReadOnly(true);
    m_brief->setFrameShape(QFrame::NoFrame);
    // The brief is shown as plain text, so its markdown appears unrendered.
    m_brief->setPlainText(m_banner.handoffMarkdown);
    m_brief->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_brief->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The same 240 cap that fitBrief applies when it sets the fixed height.
    m_brief->setMaximumHeight(240);
    m_brief->setAccessibleName(L("接力上下文"));
    paint::styleScrollBars(m_brief);
    // A vertical policy of Maximum keeps the banner no taller than its hint, so it shrinks back
    // when the brief is folded.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    refresh();
}

void HandoffBanner::setExpanded(bool expanded)
{
    // Setting the same value again skips the whole refresh.
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    refresh();
}

void HandoffBanner::refresh()
{
    const QColor accent = color(&Ink::accent);
    const QFont symbolFont = fonts::styledFont(14, FontWeight::semibold);
    // The symbol is sized to the title font's ascent so it sits level with the text. An ascent of
    // 13 gives a 13×13 label and a pixmap scaled by the device pixel ratio.
    const int side = QFontMetrics(symbolFont).ascent();
    m_symbol->setPixmap(
        Symbols::pixmap(QStringLiteral("bolt.horizontal.circle.fill"), accent, side, devicePixelRatioF()));
    m_symbol->setFixedSize(side, side);
    const QString title =
        L("由 {0} 接力至 {1}", handoffchain::fromName(m_banner), handoffchain::toName(m_banner));
    m_title->setText(title);
    m_title->setFont(fonts::styledFont(12.5, FontWeight::semibold));
    paint::setTextColor(m_title, color(&Ink::text));
    const QString toggleText = m_expanded ? L("收起接力上下文") : L("查看接力上下文");
    m_toggle->setText(toggleText);
    m_toggle->setAccessibleName(toggleText);
    m_toggle->setFont(fonts::styledFont(11, FontWeight::medium));
    m_toggle->setIcon(Symbols::icon(
        m_expanded ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"), accent, 11));
    // The accent is written as #AARRGGBB, so the text colour keeps any alpha the look gives the
    // accent.
    m_toggle->setStyleSheet(
        QStringLiteral("QToolButton { border: none; background: transparent; color: %1; }")
            .arg(accent.name(QColor::HexArgb)));
    QPalette dividerPalette = m_divider->palette();
    dividerPalette.setColor(QPalette::Window, color(&Ink::line));
    m_divider->setPalette(dividerPalette);
    m_brief->setFont(fonts::textRoleFont(TextRole::Kind::code));
    QPalette briefPalette = m_brief->palette();
    briefPalette.setColor(QPalette::Base, Qt::transparent);
    briefPalette.setColor(QPalette::Text, color(&Ink::muted));
    m_brief->setPalette(briefPalette);
    // The brief is measured before it is shown or hidden, so unfolding it shows the right height
    // at once.
    fitBrief();
    m_divider->setVisible(m_expanded);
    m_brief->setVisible(m_expanded);
    setAccessibleName(title);
    updateGeometry();
    update();
}

void HandoffBanner::fitBrief()
{
    // As tall as the wrapped brief needs, up to 240 points; longer briefs
    // scroll. The plain text layout measures its document in lines.
    const int width = std::max(40, this->width() - 24 - 2 * int(m_brief->document()->documentMargin()));
    m_brief->document()->setTextWidth(width);
    const qreal lines = m_brief->document()->size().height();
    // Three lines with a line spacing of 16 and a margin of 4 give int(48 + 8) + 8 + 4 = 68, below
    // the cap, so no scroll bar.
    const int height =
        int(lines * QFontMetrics(m_brief->font()).lineSpacing() + 2 * m_brief->document()->documentMargin()) +
        QFontMetrics(m_brief->font()).lineSpacing() / 2 + 4;
    m_brief->setFixedHeight(std::min(240, height));
    // A height of exactly 240 or more turns scrolling on.
    m_brief->setVerticalScrollBarPolicy(height < 240 ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

void HandoffBanner::resizeEvent(QResizeEvent *event)
{
    KitWidget::resizeEvent(event);
    // A width change rewraps the brief, so its height is measured again.
    fitBrief();
}

void HandoffBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The card leaves the bottom 6 points free, matching the extra 6 in the layout's bottom
    // margin.
    const QRectF card = QRectF(rect()).adjusted(0, 0, 0, -6);
    QColor fill = color(&Ink::surface);
    // Surface at 85% opacity, with the accent edge at 35% on the same 12-point radius.
    fill.setAlphaF(0.85f);
    paint::fill(painter, card, 12, fill);
    QColor edge = color(&Ink::accent);
    edge.setAlphaF(0.35f);
    paint::strokeInside(painter, card, 12, edge);
}

// ---- the chain bar

HandoffChainBar::HandoffChainBar(Transcript::HandoffChain chain, QList<HandoffTarget> targets,
                                 Actions actions, QWidget *parent)
    : KitWidget(parent), m_chain(std::move(chain)), m_targets(std::move(targets)),
      m_actions(std::move(actions)), m_symbol(new PlainLabel(this)), m_trail(new PlainLabel(this)),
      m_handoff(new popupmenus::MenuButton(this)), m_menu(new QMenu(this)), m_close(new QToolButton(this)),
      m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("handoffChainBar"));
    auto *row = new QHBoxLayout(this);
    // 16 outside (6 on top), then 14 leading, 8 trailing and 6 vertically inside.
    row->setContentsMargins(16 + 14, 6 + 6, 16 + 8, 6);
    row->setSpacing(8);
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    row->addWidget(m_trail, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(m_handoff, 0, Qt::AlignVCenter);
    row->addWidget(m_close, 0, Qt::AlignVCenter);

    m_trail->setObjectName(QStringLiteral("handoffChainTrail"));
    m_handoff->setObjectName(QStringLiteral("handoffChainHandoff"));
    popupmenus::attach(m_handoff, m_menu);
    m_handoff->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_handoff->setCursor(Qt::PointingHandCursor);
    m_handoff->setFocusPolicy(Qt::StrongFocus);
    m_menu->setObjectName(QStringLiteral("handoffChainMenu"));
    m_close->setObjectName(QStringLiteral("handoffChainClose"));
    m_close->setFixedSize(22, 22);
    m_close->setAutoRaise(true);
    m_close->setFocusPolicy(Qt::StrongFocus);
    m_close->setCursor(Qt::PointingHandCursor);
    // The timer is stopped first, so a later timeout cannot call close a second time.
    connect(m_close, &QToolButton::clicked, this, [this] {
        m_timer->stop();
        if (m_actions.close)
            m_actions.close();
    });
    // Single shot: a timeout calls close once per start.
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (m_actions.close)
            m_actions.close();
    });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    rebuildMenu();
    restartTimer();
    refresh();
}

void HandoffChainBar::setChain(Transcript::HandoffChain chain, QList<HandoffTarget> targets)
{
    m_chain = std::move(chain);
    m_targets = std::move(targets);
    rebuildMenu();
    // Only a new key (a new active segment) restarts the countdown.
    if (HandoffChainBarMemory::key(m_chain) != m_timerKey)
        restartTimer();
    refresh();
}

void HandoffChainBar::restartTimer()
{
    m_timerKey = HandoffChainBarMemory::key(m_chain);
    // shownForMs is a qint64, and QTimer::start takes an int, so the value is clamped; anything
    // larger waits INT_MAX milliseconds, about 24.8 days.
    m_timer->start(int(std::min<qint64>(handoffchain::shownForMs(), INT_MAX)));
}

void HandoffChainBar::rebuildMenu()
{
    // QMenu::clear deletes the actions the menu owns, and their connections go with them, so a
    // rebuild leaves no stale targets.
    m_menu->clear();
    const QColor text = Look::shared().color(&Ink::text);
    for (const HandoffTarget &target : m_targets) {
        QAction *action = m_menu->addAction(target.title);
        action->setObjectName(QStringLiteral("handoffChainTarget-") + target.id);
        // The id is captured by value, so each entry hands on to its own account.
        // m_actions.handoff is read when the entry is triggered.
        connect(action, &QAction::triggered, this, [this, id = target.id] {
            if (m_actions.handoff)
                m_actions.handoff(id);
        });
    }
    // The separator appears only when there are targets; with none, the menu holds only the
    // options entry.
    if (!m_targets.isEmpty())
        m_menu->addSeparator();
    QAction *options =
        m_menu->addAction(Symbols::icon(QStringLiteral("slider.horizontal.3"), text, 16), L("接力到…"));
    options->setObjectName(QStringLiteral("handoffChainOptions"));
    connect(options, &QAction::triggered, this, [this] {
        if (m_actions.options)
            m_actions.options();
    });
}

void HandoffChainBar::refresh()
{
    const QColor accent = color(&Ink::accent);
    const QFont font = fonts::styledFont(11, FontWeight::semibold);
    const int side = QFontMetrics(font).ascent();
    m_symbol->setPixmap(Symbols::pixmap(QStringLiteral("point.3.connected.trianglepath.dotted"), accent, side,
                                        devicePixelRatioF()));
    m_symbol->setFixedSize(side, side);
    const QString trail = handoffchain::label(m_chain);
    m_trail->setText(trail);
    m_trail->setFont(font);
    m_trail->setAccessibleName(trail);
    paint::setTextColor(m_trail, accent);
    m_handoff->setText(L("接力"));
    m_handoff->setAccessibleName(L("接力"));
    m_handoff->setFont(font);
    m_handoff->setIcon(Symbols::icon(QStringLiteral("arrow.triangle.swap"), accent, side));
    QColor capsule = accent;
    capsule.setAlphaF(0.14f);
    // The menu indicator is emptied so the capsule shows only its icon and text.
    m_handoff->setStyleSheet(
        QStringLiteral("QToolButton { border: none; border-radius: 10px; padding: 4px 9px; background: %1; "
                       "color: %2; } QToolButton::menu-indicator { image: none; width: 0; }")
            .arg(capsule.name(QColor::HexArgb), accent.name(QColor::HexArgb)));
    m_close->setIcon(Symbols::icon(QStringLiteral("xmark"), color(&Ink::muted), 10));
    m_close->setAccessibleName(L("关闭提示"));
    m_close->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    QPalette menuPalette = Look::shared().widgetPalette();
    m_menu->setPalette(menuPalette);
    setAccessibleName(trail);
    update();
}

void HandoffChainBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), color(&Ink::paper));
    // The whole bar is filled with paper, then a rounded surface is drawn inset by 16 at the sides
    // and 6 on top, matching the layout margins.
    const QRectF inner = QRectF(rect()).adjusted(16, 6, -16, 0);
    paint::fill(painter, inner, 10, color(&Ink::surface));
}
