#pragma once

#include <QJsonObject>
#include <QString>

class HostServer;

// PUT and POST "library", PUT "accounts/:id", DELETE "pair", POST "notifications".
void registerLibraryRoutes(HostServer &server);
// An account's library as the session list carries it: "revisions" and
// "values" (all revisions held) and the present keys of the plain collections.
QJsonObject libraryJson(const HostServer &server, const QString &accountId);
// The organising actions asked for an account's conversations, by id:
// {"action": ..., "title"?: ...}.
QJsonObject organisedSessions(const HostServer &server, const QString &accountId);
