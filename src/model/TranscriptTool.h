#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class JsonReader;

// One tool call in a turn of a transcript, with its structured parts.
// Decoded strictly and encoded for the local transcript cache; absent, null
// (read as absent) and empty stay distinct.
struct TranscriptTool
{
    struct Agent
    {
        QString title;
        std::optional<QString> kind;
        std::optional<QString> id;

        bool operator==(const Agent &) const = default;
        QJsonObject toJson() const;
        static Agent fromJson(const JsonReader &json);
    };

    struct Background
    {
        QString id;
        QString title;

        bool operator==(const Background &) const = default;
        QJsonObject toJson() const;
        static Background fromJson(const JsonReader &json);
    };

    struct Todo
    {
        QString title;
        QString status;
        std::optional<QString> activeForm;

        bool operator==(const Todo &) const = default;
        QJsonObject toJson() const;
        static Todo fromJson(const JsonReader &json);
    };

    struct TaskChange
    {
        QString id;
        std::optional<QString> title;
        std::optional<QString> status; // "pending", "in_progress", "completed", "deleted", ...
        std::optional<QString> activeForm;
        std::optional<QString> owner;
        std::optional<QStringList> blockedBy;
        std::optional<QStringList> addBlockedBy;

        bool operator==(const TaskChange &) const = default;
        QJsonObject toJson() const;
        static TaskChange fromJson(const JsonReader &json);
    };

    struct FileChange
    {
        QString path;
        QString kind;

        bool operator==(const FileChange &) const = default;
        QJsonObject toJson() const;
        static FileChange fromJson(const JsonReader &json);
    };

    QString id;
    QString name;
    QString preview;
    std::optional<QString> result;
    std::optional<QString> state; // "failed" marks a failed call
    std::optional<QString> file;
    std::optional<QString> skill;
    std::optional<QList<FileChange>> fileChanges;
    std::optional<Agent> agent;
    std::optional<QList<Todo>> todos;
    std::optional<TaskChange> task;
    std::optional<QList<TaskChange>> tasks;
    std::optional<Background> background;
    std::optional<bool> closesPlan;

    bool operator==(const TranscriptTool &) const = default;
    QJsonObject toJson() const;
    // Errors name the member path inside the call ("agent.title").
    static TranscriptTool fromJson(const JsonReader &json);
};
