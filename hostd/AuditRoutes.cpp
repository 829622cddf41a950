// GET audit: the approval record, newest first, paged by "before", with a
// filter for high-risk entries and the host's verdict on its continuity.
//
// Each entry carries the digest of the previous entry's digest and its own
// content, so an entry edited, removed or reordered in the file breaks the
// chain, which the reply reports as not continuous.

#include "HostApprovals.h"
#include "HostServer.h"
#include "HostState.h"
#include "JsonFile.h"
#include "Routes.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <limits>

namespace {
// Serializes every read and rewrite of audit.json, since append reads the whole file, extends it
// and writes it back.
QMutex g_auditLock;
// Entries per page; tests set a small one to page through a short record.
qsizetype pageSize()
{
    bool ok = false;
    const int fromEnv = qEnvironmentVariableIntValue("VIRUREVOR_HOST_AUDIT_PAGE", &ok);
    // A missing, non-numeric or non-positive setting gives 50.
    return ok && fromEnv > 0 ? fromEnv : 50;
}

QString auditFile(HostState &state)
{
    return state.dataDir() + QStringLiteral("/audit.json");
}

// The hash covers the previous chain value followed by the compact JSON of the entry without its
// own chain field, so seq and at are covered too; the first entry uses an empty previous value.
QString link(const QString &previous, QJsonObject entry)
{
    entry.remove(QStringLiteral("chain"));
    return QString::fromLatin1(
        QCryptographicHash::hash(previous.toUtf8() + QJsonDocument(entry).toJson(QJsonDocument::Compact),
                                 QCryptographicHash::Sha256)
            .toHex());
}

// Recomputes the chain from the start and also requires seq to run 1, 2, 3 without gaps; an empty
// record counts as continuous.
bool continuous(const QJsonArray &entries)
{
    QString previous;
    qint64 seq = 0;
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject();
        const QString expected = link(previous, entry);
        if (entry.value(QStringLiteral("chain")).toString() != expected ||
            entry.value(QStringLiteral("seq")).toInteger() != seq + 1)
            return false;
        previous = expected;
        seq += 1;
    }
    return true;
}
} // namespace

namespace ApprovalAudit {
void append(HostState &state, QJsonObject entry)
{
    QMutexLocker lock(&g_auditLock);
    QJsonObject file = readJsonObject(auditFile(state)).value_or(QJsonObject());
    QJsonArray entries = file.value(QStringLiteral("entries")).toArray();
    const QJsonObject last = entries.isEmpty() ? QJsonObject() : entries.last().toObject();
    // A missing seq reads as 0, so the first entry gets seq 1, which is what continuous expects.
    entry.insert(QStringLiteral("seq"), last.value(QStringLiteral("seq")).toInteger() + 1);
    entry.insert(QStringLiteral("at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    // The chain is computed last, after seq and at are set, so both fall under the hash.
    entry.insert(QStringLiteral("chain"), link(last.value(QStringLiteral("chain")).toString(), entry));
    entries.append(entry);
    file.insert(QStringLiteral("entries"), entries);
    writeJsonObject(auditFile(state), file);
}

QJsonObject authEntry(bool verified)
{
    return QJsonObject{{QStringLiteral("kind"), QStringLiteral("enclave_signature")},
                       {QStringLiteral("verified"), verified}};
}
} // namespace ApprovalAudit

void registerAuditRoutes(HostServer &server, HostState &state)
{
    server.route("GET", QStringLiteral("audit"), [&state](const HostRequest &request, const QStringList &) {
        const bool highOnly = request.param(QStringLiteral("high")) == QStringLiteral("1");
        bool ok = true;
        const auto beforeText = request.param(QStringLiteral("before"));
        // before is exclusive and defaults to the largest qint64, so the first page starts at the
        // newest entry; a non-numeric value is refused.
        const qint64 before = beforeText ? beforeText->toLongLong(&ok) : std::numeric_limits<qint64>::max();
        if (!ok)
            return HostResponse::error(400, QStringLiteral("before 不是数字"));
        QJsonArray entries;
        {
            QMutexLocker lock(&g_auditLock);
            entries = readJsonObject(auditFile(state))
                          .value_or(QJsonObject())
                          .value(QStringLiteral("entries"))
                          .toArray();
        }
        QJsonArray page;
        bool more = false;
        for (qsizetype i = entries.size() - 1; i >= 0; --i) {
            QJsonObject entry = entries.at(i).toObject();
            if (entry.value(QStringLiteral("seq")).toInteger() >= before)
                continue;
            if (highOnly && entry.value(QStringLiteral("risk")).toString() != u"high")
                continue;
            // One match beyond a full page only sets more and stops. With page size 50 and 120
            // entries, the first page holds seq 120 down to 71, and a next request with before=71
            // gives 70 down to 21.
            if (page.size() == pageSize()) {
                more = true;
                break;
            }
            // The chain field stays internal and is dropped from each returned entry.
            entry.remove(QStringLiteral("chain"));
            page.append(entry);
        }
        return HostResponse::json(QJsonObject{{QStringLiteral("entries"), page},
                                              {QStringLiteral("more"), more},
                                              {QStringLiteral("continuous"), continuous(entries)}});
    });
}
