#pragma once

#include "model/FocusInboxItem.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

// The text lines of a card's row, decided from the item alone.
namespace focusrow {
QString endedLine(const FocusInboxItem::Ended &ended);
std::optional<QString> heldLine(const FocusInboxItem &item);
std::optional<QString> contextLine(const FocusInboxItem &item);
// The reason text of a newer-model item; `label` words a snooze date.
std::optional<QString> reason138(const FocusInboxItem &item,
                                 const std::function<QString(const QDateTime &)> &label);
// Whether the older model's ended notice shows.
bool showsEndedNotice(const FocusInboxItem &item);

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
ReasonSlot reasonSlot(const FocusInboxItem &item, const std::function<QString(const QDateTime &)> &label);

// The footer's texts.
QString projectText(const FocusInboxItem &item, bool showsAccount);
std::optional<QString> relayText(const FocusInboxItem &item);
std::optional<QString> planText(const FocusInboxItem &item);
} // namespace focusrow
