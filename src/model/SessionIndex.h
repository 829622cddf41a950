#pragma once

#include "model/Conversation.h"
#include "model/LibrarySettings.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

class JsonReader;

// The host's reply to the session list of one account: active, archived and
// recently deleted conversations, what runs now, the library settings and
// warnings. Decode only; one bad conversation fails the whole index.
struct SessionIndex
{
    struct Activity
    {
        QString sessionId;
        QString status;
        QString cwd;
        QString startedAt;
        std::optional<QString> waiting;
        static Activity fromJson(const JsonReader &json);
    };

    struct Warning
    {
        QString message;
        static Warning fromJson(const JsonReader &json);
    };

    std::optional<qint64> attentionCount;
    std::optional<LibrarySettings> library;
    std::optional<QList<Conversation>> archivedSessions;
    std::optional<QList<Conversation>> recentlyDeleted;
    std::optional<QSet<QString>> archivedIds;
    std::optional<QSet<QString>> removedProjects;
    QList<Conversation> sessions;
    QList<Activity> activity;
    QList<Warning> warnings;

    static SessionIndex fromJson(const JsonReader &json);
};

// One folder of the host as the folder picker browses it.
struct DirectoryListing
{
    QString path;
    std::optional<QString> parent; // absent at the top
    QStringList folders;
    static DirectoryListing fromJson(const JsonReader &json);
};

// The project folder the host has just added.
struct AddedProject
{
    QString path;
    static AddedProject fromJson(const JsonReader &json);
};
