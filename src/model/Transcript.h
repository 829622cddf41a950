#pragma once

#include "model/Boxed.h"
#include "model/TranscriptTool.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

class JsonReader;

// One conversation as the host records it: its turns with their tool calls
// and a few facts about the whole. Decoded strictly; encoded again for the
// local transcript cache, where absent, null (read as absent) and empty
// stay distinct and round-trip.
struct Transcript
{
    struct Turn
    {
        using Tool = TranscriptTool;

        // A handoff of the conversation from one CLI account to another.
        struct HandoffBanner
        {
            QString segmentId;
            QString fromAccountId;
            QString fromAccountLabel;
            QString fromEngine;
            QString fromSessionId;
            QString toAccountId;
            QString toAccountLabel;
            QString toEngine;
            QString toSessionId;
            QString timestamp;
            QString summary;
            QString handoffMarkdown;
            std::optional<QString> fromAgent;
            std::optional<QString> toAgent;

            bool operator==(const HandoffBanner &) const = default;
            QJsonObject toJson() const;
            static HandoffBanner fromJson(const JsonReader &json);
        };

        std::optional<QString> model;
        QString id;
        QString role; // "user", "assistant", "notice", ...
        QString text;
        QList<Tool> tools;
        std::optional<QString> thinking;
        std::optional<QString> delivery;
        std::optional<QString> deliveryTarget;
        std::optional<bool> interjected;
        std::optional<QString> timestamp;
        std::optional<bool> endOfTurn;
        std::optional<QString> phase; // "commentary" for an intermediate remark
        std::optional<QString> authorEngine;
        std::optional<QString> authorLabel;
        std::optional<QString> authorAgent;
        Boxed<HandoffBanner> handoff; // rare and large: held on the heap
        std::optional<QString> requestId;

        bool operator==(const Turn &) const = default;
        // "request-" and the lower-cased request id when there is one (even
        // empty), else the turn's id.
        QString stableID() const;
        QJsonObject toJson() const;
        static Turn fromJson(const JsonReader &json);
    };

    struct HandoffSegment
    {
        QString segmentId;
        QString accountId;
        QString accountLabel;
        QString engine;
        QString nativeSessionId;
        QString startedAt;
        std::optional<QString> handedOffAt;
        std::optional<QString> handoffSummary;
        std::optional<QString> agent;

        const QString &id() const { return segmentId; }
        bool operator==(const HandoffSegment &) const = default;
        QJsonObject toJson() const;
        static HandoffSegment fromJson(const JsonReader &json);
    };

    struct HandoffChain
    {
        QString logicalId;
        bool chainMode = false;
        QString activeSegmentId;
        QList<HandoffSegment> segments;

        bool operator==(const HandoffChain &) const = default;
        QJsonObject toJson() const;
        static HandoffChain fromJson(const JsonReader &json);
    };

    struct Plan
    {
        QList<TranscriptTool::TaskChange> items;
        bool fromEarlierMessage = false;
        bool closed = false;
        std::optional<QString> updatedAt;

        QJsonObject toJson() const;
        static Plan fromJson(const JsonReader &json);
    };

    // In a delta reply: the index of the base's turns from which this
    // reply's turns take over.
    struct Delta
    {
        qint64 replaceFrom = 0;

        bool operator==(const Delta &) const = default;
        QJsonObject toJson() const;
        static Delta fromJson(const JsonReader &json);
    };

    QString id;
    QString title;
    QList<Turn> turns;
    bool truncated = false;
    std::optional<QString> updatedAt;
    std::optional<QString> gitBranch;
    std::optional<QString> version;
    std::optional<bool> desktopSession;
    std::optional<QString> desktopPermissionMode;
    std::optional<qint64> inputTokens;
    std::optional<qint64> outputTokens;
    std::optional<Plan> taskPlan;
    std::optional<HandoffChain> handoffChain;
    std::optional<Delta> delta;

    QJsonObject toJson() const;
    static Transcript fromJson(const JsonReader &json);

    // 16 hex digits over the first `count` turns: per turn its identifiers,
    // role, delivery, phase, the UTF-16 lengths of its text and reasoning and
    // its number of tool calls. `count` must not be negative.
    static QString prefixSignature(const QList<Turn> &turns, qsizetype count);
    // The per-turn line that the signature digests (without its line feed
    // appended when `withNewline` is false); for checks and measurements.
    static QByteArray signatureLine(const Turn &turn);

    // This reply applied to `base`: a reply without a delta is whole as it
    // came; a delta reply replaces the base's turns from `replaceFrom` on.
    // A delta that starts outside the base's turns cannot be merged (the
    // reply holds only a tail): no transcript, and the caller fetches the
    // whole transcript instead.
    std::optional<Transcript> mergingDelta(const Transcript &base) const &;
    std::optional<Transcript> mergingDelta(const Transcript &base) &&;
};
