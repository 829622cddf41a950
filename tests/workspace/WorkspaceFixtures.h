/*
 * Gives workspace tests a way to reach into a Workspace and ready-made test inputs.
 * WorkspaceTestAccess forwards straight to private members and steps, skipping the public paths.
 * The fixtures functions build account and host-info JSON, parsed HostInfo values, saved hosts and
 * conversations. accountJson objects go into the array passed to infoJson, and info parses the
 * result through HostInfo::fromJson.
 */
#pragma once

#include "model/Account.h"
#include "model/HostInfo.h"
#include "platform/JsonReader.h"
#include "workspace/Workspace.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QThreadPool>

// Reaches the workspace's private state for tests: setting host information,
// the book and the lists directly, and calling private steps.
class WorkspaceTestAccess
{
public:
    static void setInfo(Workspace &w, std::optional<HostInfo> info) { w.setInfo(std::move(info)); }
    // Assigns m_book directly, so no Workspace step runs on the new book.
    static void setBook(Workspace &w, HostBook book) { w.m_book = std::move(book); }
    // Returns whatever the private setSessions reports; the accessor adds no logic of its own.
    static bool setSessions(Workspace &w, QList<Conversation> s) { return w.setSessions(std::move(s)); }
    static bool setLibrary(Workspace &w, LibrarySettings l) { return w.setLibrary(std::move(l)); }
    static void setRemovedProjects(Workspace &w, QSet<QString> r) { w.setRemovedProjects(std::move(r)); }
    static void setValuesSupported(Workspace &w, bool supported)
    {
        w.m_libraryState->setValuesSupported(supported);
    }
    static void activate(Workspace &w, const HostBook &book, std::optional<HostInfo> info, bool restoring = false)
    {
        w.activate(book, std::move(info), restoring);
    }
    // Only flips m_ready, without running the steps activate would.
    static void setReady(Workspace &w) { w.m_ready = true; }
    static int generation(const Workspace &w) { return w.m_generation; }
    static int hostVersion(const Workspace &w) { return w.m_hostVersion; }
    static const std::optional<QString> &indexRevision(const Workspace &w) { return w.m_indexRevision; }
    static const std::optional<SessionIndex> &lastIndex(const Workspace &w) { return w.m_lastIndex; }
    // Hands back the coroutine task unawaited, so the caller must await it for the restore to
    // happen.
    static QCoro::Task<> restoreIndex(Workspace &w) { return w.restoreIndex(); }
    // Waits until every offline index read, write and removal asked so far is done.
    static void settleIndexFiles(Workspace &w) { w.m_indexFiles->waitForDone(); }
};

namespace fixtures {
inline QJsonObject accountJson(const QString &id, const QString &engine = QStringLiteral("claude"),
                               bool signedIn = true, bool demo = false)
{
    return QJsonObject{{"id", id},           {"label", id.toUpper()}, {"configDir", "/cfg/" + id},
                       {"engine", engine},   {"demo", demo},          {"signedIn", signedIn},
                       {"email", id + "@example.com"}};
}

// The focusInbox argument is stored under the "unionFocus" key. Protocol 2 and host name "studio"
// are fixed. Only the claude entry carries a path, and codex is an empty object.
inline QJsonObject infoJson(const QJsonArray &accounts, const QString &current, bool gateway = true,
                            bool focusInbox = true)
{
    return QJsonObject{{"protocol", 2},
                       {"hostName", "studio"},
                       {"accounts", accounts},
                       {"currentAccountId", current},
                       {"accountGateway", gateway},
                       {"unionFocus", focusInbox},
                       {"claude", QJsonObject{{"path", "/usr/bin/claude"}}},
                       {"codex", QJsonObject{}}};
}

inline HostInfo info(const QJsonObject &json)
{
    return HostInfo::fromJson(JsonReader(json));
}

// The alias is left as a null QString. The optional account is moved into cliAccountID.
inline SavedHost savedHost(const Pairing &pairing, std::optional<QString> account = std::nullopt)
{
    SavedHost host;
    host.pairing = pairing;
    host.alias = QString();
    host.cliAccountID = std::move(account);
    return host;
}

inline Conversation conversation(const QString &id, const QString &account = QStringLiteral("a1"),
                                 std::optional<QString> parent = std::nullopt,
                                 std::optional<QString> updatedAt = std::nullopt)
{
    Conversation c;
    c.id = id;
    c.accountId = account;
    c.title = QStringLiteral("会话 ") + id;
    // Uses only the first character of id, so "x7" and "x9" share "/work/x", and an empty id
    // yields "/work/".
    c.projectKey = QStringLiteral("/work/") + id.left(1);
    c.cwd = QStringLiteral("/work/") + id.left(1);
    c.parentId = std::move(parent);
    c.updatedAt = std::move(updatedAt);
    c.userTurns = 1;
    return c;
}

// Unlike conversation(), projectKey and cwd both take the cwd argument. updatedAt is always the
// same fixed timestamp string.
inline QJsonObject conversationJson(const QString &id, const QString &account = QStringLiteral("a1"),
                                    const QString &cwd = QStringLiteral("/work/p"))
{
    return QJsonObject{{"id", id},           {"accountId", account}, {"title", "会话 " + id},
                       {"preview", "…"},     {"projectKey", cwd},    {"cwd", cwd},
                       {"updatedAt", "2026-01-01T00:00:00Z"},         {"userTurns", 1}};
}
} // namespace fixtures
