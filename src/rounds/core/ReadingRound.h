#pragma once

#include "model/Transcript.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// One numbered round of a conversation: a user's prompt and everything the
// agent said and did until the next prompt. The messages are kept apart from
// the activity (thinking, progress updates, tool calls) so the screen can
// fold the activity into one block.
struct ReadingRound
{
    // One step of the activity: thinking, an update turn or a tool call.
    // The turn or call is shared with the list it came from (a list and a
    // position), so cutting a long transcript copies no records.
    struct Step
    {
        struct Thinking
        {
            QString id; // stableID of the turn that carried the thinking
            QString text;
            bool operator==(const Thinking &) const = default;
        };

        static Step thinking(QString turnID, QString text)
        {
            Step step;
            step.m_thinking = Thinking{std::move(turnID), std::move(text)};
            return step;
        }
        static Step update(const QList<Transcript::Turn> &turns, qsizetype index)
        {
            Step step;
            step.m_kind = 1;
            step.m_turns = turns;
            step.m_index = index;
            return step;
        }
        static Step update(Transcript::Turn turn)
        {
            return update(QList<Transcript::Turn>{std::move(turn)}, 0);
        }
        static Step tool(const QList<TranscriptTool> &calls, qsizetype index)
        {
            Step step;
            step.m_kind = 2;
            step.m_tools = calls;
            step.m_index = index;
            return step;
        }
        static Step tool(TranscriptTool call) { return tool(QList<TranscriptTool>{std::move(call)}, 0); }

        bool isThinking() const { return m_kind == 0; }
        bool isUpdate() const { return m_kind == 1; }
        bool isTool() const { return m_kind == 2; }
        const Thinking &asThinking() const { return m_thinking; }
        const Transcript::Turn &asUpdate() const { return m_turns.at(m_index); }
        const TranscriptTool &asTool() const { return m_tools.at(m_index); }

        // "thinking-…", "update-…" or "tool-…": stable while the round grows.
        QString id() const;
        bool operator==(const Step &other) const;

    private:
        int m_kind = 0;
        Thinking m_thinking;
        QList<Transcript::Turn> m_turns;
        QList<TranscriptTool> m_tools;
        qsizetype m_index = 0;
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
