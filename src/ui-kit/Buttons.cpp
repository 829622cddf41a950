/*
 * Draws the kit's buttons with QPainter using palette fields of the shared Look. Pure helpers in
 * kitbutton turn a role, a size or a press/hover state into colours and metrics, and the widgets
 * call them on every paint and size query. KitButton fills and strokes a rounded rectangle for
 * each role. KitRowButton paints an optional background, a symbol and an elided label through
 * virtual geometry and background hooks, which MenuRow overrides before adding a check mark. Each
 * widget re-lays out and repaints when Look emits changed. productMarkPath builds the star that
 * ProductMark fills.
 */
#include "ui-kit/Buttons.h"

#include "ui-kit/Fonts.h"
#include "ui-kit/Look.h"
#include "ui-kit/Paint.h"
#include "ui-kit/Symbols.h"

#include <QEvent>
#include <QPainter>
#include <QtMath>

namespace kitbutton {
RoleLook roleLook(ButtonRole role)
{
    switch (role) {
    case ButtonRole::primary:
        // Primary is inverted: it fills with text ink and draws its label in paper.
        return {&Ink::text, std::nullopt, &Ink::paper};
    case ButtonRole::secondary:
        return {std::nullopt, &Ink::line, &Ink::text};
    case ButtonRole::destructive:
        // Destructive has no fill, only a half-opacity danger border and danger text.
        return {std::nullopt, &Ink::danger, &Ink::danger, 0.5};
    case ButtonRole::danger:
        return {&Ink::danger, &Ink::danger, &Ink::paper};
    }
    // Reached only for a value outside the enumeration; it gives the secondary look.
    return {std::nullopt, &Ink::line, &Ink::text};
}

Metrics metrics(bool compact)
{
    // Fields are cornerRadius, minimumHeight, horizontalPadding: compact is radius 9, height 32,
    // padding 12; regular is 12, 44, 16.
    return compact ? Metrics{9, 32, 12} : Metrics{12, 44, 16};
}

qreal opacity(bool enabled, bool pressed)
{
    if (!enabled)
        return 0.45;
    return pressed ? 0.78 : 1.0;
}

std::optional<InkColor Ink::*> rowBackground(bool pressed, bool hovering)
{
    // Pressed is checked before hovering, so a pressed row under the cursor shows selected.
    if (pressed)
        return &Ink::selected;
    if (hovering)
        return &Ink::surface;
    return std::nullopt;
}

std::optional<InkColor Ink::*> menuRowBackground(bool pressed, bool hovering, bool highlighted)
{
    if (pressed)
        return &Ink::selected;
    if (hovering || highlighted)
        return &Ink::surface;
    return std::nullopt;
}
} // namespace kitbutton

namespace {
QFont buttonFont()
{
    // The same semibold preview font is used for measuring and for drawing, so the size hint fits
    // the painted label.
    TextRole role = TextRole::of(TextRole::Kind::preview);
    QFont font = fonts::textRoleFont(role);
    font.setWeight(QFont::DemiBold);
    return font;
}
} // namespace

KitButton::KitButton(const QString &text, ButtonRole role, bool compact, bool expands, QWidget *parent)
    : QAbstractButton(parent), m_role(role), m_compact(compact), m_expands(expands)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(expands ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Hover events are off because the button's drawing depends only on the enabled and pressed
    // states.
    setAttribute(Qt::WA_Hover, false);
    connect(&Look::shared(), &Look::changed, this, [this] {
        updateGeometry();
        update();
    });
}

QSize KitButton::sizeHint() const
{
    const kitbutton::Metrics m = kitbutton::metrics(m_compact);
    const QFontMetricsF metrics(buttonFont());
    const qreal width = metrics.horizontalAdvance(text()) + 2 * m.horizontalPadding;
    // Width is the text advance plus padding on both sides; e.g. 80 px of text in a regular button
    // gives 80 + 2 × 16 = 112. Height is at least 44 (32 compact) or the font's line height.
    return QSize(int(std::ceil(width)), int(std::max(m.minimumHeight, metrics.height())));
}

void KitButton::changeEvent(QEvent *event)
{
    // Enabling or disabling changes the drawn opacity (0.45 when disabled), so the button must
    // repaint.
    if (event->type() == QEvent::EnabledChange)
        update();
    QAbstractButton::changeEvent(event);
}

void KitButton::paintEvent(QPaintEvent *)
{
    const Look &look = Look::shared();
    const kitbutton::Metrics m = kitbutton::metrics(m_compact);
    const kitbutton::RoleLook roleLook = kitbutton::roleLook(m_role);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(drawnOpacity());
    // The shape keeps the minimum height even when the widget is shorter.
    const QRectF rect(0, 0, width(), std::max<qreal>(height(), m.minimumHeight));
    if (roleLook.fill)
        paint::fill(painter, rect, m.cornerRadius, look.color(*roleLook.fill));
    if (roleLook.border) {
        QColor border = look.color(*roleLook.border);
        // Border opacity scales the colour's own alpha; an opaque danger border at 0.5 ends up at
        // alpha 0.5.
        border.setAlphaF(float(border.alphaF() * roleLook.borderOpacity));
        paint::strokeInside(painter, rect, m.cornerRadius, border);
    }
    painter.setFont(buttonFont());
    painter.setPen(look.color(roleLook.label));
    const QRectF textRect = rect.adjusted(m.horizontalPadding, 0, -m.horizontalPadding, 0);
    // The label is elided to the padded width, so long text ends in an ellipsis instead of running
    // into the padding.
    painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine,
                     QFontMetricsF(painter.font()).elidedText(text(), Qt::ElideRight, textRect.width()));
}

KitRowButton::KitRowButton(const QString &text, QWidget *parent) : QAbstractButton(parent)
{
    setText(text);
    // Unlike KitButton, rows need hover events to keep m_hovering up to date for their background.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&Look::shared(), &Look::changed, this, [this] {
        updateGeometry();
        update();
    });
}

std::optional<InkColor Ink::*> KitRowButton::background() const
{
    return kitbutton::rowBackground(isDown(), m_hovering);
}

QFont KitRowButton::labelFont() const
{
    return fonts::styledFont(TextStyle::body);
}

QSize KitRowButton::sizeHint() const
{
    const QFontMetricsF metrics(labelFont());
    const QMargins outer = outerMargins();
    // A symbol adds 24 to the width.
    const qreal width = metrics.horizontalAdvance(text()) + 2 * horizontalPadding() + outer.left() +
                        outer.right() + (m_symbol.isEmpty() ? 0 : 24);
    // Height is the larger of minimumRowHeight and the line height plus 10.
    return QSize(int(std::ceil(width)), int(std::max(minimumRowHeight(), metrics.height() + 10)));
}

void KitRowButton::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void KitRowButton::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void KitRowButton::paintEvent(QPaintEvent *)
{
    const Look &look = Look::shared();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Outer margins inset the painted rectangle, so MenuRow's rounded background stands 6 px in
    // from each side.
    const QRectF rect = QRectF(this->rect()).marginsRemoved(outerMargins());
    if (const auto field = background())
        paint::fill(painter, rect, cornerRadius(), look.color(*field));
    QRectF content = rect.adjusted(horizontalPadding(), 0, -horizontalPadding(), 0);
    const QColor textColor = look.color(&Ink::text);
    if (!m_symbol.isEmpty()) {
        const int side = 15;
        painter.drawPixmap(QPointF(content.left(), content.center().y() - side / 2.0),
                           Symbols::pixmap(m_symbol, textColor, side, devicePixelRatioF()));
        // The label starts after the 15 px symbol and an 8 px gap.
        content.setLeft(content.left() + side + 8);
    }
    painter.setFont(labelFont());
    painter.setPen(textColor);
    painter.drawText(content, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(painter.font()).elidedText(text(), Qt::ElideRight, content.width() - 24));
}

MenuRow::MenuRow(const QString &text, const QString &symbol, bool highlighted, QWidget *parent)
    : KitRowButton(text, parent), m_highlighted(highlighted)
{
    // The symbol is set here because the base constructor takes only text and parent.
    m_symbol = symbol;
}

void MenuRow::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    update();
}

void MenuRow::setChecked(bool checked)
{
    m_check = checked;
    update();
}

QFont MenuRow::labelFont() const
{
    // Menu rows pass 14 to styledFont instead of using the body style.
    return fonts::styledFont(14);
}

std::optional<InkColor Ink::*> MenuRow::background() const
{
    return kitbutton::menuRowBackground(isDown(), hovering(), m_highlighted);
}

void MenuRow::paintEvent(QPaintEvent *event)
{
    const Look &look = Look::shared();
    KitRowButton::paintEvent(event);
    // The check mark uses a second painter after the base paint has finished, so it lands on top
    // of the background and label.
    if (m_check) {
        QPainter painter(this);
        const QRectF rect = QRectF(this->rect()).marginsRemoved(outerMargins());
        const int side = 13;
        // Right-aligned inside the horizontal padding and centred vertically.
        painter.drawPixmap(
            QPointF(rect.right() - horizontalPadding() - side, rect.center().y() - side / 2.0),
            Symbols::pixmap(QStringLiteral("checkmark"), look.color(&Ink::text), side, devicePixelRatioF()));
    }
}

QPainterPath productMarkPath(const QRectF &rect, qreal innerRatio)
{
    const QPointF centre = rect.center();
    // Radius is half the shorter side, so the tips touch the shorter sides.
    const qreal outer = std::min(rect.width(), rect.height()) / 2;
    const qreal inner = innerRatio * outer;
    QPainterPath path;
    // The sixteen vertices sit 22.5 degrees apart, starting straight up at -90 degrees. Even k is
    // an outer tip and odd k an inner notch, which gives eight points; e.g. k = 4 is at 0 degrees,
    // the right tip.
    for (int k = 0; k < 16; ++k) {
        const qreal angle = qDegreesToRadians(-90.0 + k * 22.5);
        const qreal distance = k % 2 == 0 ? outer : inner;
        const QPointF point(centre.x() + distance * std::cos(angle), centre.y() + distance * std::sin(angle));
        if (k == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    path.closeSubpath();
    return path;
}

ProductMark::ProductMark(int side, QWidget *parent) : QWidget(parent)
{
    setFixedSize(side, side);
    connect(&Look::shared(), &Look::changed, this, qOverload<>(&QWidget::update));
}

void ProductMark::setInnerRatio(qreal ratio)
{
    m_innerRatio = ratio;
    update();
}

void ProductMark::paintEvent(QPaintEvent *)
{
    const Look &look = Look::shared();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The brand fill depends on dark mode and on the widget's rectangle.
    painter.setBrush(look.ink().brandFill(look.dark(), rect()));
    painter.drawPath(productMarkPath(rect(), m_innerRatio));
}
