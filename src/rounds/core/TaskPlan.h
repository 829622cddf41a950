#pragma once

#include "model/Transcript.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// A conversation's checklist, from the plan the host sent or else from the
// agent's to-do and task calls.
struct TaskPlan
{
    struct Item
    {
        QString id;
        QString title;
        QString status; // "pending", "in_progress", "completed", ...
        std::optional<QString> activeForm;
        std::optional<QString> owner;
        QStringList blockedBy;
        bool operator==(const Item &) const = default;
    };

    QList<Item> items;
    bool fromEarlierMessage = false; // last changed before the latest prompt
    bool truncated = false;          // counts cover only the loaded turns
    bool closed = false;             // the work on it has ended

    TaskPlan() = default;
    explicit TaskPlan(const std::optional<Transcript> &transcript);
    explicit TaskPlan(const Transcript &transcript) : TaskPlan(std::optional<Transcript>(transcript)) {}
    bool operator==(const TaskPlan &) const = default;

    bool isCurrent() const { return !fromEarlierMessage && !closed && !items.isEmpty(); }
    int completed() const;
    // The item's prerequisites that are not completed (unknown ids count as
    // unfinished); none for a completed item.
    QStringList blockers(const Item &item) const;
    QString statusTitle(const Item &item) const;
    QString symbol(const Item &item) const;
    // "- [x] title — status" per item, one per line.
    QString markdown() const;

private:
    void buildFromHost(const Transcript &transcript);
    void buildFromCalls(const Transcript &transcript);
};
