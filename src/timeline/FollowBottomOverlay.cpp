/*
 * Draws and drives the round jump-to-bottom button. Its name, tooltip and visibility are set again
 * in apply whenever the controller's follow state or new-content flag changes, the shared look
 * changes, or suppression is toggled. Painting stacks the floating circle, a pressed tint, a focus
 * ring, the arrow and, while the controller reports new content, a live-coloured dot.
 */
#include "timeline/FollowBottomOverlay.h"

#include "text/Localization.h"
#include "rounds/core/ConversationScrollController.h"
#include "timeline/core/FollowBottomRules.h"
#include "ui-kit/Look.h"
#include "ui-kit/PlainLabel.h"
#include "ui-kit/Surfaces.h"
#include "ui-kit/Symbols.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
// The circle of the floating label, with room around it for its shadow and
// 10 points below it.
constexpr int circle = 44;
// Side of the arrow glyph, drawn centred in the circle.
constexpr int glyph = 18;
// Room left of, right of and below the circle for the floating chrome's shadow.
constexpr int margin = 12;
constexpr int below = 10;
} // namespace

FollowBottomOverlay::FollowBottomOverlay(ConversationScrollController &controller, QWidget *parent)
    : QAbstractButton(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("followBottomButton"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    resize(sizeHint());
    // All three sources funnel into apply, so the button never keeps a stale name or visibility.
    connect(&controller, &ConversationScrollController::followChanged, this, &FollowBottomOverlay::apply);
    connect(&controller, &ConversationScrollController::hasNewContentChanged, this, &FollowBottomOverlay::apply);
    connect(&Look::shared(), &Look::changed, this, &FollowBottomOverlay::apply);
    apply();
}

void FollowBottomOverlay::setSuppressed(bool suppressed)
{
    // An unchanged value skips apply and its repaint.
    if (suppressed == m_suppressed)
        return;
    m_suppressed = suppressed;
    apply();
}

bool FollowBottomOverlay::showsDot() const
{
    return m_controller.hasNewContent();
}

void FollowBottomOverlay::apply()
{
    setAccessibleName(FollowBottomRules::accessibleName(m_controller.hasNewContent()));
    setPlainToolTip(this, accessibleName());
    // Whether it shows depends only on the controller's follow state and the suppression flag; the
    // new-content flag changes the name and the dot, not visibility.
    setVisible(FollowBottomRules::shows(m_controller.follow(), m_suppressed));
    update();
}

QSize FollowBottomOverlay::sizeHint() const
{
    // 68 by 70: across, 44 plus a 12 margin on each side; down, 44 plus 12, 10 and 4.
    return QSize(circle + 2 * margin, circle + margin + below + 4);
}

void FollowBottomOverlay::paintEvent(QPaintEvent *)
{
    const Look &look = Look::shared();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The circle sits 4 points higher than the side margin, at (12, 8), leaving more of the extra
    // height below it.
    const QRectF round(margin, margin - 4, circle, circle);
    QPainterPath path;
    path.addEllipse(round);
    floatingchrome::paint(painter, path, look);
    if (isDown()) {
        QColor pressed = look.color(&Ink::text);
        pressed.setAlphaF(0.08);
        painter.fillPath(path, pressed);
    }
    if (hasFocus())
        painter.strokePath(path, QPen(look.color(&Ink::accent), 2));
    const QPointF centre = round.center();
    painter.drawPixmap(
        QPointF(centre.x() - glyph / 2.0, centre.y() - glyph / 2.0),
        Symbols::pixmap(QStringLiteral("arrow.down"), look.color(&Ink::text), glyph, devicePixelRatioF()));
    if (showsDot()) {
        // Over the label's top-trailing corner, 2 points in and down.
        const QRectF dot(round.right() - 9 - 2, round.top() + 2, 9, 9);
        painter.setPen(Qt::NoPen);
        painter.setBrush(look.color(look.ink().live()));
        painter.drawEllipse(dot);
    }
}

void FollowBottomOverlay::keyPressEvent(QKeyEvent *event)
{
    // Return and Enter click here; other keys, Space among them, go to the base class.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
