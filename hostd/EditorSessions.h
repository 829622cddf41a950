#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// Editor sessions that tests attach to conversations (with the host's test
// hooks): the job list of such a conversation names it, as a host does for a
// conversation open in an editor or in the desktop application. The stand-in
// host has no editor of its own; a prompt sent to such a conversation runs
// as any other. Thread-safe.
namespace EditorSessions {
std::optional<QJsonObject> of(const QString &account, const QString &session);
// None detaches the conversation's editor session.
void set(const QString &account, const QString &session, const std::optional<QJsonObject> &editor);
} // namespace EditorSessions
