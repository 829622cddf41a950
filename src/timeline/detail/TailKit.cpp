/*
 * Provides the small drawing kit the timeline's tail widgets share: role fonts, palette-coloured
 * symbol labels, a height-for-width column, a drawn text, a plain button, a rounded panel, a
 * fade-in and a focus ring. Text, PlainButton and Panel keep a pointer to an Ink member and
 * resolve it each time they paint, while symbol resolves its colour once into a pixmap. The first
 * Text constructed installs an accessibility factory, so a screen reader gets the whole text even
 * when the text is cut on screen. PlainButton records in focusInEvent whether focus came from the
 * keyboard, and paintEvent draws the ring only then.
 */
#include "timeline/detail/TailKit.h"

#include "ui-kit/Fonts.h"
#include "ui-kit/KitAccessible.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/Symbols.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QTextLayout>
#include <cmath>

namespace {
// A drawn text as a screen reader meets it: static text named by the whole
// of what it shows, unless it was given a name of its own.
class TextAccessible final : public KitAccessibleWidget
{
public:
    explicit TextAccessible(QWidget *text) : KitAccessibleWidget(text, QAccessible::StaticText) {}
    QString text(QAccessible::Text kind) const override
    {
        // A text already gone reads as nothing.
        const auto *shown = qobject_cast<const tailkit::Text *>(target());
        if (!shown)
            return {};
        // A name set with setAccessibleName wins; only an empty Name falls back to the shown text,
        // and every other kind is left to the base class.
        const QString own = KitAccessibleWidget::text(kind);
        if (kind != QAccessible::Name || !own.isEmpty())
            return own;
        return shown->text();
    }
};

QAccessibleInterface *textInterface(const QString &className, QObject *object)
{
    // Returning nullptr for any other class lets Qt try its other factories and its default
    // interfaces.
    if (className == QLatin1String("tailkit::Text") && object && object->isWidgetType())
        return new TextAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

void installTextAccessibility()
{
    // The static's initializer runs once per process, so however many Text widgets are built the
    // factory is installed a single time.
    static const bool installed = [] {
        QAccessible::installFactory(textInterface);
        return true;
    }();
    Q_UNUSED(installed);
}
} // namespace

namespace tailkit {

QFont role(TextRole::Kind kind, std::optional<FontWeight> weight)
{
    QFont font = fonts::textRoleFont(kind);
    if (weight)
        font.setWeight(fonts::nativeWeight(*weight));
    return font;
}

QLabel *symbol(const QString &name, InkColor Ink::*field, int side, QWidget *parent, int frame,
               double opacity)
{
    auto *l = new PlainLabel(parent);
    l->setPixmap(Symbols::pixmap(name, ink(field, opacity), side));
    l->setAlignment(Qt::AlignCenter);
    // Width is the frame when one is given, else the side; the height is always the side, so a
    // 16-point symbol in a 24 frame is 24 by 16.
    l->setFixedSize(frame > 0 ? frame : side, side);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

void clear(QLayout *layout)
{
    // takeAt(0) until it returns null empties the layout front to back. Removing a layout item
    // does not delete its widget, hence the explicit delete. A nested layout is emptied first and
    // then deleted as the item itself.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            delete widget;
        else if (QLayout *inner = item->layout())
            clear(inner);
        delete item;
    }
}

void Column::setWidest(int widest)
{
    m_widest = widest;
    invalidate();
}

int Column::heightForWidth(int width) const
{
    // A width above the cap is measured as the cap: with widest 600, heightForWidth(900) returns
    // the height at 600.
    if (m_widest > 0)
        width = std::min(width, m_widest);
    if (QVBoxLayout::hasHeightForWidth())
        return QVBoxLayout::heightForWidth(width);
    // When no child depends on the width, the hint height is returned instead of the base class's
    // answer for a layout without height-for-width.
    return sizeHint().height();
}

bool keyboardFocus(Qt::FocusReason reason)
{
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
           reason == Qt::ShortcutFocusReason;
}

void showItems(QLayout *layout)
{
    for (int i = 0; i < layout->count(); ++i)
        if (QWidget *widget = layout->itemAt(i)->widget())
            widget->show();
}

Text::Text(const QString &text, const QFont &font, InkColor Ink::*field, QWidget *parent)
    : QWidget(parent), m_text(text), m_field(field)
{
    installTextAccessibility();
    setFont(font);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void Text::setText(const QString &text)
{
    // An unchanged text returns early, so repeated sets cost no relayout, repaint or accessibility
    // event.
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
    // The name-changed event is built only while an assistive client is listening.
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void Text::setWraps(bool wraps)
{
    if (wraps == m_wraps)
        return;
    m_wraps = wraps;
    QSizePolicy policy = sizePolicy();
    // The height-for-width flag in the size policy is what makes parent layouts call
    // heightForWidth; it follows the wrap mode.
    policy.setHeightForWidth(wraps);
    setSizePolicy(policy);
    updateGeometry();
    update();
}

void Text::setColor(InkColor Ink::*field, double opacity)
{
    m_field = field;
    m_opacity = opacity;
    update();
}

void Text::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void Text::setTextFont(const QFont &font)
{
    setFont(font);
    updateGeometry();
    update();
}

bool Text::elided() const
{
    // Only a one-line text can be cut; it is cut when its advance exceeds the current width.
    return !m_wraps && QFontMetrics(font()).horizontalAdvance(m_text) > width();
}

QSize Text::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const int height = QFontMetrics(font()).height();
    // On one line, newlines count as spaces, as paintEvent draws them, plus two pixels of slack so
    // the text is not elided at exactly its hint width.
    if (!m_wraps)
        return {int(std::ceil(metrics.horizontalAdvance(
                    QString(m_text).replace(QLatin1Char('\n'), QLatin1Char(' '))))) +
                    2,
                height};
    // Lines of the text on their own, without wrapping.
    qreal widest = 0;
    const QStringList lines = m_text.split(QLatin1Char('\n'));
    for (const QString &line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // The wrapping hint is the widest unwrapped line by one line height per line: three lines at
    // height 16 give 48.
    return {int(std::ceil(widest)) + 2, height * int(lines.size())};
}

QSize Text::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    // The minimum width is three ellipsis widths, or the hint when that is narrower, so a text can
    // shrink to a short cut form.
    return {std::min(sizeHint().width(), metrics.horizontalAdvance(QStringLiteral("…")) * 3),
            metrics.height()};
}

int Text::heightForWidth(int width) const
{
    if (!m_wraps)
        return QFontMetrics(font()).height();
    // A very tall bounding box leaves the height free to the wrap, and a width of at least 1 keeps
    // the rectangle valid when the width is zero or negative.
    const QRect bounds = QFontMetrics(font()).boundingRect(QRect(0, 0, std::max(width, 1), 1 << 20),
                                                           Qt::TextWordWrap | Qt::AlignLeft, m_text);
    // An empty text still takes one line height.
    return std::max(bounds.height(), QFontMetrics(font()).height());
}

void Text::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(ink(m_field, m_opacity));
    painter.setFont(font());
    if (m_wraps) {
        painter.drawText(rect(), int(Qt::TextWordWrap | m_alignment | Qt::AlignVCenter), m_text);
        return;
    }
    const QFontMetrics metrics(font());
    // Newlines become spaces before eliding, matching sizeHint, and the elided text fits the
    // current width.
    const QString oneLine = QString(m_text).replace(QLatin1Char('\n'), QLatin1Char(' '));
    painter.drawText(rect(), int(m_alignment | Qt::AlignVCenter),
                     metrics.elidedText(oneLine, Qt::ElideRight, width()));
}

PlainButton::PlainButton(const QString &text, const QString &symbol, const QFont &font, InkColor Ink::*field,
                         QMargins padding, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol), m_field(field), m_padding(padding)
{
    setText(text);
    setAccessibleName(text);
    setFont(font);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

QSize PlainButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int side = metrics.ascent();
    // A symbol is drawn ascent-sized with a five-pixel gap before the text; without one no room is
    // kept.
    const int symbolWidth = m_symbol.isEmpty() ? 0 : side + 5;
    return {m_padding.left() + symbolWidth + metrics.horizontalAdvance(text()) + m_padding.right() + 1,
            std::max(m_minimumHeight, m_padding.top() + metrics.height() + m_padding.bottom())};
}

void PlainButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Disabled draws at 0.45 and pressed at 0.6; disabled wins when both hold.
    painter.setOpacity(!isEnabled() ? 0.45 : isDown() ? 0.6 : 1.0);
    const QColor fg = ink(m_field);
    const QFontMetrics metrics(font());
    const QRect inner = rect().marginsRemoved(m_padding);
    int x = inner.left();
    if (!m_symbol.isEmpty()) {
        const int side = metrics.ascent();
        // The symbol is centred vertically on the widget, not the padded rectangle, with half a
        // pixel added to round to the pixel.
        painter.drawPixmap(QPointF(x, rect().center().y() - side / 2.0 + 0.5),
                           Symbols::pixmap(m_symbol, fg, side));
        x += side + 5;
    }
    painter.setPen(fg);
    painter.setFont(font());
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    // The ring is drawn inset half a pixel so its 1.5-pixel pen stays inside the widget.
    if (hasFocus() && m_ring)
        paintFocusRing(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5);
}

void PlainButton::focusInEvent(QFocusEvent *event)
{
    // Mouse focus clears the flag, so a click after tabbing hides the ring again.
    m_ring = keyboardFocus(event->reason());
    QAbstractButton::focusInEvent(event);
}

void PlainButton::keyPressEvent(QKeyEvent *event)
{
    // Return and Enter click the button directly; other keys, Space included, go to
    // QAbstractButton.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

Panel::Panel(InkColor Ink::*fill, double radius, QWidget *parent)
    : QWidget(parent), m_fill(fill), m_radius(radius)
{}

void Panel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    painter.fillPath(path, ink(m_fill));
}

void fadeIn(QWidget *widget)
{
    QWidget *window = widget->window();
    // Reduced motion, a window not yet shown, or an effect already present leave the widget as it
    // is, so a second call neither restarts nor stacks a fade.
    if (Look::shared().reduceMotion() || !window || !window->isVisible() || widget->graphicsEffect())
        return;
    // The effect starts at zero opacity so the first paint after showing is already transparent.
    auto *effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(0);
    widget->setGraphicsEffect(effect);
    // The animation is a child of the effect, so it goes when the effect is deleted.
    auto *animation = new QPropertyAnimation(effect, "opacity", effect);
    animation->setDuration(220);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    // Drawn without the effect once it is done: the effect renders the
    // widget off screen on every paint.
    QObject::connect(animation, &QPropertyAnimation::finished, widget,
                     [widget] { widget->setGraphicsEffect(nullptr); });
    animation->start();
}

void paintFocusRing(QPainter &painter, const QRectF &rect, double radius)
{
    painter.save();
    // Opacity is reset to 1 so a ring on a dimmed button is drawn at full strength; save and
    // restore keep the caller's pen, brush and opacity.
    painter.setOpacity(1.0);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(ink(&Ink::accent), 1.5));
    painter.drawRoundedRect(rect, radius, radius);
    painter.restore();
}

} // namespace tailkit
