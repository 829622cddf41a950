/*
 * Implements the small widgets the library screens share: a symbol painted in a palette colour, a
 * centred empty-state column that shows either text parts or a spinner, and a flat text button.
 * Each widget subscribes to the shared look's change signal through onLookChanged, so a look
 * switch repaints it, and the button also re-measures. SymbolView keeps its colour as a pointer to
 * an Ink member and resolves it only while painting, so the current look always decides the
 * colour. EmptyStateView switches between its text parts and the spinner by child visibility, and
 * title and spinning read that visibility back.
 */
#include "library/detail/LibraryWidgets.h"

#include "ui-kit/Fonts.h"
#include "ui-kit/Look.h"
#include "ui-kit/Paint.h"
#include "ui-kit/Symbols.h"

#include <QPainter>
#include <QVBoxLayout>

namespace librarydetail {

void onLookChanged(QObject *receiver, std::function<void()> refresh)
{
    // Because receiver is the connection's context object, Qt drops the connection when receiver
    // is destroyed.
    QObject::connect(&Look::shared(), &Look::changed, receiver, std::move(refresh));
}

SymbolView::SymbolView(const QString &symbol, int side, InkColor Ink::*color, QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_side(side), m_color(color)
{
    setFixedSize(side, side);
    // Mouse events pass through to whatever lies beneath, such as a row that contains the symbol.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // A repaint is enough here because the colour is looked up on every paint.
    onLookChanged(this, [this] { update(); });
}

void SymbolView::setSymbol(const QString &symbol)
{
    // An unchanged symbol skips the repaint.
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void SymbolView::setColor(InkColor Ink::*color)
{
    m_color = color;
    update();
}

void SymbolView::setOpacity(qreal opacity)
{
    m_opacity = opacity;
    update();
}

void SymbolView::paintEvent(QPaintEvent *)
{
    // An empty symbol draws nothing; EmptyStateView starts its symbol empty.
    if (m_symbol.isEmpty())
        return;
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    // The pixmap is requested at the widget's side and the device pixel ratio so it stays sharp on
    // high-density screens.
    painter.drawPixmap(0, 0,
                       Symbols::pixmap(m_symbol, Look::shared().color(m_color), m_side, devicePixelRatioF()));
}

// All four children are parented to this view, so Qt deletes them with it.
EmptyStateView::EmptyStateView(QWidget *parent)
    : QWidget(parent), m_symbol(new SymbolView(QString(), 34, &Ink::muted, this)),
      m_title(new InkLabel(QString(), 15, FontWeight::semibold, &Ink::text, this)),
      m_description(new InkLabel(QString(), 12, FontWeight::regular, &Ink::muted, this)),
      m_spinner(new SpinningRing(18, this))
{
    setObjectName(QStringLiteral("emptyState"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);
    // Equal stretches above and below centre the column vertically.
    column->addStretch(1);
    column->addWidget(m_symbol, 0, Qt::AlignHCenter);
    column->addWidget(m_title, 0, Qt::AlignHCenter);
    column->addWidget(m_description, 0, Qt::AlignHCenter);
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    column->addStretch(1);
    m_title->setObjectName(QStringLiteral("emptyStateTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    m_description->setObjectName(QStringLiteral("emptyStateDescription"));
    m_description->setAlignment(Qt::AlignCenter);
    m_description->setWordWrap(true);
}

// Each part is hidden when its string is empty, so a missing description leaves no gap; the
// spinner is always hidden here.
void EmptyStateView::show(const QString &symbol, const QString &title, const QString &description)
{
    m_symbol->setSymbol(symbol);
    m_symbol->setVisible(!symbol.isEmpty());
    m_title->setFullText(title);
    m_title->setVisible(!title.isEmpty());
    m_description->setFullText(description);
    m_description->setVisible(!description.isEmpty());
    m_spinner->setVisible(false);
    setAccessibleName(title);
    QWidget::show();
}

void EmptyStateView::showSpinner()
{
    m_symbol->setVisible(false);
    m_title->setVisible(false);
    m_description->setVisible(false);
    m_spinner->setVisible(true);
    QWidget::show();
}

QString EmptyStateView::title() const
{
    // isVisibleTo(this) checks visibility relative to this view, so the answer holds while the
    // view itself is hidden; while the spinner shows, the title is empty.
    return m_title->isVisibleTo(this) ? m_title->fullText() : QString();
}

bool EmptyStateView::spinning() const
{
    return m_spinner->isVisibleTo(this);
}

TextButton::TextButton(const QString &text, double size, QWidget *parent)
    : QAbstractButton(parent), m_size(size)
{
    setText(text);
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    onLookChanged(this, [this] {
        updateGeometry();
        update();
    });
}

// Width is the text advance plus 12; height is at least 26. For example, a font height of 16 gives
// max(26, 24) = 26.
QSize TextButton::sizeHint() const
{
    const QFontMetrics metrics(fonts::styledFont(m_size, FontWeight::medium));
    return {metrics.horizontalAdvance(text()) + 12, qMax(26, metrics.height() + 8)};
}

void TextButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Look &look = Look::shared();
    // Keyboard focus is shown as a border-coloured outline inside the bounds.
    if (hasFocus())
        paint::strokeInside(painter, rect(), 6, look.color(&Ink::border));
    // The opacity is set after the focus outline, so the outline is never dimmed: 0.4 when
    // disabled, 0.6 while pressed, otherwise 1.0.
    painter.setOpacity(isEnabled() ? (isDown() ? 0.6 : 1.0) : 0.4);
    painter.setFont(fonts::styledFont(m_size, FontWeight::medium));
    painter.setPen(look.color(&Ink::accent));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace librarydetail
