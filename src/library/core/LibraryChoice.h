#pragma once

#include <QString>
#include <optional>

// A change the user asked for on one conversation or one project of the
// library, before it is confirmed and carried out.
struct LibraryChoice
{
    enum class Action { archive, restore, recover, deleteSession, removeProject, rename };

    Action action = Action::archive;
    QString key;   // the conversation id, or the project group id for removeProject
    QString title; // what the texts name; the first text of the rename field

    bool operator==(const LibraryChoice &) const = default;

    // The action's raw value followed directly by the key.
    QString id() const;
    // Menu item and button text.
    QString label() const;
    bool destructive() const;
    // The confirmation line, naming `title`.
    QString note() const;

    // The raw value is what the host receives as "action".
    static QString rawValue(Action action);
    static std::optional<Action> fromRawValue(const QString &raw);
};
