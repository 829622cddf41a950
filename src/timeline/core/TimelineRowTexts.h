#pragma once

#include <QString>

// The texts of the small rows the timeline draws itself.
namespace TimelineRowTexts {
// "轮次 12": the round's badge and the collapse button's label.
QString roundLabel(int number);
// "展开轮次 12" and "收起轮次 12", read by the screen reader.
QString expandRoundName(int number);
QString collapseRoundName(int number);
// "较长的记录仅展示开头和最近的消息。"
QString truncatedNotice();
} // namespace TimelineRowTexts
