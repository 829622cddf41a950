#pragma once

#include "model/Transcript.h"
#include "rounds/core/TaskPlan.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <optional>

// What an agent did in one conversation, sorted out of its transcript: the
// calls, the sub-agents, the changed and deleted files, the integrations,
// the background tasks and the produced documents. Every list keeps the
// order of first occurrence.
struct Inspection
{
    QList<TranscriptTool> calls;
    QList<TranscriptTool> agents;
    QStringList files;
    QList<QPair<QString, QString>> integrations; // (kind, name)
    QList<TranscriptTool> background;
    QStringList outputs;
    QSet<QString> deleted;

    Inspection() = default;
    explicit Inspection(const std::optional<Transcript> &transcript);
    bool operator==(const Inspection &) const = default;

    // The background calls with those still running in the background first,
    // otherwise in transcript order.
    QList<TranscriptTool> backgroundInOrder() const;
};

// A link that the agent wrote in a reply, to a file or a web page.
struct ReplyLink
{
    QString title;
    QString destination; // as written; the identity

    bool operator==(const ReplyLink &) const = default;

    // The links of the agent's replies (not commentary), each destination
    // once with its first title. Pure; safe on any thread.
    static QList<ReplyLink> collect(const QList<Transcript::Turn> &turns);
};

// The summary and plan of a transcript, remembered per host and account so
// that redraws do not recompute them. The key covers the state of every tool
// call, so a call that finishes in an earlier turn refreshes the summary too.
class InspectionMemo final
{
public:
    struct Value
    {
        Inspection inspection;
        TaskPlan plan;
    };

    // `scope` names the host and account ("context|account"); without a
    // transcript nothing is remembered.
    const Value &value(const QString &scope, const std::optional<Transcript> &transcript);
    // The key of a transcript: identity, update time, turns, the last turn,
    // the plan, and a digest of every call's state.
    static QString key(const Transcript &transcript);
    int computations() const { return m_computations; }
    void clear();

private:
    struct Entry
    {
        QString key;
        Value value;
    };
    QHash<QString, Entry> m_entries;
    QList<QString> m_order; // oldest scope first
    Value m_empty;
    bool m_emptyMade = false;
    int m_computations = 0;
};
