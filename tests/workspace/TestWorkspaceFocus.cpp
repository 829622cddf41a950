// Focus inbox fetches, card actions, marks with their undo, opening cards,
// opening conversations named from outside and the push registration,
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

namespace {
QByteArray okWith(const QJsonObject &card)
{
    return bytes(QJsonObject{{"ok", true}, {"item", card}});
}
} // namespace

class TestWorkspaceFocus : public QObject
{
    Q_OBJECT

    // Nothing a test does may reach the real home or data folders.
    TemporaryHome m_home;

private slots:
    void aForcedFetchIsNotOverwrittenByAnOlderNormalOne()
    {
        HostFixture f;
        const QJsonObject older = focusJson({cardJson("old", "s1", true)});
        const QJsonObject fresher = focusJson({cardJson("new", "s2", true)});
        f.host.injectFaults({fault("GET", "union-focus", bytes(older), 200, 800)});
        WorkspaceTestAccess::startFocusSync(f.workspace);
        // The normal fetch has reached the host and waits there.
        QTRY_COMPARE_WITH_TIMEOUT(f.host.requestCount("GET union-focus"), 1, 15000);
        f.host.injectFaults({fault("GET", "union-focus", bytes(fresher))});
        await(f.workspace.syncFocusFresh());
        QCOMPARE(f.workspace.focusFreshFailure(), std::optional<QString>());
        QVERIFY(f.workspace.focus() && f.workspace.focus()->items.size() == 1);
        QCOMPARE(f.workspace.focus()->items.first().id, QStringLiteral("new"));
        QTRY_VERIFY_WITH_TIMEOUT(!f.workspace.focusFetchRunning(), 5000);
        QVERIFY(f.workspace.focus() && f.workspace.focus()->items.size() == 1);
        QCOMPARE(f.workspace.focus()->items.first().id, QStringLiteral("new"));
        QCOMPARE(f.workspace.focusFreshFetches(), 1);
        QVERIFY(!WorkspaceTestAccess::focusRevision(f.workspace));
    }

    void cardActionAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("cardError");
        QTest::newRow("accepted") << 200 << QByteArray("{\"ok\":true}") << QString();
        // A refusal is not a success: the card says why.
        QTest::newRow("refused with a reason") << 200 << QByteArray("{\"ok\":false,\"error\":\"卡片已关闭\"}")
                                               << QStringLiteral("卡片已关闭");
        QTest::newRow("refused without a reason")
            << 200 << QByteArray("{\"ok\":false}") << L("主机未确认操作，请刷新后重试");
        QTest::newRow("conflict") << 409 << QByteArray("{}") << L("这张卡刚刚变了，已刷新");
        QTest::newRow("conflict with the host's text") << 409 << QByteArray("{\"error\":\"换人了\"}")
                                                       << QStringLiteral("换人了");
    }
    void cardActionAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, cardError);
        HostFixture f;
        const FocusInboxItem item = card(cardJson("c1", "s1", true, 3));
        f.host.injectFaults({fault("POST", "union-focus", "{\"ok\":true}")});
        await(f.workspace.dismissFocus(item)); // a clean start
        f.host.injectFaults({fault("POST", "union-focus", reply, status)});
        const FocusActionResult result = await(f.workspace.reparkFocus(item));
        QCOMPARE(f.workspace.focusCardErrors().value("c1"), cardError);
        QCOMPARE(result.succeeded(), cardError.isEmpty());
        QCOMPARE(f.host.lastBody("POST union-focus"),
                 (QJsonObject{{"action", "repark"}, {"accountId", "a1"}, {"sessionId", "s1"}, {"rev", 3}}));
        QCOMPARE(f.workspace.focusFreshFetches(), 2);
    }

    void withoutTheInboxNothingIsSent()
    {
        HostFixture f;
        QJsonObject noFocus = f.info;
        noFocus.insert("unionFocus", false);
        WorkspaceTestAccess::setInfo(f.workspace, info(noFocus));
        await(f.workspace.setFocusFollowed(true, conversation("s1")));
        QVERIFY(!await(f.workspace.dismissFocus(card(cardJson("c1", "s1", true)))).succeeded());
        f.workspace.markFocusViewed(conversation("s1"));
        // A mark would be a request on its way.
        QTRY_VERIFY_WITH_TIMEOUT(!settlework::requestsInFlight(), 15000);
        QCOMPARE(f.host.requestCount("POST union-focus"), 0);
    }

    void filing_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("newer");
        QTest::addColumn<QString>("bucket");
        QTest::addColumn<QJsonObject>("sent");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("symbol");
        const QString back = QStringLiteral("arrow.uturn.backward");
        QTest::newRow("done") << "done" << true << "act"
                              << QJsonObject{{"action", "set"}, {"disp", QJsonObject{{"kind", "done"}}}, {"rev", 2}}
                              << L("已处理") << QStringLiteral("checkmark.circle.fill");
        QTest::newRow("to do off") << "todoOff" << true << "act"
                                   << QJsonObject{{"action", "set"}, {"disp", QJsonValue::Null}, {"rev", 2}} << L("已移走")
                                   << back;
        QTest::newRow("waiting with a date")
            << "waiting" << true << "act"
            << QJsonObject{{"action", "set"},
                           {"disp", QJsonObject{{"kind", "waiting"}, {"until", "2027-01-15T08:00:00Z"}}},
                           {"rev", 2}}
            << L("已放到等别人") << back;
        QTest::newRow("back to the inbox") << "back" << true << "act"
                                           << QJsonObject{{"action", "set"}, {"disp", QJsonValue::Null}, {"rev", 2}}
                                           << L("已移走") << back;
        QTest::newRow("older waiting") << "waiting" << false << "act"
                                       << QJsonObject{{"action", "state"}, {"state", "waiting_others"}} << QString()
                                       << QString();
        QTest::newRow("older later without a date")
            << "later" << false << "act" << QJsonObject{{"action", "snooze"}, {"until", QJsonValue::Null}} << QString()
            << QString();
        QTest::newRow("older closed back") << "back" << false << "closed"
                                           << QJsonObject{{"action", "close"}, {"closed", false}} << QString() << QString();
        QTest::newRow("older open back") << "back" << false << "act"
                                         << QJsonObject{{"action", "resolve"}, {"resolved", false}} << QString()
                                         << QString();
    }
    void filing()
    {
        QFETCH(QString, operation);
        QFETCH(bool, newer);
        QFETCH(QString, bucket);
        QFETCH(QJsonObject, sent);
        QFETCH(QString, toast);
        QFETCH(QString, symbol);
        HostFixture f;
        QJsonObject json = cardJson("c1", "s1", newer, newer ? std::optional<qint64>(2) : std::nullopt);
        json.insert("bucket", bucket);
        const FocusInboxItem item = card(json);
        QJsonObject returned = json;
        returned.insert("rev", 3);
        f.host.injectFaults({fault("POST", "union-focus", okWith(returned))});
        const QDateTime date = QDateTime::fromString("2027-01-15T08:00:00Z", Qt::ISODate);
        if (operation == u"done")
            await(f.workspace.focusDone(item));
        else if (operation == u"todoOff")
            await(f.workspace.focusTodo(item, false));
        else if (operation == u"waiting")
            await(f.workspace.focusWaiting(item, true, date));
        else if (operation == u"later")
            await(f.workspace.focusLater(item, std::nullopt));
        else
            await(f.workspace.focusBackToInbox(item));
        QJsonObject body = f.host.lastBody("POST union-focus");
        QCOMPARE(body.take("accountId"), QJsonValue("a1"));
        QCOMPARE(body.take("sessionId"), QJsonValue("s1"));
        QCOMPARE(body, sent);
        QCOMPARE(f.workspace.focusToast().has_value(), !toast.isEmpty());
        if (!toast.isEmpty()) {
            QCOMPARE(f.workspace.focusToast()->message, toast);
            QCOMPARE(f.workspace.focusToast()->symbol, symbol);
            QCOMPARE(f.workspace.focusToast()->actionTitle, std::optional(L("撤销")));
        }
    }

    void anUndoTooLateSaysSo()
    {
        HostFixture f;
        const FocusInboxItem item = card(cardJson("c1", "s1", true, 4));
        f.workspace.offerFocusUndo(L("已处理"), item, 4);
        f.host.injectFaults({fault("POST", "union-focus", "{}", 409)});
        f.workspace.focusToast()->action();
        QTRY_COMPARE_WITH_TIMEOUT(f.workspace.focusToast()->message, L("没撤销：时间过了"), 5000);
        QCOMPARE(f.workspace.focusToast()->symbol, QStringLiteral("exclamationmark.circle"));
        QVERIFY(!f.workspace.focusToast()->showsAction());
        QCOMPARE(f.host.lastBody("POST union-focus").value("rev"), QJsonValue(4));
        QCOMPARE(f.workspace.focusCardErrors().value("c1"), L("这张卡刚刚变了，已刷新"));
    }

    void notesAreTrimmedOrCleared_data()
    {
        QTest::addColumn<bool>("newer");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QJsonValue>("sent");
        QTest::newRow("older, spaces only") << false << QStringLiteral(" \n ") << QJsonValue(QJsonValue::Null);
        QTest::newRow("older, words") << false << QStringLiteral("  记得看  ") << QJsonValue("记得看");
        QTest::newRow("newer without a revision") << true << QStringLiteral("看") << QJsonValue("看");
    }
    void notesAreTrimmedOrCleared()
    {
        QFETCH(bool, newer);
        QFETCH(QString, note);
        QFETCH(QJsonValue, sent);
        HostFixture f;
        f.host.injectFaults({fault("POST", "union-focus", "{\"ok\":true}")});
        await(f.workspace.focusNote(card(cardJson("c1", "s1", newer, std::nullopt)), note));
        const QJsonObject body = f.host.lastBody("POST union-focus");
        QCOMPARE(body.value("note"), sent);
        QCOMPARE(body.contains("rev"), newer);
        if (newer)
            QCOMPARE(body.value("rev"), QJsonValue(0));
    }

    void restoringACardAsksTheLibrary_data()
    {
        QTest::addColumn<bool>("newer");
        QTest::addColumn<QString>("ended");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("error");
        QTest::newRow("older deleted") << false << "deleted" << QByteArray("{\"ok\":true}") << "recover" << QString();
        QTest::newRow("newer without the exit") << true << "deleted" << QByteArray("{\"ok\":true}") << "restore"
                                                << QString();
        QTest::newRow("refused") << false << "archived" << QByteArray("{\"ok\":false}") << "restore"
                                 << L("主机未确认操作，请刷新后重试");
    }
    void restoringACardAsksTheLibrary()
    {
        QFETCH(bool, newer);
        QFETCH(QString, ended);
        QFETCH(QByteArray, reply);
        QFETCH(QString, action);
        QFETCH(QString, error);
        HostFixture f;
        QJsonObject json = cardJson("c1", "s1", newer);
        json.insert("ended", QJsonObject{{"kind", ended}, {"since", "2026-01-01T00:00:00Z"}});
        f.host.injectFaults({fault("PUT", "library", reply)});
        const QString text = errorText([&] { await(f.workspace.focusRestore(card(json), f.saved)); });
        QCOMPARE(text, error.isEmpty() ? QStringLiteral("(no error)") : error);
        QCOMPARE(f.host.lastBody("PUT library"), (QJsonObject{{"accountId", "a1"}, {"key", "s1"}, {"action", action}}));
    }

    void anUnopenableCardIsOnlyProbed()
    {
        HostFixture f;
        QJsonObject json = cardJson("c1", "s1", true);
        json.insert("openable", false);
        f.host.injectFaults({fault("POST", "union-focus", "{\"ok\":true}")});
        QVERIFY(!await(f.workspace.openFocusItem(card(json), f.saved)));
        QCOMPARE(f.host.requestCount("POST union-focus"), 1);
        QCOMPARE(f.host.lastBody("POST union-focus").value("openFailed"), QJsonValue(true));
        QCOMPARE(f.host.requestCount("GET sessions"), 0);
    }

    void aListedCardOpensAndIsMarkedViewed()
    {
        HostFixture f;
        f.answerSessions(indexJson({conversationJson("s1")}));
        f.host.injectFaults({fault("POST", "union-focus", "{\"ok\":true}")});
        QVERIFY(await(f.workspace.openFocusItem(card(cardJson("c1", "s1", true)), f.saved)));
        QCOMPARE(f.workspace.requestedSessionID(), std::optional<QString>("s1"));
        QTRY_COMPARE_WITH_TIMEOUT(f.host.requestCount("POST union-focus"), 1, 5000);
        QCOMPARE(f.host.lastBody("POST union-focus"),
                 (QJsonObject{{"action", "view"}, {"accountId", "a1"}, {"sessionId", "s1"}, {"from", "card"}}));
        // The mark is followed by a forced fetch; let it end with the host.
        QTRY_VERIFY_WITH_TIMEOUT(f.host.requestCount("GET union-focus") >= 1 &&
                                     f.workspace.focusFreshFailure() != std::optional<QString>(QStringLiteral("reading")),
                                 5000);
    }

    void recoveredSessions_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("passes");
        QTest::newRow("listed") << "a1" << true << QString() << 1;
        QTest::newRow("other listed account") << "a2" << true << QString() << 1;
        QTest::newRow("unknown account") << "zz" << false << L("会话对应的账号已不可用") << 0;
        // The host answered without it: no waiting for more passes.
        QTest::newRow("not listed") << "a1" << false << L("会话暂不可用，请检查主机连接或归档记录") << 1;
    }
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
        QCOMPARE(f.workspace.requestedSessionID().has_value(), error.isEmpty());
        QCOMPARE(f.host.requestCount("GET sessions"), passes);
        QVERIFY(f.clock.requestedSleeps().isEmpty());
        QCOMPARE(f.workspace.account()->id, passes ? account : QStringLiteral("a1"));
    }

    void notificationsFindTheirHost()
    {
        HostFixture f;
        NotificationTarget target;
        target.route = QStringLiteral("nowhere");
        target.account = QStringLiteral("a1");
        target.session = QStringLiteral("s1");
        await(f.workspace.openNotification(target)); // not ready yet: ignored
        QVERIFY(!f.workspace.loadError());
        WorkspaceTestAccess::setReady(f.workspace);
        await(f.workspace.openNotification(target));
        QCOMPARE(f.workspace.loadError(), std::optional(L("通知对应的主机已移除，请重新配对")));

        target.route = HostClient(f.saved.pairing).localScope();
        f.answerSessions(indexJson({conversationJson("s1")}));
        await(f.workspace.openNotification(target));
        QCOMPARE(f.workspace.requestedSessionID(), std::optional<QString>("s1"));
    }

    void aRelayedStartShowsAPlaceholderUntilTheHostListsIt()
    {
        HostFixture f;
        f.answerSessions(indexJson({}), 1);
        await(f.workspace.openHandedOffSession(QStringLiteral("new"), "a1", QStringLiteral("/w/项目/"), QString(),
                                             f.saved));
        QCOMPARE(f.workspace.sessions().first().id, QStringLiteral("new"));
        QCOMPARE(f.workspace.sessions().first().title, QStringLiteral("项目"));
        QCOMPARE(f.workspace.sessions().first().preview, L("查看主机执行状态"));
        QCOMPARE(f.workspace.sessions().first().engine, std::optional<QString>("claude"));
        QVERIFY(f.workspace.running().contains("new"));
        QCOMPARE(f.workspace.requestedSessionID(), std::optional<QString>("new"));
        QVERIFY(f.workspace.library().projects.contains("/w/项目/"));
        // The authoritative pass did not list it yet: it is put back.
        QTRY_VERIFY_WITH_TIMEOUT(f.workspace.syncDate().has_value(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!settlework::requestsInFlight(), 15000);
        QCOMPARE(f.host.requestCount("GET sessions"), 1);
        QVERIFY(f.workspace.running().contains("new"));
        QCOMPARE(f.workspace.sessions().first().id, QStringLiteral("new"));
        QVERIFY(f.workspace.library().projects.contains("/w/项目/"));
    }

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
        Defaults::shared().set(QStringLiteral("notifications.enabled.") + route, switchOn);
        await(f.workspace.renewPushToken(QStringLiteral("tok"),
                                         environment ? std::optional<QString>(QStringLiteral("development"))
                                                     : std::nullopt));
        QCOMPARE(f.host.requestCount("POST notifications"), requests);
        if (requests) {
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

QTEST_GUILESS_MAIN(testworkspacefocus::TestWorkspaceFocus)
#include "TestWorkspaceFocus.moc"
