/*
 * Fades a grabbed picture of a view away over the view's visible part, following a spring curve.
 * cover() grabs the picture first, then retires any cover still running on the view by marking it
 * "done", so on() skips it while it waits for deletion. The constructor runs a QVariantAnimation
 * from 0 to 1 over the spring's settle time; each step turns the value into seconds and sets the
 * opacity to one minus the spring's progress. The cover raises itself whenever the view gains
 * another child, and when the animation finishes it hides, emits settled and deletes itself.
 */
#include "focus/FocusSpring.h"

#include "ui-kit/Look.h"

#include <QChildEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <algorithm>

FocusSpringCover *FocusSpringCover::on(const QWidget *view)
{
    if (!view)
        return nullptr;
    for (QObject *child : view->children())
        if (auto *cover = qobject_cast<FocusSpringCover *>(child); cover && !cover->property("done").toBool())
            return cover;
    return nullptr;
}

FocusSpringCover *FocusSpringCover::cover(QWidget *view, focusmotion::Spring spring)
{
    if (!view || Look::shared().reduceMotion() || !view->isVisible())
        return nullptr;
    const QRect area = view->visibleRegion().boundingRect();
    if (area.isEmpty())
        return nullptr;
    // The picture takes a cover still fading along, so the change runs on
    // from what the user sees.
    QPixmap before = view->grab(area);
    FocusSpringCover *previous = on(view);
    if (previous) {
        // Marking it done first means on() ignores it at once, before the deferred deletion
        // removes it.
        previous->setProperty("done", true);
        previous->m_animation->stop();
        previous->hide();
        previous->deleteLater();
    }
    return new FocusSpringCover(view, area, std::move(before), spring);
}

FocusSpringCover::FocusSpringCover(QWidget *view, const QRect &area, QPixmap before,
                                   focusmotion::Spring spring)
    : QWidget(view), m_spring(spring), m_before(std::move(before)), m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("focusSpringCover"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(area);
    // The view's parts built after this one would stand above it.
    view->installEventFilter(this);
    const int duration = focusmotion::settleMilliseconds(spring);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(duration);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this, duration](const QVariant &value) {
        // The animation value is the fraction of the settle time, turned into seconds for the
        // spring. Example: duration 400 ms, value 0.5 gives 0.2 seconds.
        const double seconds = value.toDouble() * duration / 1000.0;
        // Clamped so the painter always gets an opacity from 0 to 1, whatever the spring's
        // progress returns.
        m_opacity = std::clamp(1.0 - focusmotion::progress(m_spring, seconds), 0.0, 1.0);
        update();
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        m_opacity = 0.0;
        setProperty("done", true);
        hide();
        emit settled();
        deleteLater();
    });
    raise();
    show();
    m_animation->start();
}

bool FocusSpringCover::eventFilter(QObject *watched, QEvent *event)
{
    // The cover's own arrival is skipped; any other new child of the view would otherwise be
    // stacked above the picture.
    if (event->type() == QEvent::ChildAdded && static_cast<QChildEvent *>(event)->child() != this)
        raise();
    return QWidget::eventFilter(watched, event);
}

void FocusSpringCover::paintEvent(QPaintEvent *)
{
    // A settled cover paints nothing, so the view beneath shows through unchanged.
    if (m_opacity <= 0.0)
        return;
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    painter.drawPixmap(rect(), m_before);
}
