#pragma once

#include "focus/core/FocusColumns.h"
#include "model/FocusInboxItem.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <optional>

class FocusInboxService;

namespace focuscard {
// What the primary chip does.
enum class PrimaryCommand
{
    open,
    ack,
    confirmEndLive,
    noMoreReminders,
    done,
    repark,
    stillWaiting,
    restore,
    dismiss,
    backToInbox
};
PrimaryCommand primaryCommand(const FocusInboxItem &item);

enum class SecondaryCommand
{
    repark,
    laterTomorrow
};
struct SecondaryChip
{
    SecondaryCommand command;
    QString title;
};
std::optional<SecondaryChip> secondaryChip(const FocusInboxItem &item);

// The row is dimmed for a closed card.
double rowOpacity(const FocusInboxItem &item);

// The confirmation before ending a live run.
struct EndLiveButton
{
    QString text;
    QString queue; // "clear" or "keep"
    bool destructive = false;
    bool operator==(const EndLiveButton &) const = default;
};
struct EndLiveAlert
{
    QString title;
    QString message;
    QList<EndLiveButton> buttons; // the cancel button follows them
};
EndLiveAlert endLiveAlert(const FocusInboxItem &item);

// The note as saved: its first 120 characters as the user sees them.
QString noteToSend(const QString &draft);

// The range of the date sheet: two minutes to 90 days (less two minutes)
// from now.
QPair<QDateTime, QDateTime> customSnoozeRange(const QDateTime &now);
// The date the sheet starts on: three hours after the card was made.
QDateTime customSnoozeStart(const QDateTime &created);

// Runs the primary chip's host command through focusRun; `open` and
// `confirmEndLive` are the caller's.
void runPrimary(PrimaryCommand command, const FocusInboxItem &item, QPointer<FocusInboxService> inbox,
                const FocusErrorSink &error);
void runSecondary(SecondaryCommand command, const FocusInboxItem &item, QPointer<FocusInboxService> inbox,
                  const FocusErrorSink &error);
void runEndLive(const FocusInboxItem &item, const QString &queue, QPointer<FocusInboxService> inbox,
                const FocusErrorSink &error);
void runNote(const FocusInboxItem &item, std::optional<QString> note, QPointer<FocusInboxService> inbox,
             const FocusErrorSink &error);
void runLater(const FocusInboxItem &item, QDateTime until, QPointer<FocusInboxService> inbox,
              const FocusErrorSink &error);
} // namespace focuscard
