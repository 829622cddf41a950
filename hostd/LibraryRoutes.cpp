// The library of each account on the stand-in host: pins, marks, positions
// and projects as versioned revisions, organising actions, the restore of
// revisions a client kept while the host did not have them, adding project
// folders, account avatars, device revocation and push registration.

#include "LibraryRoutes.h"

#include "HostServer.h"
#include "JsonFile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QUuid>
#include <algorithm>

namespace {
// These are the only collections a revision may name; restores naming any other are rejected.
const QStringList collections{QStringLiteral("projects"), QStringLiteral("pinnedProjects"),
                              QStringLiteral("pinnedSessions"), QStringLiteral("sessionMarks"),
                              QStringLiteral("sessionOrder")};
// Any other action text is refused before anything changes.
const QStringList organisingActions{QStringLiteral("archive"),       QStringLiteral("restore"),
                                    QStringLiteral("recover"),       QStringLiteral("deleteSession"),
                                    QStringLiteral("removeProject"), QStringLiteral("rename")};
// The 413 message repeats this number, so both have to change together.
constexpr int restoreLimit = 100;

// Marks and order carry a text value, so libraryJson lists their revisions under "values" instead
// of folding them into key sets.
bool carriesValue(const QString &collection)
{
    return collection == u"sessionMarks" || collection == u"sessionOrder";
}

// The library state of every account, kept in "<data>/library.json".
class LibraryStore
{
public:
    // The file is loaded at construction. A missing or unreadable file leaves an empty state, and
    // the first save overwrites it.
    explicit LibraryStore(QString file) : m_file(std::move(file)) { load(); }

    // The mutex is public and the class never locks it itself: every caller locks it around its
    // reads and writes.
    QMutex mutex;

    // "%016lld" milliseconds, never smaller than the last one handed out, so
    // that versions compare as texts.
    QString nextVersion()
    {
        // Example: with a last stamp of 1234567890123 and a clock that has not moved, the next
        // version is 1234567890124, written as "0001234567890124-host". The zero padding makes
        // text order match numeric order.
        const qint64 now = std::max(QDateTime::currentMSecsSinceEpoch(), m_lastStamp + 1);
        m_lastStamp = now;
        return QStringLiteral("%1-host").arg(now, 16, 10, QLatin1Char('0'));
    }

    // Returns a copy, or an empty object for an unknown account. Changes count only once passed
    // back to setAccount.
    QJsonObject account(const QString &id) const { return m_state.value(id).toObject(); }
    // Each change rewrites the whole file and bumps the change counter, even when the state is
    // unchanged.
    void setAccount(const QString &id, const QJsonObject &state)
    {
        m_state.insert(id, state);
        ++m_changes;
        save();
    }
    // The counter lives in memory only and starts at 0 on each run.
    qint64 changes() const { return m_changes; }

    // Takes the revision when it is newer than the one held for its identity.
    static bool accept(QJsonObject &revisions, const QJsonObject &revision)
    {
        // The identity joins collection and key, such as "pinnedSessions:abc", so the same key in
        // two collections is tracked separately.
        const QString identity =
            revision.value(QStringLiteral("collection")).toString() + u':' + revision.value(QStringLiteral("key")).toString();
        const QString held = revisions.value(identity).toObject().value(QStringLiteral("version")).toString();
        // The version must be strictly greater as text. An equal version is refused, and with
        // nothing held, any non-empty version wins.
        if (!(revision.value(QStringLiteral("version")).toString() > held))
            return false;
        revisions.insert(identity, revision);
        return true;
    }

private:
    void load()
    {
        if (const auto state = readJsonObject(m_file))
            m_state = *state;
    }
    void save() { writeJsonObject(m_file, m_state); }
    QString m_file;
    QJsonObject m_state;
    // The last stamp is not loaded from the file, so after a restart versions follow the clock
    // alone.
    qint64 m_lastStamp = 0;
    qint64 m_changes = 0;
};

LibraryStore &store(const HostServer &server)
{
    // Built on the first call with that server's data folder; every later call returns the same
    // store.
    static LibraryStore instance(server.config().dataDir + QStringLiteral("/library.json"));
    return instance;
}

QJsonObject revision(const QString &collection, const QString &key, bool present, const QString &version,
                     const std::optional<QString> &value)
{
    QJsonObject object{{QStringLiteral("collection"), collection},
                       {QStringLiteral("key"), key},
                       {QStringLiteral("present"), present},
                       {QStringLiteral("version"), version}};
    // A value is stored only for a present entry that has one; an absent entry is a removal with
    // no value.
    if (present && value)
        object.insert(QStringLiteral("value"), *value);
    return object;
}

bool validRevision(const QJsonObject &object)
{
    // "value" may be missing or a string. A non-present revision that carries a value still passes
    // and is stored with it.
    return collections.contains(object.value(QStringLiteral("collection")).toString()) &&
           object.value(QStringLiteral("key")).isString() && object.value(QStringLiteral("present")).isBool() &&
           object.value(QStringLiteral("version")).isString() &&
           (object.value(QStringLiteral("value")).isUndefined() || object.value(QStringLiteral("value")).isString());
}

// A new folder is one plain name below the given folder: no separators, no
// "." or "..", nothing that could step outside it.
bool plainFolderName(const QString &name)
{
    // Example: "a/b", ".." and " a" fail, while "a b" passes. The 255 limit counts UTF-16 units.
    return !name.isEmpty() && name.size() <= 255 && name != u"." && name != u".." && !name.contains(u'/') &&
           !name.contains(u'\\') && !name.contains(QChar(0)) && name.trimmed() == name;
}

// The mode is chosen in order: a "restore" field wins over "action", which wins over "kind".
HostResponse changeLibrary(HostServer &server, const QJsonObject &body)
{
    const QString accountId = body.value(QStringLiteral("accountId")).toString();
    if (accountId.isEmpty())
        return HostResponse::error(400, QStringLiteral("accountId is required"));
    LibraryStore &library = store(server);
    QMutexLocker lock(&library.mutex);
    QJsonObject state = library.account(accountId);
    QJsonObject revisions = state.value(QStringLiteral("revisions")).toObject();

    if (body.contains(QStringLiteral("restore"))) {
        const QJsonArray restore = body.value(QStringLiteral("restore")).toArray();
        // Over 100 entries rejects the whole request before any is looked at.
        if (restore.size() > restoreLimit)
            return HostResponse::error(413, QStringLiteral("at most 100 revisions per request"));
        QJsonArray answered;
        for (const QJsonValue &value : restore) {
            const QJsonObject object = value.toObject();
            // One malformed entry rejects the request. Entries accepted before it were only in the
            // local copy, so nothing is saved.
            if (!validRevision(object))
                return HostResponse::error(400, QStringLiteral("malformed revision"));
            // Whether or not the entry won, the answer lists what the host now holds for its
            // identity. A client that sent an older version gets the newer one back.
            LibraryStore::accept(revisions, object);
            const QString identity = object.value(QStringLiteral("collection")).toString() + u':' +
                                     object.value(QStringLiteral("key")).toString();
            answered.append(revisions.value(identity));
        }
        state.insert(QStringLiteral("revisions"), revisions);
        // The state is saved even when no entry was newer.
        library.setAccount(accountId, state);
        return HostResponse::json(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("revisions"), answered}});
    }

    const QString action = body.value(QStringLiteral("action")).toString();
    if (!action.isEmpty()) {
        if (!organisingActions.contains(action))
            return HostResponse::error(400, QStringLiteral("unknown action"));
        const QString key = body.value(QStringLiteral("key")).toString();
        if (key.isEmpty())
            return HostResponse::error(400, QStringLiteral("key is required"));
        // removeProject records the key once in removedProjects; addProject takes it out again.
        if (action == u"removeProject") {
            QJsonArray removed = state.value(QStringLiteral("removedProjects")).toArray();
            if (!removed.contains(key))
                removed.append(key);
            state.insert(QStringLiteral("removedProjects"), removed);
        } else {
            // Where the conversation stands and its title given here; the
            // session list applies both to what the state store holds.
            QJsonObject organised = state.value(QStringLiteral("organised")).toObject();
            QJsonObject entry = organised.value(key).toObject();
            if (action == u"archive")
                entry.insert(QStringLiteral("place"), QStringLiteral("archived"));
            else if (action == u"deleteSession") {
                // A recovery copy is kept for 30 days.
                entry.insert(QStringLiteral("place"), QStringLiteral("deleted"));
                // The recovery date is only stored here, 30 days from now in UTC. Restore and
                // recover both clear it.
                entry.insert(QStringLiteral("recoverUntil"),
                             QDateTime::currentDateTimeUtc().addDays(30).toString(Qt::ISODateWithMs));
            } else if (action == u"restore" || action == u"recover") {
                entry.insert(QStringLiteral("place"), QStringLiteral("active"));
                entry.remove(QStringLiteral("recoverUntil"));
            } else if (body.value(QStringLiteral("title")).toString().isEmpty()) {
                // An empty name brings back the original title.
                entry.remove(QStringLiteral("title"));
            } else {
                entry.insert(QStringLiteral("title"), body.value(QStringLiteral("title")));
            }
            organised.insert(key, entry);
            state.insert(QStringLiteral("organised"), organised);
        }
        library.setAccount(accountId, state);
        return HostResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
    }

    // Single changes get a version from the host. The reply lists the revision built here, whether
    // or not accept took it.
    const QString kind = body.value(QStringLiteral("kind")).toString();
    const QString key = body.value(QStringLiteral("key")).toString();
    if (key.isEmpty())
        return HostResponse::error(400, QStringLiteral("key is required"));
    QJsonObject changed;
    if (kind == u"project" || kind == u"session") {
        if (!body.value(QStringLiteral("pinned")).isBool())
            return HostResponse::error(400, QStringLiteral("pinned is required"));
        // "pinned" becomes "present", so unpinning writes a removal revision for the key.
        changed = revision(kind == u"project" ? QStringLiteral("pinnedProjects") : QStringLiteral("pinnedSessions"),
                           key, body.value(QStringLiteral("pinned")).toBool(), library.nextVersion(), std::nullopt);
    } else if (kind == u"mark" || kind == u"order") {
        // Marks read "mark" and order reads "position". Null removes the entry, and any other type
        // is refused.
        const QString field = kind == u"mark" ? QStringLiteral("mark") : QStringLiteral("position");
        const QJsonValue value = body.value(field);
        if (!value.isString() && !value.isNull())
            return HostResponse::error(400, field + QStringLiteral(" must be text or null"));
        changed = revision(kind == u"mark" ? QStringLiteral("sessionMarks") : QStringLiteral("sessionOrder"), key,
                           value.isString(), library.nextVersion(),
                           value.isString() ? std::optional(value.toString()) : std::nullopt);
    } else {
        return HostResponse::error(400, QStringLiteral("unknown kind"));
    }
    LibraryStore::accept(revisions, changed);
    state.insert(QStringLiteral("revisions"), revisions);
    library.setAccount(accountId, state);
    return HostResponse::json(
        QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("revisions"), QJsonArray{changed}}});
}

HostResponse addProject(HostServer &server, const QJsonObject &body)
{
    const QString accountId = body.value(QStringLiteral("accountId")).toString();
    const QString directory = body.value(QStringLiteral("directory")).toString();
    // Only an absolute directory that exists as a folder is accepted.
    if (accountId.isEmpty() || !directory.startsWith(u'/'))
        return HostResponse::error(400, QStringLiteral("accountId and an absolute directory are required"));
    const QFileInfo folder(directory);
    if (!folder.isDir())
        return HostResponse::error(404, QStringLiteral("目录不存在"));
    // cleanPath removes "." and ".." parts and a trailing slash, so "/a/b/../c/" becomes "/a/c".
    // Symlinks are not resolved here.
    QString path = QDir::cleanPath(folder.absoluteFilePath());
    if (body.contains(QStringLiteral("newFolder"))) {
        const QString name = body.value(QStringLiteral("newFolder")).toString();
        if (!plainFolderName(name))
            return HostResponse::error(400, QStringLiteral("文件夹名称无效"));
        // Folders are made only inside the home folder, the part of the disk
        // the folder listings show.
        const QString home = QFileInfo(QDir::homePath()).canonicalFilePath();
        const QString real = folder.canonicalFilePath();
        // The added slash keeps "/home/u2" from passing as inside "/home/u".
        if (home.isEmpty() || (real != home && !real.startsWith(home + u'/')))
            return HostResponse::error(403, QStringLiteral("不能离开主目录"));
        // The new folder goes below the cleaned path, not the canonical one. mkpath also succeeds
        // when the folder already exists.
        path += u'/' + name;
        if (!QDir().mkpath(path))
            return HostResponse::error(500, QStringLiteral("无法创建文件夹"));
    }
    LibraryStore &library = store(server);
    QMutexLocker lock(&library.mutex);
    QJsonObject state = library.account(accountId);
    QJsonObject revisions = state.value(QStringLiteral("revisions")).toObject();
    // The folder is stored as a present project revision under a fresh host version.
    LibraryStore::accept(revisions,
                         revision(QStringLiteral("projects"), path, true, library.nextVersion(), std::nullopt));
    state.insert(QStringLiteral("revisions"), revisions);
    QJsonArray removed = state.value(QStringLiteral("removedProjects")).toArray();
    // Every matching entry is removed, walking backwards so the indices stay valid.
    for (qsizetype i = removed.size() - 1; i >= 0; --i)
        if (removed.at(i).toString() == path)
            removed.removeAt(i);
    state.insert(QStringLiteral("removedProjects"), removed);
    library.setAccount(accountId, state);
    return HostResponse::json(QJsonObject{{QStringLiteral("path"), path}});
}
} // namespace

QJsonObject libraryJson(const HostServer &server, const QString &accountId)
{
    LibraryStore &library = store(server);
    QMutexLocker lock(&library.mutex);
    const QJsonObject revisions = library.account(accountId).value(QStringLiteral("revisions")).toObject();
    // Identities are sorted, so the output order is the same on every read.
    QStringList identities = revisions.keys();
    std::sort(identities.begin(), identities.end());
    QJsonArray plain;
    QJsonArray values;
    QJsonObject sets{{QStringLiteral("projects"), QJsonArray()},
                     {QStringLiteral("pinnedProjects"), QJsonArray()},
                     {QStringLiteral("pinnedSessions"), QJsonArray()}};
    for (const QString &identity : std::as_const(identities)) {
        const QJsonObject object = revisions.value(identity).toObject();
        const QString collection = object.value(QStringLiteral("collection")).toString();
        // Mark and order revisions go whole into "values" and into no key set.
        if (carriesValue(collection)) {
            values.append(object);
            continue;
        }
        // "revisions" also lists absent entries, so clients can learn of removals, while the sets
        // list only present keys.
        plain.append(object);
        if (object.value(QStringLiteral("present")).toBool()) {
            QJsonArray set = sets.value(collection).toArray();
            set.append(object.value(QStringLiteral("key")));
            sets.insert(collection, set);
        }
    }
    QJsonObject out = sets;
    out.insert(QStringLiteral("revisions"), plain);
    out.insert(QStringLiteral("values"), values);
    return out;
}

QJsonObject organisedSessions(const HostServer &server, const QString &accountId)
{
    LibraryStore &library = store(server);
    QMutexLocker lock(&library.mutex);
    return library.account(accountId).value(QStringLiteral("organised")).toObject();
}

QJsonArray removedProjects(const HostServer &server, const QString &accountId)
{
    LibraryStore &library = store(server);
    QMutexLocker lock(&library.mutex);
    return library.account(accountId).value(QStringLiteral("removedProjects")).toArray();
}

QJsonObject accountAvatar(const HostServer &server, const QString &accountId)
{
    LibraryStore &library = store(server);
    QMutexLocker lock(&library.mutex);
    const QJsonObject avatar = library.account(accountId).value(QStringLiteral("avatar")).toObject();
    // An account with no avatar answers an empty version, which any real version compares greater
    // than.
    return avatar.isEmpty() ? QJsonObject{{QStringLiteral("version"), QString()}} : avatar;
}

qint64 libraryChanges(const HostServer &server)
{
    LibraryStore &library = store(server);
    QMutexLocker lock(&library.mutex);
    // Callers compare two readings of this count to tell whether the library changed in between.
    return library.changes();
}

void registerLibraryRoutes(HostServer &server)
{
    server.route("PUT", QStringLiteral("library"), [&server](const HostRequest &request, const QStringList &) {
        const auto body = request.jsonBody();
        if (!body)
            return HostResponse::error(400, QStringLiteral("a JSON object is required"));
        return changeLibrary(server, *body);
    });
    server.route("POST", QStringLiteral("library"), [&server](const HostRequest &request, const QStringList &) {
        const auto body = request.jsonBody();
        if (!body)
            return HostResponse::error(400, QStringLiteral("a JSON object is required"));
        return addProject(server, *body);
    });
    server.route("PUT", QStringLiteral("accounts/:id"), [&server](const HostRequest &request,
                                                                 const QStringList &captures) {
        const auto body = request.jsonBody();
        // "version" must be a string, and "preset" a string or null.
        if (!body || !body->value(QStringLiteral("version")).isString() ||
            !(body->value(QStringLiteral("preset")).isString() || body->value(QStringLiteral("preset")).isNull()))
            return HostResponse::error(400, QStringLiteral("preset and version are required"));
        const QString accountId = captures.value(0);
        LibraryStore &library = store(server);
        QMutexLocker lock(&library.mutex);
        QJsonObject state = library.account(accountId);
        const QJsonObject held = state.value(QStringLiteral("avatar")).toObject();
        // A null preset stores an avatar with only a version, which clears the preset once that
        // version wins.
        QJsonObject avatar{{QStringLiteral("version"), body->value(QStringLiteral("version"))}};
        if (body->value(QStringLiteral("preset")).isString())
            avatar.insert(QStringLiteral("preset"), body->value(QStringLiteral("preset")));
        // The newer version wins, as it does on every device.
        if (avatar.value(QStringLiteral("version")).toString() > held.value(QStringLiteral("version")).toString()) {
            state.insert(QStringLiteral("avatar"), avatar);
            library.setAccount(accountId, state);
            return HostResponse::json(avatar);
        }
        // An older or equal version changes nothing; the held avatar is returned, so the caller
        // learns which one stands.
        return HostResponse::json(held);
    });
    server.route("POST", QStringLiteral("notifications"), [](const HostRequest &request, const QStringList &) {
        const auto body = request.jsonBody();
        if (!body || body->value(QStringLiteral("token")).toString().isEmpty() ||
            body->value(QStringLiteral("route")).toString().isEmpty())
            return HostResponse::error(400, QStringLiteral("token and route are required"));
        // Nothing is stored. Each call returns a new id and 32 bytes from the system random
        // generator in base64, whatever the token and route are.
        const QString keyId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QByteArray key(32, 0);
        for (char &byte : key)
            byte = char(QRandomGenerator::system()->bounded(256));
        return HostResponse::json(QJsonObject{{QStringLiteral("ok"), true},
                                              {QStringLiteral("pushKeyId"), keyId},
                                              {QStringLiteral("pushKey"), QString::fromLatin1(key.toBase64())}});
    });
}
