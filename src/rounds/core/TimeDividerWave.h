#pragma once

#include <QPainterPath>
#include <QRectF>

// The wavy hairline beside a time divider's label: a chain of half waves
// 8 wide, the first bulging toward the top edge, alternating afterwards,
// the last one cut to end exactly at the right edge. Open; only stroked.
namespace TimeDividerWave {
inline constexpr double halfWave = 8;
QPainterPath path(const QRectF &rect);
} // namespace TimeDividerWave
