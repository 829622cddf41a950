#include "HostServer.h"
#include "HostState.h"
#include "LibraryRoutes.h"
#include "Routes.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QJsonArray>
#include <QRandomGenerator>

namespace {
// The host's side of the prefix signature: one line per turn made of the
// identifier, role, text and thinking lengths (UTF-16 units), tool count,
// delivery, phase and request identifier, separated by NUL, then the agent
// path when there is one; SHA-256 over the lines, first 16 hex digits.
QString prefixSignature(const QJsonArray &turns, qsizetype count)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const qsizetype n = qMin(count, turns.size());
    const QChar nul(u'\0');
    for (qsizetype i = 0; i < n; ++i) {
        const QJsonObject turn = turns.at(i).toObject();
        QStringList agents;
        agents << turn.value(QStringLiteral("authorAgent")).toString();
        const QJsonObject handoff = turn.value(QStringLiteral("handoff")).toObject();
        agents << handoff.value(QStringLiteral("fromAgent")).toString()
               << handoff.value(QStringLiteral("toAgent")).toString();
        agents.removeAll(QString());
        QString line = turn.value(QStringLiteral("id")).toString() + nul + turn.value(QStringLiteral("role")).toString() +
                       nul + QString::number(turn.value(QStringLiteral("text")).toString().size()) + nul +
                       QString::number(turn.value(QStringLiteral("thinking")).toString().size()) + nul +
                       QString::number(turn.value(QStringLiteral("tools")).toArray().size()) + nul +
                       turn.value(QStringLiteral("delivery")).toString() + nul +
                       turn.value(QStringLiteral("phase")).toString() + nul +
                       turn.value(QStringLiteral("requestId")).toString();
        if (!agents.isEmpty())
            line += nul + agents.join(u'/');
        line += u'\n';
        hash.addData(line.toUtf8());
    }
    return QString::fromLatin1(hash.result().toHex().left(16));
}

QByteArray quoted(const QString &tag)
{
    return '"' + tag.toUtf8() + '"';
}

bool tagMatches(const HostRequest &request, const QByteArray &tag)
{
    const auto presented = request.header("if-none-match");
    return presented && presented->trimmed() == tag;
}

// The tag of one session list. The counters of changes begin again with
// every start of the host, so a number drawn at the start stands beside
// them: a tag handed out before a restart never names a list after it. What
// the request asked for (its account and the parts of the list) goes in
// too, as each gives another list. All of it hashed into one short word.
QByteArray listTag(HostServer &server, HostState &state, const HostRequest &request, const QString &account)
{
    static const quint64 startDrawn = QRandomGenerator::system()->generate64();
    QByteArray named;
    QDataStream out(&named, QIODevice::WriteOnly);
    out << startDrawn << state.listRevision() << libraryChanges(server) << account
        << (request.param(QStringLiteral("activity")) == u"1")
        << (request.param(QStringLiteral("includeArchived")) == u"1");
    return '"' + QByteArrayLiteral("l") +
           QCryptographicHash::hash(named, QCryptographicHash::Sha256).toHex().left(32) + '"';
}

HostResponse notModified(const QByteArray &tag)
{
    HostResponse response;
    response.status = 304;
    response.headers.append({"ETag", tag});
    return response;
}
} // namespace

void registerSessionRoutes(HostServer &server, HostState &state)
{
    // The session list of one account.
    server.route("GET", QStringLiteral("sessions"), [&server, &state](const HostRequest &request,
                                                                       const QStringList &) {
        const QString account = request.param(QStringLiteral("account")).value_or(QString());
        if (account.isEmpty())
            return HostResponse::error(400, QStringLiteral("缺少账号"));
        const QByteArray tag = listTag(server, state, request, account);
        if (tagMatches(request, tag))
            return notModified(tag);
        // The conversations as the state store holds them, placed and titled
        // as the organising actions asked.
        const QJsonObject organised = organisedSessions(server, account);
        QJsonArray active;
        QJsonArray archived;
        QJsonArray deleted;
        QJsonArray archivedIds;
        for (const QJsonValue &value : state.sessions(account)) {
            QJsonObject conversation = value.toObject();
            const QString id = conversation.value(QStringLiteral("id")).toString();
            const QJsonObject entry = organised.value(id).toObject();
            if (entry.value(QStringLiteral("title")).isString())
                conversation.insert(QStringLiteral("title"), entry.value(QStringLiteral("title")));
            const QString place = entry.value(QStringLiteral("place")).toString();
            if (place == u"archived") {
                archived.append(conversation);
                archivedIds.append(id);
            } else if (place == u"deleted") {
                if (entry.value(QStringLiteral("recoverUntil")).isString())
                    conversation.insert(QStringLiteral("recoverUntil"), entry.value(QStringLiteral("recoverUntil")));
                deleted.append(conversation);
            } else {
                active.append(conversation);
            }
        }
        const QJsonArray activity = state.activity(account);
        qint64 attention = 0;
        for (const QJsonValue &entry : activity)
            if (entry.toObject().value(QStringLiteral("waiting")).isString())
                ++attention;
        QJsonObject index{
            {QStringLiteral("sessions"), active},
            {QStringLiteral("activity"), request.param(QStringLiteral("activity")) == u"1" ? activity : QJsonArray()},
            {QStringLiteral("attentionCount"), attention},
            {QStringLiteral("warnings"), QJsonArray()},
            {QStringLiteral("library"), libraryJson(server, account)},
            {QStringLiteral("removedProjects"), removedProjects(server, account)},
        };
        if (request.param(QStringLiteral("includeArchived")) == u"1") {
            index.insert(QStringLiteral("archivedSessions"), archived);
            index.insert(QStringLiteral("recentlyDeleted"), deleted);
            index.insert(QStringLiteral("archivedIds"), archivedIds);
        }
        HostResponse response = HostResponse::json(index);
        response.headers.append({"ETag", tag});
        return response;
    });

    // One conversation's transcript: whole, or as a delta behind a prefix
    // that the client proves it holds; 304 when the tag still matches.
    server.route("GET", QStringLiteral("sessions/:account/:id"), [&state](const HostRequest &request,
                                                                          const QStringList &captures) {
        const auto conversation = state.conversation(captures.at(0), captures.at(1));
        if (!conversation)
            return HostResponse::error(404, QStringLiteral("会话不存在"));
        const QByteArray tag = quoted(QStringLiteral("t%1").arg(conversation->revision));
        if (tagMatches(request, tag))
            return notModified(tag);
        QJsonObject transcript{
            {QStringLiteral("id"), conversation->record.value(QStringLiteral("id"))},
            {QStringLiteral("title"), conversation->record.value(QStringLiteral("title"))},
            {QStringLiteral("truncated"), false},
            {QStringLiteral("updatedAt"), conversation->record.value(QStringLiteral("updatedAt"))},
        };
        if (conversation->record.contains(QStringLiteral("unionChain")))
            transcript.insert(QStringLiteral("unionChain"), conversation->record.value(QStringLiteral("unionChain")));
        if (conversation->record.contains(QStringLiteral("taskPlan")))
            transcript.insert(QStringLiteral("taskPlan"), conversation->record.value(QStringLiteral("taskPlan")));
        const QJsonArray &turns = conversation->turns;
        bool ok = false;
        const qsizetype after = request.param(QStringLiteral("afterIndex")).value_or(QString()).toLongLong(&ok);
        if (ok && after > 0 && after <= turns.size() &&
            turns.at(after - 1).toObject().value(QStringLiteral("id")).toString() ==
                request.param(QStringLiteral("afterId")) &&
            prefixSignature(turns, after) == request.param(QStringLiteral("afterSig"))) {
            QJsonArray tail;
            for (qsizetype i = after; i < turns.size(); ++i)
                tail.append(turns.at(i));
            transcript.insert(QStringLiteral("turns"), tail);
            transcript.insert(QStringLiteral("delta"), QJsonObject{{QStringLiteral("replaceFrom"), after}});
        } else {
            transcript.insert(QStringLiteral("turns"), turns);
        }
        HostResponse response = HostResponse::json(transcript);
        response.headers.append({"ETag", tag});
        return response;
    });
}
