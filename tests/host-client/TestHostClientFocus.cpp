/*
 * Tests HostClient's focus inbox calls against a StandInHost whose replies are replaced by
 * injected faults. Each test injects a canned status and body for a POST or GET on the union-focus
 * path, awaits one client call, and checks either the decoded result or the HostError it throws.
 * The host lives for the whole test case. A fresh TestEnvironment set to Chinese is built before
 * each test, so expected messages are the Chinese strings. Replies that are not JSON, not an
 * object or of the wrong types all turn into the same syncing error with no status code.
 */
#include "Await.h"
#include "StandInHost.h"
#include "TestEnvironment.h"
#include "host-client/HostClientFocus.h"

#include <QJsonDocument>
#include <QTest>

namespace testhostclientfocus {

namespace {
// One complete card as JSON. It is spliced into reply bodies and also decoded by cardItem, so a
// card sent back by the host can be compared with the expected one.
const QByteArray kItem = R"({"id": "item-1", "accountId": "acc-1", "accountLabel": "Work", "engine": "demo",
    "bucket": "needs_you", "reason": "approval_pending", "activityAt": "2026-01-02T03:04:05Z",
    "session": {"id": "s-1", "accountId": "acc-1", "title": "T", "preview": "P", "projectKey": "k", "userTurns": 1},
    "followed": false, "resolved": false, "column": "you", "rev": 4})";

// Builds one entry for StandInHost::injectFaults: the host answers the given method on union-focus
// with this status and body. times is 2 only in fetchReplies, where two fetches in a row each need
// the faulty reply.
QJsonObject fault(const QString &method, int status, const QByteArray &body, int times = 1)
{
    return QJsonObject{{QStringLiteral("method"), method},
                       {QStringLiteral("path"), QStringLiteral("union-focus")},
                       {QStringLiteral("status"), status},
                       {QStringLiteral("body"), QString::fromUtf8(body)},
                       {QStringLiteral("times"), times}};
}

FocusInboxItem cardItem()
{
    return decodeJson<FocusInboxItem>(kItem);
}

// Runs the callable and returns the HostError it throws, or nullopt if it returns normally.
// Exceptions of any other type propagate and fail the test.
template <class F> std::optional<HostError> hostErrorOf(F &&run)
{
    try {
        run();
    } catch (const HostError &error) {
        return error;
    }
    return std::nullopt;
}
} // namespace

class TestHostClientFocus : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<StandInHost> m_host;

private slots:
    // One host serves every test; init resets its state instead of rebuilding it.
    void initTestCase() { m_host = std::make_unique<StandInHost>(); }
    void cleanupTestCase() { m_host.reset(); }
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        // Expected error texts in the rows below are the Chinese translations, so the language
        // must be set before each call.
        m_env->localization().setLanguage(Language::chinese);
        // Clears faults and state left by the previous test so each row starts clean.
        m_host->resetTestState();
    }
    void cleanup() { m_env.reset(); }

    void actionReplies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("conflict");
        QTest::addColumn<QString>("error"); // "-": none
        QTest::addColumn<int>("ok");        // -1: none
        QTest::addColumn<int>("exists");    // -1: none
        QTest::addColumn<bool>("hasItem");
        // A 409 with no usable fields still counts as a conflict, and the error falls back to the
        // localized "card changed, refreshed" text.
        QTest::newRow("stale revision, empty body")
            << 409 << QByteArray("{}") << true << "这张卡刚刚变了，已刷新" << -1 << -1 << false;
        // When a 409 carries its own error text and card, the host's text replaces the fallback
        // and the card decodes.
        QTest::newRow("stale revision with the host's text and card")
            << 409
            << (QByteArray(R"({"ok": false, "exists": true, "error": "已被别人处理", "item": )") + kItem +
                "}")
            << true << "已被别人处理" << -1 << -1 << true;
        QTest::newRow("stale revision, body not JSON")
            << 409 << QByteArray("conflict") << true << "这张卡刚刚变了，已刷新" << -1 << -1 << false;
        QTest::newRow("done, empty object") << 200 << QByteArray("{}") << false << "-" << -1 << -1 << false;
        QTest::newRow("done with card")
            << 200 << (QByteArray(R"({"ok": true, "exists": true, "item": )") + kItem + "}") << false << "-"
            << 1 << 1 << true;
        QTest::newRow("refused with text")
            << 200 << QByteArray(R"({"ok": false, "error": "不能关", "exists": false})") << false << "不能关"
            << 0 << 0 << false;
        // A card that fails to decode is dropped while ok is still read; exists is absent, so it
        // stays -1.
        QTest::newRow("card that does not decode")
            << 200 << QByteArray(R"({"ok": true, "item": {"id": "x"}})") << false << "-" << 1 << -1 << false;
    }
    // Every row expects existsKnown true and no undoRev. succeeded must equal ok being true with
    // no conflict, e.g. "refused with text" (ok 0) and the 409 with a card (ok absent) both give
    // false.
    void actionReplies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, conflict);
        QFETCH(QString, error);
        QFETCH(int, ok);
        QFETCH(int, exists);
        QFETCH(bool, hasItem);
        m_host->injectFaults({fault(QStringLiteral("POST"), status, body)});
        const FocusActionResult result =
            await(HostClient(m_host->pairing()).markFocusAction(QStringLiteral("done"), cardItem()));
        QCOMPARE(result.conflict, conflict);
        QCOMPARE(result.error.value_or(QStringLiteral("-")), error);
        // Optional bools map to -1 absent, 0 false and 1 true, so one int column covers all three.
        QCOMPARE(result.ok ? int(*result.ok) : -1, ok);
        QCOMPARE(result.exists ? int(*result.exists) : -1, exists);
        QCOMPARE(result.item.has_value(), hasItem);
        if (hasItem)
            QCOMPARE(*result.item, cardItem());
        QVERIFY(result.existsKnown);
        QVERIFY(!result.undoRev);
        QCOMPARE(result.succeeded(), ok == 1 && !conflict);
    }

    // Rows where markFocusAction throws rather than returning a result.
    void actionFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("code"); // -1: none
        // A 200 whose body is not an object, not JSON, or typed wrongly gives the syncing message
        // and no status code.
        QTest::newRow("success that is not an object")
            << 200 << QByteArray("[1]") << "数据正在同步，请稍候再试" << -1;
        QTest::newRow("success that is not JSON")
            << 200 << QByteArray("ok") << "数据正在同步，请稍候再试" << -1;
        QTest::newRow("envelope of wrong types")
            << 200 << QByteArray(R"({"ok": "yes"})") << "数据正在同步，请稍候再试" << -1;
        // A failing status other than 409 throws with the host's error text and keeps the status
        // 400.
        QTest::newRow("other failing status")
            << 400 << QByteArray(R"({"error": "坏请求"})") << "坏请求" << 400;
    }
    void actionFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QFETCH(int, code);
        m_host->injectFaults({fault(QStringLiteral("POST"), status, body)});
        const auto failure = hostErrorOf([this] {
            await(HostClient(m_host->pairing()).markFocusAction(QStringLiteral("done"), cardItem()));
        });
        QVERIFY(failure);
        QCOMPARE(failure->message(), message);
        QCOMPARE(failure->statusCode().value_or(-1), code);
    }

    void markReplies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("fails");
        QTest::newRow("ok true") << QByteArray(R"({"ok": true})") << false;
        QTest::newRow("empty object") << QByteArray("{}") << false;
        QTest::newRow("ok false") << QByteArray(R"({"ok": false})") << true;
        QTest::newRow("not JSON") << QByteArray("done") << true;
        QTest::newRow("ok of wrong type") << QByteArray(R"({"ok": 1})") << true;
    }
    // markFocus succeeds only when ok is true or absent. ok false, a non-JSON body or a non-bool
    // ok each throw the syncing error, which is temporarily unreachable and has no status code.
    void markReplies()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, fails);
        m_host->injectFaults({fault(QStringLiteral("POST"), 200, body)});
        const auto failure = hostErrorOf([this] {
            await(HostClient(m_host->pairing()).markFocus(QStringLiteral("follow"), cardItem().session));
        });
        QCOMPARE(failure.has_value(), fails);
        if (failure) {
            QCOMPARE(failure->message(), QStringLiteral("数据正在同步，请稍候再试"));
            QVERIFY(failure->temporarilyUnreachable());
            QVERIFY(!failure->statusCode());
        }
    }

    void fetchReplies()
    {
        HostClient client(m_host->pairing());
        // 304: the inbox held is current; the empty body is not decoded.
        m_host->injectFaults({fault(QStringLiteral("GET"), 304, "")});
        // The tag is passed quoted, in HTTP entity-tag form.
        QVERIFY(!await(client.focusInbox(QStringLiteral("\"v1\""))));

        // 200 without an entity tag: the inbox and no tag.
        const QByteArray inbox = R"({"counts": {"needsYou": 1, "running": 0, "following": 0, "resolved": 0},
            "items": [)" + kItem +
                                 R"(], "warnings": [], "schema": 2})";
        m_host->injectFaults({fault(QStringLiteral("GET"), 200, inbox)});
        const auto snapshot = await(client.focusInbox(std::nullopt));
        QVERIFY(snapshot);
        QVERIFY(!snapshot->etag);
        QCOMPARE(snapshot->focus.items.size(), 1);
        QVERIFY(snapshot->focus.is138());

        // A reply that does not decode is the syncing error, in both fetches.
        m_host->injectFaults({fault(QStringLiteral("GET"), 200, R"({"items": []})", 2)});
        // The first pass uses focusInbox and the second uses focusInboxFresh; each consumes one of
        // the two injected faulty replies.
        for (int fresh = 0; fresh < 2; ++fresh) {
            const auto failure = hostErrorOf([&client, fresh] {
                if (fresh)
                    await(client.focusInboxFresh());
                else
                    await(client.focusInbox(std::nullopt));
            });
            QVERIFY(failure);
            QCOMPARE(failure->message(), QStringLiteral("数据正在同步，请稍候再试"));
            QVERIFY(failure->temporarilyUnreachable());
        }
    }
};

} // namespace testhostclientfocus

// Runs the test object without a GUI application.
QTEST_GUILESS_MAIN(testhostclientfocus::TestHostClientFocus)
#include "TestHostClientFocus.moc"
