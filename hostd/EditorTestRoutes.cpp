/*
 * Keeps editor session objects for conversations in one process-wide table, guarded by a mutex and
 * keyed by account and session. EditorSessions::of reads the table and EditorSessions::set writes
 * or removes entries. The only writer shown is the test route below, which is registered only when
 * the server runs with test hooks on.
 */
#include "EditorSessions.h"
#include "HostServer.h"
#include "Routes.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace {
struct Store
{
    QMutex mutex;
    // An entry exists only while a conversation has an attached editor; detaching removes the key
    // rather than storing an empty object.
    QHash<QString, QJsonObject> editors; // account + "\n" + session
};

Store &store()
{
    // A function-local static is initialised once, and that first call is thread-safe, so any
    // thread may reach the store first.
    static Store instance;
    return instance;
}

// The newline separates the two ids, so account "a" with session "bc" and account "ab" with
// session "c" get different keys.
QString key(const QString &account, const QString &session)
{
    return account + u'\n' + session;
}
} // namespace

namespace EditorSessions {
std::optional<QJsonObject> of(const QString &account, const QString &session)
{
    Store &s = store();
    QMutexLocker lock(&s.mutex);
    const auto found = s.editors.constFind(key(account, session));
    if (found == s.editors.constEnd())
        return std::nullopt;
    return *found;
}

void set(const QString &account, const QString &session, const std::optional<QJsonObject> &editor)
{
    Store &s = store();
    QMutexLocker lock(&s.mutex);
    if (editor)
        s.editors.insert(key(account, session), *editor);
    else
        s.editors.remove(key(account, session));
}
} // namespace EditorSessions

// Test-only: POST "editor-sessions" {"accountId", "sessionId", "editor": an
// editor session object, or null to detach it}.
void registerEditorTestRoutes(HostServer &server, HostState &)
{
    // Without test hooks the route does not exist at all, so a request to it fails like any
    // unknown route.
    if (!server.config().testHooks)
        return;
    server.route("POST", QStringLiteral("editor-sessions"),
                 [](const HostRequest &request, const QStringList &) {
                     const QJsonObject body = request.jsonBody().value_or(QJsonObject());
                     const QString account = body.value(QStringLiteral("accountId")).toString();
                     const QString session = body.value(QStringLiteral("sessionId")).toString();
                     if (account.isEmpty() || session.isEmpty())
                         return HostResponse::error(400, QStringLiteral("缺少会话"));
                     const QJsonValue editor = body.value(QStringLiteral("editor"));
                     // Only a JSON object attaches an editor. Null, a missing "editor", a string
                     // or a number all detach, so a client cannot store a malformed editor by
                     // mistake.
                     EditorSessions::set(account, session,
                                         editor.isObject() ? std::optional<QJsonObject>(editor.toObject())
                                                           : std::nullopt);
                     return HostResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
                 });
}
