#include "text/Durations.h"

#include "text/Localization.h"

#include <cmath>

QString formatRunDuration(double seconds)
{
    // Beyond this no run lasts; the cap only keeps the cast defined.
    constexpr double kLongest = 1e15;
    const qint64 whole =
        std::isfinite(seconds) && seconds > 0 ? qint64(std::trunc(std::min(seconds, kLongest))) : 0;
    if (whole < 60)
        return L("{0} 秒", whole);
    if (whole >= 3600)
        return L("{0} 小时 {1} 分", whole / 3600, (whole % 3600) / 60);
    return L("{0} 分 {1} 秒", whole / 60, whole % 60);
}
