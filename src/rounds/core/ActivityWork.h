#pragma once

#include "rounds/core/ReadingRound.h"
#include "rounds/core/ToolActivity.h"

#include <QList>
#include <QString>
#include <optional>
#include <variant>

// A run of thinking and tool steps between two progress updates, summed up
// in one line ("读了 3 个文件，改了 2 个文件，…") with a symbol and a count of
// failed calls.
struct ActivityWork
{
    struct Thought
    {
        QString id; // the thinking step's id
        QString line;
        QString rest;
        bool operator==(const Thought &) const = default;
    };
    struct Call
    {
        TranscriptTool tool;
        ToolActivity activity;
        bool operator==(const Call &) const = default;
    };
    struct Entry
    {
        std::variant<Thought, Call> value;
        bool isThought() const { return value.index() == 0; }
        const Thought &asThought() const { return std::get<Thought>(value); }
        const Call &asCall() const { return std::get<Call>(value); }
        QString id() const; // "thought-…" or "call-…"
        bool operator==(const Entry &) const = default;
    };
    struct Headline
    {
        QString line;
        QString rest;
        bool operator==(const Headline &) const = default;
    };

    QString id;
    QList<Entry> entries;
    QString title;
    QString symbol;
    int failed = 0;

    bool operator==(const ActivityWork &) const = default;

    // None when the steps yield no entry.
    static std::optional<ActivityWork> make(const QList<ReadingRound::Step> &steps);
    // The first line of a thinking text that holds a letter or digit, as
    // plain text, and the rest; none when no line qualifies.
    static std::optional<Headline> thought(const QString &text);
    static QString plain(const QString &line);
};

// One block of a round's activity: an update on its own, or a work.
struct ActivitySegment
{
    std::variant<Transcript::Turn, ActivityWork> value;
    bool isUpdate() const { return value.index() == 0; }
    const Transcript::Turn &asUpdate() const { return std::get<Transcript::Turn>(value); }
    const ActivityWork &asWork() const { return std::get<ActivityWork>(value); }
    QString id() const;
    bool operator==(const ActivitySegment &) const = default;

    static QList<ActivitySegment> segments(const QList<ReadingRound::Step> &steps);
};
