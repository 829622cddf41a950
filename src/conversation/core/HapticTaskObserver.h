#pragma once

#include "platform/Haptics.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

// Remembers which job and approval states of one conversation were already
// seen, so a change is felt once: a round that ends, fails or is stopped, and
// an approval that starts waiting for the user. A job seen for the first time
// only sets the baseline, so opening a conversation replays nothing.
class HapticTaskObserver final
{
public:
    enum class Outcome
    {
        running,
        success,
        stopped,
        uncertain,
        error,
        other
    };

    struct Event
    {
        HapticKind kind = HapticKind::action;
        QString id;
        bool operator==(const Event &) const = default;
    };

    // The outcome of a job's state as the host reports it.
    static Outcome verified(const std::optional<QString> &status, std::optional<qint64> exitCode,
                            const std::optional<QString> &error, bool stopRequested);

    // Compares the state with what was seen before and returns what to play.
    // `epoch`, `visible`, `now` and `submittedAt` describe the moment; a
    // round the user submitted on this screen (`submittedAt` present) is
    // felt even when its job is first seen already finished.
    QList<Event> observe(const std::optional<QString> &jobID, Outcome outcome, const QSet<QString> &pending,
                         int epoch, bool visible, double now, std::optional<double> submittedAt);

private:
    std::optional<QString> m_jobID;
    std::optional<Outcome> m_outcome;
    QSet<QString> m_pending;
};
