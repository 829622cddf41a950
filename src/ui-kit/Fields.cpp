/*
 * Provides form pieces that share one look. A rounded frame in the composer colour (paintChrome),
 * with its border chosen by kitfield::chromeBorder, sits behind TextRoleField and SelectLabel.
 * KitField stacks a label, the caller's control and an optional help line. GroupBox and KitCard
 * paint bordered surfaces behind their layouts. Chip picks its colours from the kitfield chip
 * helpers by its active and hover state. Colours are looked up through Look when painting, and
 * TextRoleField and Chip listen to Look::changed to restyle or measure again.
 */
#include "ui-kit/Fields.h"

#include "ui-kit/Fonts.h"
#include "ui-kit/Paint.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/Symbols.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace kitfield {
InkColor chromeBorder(const Ink &ink, bool focused)
{
    return focused ? ink.muted.withAlpha(0.6) : ink.line;
}

InkColor Ink::*chipForeground(bool active, bool hovering)
{
    return active || hovering ? &Ink::text : &Ink::muted;
}

std::optional<InkColor Ink::*> chipBackground(bool active, bool hovering)
{
    // Active wins over hover, so a chip that is both active and hovered gets `selected`.
    if (active)
        return &Ink::selected;
    if (hovering)
        return &Ink::surface;
    return std::nullopt;
}
} // namespace kitfield

namespace {
void paintChrome(QPainter &painter, const QRectF &rect, bool focused)
{
    const Look &look = Look::shared();
    paint::fill(painter, rect, 9, look.color(&Ink::composer));
    // The border is stroked inside the rect at the same radius 9 as the fill, so it stays within
    // the widget's bounds.
    paint::strokeInside(painter, rect, 9, look.color(kitfield::chromeBorder(look.ink(), focused)));
}
} // namespace

KitField::KitField(const QString &label, QWidget *content, const std::optional<QString> &help,
                   QWidget *parent)
    : KitWidget(parent), m_label(new PlainLabel(label, this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);
    column->addWidget(m_label);
    column->addWidget(content);
    // The help label exists only when help is given. Otherwise m_help stays null, which refresh
    // checks for.
    if (help) {
        m_help = new PlainLabel(*help, this);
        m_help->setWordWrap(true);
        column->addWidget(m_help);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    refresh();
}

void KitField::refresh()
{
    // The label takes the control role's font, made demi-bold.
    QFont labelFont = fonts::textRoleFont(TextRole::Kind::control);
    labelFont.setWeight(QFont::DemiBold);
    m_label->setFont(labelFont);
    paint::setTextColor(m_label, color(&Ink::text));
    if (m_help) {
        m_help->setFont(fonts::textRoleFont(TextRole::Kind::metadata));
        paint::setTextColor(m_help, color(&Ink::muted));
    }
}

TextRoleField::TextRoleField(const QString &placeholder, const QString &text, bool monospaced,
                             const QString &identifier, std::function<void()> submit, QWidget *parent)
    : QLineEdit(text, parent), m_monospaced(monospaced)
{
    setPlaceholderText(placeholder);
    setObjectName(identifier);
    setFrame(false);
    setTextMargins(11, 0, 11, 0);
    setMinimumHeight(36);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // returnPressed is connected only when a submit callback was given. The callback is moved into
    // the lambda that runs it.
    if (submit)
        connect(this, &QLineEdit::returnPressed, this, [submit = std::move(submit)] { submit(); });
    // A Look change runs restyle again, so the font and palette follow the current settings.
    connect(&Look::shared(), &Look::changed, this, &TextRoleField::restyle);
    restyle();
}

void TextRoleField::restyle()
{
    setFont(fonts::styledFont(TextStyle::body, std::nullopt,
                              m_monospaced ? FontDesign::monospaced : FontDesign::standard));
    QPalette palette = this->palette();
    const Look &look = Look::shared();
    // A transparent base lets the chrome drawn in paintEvent show under the line edit's own
    // painting.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, look.color(&Ink::text));
    palette.setColor(QPalette::PlaceholderText, look.color(&Ink::muted));
    palette.setColor(QPalette::Highlight, look.color(&Ink::selected));
    palette.setColor(QPalette::HighlightedText, look.color(&Ink::text));
    setPalette(palette);
    update();
}

QColor TextRoleField::borderColor() const
{
    // This is the same border choice paintChrome makes, taken from the current focus.
    return Look::shared().color(kitfield::chromeBorder(Look::shared().ink(), hasFocus()));
}

void TextRoleField::paintEvent(QPaintEvent *event)
{
    {
        // The painter lives only in this block, so it has ended before QLineEdit::paintEvent opens
        // its own painter to draw the text over the frame.
        QPainter painter(this);
        paintChrome(painter, rect(), hasFocus());
    }
    QLineEdit::paintEvent(event);
}

void TextRoleField::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    // A change of focus repaints the widget so that the border switches colour; focusOutEvent does
    // the same.
    update();
}

void TextRoleField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    update();
}

SelectLabel::SelectLabel(const QString &text, const std::optional<QString> &symbol, bool placeholder,
                         QWidget *parent)
    : KitWidget(parent), m_text(text), m_symbol(symbol), m_placeholder(placeholder)
{
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(36);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SelectLabel::setText(const QString &text, bool placeholder)
{
    m_text = text;
    m_placeholder = placeholder;
    update();
}

QString SelectLabel::shownText(int width) const
{
    // Elided in the middle, so both the start and end of a long value stay visible.
    return QFontMetrics(fonts::styledFont(TextStyle::body)).elidedText(m_text, Qt::ElideMiddle, width);
}

QSize SelectLabel::sizeHint() const
{
    const QFontMetrics metrics(fonts::styledFont(TextStyle::body));
    // Width is the text plus 22 for the 11 px margins, 24 more with a symbol, then 8 and 12 for
    // the chevron. For example, 100 px of text with a symbol gives 166. Height is always 36.
    return QSize(metrics.horizontalAdvance(m_text) + 22 + (m_symbol ? 24 : 0) + 8 + 12, 36);
}

void SelectLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The chrome is always drawn unfocused, so the border is always `line`.
    paintChrome(painter, rect(), false);
    QRectF content = QRectF(rect()).adjusted(11, 0, -11, 0);
    const QFont font = fonts::styledFont(TextStyle::body);
    const int side = QFontMetrics(font).ascent();
    if (m_symbol) {
        painter.drawPixmap(QPointF(content.left(), content.center().y() - side / 2.0),
                           Symbols::pixmap(*m_symbol, color(&Ink::muted), side, devicePixelRatioF()));
        // The text region starts after the symbol's side plus an 8 px gap.
        content.setLeft(content.left() + side + 8);
    }
    const QFont chevronFont = fonts::styledFont(10, FontWeight::semibold);
    const int chevron = QFontMetrics(chevronFont).height();
    // The chevron is sized to the height of a 10-size semibold font and sits at the right edge.
    // The text region then loses the chevron's width plus 8.
    painter.drawPixmap(QPointF(content.right() - chevron, content.center().y() - chevron / 2.0),
                       Symbols::pixmap(QStringLiteral("chevron.up.chevron.down"), color(&Ink::muted), chevron,
                                       devicePixelRatioF()));
    content.setRight(content.right() - chevron - 8);
    painter.setFont(font);
    // A placeholder prompt is drawn in `muted`, a real value in `text`.
    painter.setPen(color(m_placeholder ? &Ink::muted : &Ink::text));
    painter.drawText(content, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     shownText(int(content.width())));
}

void SelectLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // clicked is emitted only if the release falls inside the widget, so dragging out before
    // letting go sends nothing.
    if (rect().contains(event->position().toPoint()))
        emit clicked();
}

GroupBox::GroupBox(QWidget *parent) : KitWidget(parent), m_layout(new QVBoxLayout(this))
{
    // The 1 px margins keep child widgets inside the border that paintEvent strokes on the edge.
    m_layout->setContentsMargins(1, 1, 1, 1);
    m_layout->setSpacing(0);
}

void GroupBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint::fill(painter, rect(), 12, color(&Ink::composer));
    paint::strokeInside(painter, rect(), 12, color(&Ink::border));
}

KitCard::KitCard(QWidget *content, std::optional<InkColor> stroke, int padding, QWidget *parent)
    : KitWidget(parent), m_stroke(std::move(stroke))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->addWidget(content);
}

void KitCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint::fill(painter, rect(), 14, color(&Ink::composer));
    // A given stroke is resolved through the look; without one, the palette's border is used.
    paint::strokeInside(painter, rect(), 14, m_stroke ? look().color(*m_stroke) : color(&Ink::border));
}

Chip::Chip(const QString &title, const QString &symbol, bool active, bool showsChevron, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol), m_active(active), m_showsChevron(showsChevron)
{
    setText(title);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(28);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // sizeHint depends on the font, which follows Look, so a change measures the geometry again as
    // well as repainting.
    connect(&Look::shared(), &Look::changed, this, [this] {
        updateGeometry();
        update();
    });
}

void Chip::setActive(bool active)
{
    m_active = active;
    update();
}

QSize Chip::sizeHint() const
{
    const QFontMetrics metrics(fonts::styledFont(12.5, FontWeight::medium));
    // Width is the 9 margin, 13 symbol, 6 gap, the text, 2 and the 9 margin. With a chevron, 6 + 8
    // more. For example, 50 px of text gives 89, or 103 with the chevron.
    int width = 9 + 13 + 6 + metrics.horizontalAdvance(text()) + 2 + 9;
    if (m_showsChevron)
        width += 6 + 8;
    return QSize(width, 28);
}

void Chip::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void Chip::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void Chip::paintEvent(QPaintEvent *)
{
    const Look &look = Look::shared();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A background is filled only when the chip is active or hovered.
    if (const auto field = kitfield::chipBackground(m_active, m_hovering))
        paint::fill(painter, rect(), 8, look.color(*field));
    const QColor foreground = look.color(kitfield::chipForeground(m_active, m_hovering));
    const QFont font = fonts::styledFont(12.5, FontWeight::medium);
    qreal x = 9;
    painter.setFont(font);
    const int symbol = 13;
    painter.drawPixmap(QPointF(x, (height() - symbol) / 2.0),
                       Symbols::pixmap(m_symbol, foreground, symbol, devicePixelRatioF()));
    x += symbol + 6;
    qreal right = width() - 9;
    if (m_showsChevron) {
        const int chevron = 8;
        QColor faded = foreground;
        // The chevron is drawn in the foreground colour at 0.7 alpha.
        faded.setAlphaF(0.7f);
        painter.drawPixmap(
            QPointF(right - chevron, (height() - chevron) / 2.0),
            Symbols::pixmap(QStringLiteral("chevron.down"), faded, chevron, devicePixelRatioF()));
        // The text's right edge moves left past the chevron and its 6 px gap.
        right -= chevron + 6;
    }
    painter.setFont(font);
    painter.setPen(foreground);
    const QRectF textRect(x, 0, right - x, height());
    // The title is elided in the middle to whatever width is left between the symbol and the right
    // edge.
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetrics(font).elidedText(text(), Qt::ElideMiddle, int(textRect.width())));
}
