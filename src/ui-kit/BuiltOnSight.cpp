/*
 * A placeholder widget that runs its builder once, on the first paint, and reports a height from a
 * width-dependent callback when one is set, otherwise from QWidget's defaults.
 */
#include "ui-kit/BuiltOnSight.h"

#include <QPointer>
#include <QTimer>
#include <utility>

BuiltOnSight::BuiltOnSight(std::function<void(BuiltOnSight *)> build, QWidget *parent)
    : QWidget(parent), m_build(std::move(build))
{}

void BuiltOnSight::setHeightAt(std::function<int(int)> height)
{
    m_height = std::move(height);
    QSizePolicy policy = sizePolicy();
    // Marking the policy height-for-width makes layouts ask heightForWidth; clearing the callback
    // turns this off again.
    policy.setHeightForWidth(bool(m_height));
    setSizePolicy(policy);
    updateGeometry();
}

bool BuiltOnSight::hasHeightForWidth() const
{
    return bool(m_height);
}

int BuiltOnSight::heightForWidth(int width) const
{
    return m_height ? m_height(width) : QWidget::heightForWidth(width);
}

QSize BuiltOnSight::sizeHint() const
{
    if (!m_height)
        return QWidget::sizeHint();
    // Before the widget has a width, 600 is used, so a fresh place reports m_height(600).
    const int width = this->width() > 0 ? this->width() : 600;
    return QSize(width, m_height(width));
}

void BuiltOnSight::paintEvent(QPaintEvent *)
{
    if (!m_build)
        return;
    // Never change the widgets around while they are being painted: the
    // part is built right after this paint.
    auto build = std::exchange(m_build, {});
    // The guard skips the build if the widget is gone when the zero-delay timer fires.
    QPointer<BuiltOnSight> self(this);
    QTimer::singleShot(0, this, [self, build] {
        if (self)
            build(self);
    });
}
