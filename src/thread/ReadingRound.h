#pragma once

#include "model/Transcript.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>
#include <variant>

// One numbered round of a conversation: a user's prompt and everything the
// agent said and did until the next prompt. The messages are kept apart from
// the activity (thinking, progress updates, tool calls) so the screen can
// fold the activity into one block.
struct ReadingRound
{
    struct Step
    {
        struct Thinking
        {
            QString id; // stableID of the turn that carried the thinking
            QString text;
            bool operator==(const Thinking &) const = default;
        };
        std::variant<Thinking, Transcript::Turn, TranscriptTool> value;

        static Step thinking(QString turnID, QString text)
        {
            return {Thinking{std::move(turnID), std::move(text)}};
        }
        static Step update(Transcript::Turn turn) { return {std::move(turn)}; }
        static Step tool(TranscriptTool call) { return {std::move(call)}; }

        bool isThinking() const { return value.index() == 0; }
        bool isUpdate() const { return value.index() == 1; }
        bool isTool() const { return value.index() == 2; }
        const Thinking &asThinking() const { return std::get<Thinking>(value); }
        const Transcript::Turn &asUpdate() const { return std::get<Transcript::Turn>(value); }
        const TranscriptTool &asTool() const { return std::get<TranscriptTool>(value); }

        // "thinking-…", "update-…" or "tool-…": stable while the round grows.
        QString id() const;
        bool operator==(const Step &) const = default;
    };

    QString id;
    int number = 0;
    QList<Transcript::Turn> turns;   // shown as messages
    QList<TranscriptTool> tools;     // every call of every turn
    QList<Transcript::Turn> updates; // assistant turns shown inside the activity
    QList<Step> steps;
    std::optional<QDateTime> startedAt;
    std::optional<QDateTime> endedAt;

    bool operator==(const ReadingRound &) const = default;

    // The first line of the first user message, or "会话记录" without one.
    QString title() const;
    // Seconds from start to end, when both are known and the round lasted at
    // least a second and less than a day.
    std::optional<double> duration() const;

    // Cuts a transcript's turns into rounds: a user turn that is not
    // interjected opens the next round.
    static QList<ReadingRound> group(const QList<Transcript::Turn> &turns);

    // A call that only manages the agent's plan, not work of its own.
    static bool isPlanCall(const TranscriptTool &call);
};
