#pragma once

#include "model/UnionFocusItem.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

// The text lines of a card's row, decided from the item alone.
namespace focusrow {
QString endedLine(const UnionFocusItem::Ended &ended);
std::optional<QString> heldLine(const UnionFocusItem &item);
std::optional<QString> contextLine(const UnionFocusItem &item);
// The reason text of a newer-model item; `label` words a snooze date.
std::optional<QString> reason138(const UnionFocusItem &item,
                                 const std::function<QString(const QDateTime &)> &label);
// Whether the older model's ended notice shows.
bool showsEndedNotice(const UnionFocusItem &item);

// What fills the reason slot: one text, the question's lines, or nothing.
struct ReasonSlot
{
    enum class Kind
    {
        none,
        text,
        question
    };
    Kind kind = Kind::none;
    QString text;
    bool danger = false;
    QString objectName; // empty: the line carries none
    bool operator==(const ReasonSlot &) const = default;
};
ReasonSlot reasonSlot(const UnionFocusItem &item, const std::function<QString(const QDateTime &)> &label);

// The footer's texts.
QString projectText(const UnionFocusItem &item, bool showsAccount);
std::optional<QString> relayText(const UnionFocusItem &item);
std::optional<QString> planText(const UnionFocusItem &item);
} // namespace focusrow
