#pragma once

#include "model/Transcript.h"
#include "rounds/core/ReadingRound.h"
#include "rounds/core/TaskPlan.h"

#include <QDateTime>
#include <QSet>
#include <QStringList>
#include <QTimeZone>
#include <optional>

// A user turn ready to show: its visible text and images taken apart once.
struct PreparedUserTurn
{
    Transcript::Turn turn;
    QString text;
    QString readable; // with attachments in readable form, for copying
    QStringList images;
    bool isBash = false; // a shell command the user ran through the agent
    std::optional<QDateTime> timestampDate;

    bool operator==(const PreparedUserTurn &) const = default;
    static PreparedUserTurn make(const Transcript::Turn &turn);
};

// One round with everything that does not depend on the live screen state.
struct PreparedRound
{
    ReadingRound round;
    std::optional<QDateTime> divider;
    QList<PreparedUserTurn> userTurns;
    QList<Transcript::Turn> otherTurns;
    std::optional<QString> lastAssistantID; // the turn's own id
    std::optional<QString> durationNote;

    const QString &id() const { return round.id; }
    bool operator==(const PreparedRound &) const = default;

    // `runningNewest`: the newest round is still being answered, so its
    // duration is not final. Days are those of `zone`.
    static QList<PreparedRound> build(const QList<Transcript::Turn> &turns, bool runningNewest,
                                      const QTimeZone &zone = QTimeZone::systemTimeZone());
    // The time shown above `round`, or none.
    static std::optional<QDateTime> computeDivider(const ReadingRound &round, const ReadingRound *previous,
                                                   const QTimeZone &zone = QTimeZone::systemTimeZone());
};

// A transcript revision prepared off the main thread in one pass.
struct PreparedTranscriptBundle
{
    QList<ReadingRound> rounds;
    QList<PreparedRound> prepared;
    TaskPlan plan;
    int userTurnCount = 0;
    std::optional<Transcript::Turn> lastUserTurn;
    QSet<QString> recordedRequests; // lower case

    bool operator==(const PreparedTranscriptBundle &) const = default;
    static PreparedTranscriptBundle build(const Transcript &transcript, bool runningNewest,
                                          const QTimeZone &zone = QTimeZone::systemTimeZone());
};
