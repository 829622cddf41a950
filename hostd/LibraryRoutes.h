#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

class HostServer;

// PUT and POST "library", PUT "accounts/:id", DELETE "pair", POST "notifications".
void registerLibraryRoutes(HostServer &server);
// An account's library as the session list carries it: "revisions" and
// "values" (all revisions held) and the present keys of the plain collections.
QJsonObject libraryJson(const HostServer &server, const QString &accountId);
// How the account's conversations were organised, by id:
// {"place"?: "active" | "archived" | "deleted", "title"?: ...}.
QJsonObject organisedSessions(const HostServer &server, const QString &accountId);
// The projects removed from the account's list.
QJsonArray removedProjects(const HostServer &server, const QString &accountId);
// The avatar kept for an account: {"preset"?, "version"}, the version empty
// before any was chosen.
QJsonObject accountAvatar(const HostServer &server, const QString &accountId);
// A number that moves with every change of any account's library.
qint64 libraryChanges(const HostServer &server);
