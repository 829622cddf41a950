#pragma once

#include "outbox/OutboxSender.h"

#include <QDateTime>
#include <QString>
#include <optional>

// What the bubble of a prompt still on its way shows under the message:
// one status line by the outbox phase, with the actions that fit.
struct PendingBubbleStatus
{
    enum class Line
    {
        none,     // delivered: no line
        sending,  // three dots and "正在发送"
        waiting,  // offline: sent as soon as the connection is back
        failed,   // a failure with retry and withdraw
        uncertain // the host may hold it: a way to the send records
    };

    Line line = Line::none;
    QString text;               // the line's text, translated or the host's
    QString symbol;             // the symbol before the text, if any
    bool warningColour = false; // the symbol in the warning colour
    bool showsRetry = false;
    bool showsWithdraw = false;
    bool showsRecords = false;
    QString identifier; // for automation

    bool operator==(const PendingBubbleStatus &) const = default;

    static PendingBubbleStatus decide(const OutboxSender::Item &item);
    // The message text the bubble shows; none for a prompt of photos only,
    // whose typed text is blank, and for an empty text.
    static std::optional<QString> shownText(const OutboxSender::Item &item);
    // "连接恢复后才能撤回，也可以直接重试。", translated.
    static QString withdrawFailedText();
};

// The three sending dots: one cycle lasts 1.2 s, each dot trails the
// previous one by 0.9 radians; with reduced motion they stand still at 0.6.
namespace PendingDots {
inline constexpr int count = 3;
inline constexpr int frameIntervalMs = 50;
// Seconds since 2001-01-01 00:00:00 UTC, the time base of the cycle.
double referenceSeconds(const QDateTime &now);
double phase(double seconds, int dot, bool reduceMotion);
double opacity(double phase);
// Points the dot moves up.
double lift(double phase, bool reduceMotion);
} // namespace PendingDots
