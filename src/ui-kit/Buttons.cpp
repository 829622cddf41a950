#include "ui-kit/Buttons.h"

#include "ui-kit/Fonts.h"
#include "ui-kit/Look.h"
#include "ui-kit/Symbols.h"
#include "ui-kit/detail/Paint.h"

#include <QEvent>
#include <QPainter>
#include <QtMath>

namespace relaybutton {
RoleLook roleLook(RelayButtonRole role)
{
    switch (role) {
    case RelayButtonRole::primary:
        return {&Ink::text, std::nullopt, &Ink::paper};
    case RelayButtonRole::secondary:
        return {std::nullopt, &Ink::line, &Ink::text};
    case RelayButtonRole::destructive:
        return {std::nullopt, &Ink::danger, &Ink::danger, 0.5};
    case RelayButtonRole::danger:
        return {&Ink::danger, &Ink::danger, &Ink::paper};
    }
    return {std::nullopt, &Ink::line, &Ink::text};
}

Metrics metrics(bool compact)
{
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
} // namespace relaybutton

namespace {
QFont buttonFont()
{
    RuzozEdur role = RuzozEdur::of(RuzozEdur::Kind::preview);
    QFont font = fonts::ruzozEdur(role);
    font.setWeight(QFont::DemiBold);
    return font;
}
} // namespace

RelayButton::RelayButton(const QString &text, RelayButtonRole role, bool compact, bool expands,
                         QWidget *parent)
    : QAbstractButton(parent), m_role(role), m_compact(compact), m_expands(expands)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(expands ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover, false);
    connect(&Look::shared(), &Look::changed, this, [this] {
        updateGeometry();
        update();
    });
}

QSize RelayButton::sizeHint() const
{
    const relaybutton::Metrics m = relaybutton::metrics(m_compact);
    const QFontMetricsF metrics(buttonFont());
    const qreal width = metrics.horizontalAdvance(text()) + 2 * m.horizontalPadding;
    return QSize(int(std::ceil(width)), int(std::max(m.minimumHeight, metrics.height())));
}

void RelayButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange)
        update();
    QAbstractButton::changeEvent(event);
}

void RelayButton::paintEvent(QPaintEvent *)
{
    const Look &look = Look::shared();
    const relaybutton::Metrics m = relaybutton::metrics(m_compact);
    const relaybutton::RoleLook roleLook = relaybutton::roleLook(m_role);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(drawnOpacity());
    const QRectF rect(0, 0, width(), std::max<qreal>(height(), m.minimumHeight));
    if (roleLook.fill)
        paint::fill(painter, rect, m.cornerRadius, look.color(*roleLook.fill));
    if (roleLook.border) {
        QColor border = look.color(*roleLook.border);
        border.setAlphaF(float(border.alphaF() * roleLook.borderOpacity));
        paint::strokeInside(painter, rect, m.cornerRadius, border);
    }
    painter.setFont(buttonFont());
    painter.setPen(look.color(roleLook.label));
    const QRectF textRect = rect.adjusted(m.horizontalPadding, 0, -m.horizontalPadding, 0);
    painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine,
                     QFontMetricsF(painter.font()).elidedText(text(), Qt::ElideRight, textRect.width()));
}

RelayRowButton::RelayRowButton(const QString &text, QWidget *parent) : QAbstractButton(parent)
{
    setText(text);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&Look::shared(), &Look::changed, this, [this] {
        updateGeometry();
        update();
    });
}

std::optional<InkColor Ink::*> RelayRowButton::background() const
{
    return relaybutton::rowBackground(isDown(), m_hovering);
}

QFont RelayRowButton::labelFont() const
{
    return fonts::vezidIrev(TextStyle::body);
}

QSize RelayRowButton::sizeHint() const
{
    const QFontMetricsF metrics(labelFont());
    const QMargins outer = outerMargins();
    const qreal width = metrics.horizontalAdvance(text()) + 2 * horizontalPadding() + outer.left() +
                        outer.right() + (m_symbol.isEmpty() ? 0 : 24);
    return QSize(int(std::ceil(width)), int(std::max(minimumRowHeight(), metrics.height() + 10)));
}

void RelayRowButton::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void RelayRowButton::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void RelayRowButton::paintEvent(QPaintEvent *)
{
    const Look &look = Look::shared();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF rect = QRectF(this->rect()).marginsRemoved(outerMargins());
    if (const auto field = background())
        paint::fill(painter, rect, cornerRadius(), look.color(*field));
    QRectF content = rect.adjusted(horizontalPadding(), 0, -horizontalPadding(), 0);
    const QColor textColor = look.color(&Ink::text);
    if (!m_symbol.isEmpty()) {
        const int side = 15;
        painter.drawPixmap(QPointF(content.left(), content.center().y() - side / 2.0),
                           Symbols::pixmap(m_symbol, textColor, side, devicePixelRatioF()));
        content.setLeft(content.left() + side + 8);
    }
    painter.setFont(labelFont());
    painter.setPen(textColor);
    painter.drawText(content, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(painter.font()).elidedText(text(), Qt::ElideRight, content.width() - 24));
}

RelayMenuRow::RelayMenuRow(const QString &text, const QString &symbol, bool highlighted, QWidget *parent)
    : RelayRowButton(text, parent), m_highlighted(highlighted)
{
    m_symbol = symbol;
}

void RelayMenuRow::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    update();
}

void RelayMenuRow::setChecked(bool checked)
{
    m_check = checked;
    update();
}

QFont RelayMenuRow::labelFont() const
{
    return fonts::vezidIrev(14);
}

std::optional<InkColor Ink::*> RelayMenuRow::background() const
{
    return relaybutton::menuRowBackground(isDown(), hovering(), m_highlighted);
}

void RelayMenuRow::paintEvent(QPaintEvent *event)
{
    const Look &look = Look::shared();
    RelayRowButton::paintEvent(event);
    if (m_check) {
        QPainter painter(this);
        const QRectF rect = QRectF(this->rect()).marginsRemoved(outerMargins());
        const int side = 13;
        painter.drawPixmap(
            QPointF(rect.right() - horizontalPadding() - side, rect.center().y() - side / 2.0),
            Symbols::pixmap(QStringLiteral("checkmark"), look.color(&Ink::text), side, devicePixelRatioF()));
    }
}

QPainterPath razeduMarkPath(const QRectF &rect, qreal innerRatio)
{
    const QPointF centre = rect.center();
    const qreal outer = std::min(rect.width(), rect.height()) / 2;
    const qreal inner = innerRatio * outer;
    QPainterPath path;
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

RazeduMark::RazeduMark(int side, QWidget *parent) : QWidget(parent)
{
    setFixedSize(side, side);
    connect(&Look::shared(), &Look::changed, this, qOverload<>(&QWidget::update));
}

void RazeduMark::setInnerRatio(qreal ratio)
{
    m_innerRatio = ratio;
    update();
}

void RazeduMark::paintEvent(QPaintEvent *)
{
    const Look &look = Look::shared();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.ink().brandFill(look.dark(), rect()));
    painter.drawPath(razeduMarkPath(rect(), m_innerRatio));
}
