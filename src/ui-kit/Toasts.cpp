/*
 * ToastHost floats a dark card over another widget and shows the toast held in m_toast. refresh()
 * restyles and places the card, and the binding is cleared when the action is pressed, when the
 * timer runs out, when the covered widget hides or when the host is destroyed. Each newly shown
 * toast id starts one toastExpiry coroutine and, unless motion is reduced, a fade-and-slide
 * animation; a refresh for the id already shown only restyles. StatusPill sizes itself from its
 * text and optional symbol and paints a tone-coloured capsule, and WaitingPill picks its pill's
 * label from its kind. Banner lays out a tone-coloured block with a symbol, a bold line and an
 * optional detail.
 */
#include "ui-kit/Toasts.h"

#include "platform/Clock.h"
#include "text/Localization.h"
#include "ui-kit/Fonts.h"
#include "ui-kit/Paint.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/Symbols.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

// Holds the host only through a QPointer, so a host destroyed during the sleep is never touched;
// after waking it passes its own id to clearIfShown, which compares it with whatever the binding
// holds by then.
QCoro::Task<> toastExpiry(QPointer<ToastHost> host, QUuid id)
{
    // The wait is counted from the refresh that first showed this id.
    co_await Clock::shared().sleep(ToastHost::kVisibleSeconds);
    if (host)
        host->clearIfShown(id);
}

ToastHost::ToastHost(QWidget *over, Binding<std::optional<KitToast>> toast, int bottomInset)
    : KitWidget(over), m_over(over), m_toast(std::move(toast)), m_bottomInset(bottomInset),
      m_symbol(new PlainLabel(this)), m_message(new PlainLabel(this)), m_action(new QPushButton(this))
{
    setObjectName(QStringLiteral("toast"));
    auto *row = new QHBoxLayout(this);
    // Each margin is the card's inset from paintEvent (16 at the sides, 4 on top, 14 below, room
    // for the shadow) plus the padding inside the card: 14 left, 10 right, 4 top and bottom.
    row->setContentsMargins(14 + 16, 4 + 4, 10 + 16, 4 + 14);
    row->setSpacing(12);
    auto *label = new QHBoxLayout;
    label->setSpacing(8);
    label->addWidget(m_symbol, 0, Qt::AlignVCenter);
    label->addWidget(m_message, 1);
    row->addLayout(label, 1);
    row->addSpacing(4);
    row->addWidget(m_action, 0, Qt::AlignVCenter);
    m_message->setWordWrap(true);
    m_message->setObjectName(QStringLiteral("toastMessage"));
    m_action->setFlat(true);
    m_action->setCursor(Qt::PointingHandCursor);
    m_action->setMinimumHeight(44);
    // The toast is copied out of the binding before its action runs; the slot is then cleared and
    // refresh() hides the host and forgets the shown id.
    connect(m_action, &QPushButton::clicked, this, [this] {
        const std::optional<KitToast> toast = m_toast.get();
        if (toast && toast->action)
            toast->action();
        m_toast.set(std::nullopt);
        refresh();
    });
    // Watching the covered widget lets the host follow its resizes and end the toast when it
    // hides, see eventFilter.
    over->installEventFilter(this);
    // Starts hidden; the refresh that follows shows it at once if the binding already holds a
    // toast.
    hide();
    refresh();
}

ToastHost::~ToastHost()
{
    // Leaving the screen ends the toast: the owner's slot must not keep it.
    if (m_shownId) {
        // Only the toast this host put on screen is cleared; if the binding meanwhile holds a
        // different id, that toast is left in place.
        const std::optional<KitToast> toast = m_toast.get();
        if (toast && toast->id == *m_shownId)
            m_toast.set(std::nullopt);
    }
}

void ToastHost::refresh()
{
    const std::optional<KitToast> toast = m_toast.get();
    const Look &look = this->look();
    // Forgetting the shown id here makes the next toast, even one with the same id, count as new
    // and get its own timer and entrance.
    if (!toast) {
        m_shownId.reset();
        hide();
        return;
    }
    const QColor foreground = look.color(&Ink::paper);
    const QFont font = fonts::textRoleFont(TextRole::Kind::preview);
    m_message->setFont(font);
    m_message->setText(toast->message);
    // Caps the message at two lines plus 2 px, so long text wraps once and the rest is clipped.
    m_message->setMaximumHeight(QFontMetrics(font).lineSpacing() * 2 + 2);
    paint::setTextColor(m_message, foreground);
    // The symbol is drawn at the font's ascent plus 2 px, in the same paper colour as the message.
    const int side = QFontMetrics(font).ascent() + 2;
    m_symbol->setPixmap(
        Symbols::pixmap(toast->symbol, foreground, side, devicePixelRatioF(), look.color(&Ink::text)));
    m_action->setVisible(toast->showsAction());
    m_action->setObjectName(toast->actionIdentifier);
    // With no title the button gets an empty text; whether it shows at all comes from
    // showsAction().
    m_action->setText(toast->actionTitle.value_or(QString()));
    QFont actionFont = font;
    actionFont.setWeight(QFont::Medium);
    m_action->setFont(actionFont);
    // The action stands out on the dark toast in the brand's dark-mode colour.
    const QColor actionColor = look.dark() ? look.ink().brand.light : look.ink().brand.dark;
    m_action->setStyleSheet(
        QStringLiteral("QPushButton{border:none;background:transparent;color:%1;padding:0 4px;}")
            .arg(actionColor.name()));
    // A repeated refresh for the id already shown restyles and re-places the card but restarts
    // neither the timer nor the entrance.
    const bool isNew = !m_shownId || *m_shownId != toast->id;
    m_shownId = toast->id;
    // place() comes before show(), so the host appears already at its final geometry; raise() puts
    // it above its siblings.
    place();
    show();
    raise();
    if (isNew) {
        expireLater(toast->id);
        // Any running entrance is stopped first, so a toast that replaces another starts again
        // from the start values.
        if (m_animation)
            m_animation->stop();
        if (!look.reduceMotion()) {
            delete m_animation;
            // Over 280 ms the opacity goes from 0 to 1 and the downward offset from 24 to 0 px; at
            // the value 0.5 the card is half opaque and 12 px low.
            m_animation = new QVariantAnimation(this);
            m_animation->setDuration(280);
            m_animation->setStartValue(0.0);
            m_animation->setEndValue(1.0);
            m_animation->setEasingCurve(QEasingCurve::OutCubic);
            connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
                m_opacity = value.toDouble();
                m_slide = (1.0 - m_opacity) * 24;
                update();
            });
            m_animation->start();
        } else {
            // With reduced motion the card appears at full opacity and in place at once.
            m_opacity = 1.0;
            m_slide = 0;
        }
    }
    update();
}

void ToastHost::expireLater(QUuid id)
{
    toastExpiry(QPointer<ToastHost>(this), id);
}

void ToastHost::clearIfShown(QUuid id)
{
    const std::optional<KitToast> toast = m_toast.get();
    if (toast && toast->id == id) {
        m_toast.set(std::nullopt);
        refresh();
    }
}

void ToastHost::place()
{
    // The host is centred across the covered widget and is at most 552 px wide (a 520 px card plus
    // the 16 px side insets); it is narrower only when the widget is.
    const int available = m_over->width();
    const int width = std::min(520 + 32, available);
    // Activating the layout first makes heightForWidth reflect the texts refresh() just set. If it
    // reports nothing, the size hint is used, and the height never drops below 66 (a 48 px card
    // plus its insets).
    layout()->activate();
    const int height =
        std::max(48 + 4 + 14, heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height());
    // The +14 lets the bottom shadow inset hang below the inset line, so the card itself ends on
    // it: over an 800×600 widget with the 76 inset and a 66 px host, x = 124, y = 472 and the
    // card's bottom edge is at 524 = 600 − 76.
    setGeometry((available - width) / 2, m_over->height() - m_bottomInset - height + 14, width, height);
}

bool ToastHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_over) {
        // Resizes re-place the host only while a toast is shown; a hidden host keeps its old
        // geometry until the next refresh.
        if (event->type() == QEvent::Resize && m_shownId)
            place();
        // When the covered widget hides, the shown id goes to clearIfShown, whose refresh resets
        // m_shownId and hides the host.
        if (event->type() == QEvent::Hide && m_shownId) {
            const QUuid id = *m_shownId;
            clearIfShown(id);
        }
    }
    return KitWidget::eventFilter(watched, event);
}

void ToastHost::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Opacity and offset apply to the whole painter, so the shadow and card fade and slide
    // together; the labels and button are child widgets and are not affected by them.
    painter.setOpacity(m_opacity);
    painter.translate(0, m_slide);
    // The card is the rect inset by the same 16/4/16/14 that the layout margins include.
    const QRectF card = QRectF(rect()).adjusted(16, 4, -16, -14);
    paint::shadow(painter, paint::rounded(card, 14), 0.18 * 0.5, 14, QPointF(0, 6));
    // The card is filled in the text ink, the reverse of the paper colour used for its message and
    // symbol.
    paint::fill(painter, card, 14, color(&Ink::text));
}

StatusPill::StatusPill(const QString &text, Tone tone, const std::optional<QString> &symbol, QWidget *parent)
    : KitWidget(parent), m_text(text), m_tone(tone), m_symbol(symbol)
{
    // The fixed policy plus refresh's setFixedSize keep the pill exactly the size of its content;
    // setText sizes it again.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    refresh();
}

void StatusPill::setText(const QString &text)
{
    m_text = text;
    refresh();
}

namespace {
// Shared by sizeHint and paintEvent, so the text that is measured and the text that is drawn use
// the same font.
QFont pillFont()
{
    QFont font = fonts::textRoleFont(TextRole::Kind::metadata);
    font.setWeight(QFont::DemiBold);
    return font;
}
} // namespace

QSize StatusPill::sizeHint() const
{
    const QFontMetricsF metrics(pillFont());
    // Adds 7 px of padding on each side of the text; a symbol adds 0.85 of the ascent plus a 3 px
    // gap. The height is the line height plus 5, and both are rounded up.
    qreal width = 7 + metrics.horizontalAdvance(m_text) + 7;
    if (m_symbol)
        width += metrics.ascent() * 0.85 + 3;
    return QSize(int(std::ceil(width)), int(std::ceil(metrics.height() + 5)));
}

void StatusPill::refresh()
{
    setFixedSize(sizeHint());
    update();
}

void StatusPill::paintEvent(QPaintEvent *)
{
    // The tone resolves to a background and a foreground ink; the capsule fills the whole rect.
    const auto [background, foreground] = look().ink().colors(m_tone);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(look().color(background));
    painter.drawPath(paint::capsule(rect()));
    const QFont font = pillFont();
    const QFontMetricsF metrics(font);
    qreal x = 7;
    const QColor fg = look().color(foreground);
    if (m_symbol) {
        // Uses the same geometry as sizeHint: the symbol starts at x = 7 and is centred
        // vertically, and the text starts 3 px after it.
        const int side = int(metrics.ascent() * 0.85);
        painter.drawPixmap(
            QPointF(x, (height() - side) / 2.0),
            Symbols::pixmap(*m_symbol, fg, side, devicePixelRatioF(), look().color(background)));
        x += side + 3;
    }
    painter.setFont(font);
    painter.setPen(fg);
    painter.drawText(QRectF(x, 0, width() - x, height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
}

WaitingPill::WaitingPill(const QString &kind, QWidget *parent)
    : StatusPill(label(kind), Tone::brand, QStringLiteral("hand.raised.fill"), parent), m_kind(kind)
{
    setObjectName(QStringLiteral("waiting-") + kind);
}

QString WaitingPill::label(const QString &kind)
{
    // Only the kind "question" gets the first label; every other kind, empty included, gets the
    // second.
    return kind == u"question" ? L("待回答") : L("待批准");
}

void WaitingPill::refresh()
{
    // The label is ours: it follows the language.
    if (!m_kind.isNull() && text() != label(m_kind)) {
        setText(label(m_kind));
        return;
    }
    StatusPill::refresh();
}

Banner::Banner(const QString &text, const std::optional<QString> &detail, Tone tone, const QString &symbol,
               QWidget *parent)
    : KitWidget(parent), m_tone(tone), m_symbolName(symbol), m_symbol(new PlainLabel(this)),
      m_text(new PlainLabel(text, this)), m_detail(new PlainLabel(detail.value_or(QString()), this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 9, 12, 9);
    row->setSpacing(8);
    row->addWidget(m_symbol, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(1);
    column->addWidget(m_text);
    column->addWidget(m_detail);
    row->addLayout(column, 1);
    m_text->setWordWrap(true);
    m_detail->setWordWrap(true);
    m_text->setObjectName(QStringLiteral("bannerText"));
    m_detail->setObjectName(QStringLiteral("bannerDetail"));
    // Whether the detail shows is decided once, here, from its initial text.
    m_detail->setVisible(showsDetail());
    // Takes the full width but no more height than the wrapped text needs.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    refresh();
}

bool Banner::showsDetail() const
{
    return !m_detail->text().isEmpty();
}

void Banner::refresh()
{
    // Of the tone's pair, second is the foreground for both texts and the symbol, and first is the
    // background that paintEvent fills.
    const auto foreground = look().color(look().ink().colors(m_tone).second);
    QFont textFont = fonts::textRoleFont(TextRole::Kind::preview);
    textFont.setWeight(QFont::DemiBold);
    m_text->setFont(textFont);
    paint::setTextColor(m_text, foreground);
    m_detail->setFont(fonts::textRoleFont(TextRole::Kind::metadata));
    QColor detailColor = foreground;
    // The detail line is the foreground at 85% alpha.
    detailColor.setAlphaF(0.85f);
    paint::setTextColor(m_detail, detailColor);
    const int side = QFontMetrics(textFont).ascent() + 1;
    m_symbol->setPixmap(Symbols::pixmap(m_symbolName, foreground, side, devicePixelRatioF(),
                                        look().color(look().ink().colors(m_tone).first)));
    // The symbol box is one line of the bold text tall and top-aligned in the row, so the symbol
    // lines up with the first line however far the text wraps.
    m_symbol->setFixedSize(side, QFontMetrics(textFont).height());
    update();
}

void Banner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The fill has rounded corners of radius 12 and no shadow.
    paint::fill(painter, rect(), 12, look().color(look().ink().colors(m_tone).first));
}
