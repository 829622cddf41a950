/*
 * Builds the localized texts of the rows the timeline draws itself; each round text is its
 * localized label, one space, then the plain decimal number.
 */
#include "timeline/core/TimelineRowTexts.h"

#include "text/Localization.h"

namespace TimelineRowTexts {

QString roundLabel(int number)
{
    return L("轮次") + QLatin1Char(' ') + QString::number(number);
}

QString expandRoundName(int number)
{
    return L("展开轮次") + QLatin1Char(' ') + QString::number(number);
}

QString collapseRoundName(int number)
{
    return L("收起轮次") + QLatin1Char(' ') + QString::number(number);
}

QString truncatedNotice()
{
    return L("较长的记录仅展示开头和最近的消息。");
}

} // namespace TimelineRowTexts
