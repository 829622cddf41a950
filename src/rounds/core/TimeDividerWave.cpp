/*
 * Builds the wave from quadratic segments along the vertical centre. Each control point sits on
 * the top or bottom edge, so the curve itself reaches only halfway there.
 */
#include "rounds/core/TimeDividerWave.h"

#include <algorithm>

namespace TimeDividerWave {

QPainterPath path(const QRectF &rect)
{
    QPainterPath wave;
    const double midY = rect.center().y();
    wave.moveTo(rect.left(), midY);
    bool up = true;
    // A width of 20 gives segments ending at 8, 16 and 20.
    for (double x = rect.left(); x < rect.right();) {
        const double next = std::min(rect.right(), x + halfWave);
        const double controlY = up ? midY - rect.height() / 2 : midY + rect.height() / 2;
        wave.quadTo((x + next) / 2, controlY, next, midY);
        up = !up;
        x = next;
    }
    return wave;
}

} // namespace TimeDividerWave
