#pragma once

// A workspace bound to a stand-in host whose bootstrap is answered from a
// fixture, with a hand-moved clock, and helpers for faults and focus cards.

#include "Await.h"
#include "SettleWork.h"
#include "StandInHost.h"
#include "TemporaryHome.h"
#include "TestEnvironment.h"
#include "WorkspaceFixtures.h"
#include "outbox/OutboxSender.h"
#include "platform/Clock.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>
#include <functional>
#include <memory>
#include <vector>

namespace hostfixture {
inline QByteArray bytes(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

inline QJsonObject fault(const QString &method, const QString &path, const QByteArray &body, int status = 200,
                         int delayMs = 0, int times = 1)
{
    return QJsonObject{{"method", method},   {"path", path},         {"status", status},
                       {"body", QString::fromUtf8(body)}, {"delayMs", delayMs}, {"times", times}};
}

inline QJsonObject dropped(const QString &method, const QString &path)
{
    return QJsonObject{{"method", method}, {"path", path}, {"drop", true}};
}

inline QJsonObject indexJson(const QJsonArray &sessions, const QJsonObject &extra = {})
{
    QJsonObject index{{"sessions", sessions}, {"activity", QJsonArray()}, {"warnings", QJsonArray()}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        index.insert(it.key(), it.value());
    return index;
}

// A focus card; `column` makes it one of the newer model.
inline QJsonObject cardJson(const QString &id, const QString &session, bool newer, std::optional<qint64> rev = 1,
                            const QString &account = QStringLiteral("a1"))
{
    QJsonObject card{{"id", id},
                     {"accountId", account},
                     {"accountLabel", account.toUpper()},
                     {"engine", "claude"},
                     {"bucket", "act"},
                     {"reason", "r"},
                     {"activityAt", "2026-01-01T00:00:00Z"},
                     {"session", fixtures::conversationJson(session, account)},
                     {"followed", false},
                     {"resolved", false}};
    if (newer)
        card.insert("column", "act");
    if (rev)
        card.insert("rev", *rev);
    return card;
}

inline FocusInboxItem card(const QJsonObject &json)
{
    return FocusInboxItem::fromJson(JsonReader(json));
}

inline QJsonObject focusJson(const QJsonArray &items)
{
    return QJsonObject{
        {"counts", QJsonObject{{"needsYou", items.size()}, {"running", 0}, {"following", 0}, {"resolved", 0}}},
        {"items", items},
        {"warnings", QJsonArray()}};
}

struct HostFixture
{
    TemporaryHome home;
    TestEnvironment environment;
    ManualClock clock;
    Clock *previousClock = Clock::setShared(&clock);
    StandInHost host;
    // The work the test left running ends before the host and the clock go.
    settlework::Settler settler{&clock};
    Workspace workspace;
    // The outbox a start or a screen on this workspace sends through.
    OutboxSender outbox;
    SavedHost saved = fixtures::savedHost(host.pairing());
    QJsonObject info = fixtures::infoJson({fixtures::accountJson("a1"), fixtures::accountJson("a2")}, "a1");

    explicit HostFixture(bool withInfo = true)
    {
        HostBook book;
        book.hosts = {saved};
        book.selected = saved.id();
        WorkspaceTestAccess::setBook(workspace, book);
        host.injectFaults({fault("GET", "bootstrap", bytes(info), 200, 0, 200)});
        if (withInfo)
            WorkspaceTestAccess::setInfo(workspace, fixtures::info(info));
    }
    ~HostFixture() { Clock::setShared(previousClock); }

    void answerSessions(const QJsonObject &index, int times = 1)
    {
        host.injectFaults({fault("GET", "sessions", bytes(index), 200, 0, times)});
    }
    // The next session list reply, as given.
    void answer(const QByteArray &body, int status = 200, int delayMs = 0)
    {
        host.injectFaults({fault("GET", "sessions", body, status, delayMs)});
    }
    // The book after a `change` of the selection: "same" keeps it, "account"
    // selects another account of the same host, "host" another host, and
    // anything else selects none.
    HostBook bookAfter(const QString &change) const
    {
        HostBook book;
        if (change == u"same") {
            book = workspace.book();
        } else if (change == u"account") {
            book.hosts = {fixtures::savedHost(host.pairing(), QStringLiteral("a2"))};
            book.selected = book.hosts.first().id();
        } else if (change == u"host") {
            SavedHost other = fixtures::savedHost(host.pairing());
            other.pairing.address = QUrl(QStringLiteral("http://127.0.0.1:1"));
            book.hosts = {saved, other};
            book.selected = other.id();
        }
        return book;
    }
    // Starts a conversation of "a1" on the host through a prompt job and
    // syncs until the list shows it: the demo engine names it a few steps
    // into the job. False when the host took no job or listed nothing in time.
    bool startConversation()
    {
        const QJsonObject created =
            host.call("POST", "jobs",
                      QJsonObject{{"kind", "prompt"},
                                  {"accountId", "a1"},
                                  {"cwd", QDir::tempPath()},
                                  {"prompt", "hello"},
                                  {"requestId", QUuid::createUuid().toString(QUuid::WithoutBraces)}});
        if (created.isEmpty())
            return false;
        return QTest::qWaitFor(
            [this] {
                await(workspace.sync(true));
                return !workspace.sessions().isEmpty();
            },
            60000);
    }
    // The identifier of the offline copy of the saved host's list.
    QString recordID() const
    {
        return HostClient(saved.pairing).localScope() + QLatin1Char(':') + saved.contextID();
    }
};

// The message of the error a call throws, or "(no error)".
inline QString errorText(const std::function<void()> &body)
{
    try {
        body();
    } catch (const UserError &error) {
        return error.message();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("(no error)");
}
} // namespace hostfixture
