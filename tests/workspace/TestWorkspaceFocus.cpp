// Opening conversations named from outside and the push registration,
// against the stand-in host.

#include "Await.h"
#include "HostFixture.h"
#include "model/HostError.h"
#include "platform/Defaults.h"
#include "text/Localization.h"

#include <QtTest>

namespace testworkspacefocus {

using namespace fixtures;
using namespace hostfixture;

class TestWorkspaceFocus : public QObject
{
    Q_OBJECT

    // Nothing a test does may reach the real home or data folders.
    TemporaryHome m_home;

private slots:
    // Columns: the account the recovered session is asked under, whether the host lists s1 for it,
    // the expected error text (null for none) and how many session passes the host should see.
    void recoveredSessions_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("passes");
        QTest::newRow("listed") << "a1" << true << QString() << 1;
        QTest::newRow("other listed account") << "a2" << true << QString() << 1;
        // An account the host does not have fails before any request, so there are zero passes and
        // the workspace stays on a1.
        QTest::newRow("unknown account") << "zz" << false << L("会话对应的账号已不可用") << 0;
        // The host answered without it: no waiting for more passes.
        QTest::newRow("not listed") << "a1" << false << L("会话暂不可用，请检查主机连接或归档记录") << 1;
    }
    // The host answers one index that holds s1 under the row's account, or an empty one; errorText
    // gives the thrown message, or "(no error)" when nothing was thrown.
    void recoveredSessions()
    {
        QFETCH(QString, account);
        QFETCH(bool, listed);
        QFETCH(QString, error);
        QFETCH(int, passes);
        HostFixture f;
        f.answerSessions(indexJson(listed ? QJsonArray{conversationJson("s1", account)} : QJsonArray{}));
        const QString text =
            errorText([&] { await(f.workspace.openRecoveredSession("s1", account, f.saved)); });
        QCOMPARE(text, error.isEmpty() ? QStringLiteral("(no error)") : error);
        // A session is requested only when opening succeeded.
        QCOMPARE(f.workspace.requestedSessionID().has_value(), error.isEmpty());
        QCOMPARE(f.host.requestCount("GET sessions"), passes);
        // No sleep was requested, so a failure never waited for a later pass.
        QVERIFY(f.clock.requestedSleeps().isEmpty());
        // The workspace moves to the asked account only when a pass was made; with zero passes it
        // keeps a1.
        QCOMPARE(f.workspace.account()->id, passes ? account : QStringLiteral("a1"));
    }

    void notificationsFindTheirHost()
    {
        HostFixture f;
        NotificationTarget target;
        target.route = QStringLiteral("nowhere");
        target.account = QStringLiteral("a1");
        target.session = QStringLiteral("s1");
        // Before setReady the notification is ignored and no load error is set; after it, the same
        // unmatched route reports the removed-host error.
        await(f.workspace.openNotification(target)); // not ready yet: ignored
        QVERIFY(!f.workspace.loadError());
        WorkspaceTestAccess::setReady(f.workspace);
        await(f.workspace.openNotification(target));
        QCOMPARE(f.workspace.loadError(), std::optional(L("通知对应的主机已移除，请重新配对")));

        // A route equal to the saved pairing's local scope finds the host, and the listed s1 is
        // then requested.
        target.route = HostClient(f.saved.pairing).localScope();
        f.answerSessions(indexJson({conversationJson("s1")}));
        await(f.workspace.openNotification(target));
        QCOMPARE(f.workspace.requestedSessionID(), std::optional<QString>("s1"));
    }

    void aRelayedStartShowsAPlaceholderUntilTheHostListsIt()
    {
        HostFixture f;
        // The host answers a single empty index, so the following pass does not list "new".
        f.answerSessions(indexJson({}), 1);
        await(f.workspace.openHandedOffSession(QStringLiteral("new"), "a1", QStringLiteral("/w/项目/"), QString(),
                                             f.saved));
        QCOMPARE(f.workspace.sessions().first().id, QStringLiteral("new"));
        // The placeholder title is the last folder name of "/w/项目/", with the trailing slash
        // ignored.
        QCOMPARE(f.workspace.sessions().first().title, QStringLiteral("项目"));
        QCOMPARE(f.workspace.sessions().first().preview, L("查看主机执行状态"));
        QCOMPARE(f.workspace.sessions().first().engine, std::optional<QString>("claude"));
        QVERIFY(f.workspace.running().contains("new"));
        QCOMPARE(f.workspace.requestedSessionID(), std::optional<QString>("new"));
        QVERIFY(f.workspace.libraryState().settings().projects.contains("/w/项目/"));
        // The authoritative pass did not list it yet: it is put back.
        QTRY_VERIFY_WITH_TIMEOUT(f.workspace.syncDate().has_value(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!settlework::requestsInFlight(), 15000);
        QCOMPARE(f.host.requestCount("GET sessions"), 1);
        QVERIFY(f.workspace.running().contains("new"));
        QCOMPARE(f.workspace.sessions().first().id, QStringLiteral("new"));
        QVERIFY(f.workspace.libraryState().settings().projects.contains("/w/项目/"));
    }

    // switchOn is the per-route notifications setting; without it, or without a push environment,
    // nothing is posted.
    void pushRegistration_data()
    {
        QTest::addColumn<bool>("switchOn");
        QTest::addColumn<bool>("environment");
        QTest::addColumn<int>("requests");
        QTest::newRow("on") << true << true << 1;
        QTest::newRow("off") << false << true << 0;
        QTest::newRow("no push environment") << true << false << 0;
    }
    void pushRegistration()
    {
        QFETCH(bool, switchOn);
        QFETCH(bool, environment);
        QFETCH(int, requests);
        HostFixture f;
        const QString route = HostClient(f.saved.pairing).localScope();
        // The setting key is the prefix plus the route, so each host has its own switch.
        Defaults::shared().set(QStringLiteral("notifications.enabled.") + route, switchOn);
        await(f.workspace.renewPushToken(QStringLiteral("tok"),
                                         environment ? std::optional<QString>(QStringLiteral("development"))
                                                     : std::nullopt));
        QCOMPARE(f.host.requestCount("POST notifications"), requests);
        if (requests) {
            // The posted body carries the token, route, environment and install id, with the
            // language either zh or en.
            const QJsonObject body = f.host.lastBody("POST notifications");
            QCOMPARE(body.value("token"), QJsonValue("tok"));
            QCOMPARE(body.value("route"), QJsonValue(route));
            QCOMPARE(body.value("environment"), QJsonValue("development"));
            QCOMPARE(body.value("install"), QJsonValue(PushInstall::id()));
            QVERIFY(body.value("language") == QJsonValue("zh") || body.value("language") == QJsonValue("en"));
        }
    }
};

} // namespace testworkspacefocus

// Runs the slots without a GUI application; the moc include serves the Q_OBJECT class declared in
// this .cpp file.
QTEST_GUILESS_MAIN(testworkspacefocus::TestWorkspaceFocus)
#include "TestWorkspaceFocus.moc"
