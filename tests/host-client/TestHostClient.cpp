/*
 * Tests HostClient's request building and failure handling: how it builds request addresses and
 * classifies each request into a RequestKind. The kind picks the time-out and metrics category;
 * other tests cover how HTTP statuses and bodies map to HostError texts and which failures are
 * tried again. Address, classification, time-out and status tests call HostClient's static helpers
 * or endpoint directly. The rest run real requests against a StandInHost with injected faults, a
 * silent or closed local port, or a loopback relay, then check the per-route request counts and
 * the RequestMetrics snapshot. init clears RequestMetrics and sets Chinese, so every test starts
 * with zero counters and the expected texts.
 */
#include "Await.h"
#include "ExpectThrow.h"
#include "OnlyRelays.h"
#include "StandInHost.h"
#include "TestEnvironment.h"
#include "diagnostics/RequestMetrics.h"
#include "host-client/HostClient.h"
#include "host-client/NetworkError.h"
#include "platform/Clock.h"
#include "platform/Crypto.h"
#include "relay/RelayError.h"
#include "relay/RelayRoutes.h"
#include "relay/RelayTransport.h"

#include <QScopeGuard>

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <qcoro/qcorotask.h>

namespace testhostclient {

using Kind = HostClient::RequestKind;

namespace {
// Decode target for fetch: reads only the protocol number and the current account id of the
// bootstrap reply.
struct BootstrapProbe
{
    int protocol = 0;
    QString currentAccountId;
    static BootstrapProbe fromJson(const JsonReader &json)
    {
        return BootstrapProbe{json.required<int>("protocol"), json.required<QString>("currentAccountId")};
    }
};

// Asks for a field the bootstrap reply does not carry, so decoding it fails.
struct NeedsField
{
    QString missing;
    static NeedsField fromJson(const JsonReader &json)
    {
        return NeedsField{json.required<QString>("missing")};
    }
};

// Builds one fault for StandInHost::injectFaults: the route, the status to answer with and how
// many requests it hits. A body is added only when not null, so "" sends an empty body while the
// default sends none.
QJsonObject fault(const QString &path, int status, const QString &body = {}, int times = 1)
{
    QJsonObject f{{"path", path}, {"status", status}, {"times", times}};
    if (!body.isNull())
        f.insert("body", body);
    return f;
}

// Runs `run` and returns what it threw, or null when it returned normally, so tests can check the
// failure's type and fields afterwards.
template <class F> std::exception_ptr failureOf(F &&run)
{
    try {
        run();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// Returns the HostError inside `e`. When `e` is null or holds another std::exception, it returns a
// placeholder whose message matches no expected text, so the following comparison fails instead of
// the test aborting.
HostError hostErrorOf(std::exception_ptr e)
{
    try {
        if (e)
            std::rethrow_exception(e);
    } catch (const HostError &error) {
        return error;
    } catch (const std::exception &other) {
        qWarning() << "not a HostError:" << other.what();
    }
    return HostError(QStringLiteral("<no HostError>"), false, -1);
}
} // namespace

class TestHostClient : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_env;

private slots:
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        m_env->localization().setLanguage(Language::chinese);
        // The metrics are read through static calls and compared as exact counts, so they are
        // cleared before every test.
        RequestMetrics::reset();
    }
    void cleanup() { m_env.reset(); }

    // Rules shown by the rows: components are percent-encoded one by one; query pairs keep their
    // order; a nullopt value gives a bare name; "+" becomes %2B so it is not read as a space; a
    // base path is kept before /api.
    void endpoints_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<Query>("query");
        QTest::addColumn<QString>("expected");
        const QString base = "http://127.0.0.1:43117";
        QTest::newRow("no query, no ?")
            << base << QStringList{"jobs", "J1"} << Query{} << base + "/api/jobs/J1";
        QTest::newRow("empty path") << base << QStringList{} << Query{} << base + "/api";
        QTest::newRow("plus as %2B, space encoded")
            << base << QStringList{"jobs"} << Query{{"after", "2026-01-01T00:00:00+08:00"}, {"q", "a b"}}
            << base + "/api/jobs?after=2026-01-01T00:00:00%2B08:00&q=a%20b";
        QTest::newRow("order kept, bare name")
            << base << QStringList{"union-focus"} << Query{{"v", "2"}, {"fresh", std::nullopt}, {"a", "1"}}
            << base + "/api/union-focus?v=2&fresh&a=1";
        QTest::newRow("& and = stay inside a value")
            << base << QStringList{"directories"} << Query{{"path", "a&b=c"}}
            << base + "/api/directories?path=a%26b%3Dc";
        // The whole "../jobs/x" is one component, so its slashes are encoded and it cannot climb
        // out of the sessions route.
        QTest::newRow("slash inside a component stays inside")
            << base << QStringList{"sessions", "acct", "../jobs/x"} << Query{}
            << base + "/api/sessions/acct/..%2Fjobs%2Fx";
        QTest::newRow("question mark and hash encoded")
            << base << QStringList{"jobs", "a?b#c"} << Query{} << base + "/api/jobs/a%3Fb%23c";
        QTest::newRow("relay route keeps its path")
            << "https://relay.example/h/HOST" << QStringList{"bootstrap"} << Query{}
            << "https://relay.example/h/HOST/api/bootstrap";
        // Non-ASCII text is encoded as its UTF-8 bytes, in the path and in the query.
        QTest::newRow("non-ASCII") << base << QStringList{"sessions", "账户"} << Query{{"name", "项目"}}
                                   << base + "/api/sessions/%E8%B4%A6%E6%88%B7?name=%E9%A1%B9%E7%9B%AE";
    }
    void endpoints()
    {
        QFETCH(QString, address);
        QFETCH(QStringList, path);
        QFETCH(Query, query);
        QFETCH(QString, expected);
        const HostClient client(Pairing(QUrl(address), "t"));
        // Compared in fully encoded form, so every escape shows in the string.
        QCOMPARE(client.endpoint(path, query).toString(QUrl::FullyEncoded), expected);
    }

    void dotComponentsAreRefused_data()
    {
        QTest::addColumn<QString>("component");
        QTest::newRow("dot") << ".";
        QTest::newRow("dot dot") << "..";
        QTest::newRow("empty") << "";
    }
    void dotComponentsAreRefused()
    {
        QFETCH(QString, component);
        const HostClient client(Pairing(QUrl("http://127.0.0.1:1"), "t"));
        // endpoint throws at once, with no request; failureOf catches it.
        const HostError e = hostErrorOf(failureOf([&] { client.endpoint({"jobs", component}); }));
        QCOMPARE(e.message(), QStringLiteral("请求地址无效"));
        QCOMPARE(e.statusCode(), std::nullopt);
        // No status and not transient, so this error is not tried again.
        QVERIFY(!e.temporarilyUnreachable());
    }

    // A request that fails before anything is sent still counts among the
    // requests of its category, and counts no failure.
    void unbuildableAddressIsMeasured_data()
    {
        QTest::addColumn<QUrl>("address");
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("category");
        // The category follows the first path component; an empty first component falls back to
        // "other".
        QTest::newRow("no host address") << QUrl() << QStringList{"bootstrap"} << "主机地址无效"
                                         << "bootstrap";
        QTest::newRow("dot component")
            << QUrl("http://127.0.0.1:1") << QStringList{"sessions", ".."} << "请求地址无效"
            << "sessions";
        QTest::newRow("empty component")
            << QUrl("http://127.0.0.1:1") << QStringList{"", "x"} << "请求地址无效"
            << "other";
    }
    void unbuildableAddressIsMeasured()
    {
        QFETCH(QUrl, address);
        QFETCH(QStringList, path);
        QFETCH(QString, message);
        QFETCH(QString, category);
        const HostClient client(Pairing(address, "t"));
        // The address fails to build inside request, before anything is sent.
        const HostError e = hostErrorOf(failureOf([&] { await(client.request(path)); }));
        QCOMPARE(e.message(), message);
        const RequestMetrics::Snapshot metrics = RequestMetrics::snapshot();
        // One entry in the category's series, and no failure counted.
        QCOMPARE(metrics.series.value(category).size(), 1);
        QCOMPARE(metrics.failures.size(), 0);
    }

    void invalidAddress()
    {
        const HostClient client(Pairing(QUrl(), "t"));
        QCOMPARE(hostErrorOf(failureOf([&] { client.endpoint({"bootstrap"}); })).message(),
                 QStringLiteral("主机地址无效"));
    }

    // Rules shown by the rows: a POST on bare jobs is send; a GET with a request query is lookup
    // even with after; after alone is poll; other GETs on jobs, sessions and bootstrap are read;
    // DELETE, PATCH and POST on one job are control; methods are compared case-sensitively, so
    // lower-case post on jobs becomes control and lower-case get on bootstrap becomes other; an
    // upload, attachments and files are transfer; union-focus, queue, library and an empty path
    // are other.
    void kinds_data()
    {
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<QString>("method");
        QTest::addColumn<Query>("query");
        QTest::addColumn<bool>("upload");
        QTest::addColumn<HostClient::RequestKind>("kind");
        QTest::newRow("POST jobs") << QStringList{"jobs"} << "POST" << Query{} << false << Kind::send;
        QTest::newRow("POST jobs with query")
            << QStringList{"jobs"} << "POST" << Query{{"x", "1"}} << false << Kind::send;
        QTest::newRow("lookup") << QStringList{"jobs"} << "GET" << Query{{"account", "a"}, {"request", "R"}}
                                << false << Kind::lookup;
        QTest::newRow("request wins over after")
            << QStringList{"jobs", "J"} << "GET" << Query{{"after", "1"}, {"request", "R"}} << false
            << Kind::lookup;
        QTest::newRow("poll") << QStringList{"jobs", "J"} << "GET" << Query{{"after", "3"}} << false
                              << Kind::poll;
        QTest::newRow("read job") << QStringList{"jobs", "J"} << "GET" << Query{} << false << Kind::read;
        QTest::newRow("read jobs list")
            << QStringList{"jobs"} << "GET" << Query{{"account", "a"}} << false << Kind::read;
        QTest::newRow("DELETE job") << QStringList{"jobs", "J"} << "DELETE" << Query{} << false
                                    << Kind::control;
        QTest::newRow("PATCH job") << QStringList{"jobs", "J"} << "PATCH" << Query{} << false
                                   << Kind::control;
        QTest::newRow("POST job") << QStringList{"jobs", "J"} << "POST" << Query{} << false << Kind::control;
        QTest::newRow("lower-case on jobs")
            << QStringList{"jobs"} << "post" << Query{} << false << Kind::control;
        QTest::newRow("lower-case elsewhere")
            << QStringList{"bootstrap"} << "get" << Query{} << false << Kind::other;
        QTest::newRow("session") << QStringList{"sessions", "a", "s"} << "GET" << Query{} << false
                                 << Kind::read;
        QTest::newRow("bootstrap") << QStringList{"bootstrap"} << "GET" << Query{} << false << Kind::read;
        QTest::newRow("upload wins") << QStringList{"bootstrap"} << "GET" << Query{} << true
                                     << Kind::transfer;
        QTest::newRow("attachments") << QStringList{"attachments"} << "POST" << Query{} << false
                                     << Kind::transfer;
        QTest::newRow("files") << QStringList{"files", "x"} << "GET" << Query{} << false << Kind::transfer;
        QTest::newRow("union-focus") << QStringList{"union-focus"} << "GET" << Query{} << false
                                     << Kind::other;
        QTest::newRow("queue") << QStringList{"queue"} << "POST" << Query{} << false << Kind::other;
        QTest::newRow("library") << QStringList{"library"} << "PUT" << Query{} << false << Kind::other;
        QTest::newRow("empty path") << QStringList{} << "GET" << Query{} << false << Kind::other;
    }
    void kinds()
    {
        QFETCH(QStringList, path);
        QFETCH(QString, method);
        QFETCH(Query, query);
        QFETCH(bool, upload);
        QFETCH(HostClient::RequestKind, kind);
        QCOMPARE(HostClient::kind(path, method, query, upload), kind);
    }

    void kindTimeoutsAndMetrics()
    {
        // Time-outs in seconds per kind.
        QCOMPARE(HostClient::timeout(Kind::send), std::optional<double>(15));
        QCOMPARE(HostClient::timeout(Kind::poll), std::optional<double>(20));
        QCOMPARE(HostClient::timeout(Kind::read), std::optional<double>(30));
        QCOMPARE(HostClient::timeout(Kind::transfer), std::optional<double>(120));
        // Other has no time-out of its own, yet sealedTimeout still gives it 120 s.
        QCOMPARE(HostClient::timeout(Kind::other), std::nullopt);
        QCOMPARE(HostClient::sealedTimeout(Kind::other), 120.0);
        QCOMPARE(HostClient::sealedTimeout(Kind::control), 15.0);
        // Other is counted under its first component, or "other" for an empty path; send on jobs
        // is counted as "jobs.send".
        QCOMPARE(HostClient::metricsCategory(Kind::other, {"union-focus"}), QStringLiteral("union-focus"));
        QCOMPARE(HostClient::metricsCategory(Kind::other, {}), QStringLiteral("other"));
        QCOMPARE(HostClient::metricsCategory(Kind::send, {"jobs"}), QStringLiteral("jobs.send"));
    }

    // Rules shown by the rows: 401 gives the pairing-token text, except on pair, where the host's
    // own text is used when given. 404 on library gives a fixed text with no status; 404 elsewhere
    // gives the host's text or the generic one. 500, 502, 503, 504, 429 and 408 are transient and
    // give the waiting text unless the host gives its own. An error that is a number, blank or
    // empty counts as no text. 302 and 501 give the generic text and are not transient.
    void statusErrors_data()
    {
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("expectedStatus"); // -1: none
        QTest::addColumn<bool>("transient");
        QTest::newRow("401 wrong token") << QStringList{"jobs"} << 401 << QByteArray(R"({"error":"nope"})")
                                         << "配对口令不正确，请检查 远程主机终端显示的口令" << 401 << false;
        QTest::newRow("401 on pair with text")
            << QStringList{"pair"} << 401 << QByteArray(R"({"error":"邀请已过期"})") << "邀请已过期" << 401
            << false;
        QTest::newRow("401 on pair without text")
            << QStringList{"pair"} << 401 << QByteArray() << "配对口令不正确，请检查 远程主机终端显示的口令"
            << 401 << false;
        QTest::newRow("404 library") << QStringList{"library"} << 404 << QByteArray(R"({"error":"x"})")
                                     << "请先更新这台远程主机的 Razedu CLI 服务，再使用项目管理和置顶。" << -1
                                     << false;
        QTest::newRow("404 sessions with text")
            << QStringList{"sessions", "a", "b"} << 404 << QByteArray(R"({"error":"没有这条会话"})")
            << "没有这条会话" << 404 << false;
        QTest::newRow("404 sessions without text")
            << QStringList{"sessions"} << 404 << QByteArray() << "操作未完成，请稍后重试" << 404 << false;
        for (int s : {500, 502, 503, 504, 429, 408})
            QTest::newRow(qPrintable(QStringLiteral("transient %1").arg(s)))
                << QStringList{"jobs"} << s << QByteArray() << "服务正在响应，请稍候再试" << s << true;
        QTest::newRow("host text on 503")
            << QStringList{"jobs"} << 503 << QByteArray(R"({"error":"维护中"})") << "维护中" << 503 << true;
        QTest::newRow("error is a number") << QStringList{"jobs"} << 400 << QByteArray(R"({"error":5})")
                                           << "操作未完成，请稍后重试" << 400 << false;
        QTest::newRow("blank error is no text")
            << QStringList{"jobs"} << 400 << QByteArray(R"({"error":"  \n"})") << "操作未完成，请稍后重试"
            << 400 << false;
        QTest::newRow("empty error is no text") << QStringList{"jobs"} << 503 << QByteArray(R"({"error":""})")
                                                << "服务正在响应，请稍候再试" << 503 << true;
        QTest::newRow("302") << QStringList{"jobs"} << 302 << QByteArray() << "操作未完成，请稍后重试" << 302
                             << false;
        QTest::newRow("501") << QStringList{"jobs"} << 501 << QByteArray() << "操作未完成，请稍后重试" << 501
                             << false;
    }
    void statusErrors()
    {
        QFETCH(QStringList, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QFETCH(int, expectedStatus);
        QFETCH(bool, transient);
        // errorForStatus is static and sends nothing; it maps status and body alone.
        const HostError e = HostClient::errorForStatus(path, status, body);
        QCOMPARE(e.message(), message);
        QCOMPARE(e.statusCode(), expectedStatus < 0 ? std::nullopt : std::optional<int>(expectedStatus));
        QCOMPARE(e.temporarilyUnreachable(), transient);
    }

    void typedFetchAgainstHost()
    {
        StandInHost host;
        const HostClient client(host.pairing());
        const auto info = await(client.fetch<BootstrapProbe>({"bootstrap"}));
        QCOMPARE(info.protocol, 2);
        QCOMPARE(info.currentAccountId, QStringLiteral("demo"));

        // A reply that does not decode: the syncing text, no status, transient.
        const HostError e = hostErrorOf(failureOf([&] { await(client.fetch<NeedsField>({"bootstrap"})); }));
        QCOMPARE(e.message(), QStringLiteral("数据正在同步，请稍候再试"));
        QCOMPARE(e.statusCode(), std::nullopt);
        QVERIFY(e.temporarilyUnreachable());
        // Both fetches are counted under bootstrap, the one that failed to decode included.
        QCOMPARE(RequestMetrics::snapshot().series.value("bootstrap").size(), 2);
    }

    void wrongTokenGives401Text()
    {
        StandInHost host;
        const HostClient client(Pairing(host.address(), "wrong"));
        const HostError e = hostErrorOf(failureOf([&] { await(client.request({"bootstrap"})); }));
        QCOMPARE(e.statusCode(), std::optional<int>(401));
        QCOMPARE(e.message(), QStringLiteral("配对口令不正确，请检查 远程主机终端显示的口令"));
        // The 401 is counted once under the authentication failures.
        QCOMPARE(RequestMetrics::snapshot().failures.value("authentication"), 1);
        const HostClient noToken(Pairing(host.address(), ""));
        // An empty token is refused the same way as a wrong one.
        QCOMPARE(hostErrorOf(failureOf([&] { await(noToken.request({"bootstrap"})); })).statusCode(),
                 std::optional<int>(401));
    }

    void plainReadIsRetriedWithWaits()
    {
        StandInHost host;
        // Two 503s, then a normal reply: the third GET succeeds.
        host.injectFaults({fault("bootstrap", 503, {}, 2)});
        const HostClient client(host.pairing());
        QElapsedTimer timer;
        timer.start();
        const HostReply reply = await(client.request({"bootstrap"}));
        // Nanoseconds divided by 1e9 give seconds as a double, compared with the waits.
        const double elapsed = timer.nsecsElapsed() / 1e9;
        QCOMPARE(reply.status, 200);
        QCOMPARE(host.requestCount("GET bootstrap"), 3);
        // 0.35 s + 0.8 s of waiting, measured on the monotonic clock.
        QVERIFY2(elapsed >= 1.15 && elapsed < 1.15 + 1.5, qPrintable(QString::number(elapsed)));
        // The call ended in success, so the two 503s count as no failure.
        QCOMPARE(RequestMetrics::snapshot().failures.size(), 0);
    }

    void readFailingThreeTimesThrowsOnce()
    {
        StandInHost host;
        // Three 503s use up every attempt: three GETs, one throw carrying the host's text, one
        // failure under service.
        host.injectFaults({fault("bootstrap", 503, R"({"error":"稍后"})", 3)});
        const HostClient client(host.pairing());
        const HostError e = hostErrorOf(failureOf([&] { await(client.request({"bootstrap"})); }));
        QCOMPARE(e.statusCode(), std::optional<int>(503));
        QVERIFY(e.temporarilyUnreachable());
        QCOMPARE(e.message(), QStringLiteral("稍后"));
        QCOMPARE(host.requestCount("GET bootstrap"), 3);
        QCOMPARE(RequestMetrics::snapshot().failures.value("service"), 1);
    }

    void postAndPollAreSentOnce()
    {
        StandInHost host;
        const HostClient client(host.pairing());
        host.injectFaults({fault("jobs", 503)});
        // A send is not tried again: one POST reaches the host.
        HostClient::Options post;
        post.method = "POST";
        post.json = QJsonObject{{"kind", "prompt"}};
        QCOMPARE(hostErrorOf(failureOf([&] { await(client.request({"jobs"}, post)); })).statusCode(),
                 std::optional<int>(503));
        QCOMPARE(host.requestCount("POST jobs"), 1);

        host.injectFaults({fault("jobs/J1", 503, {}, 3)});
        HostClient::Options poll;
        // An after query makes this a poll; three faults are armed, yet only one GET is made.
        poll.query = {{"after", "0"}};
        QCOMPARE(hostErrorOf(failureOf([&] {
                     await(client.request({"jobs", "J1"}, poll));
                 })).statusCode(),
                 std::optional<int>(503));
        QCOMPARE(host.requestCount("GET jobs/J1"), 1);

        host.injectFaults({fault("bootstrap", 503, {}, 3)});
        HostClient::Options rawGet;
        // A raw body on a GET also stops any retry: one request despite three faults.
        rawGet.raw = QByteArray("bytes");
        QVERIFY(failureOf([&] { await(client.request({"bootstrap"}, rawGet)); }));
        QCOMPARE(host.requestCount("GET bootstrap"), 1);
    }

    void acceptedStatusIsReturned()
    {
        StandInHost host;
        const HostClient client(host.pairing());
        host.injectFaults({fault("union-focus", 409, R"({"error":"changed","item":{}})")});
        HostClient::Options options;
        options.method = "POST";
        // With 409 accepted, the reply and its body come back instead of an error.
        options.acceptStatus = {409};
        const HostReply reply = await(client.request({"union-focus"}, options));
        QCOMPARE(reply.status, 409);
        QVERIFY(reply.body.contains("changed"));

        host.injectFaults({fault("union-focus", 409, R"({"error":"changed"})")});
        // With no accepted statuses, the same 409 throws, carrying the host's error text.
        options.acceptStatus = {};
        const HostError e = hostErrorOf(failureOf([&] { await(client.request({"union-focus"}, options)); }));
        QCOMPARE(e.statusCode(), std::optional<int>(409));
        QCOMPARE(e.message(), QStringLiteral("changed"));
    }

    void notModifiedIsReturned()
    {
        StandInHost host;
        const HostClient client(host.pairing());
        host.injectFaults({fault("sessions/demo/S1", 304, "")});
        HostClient::Options options;
        // A 304 to a request that sent an etag is returned as a reply with an empty body, not
        // thrown.
        options.etag = QByteArray("\"v1\"");
        const HostReply reply = await(client.request({"sessions", "demo", "S1"}, options));
        QCOMPARE(reply.status, 304);
        QVERIFY(reply.body.isEmpty());
    }

    void brokenRepliesGiveClearErrors()
    {
        StandInHost host;
        const HostClient client(host.pairing());
        // A connection dropped mid-reply on a read: retried, then reported
        // as a lost connection (no crash, no hang).
        host.injectFaults({QJsonObject{{"path", "bootstrap"}, {"drop", true}, {"times", 3}}});
        // Three dropped replies: three GETs, a NetworkError for a lost connection and one
        // transport failure.
        const auto dropped = failureOf([&] { await(client.request({"bootstrap"})); });
        QVERIFY(dropped);
        // The captured exception is thrown again so its type and code can be checked.
        EXPECT_THROW(NetworkError, e, expectthrow::rethrow(dropped));
        QCOMPARE(e->code(), NetworkError::Code::networkConnectionLost);
        QCOMPARE(host.requestCount("GET bootstrap"), 3);
        QCOMPARE(RequestMetrics::snapshot().failures.value("transport"), 1);

        // Malformed JSON and an empty body fail decoding with the syncing text.
        host.injectFaults({QJsonObject{{"path", "bootstrap"}, {"malformed", true}}});
        QCOMPARE(
            hostErrorOf(failureOf([&] { await(client.fetch<BootstrapProbe>({"bootstrap"})); })).message(),
            QStringLiteral("数据正在同步，请稍候再试"));
        host.injectFaults({fault("bootstrap", 200, "")});
        QCOMPARE(
            hostErrorOf(failureOf([&] { await(client.fetch<BootstrapProbe>({"bootstrap"})); })).message(),
            QStringLiteral("数据正在同步，请稍候再试"));
    }

    void nothingListeningIsAConnectionFailure()
    {
        QTcpServer probe;
        // Port 0 takes a free port; closing it at once leaves nothing listening there.
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const int port = probe.serverPort();
        probe.close();
        const HostClient client(Pairing(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)), "t"));
        HostClient::Options post;
        post.method = "POST";
        // A POST is not tried again, so the refused connection is reported directly.
        const auto failure = failureOf([&] { await(client.request({"jobs"}, post)); });
        EXPECT_THROW(NetworkError, e, expectthrow::rethrow(failure));
        QCOMPARE(e->code(), NetworkError::Code::cannotConnectToHost);
    }

    void timedOutReadIsRetriedOnlyOnce()
    {
        // A server that accepts and never answers. With time-outs scaled
        // down, the read (30 s) waits 0.3 s per attempt: attempt 0 times out
        // and is retried, attempt 1 times out and ends the call.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        // Accepted sockets are kept open, so each attempt waits out its time-out instead of seeing
        // a closed connection; the server owns them and frees them with itself.
        QList<QTcpSocket *> held;
        int connections = 0;
        connect(&silent, &QTcpServer::newConnection, this, [&] {
            while (auto socket = silent.nextPendingConnection()) {
                ++connections;
                held.append(socket);
            }
        });
        const HostClient client(
            Pairing(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort())), "t"), 0.01);
        const auto failure = failureOf([&] { await(client.request({"bootstrap"})); });
        EXPECT_THROW(NetworkError, e, expectthrow::rethrow(failure));
        QCOMPARE(e->code(), NetworkError::Code::timedOut);
        // Two connections show exactly two attempts, one retry after the first time-out.
        QCOMPARE(connections, 2);
        QCOMPARE(RequestMetrics::snapshot().failures.value("transport"), 1);
    }

    void transientFailures()
    {
        // The second argument is the attempt number, counted from 0.
        auto e = [](auto error) { return std::make_exception_ptr(error); };
        using C = NetworkError::Code;
        for (C code : {C::cannotConnectToHost, C::networkConnectionLost, C::notConnectedToInternet,
                       C::dnsLookupFailed, C::cannotFindHost, C::secureConnectionFailed}) {
            QVERIFY(HostClient::isTransientFailure(e(NetworkError(code, "x")), 0));
            QVERIFY(HostClient::isTransientFailure(e(NetworkError(code, "x")), 1));
        }
        QVERIFY(HostClient::isTransientFailure(e(NetworkError(C::timedOut, "x")), 0));
        // A time-out is transient only on attempt 0, which is why the silent-server read is tried
        // twice.
        QVERIFY(!HostClient::isTransientFailure(e(NetworkError(C::timedOut, "x")), 1));
        QVERIFY(!HostClient::isTransientFailure(e(NetworkError(C::cancelled, "x")), 0));
        QVERIFY(!HostClient::isTransientFailure(e(NetworkError(C::other, "x")), 0));
        QVERIFY(HostClient::isTransientFailure(e(RelayError(RelayError::Kind::hostOffline)), 1));
        QVERIFY(HostClient::isTransientFailure(e(RelayError(RelayError::Kind::busy)), 1));
        // A relay rejection is tried again only after attempt 0; quota and file errors never are.
        QVERIFY(HostClient::isTransientFailure(e(RelayError(RelayError::Kind::rejected)), 0));
        QVERIFY(!HostClient::isTransientFailure(e(RelayError(RelayError::Kind::rejected)), 1));
        QVERIFY(!HostClient::isTransientFailure(e(RelayError(RelayError::Kind::quota)), 0));
        QVERIFY(!HostClient::isTransientFailure(e(FileError("f", "x")), 0));
    }

    void redirectIsNotFollowed()
    {
        StandInHost host;
        const HostClient client(host.pairing());
        host.injectFaults({fault("bootstrap", 302, "")});
        // The 302 is not followed; it surfaces as a HostError with the generic text.
        const HostError e = hostErrorOf(failureOf([&] { await(client.request({"bootstrap"})); }));
        QCOMPARE(e.statusCode(), std::optional<int>(302));
        QCOMPARE(e.message(), QStringLiteral("操作未完成，请稍后重试"));
    }

    // The unsupported flag is shared by HostClient instances with the same address and token:
    // marking twice is harmless, and another token is unaffected.
    void jobEventsRegistry()
    {
        const Pairing a(QUrl("http://127.0.0.1:43117"), "tok-a");
        QVERIFY(!HostClient(a).jobEventsUnsupported());
        HostClient(a).markJobEventsUnsupported();
        HostClient(a).markJobEventsUnsupported();
        QVERIFY(HostClient(Pairing(QUrl("http://127.0.0.1:43117"), "tok-a")).jobEventsUnsupported());
        QVERIFY(!HostClient(Pairing(QUrl("http://127.0.0.1:43117"), "tok-b")).jobEventsUnsupported());
        QCOMPARE(HostClient(a).localScope().size(), 64);
        // localScope is the hex SHA-256 of the address and token joined by a newline, 64 hex
        // characters for its 32 bytes.
        QCOMPARE(HostClient(a).localScope(),
                 QString::fromLatin1(Crypto::sha256("http://127.0.0.1:43117\ntok-a").toHex()));
    }

    void relayedPairingTakesTheSealedRoute()
    {
        // A relay base on loopback that answers every envelope with 502: the
        // request goes to the relay route, not to a host directly, the
        // refusal becomes RelayError::hostOffline, and only a plain read
        // tries again.
        QTcpServer relay;
        QVERIFY(relay.listen(QHostAddress::LocalHost));
        QStringList seen;
        // Each request head's first line is recorded, and the socket is answered with 502 and
        // closed; chunks not starting with POST are ignored.
        QObject::connect(&relay, &QTcpServer::newConnection, &relay, [&relay, &seen] {
            while (QTcpSocket *socket = relay.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &seen] {
                    const QByteArray head = socket->readAll();
                    if (!head.startsWith("POST "))
                        return;
                    seen.append(QString::fromLatin1(head.left(head.indexOf('\r'))));
                    socket->write(
                        "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        const QUrl base(QStringLiteral("http://127.0.0.1:%1").arg(relay.serverPort()));
        const OnlyRelays relays(base.toString().toUtf8());
        // The channel is filled with fixed bytes of the lengths it is given.
        RelayChannel channel{"h", QByteArray(16, 'd'), QByteArray(32, 'q'), QByteArray(32, 'r')};
        const HostClient client(Pairing::relayed(KnownRelays::address(base, "h"), "t", channel),
                                RelayTransport::make());

        // Returns the RelayError kind as an int, or -1 for any other failure.
        auto kindOf = [](const std::exception_ptr &failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const RelayError &e) {
                return int(e.kind());
            } catch (...) {
            }
            return -1;
        };
        HostClient::Options post;
        post.method = "POST";
        QCOMPARE(kindOf(failureOf([&] { await(client.request({"jobs"}, post)); })),
                 int(RelayError::Kind::hostOffline));
        // The POST went once to the relay route and was not tried again.
        QCOMPARE(seen, QStringList{"POST /h/h/r HTTP/1.1"});
        QCOMPARE(kindOf(failureOf([&] { await(client.request({"bootstrap"})); })),
                 int(RelayError::Kind::hostOffline));
        // The bootstrap read added three POSTs to the one before: 1 + 3 = 4, so a read is tried
        // three times.
        QCOMPARE(seen.size(), 4);
    }
};

} // namespace testhostclient

QTEST_GUILESS_MAIN(testhostclient::TestHostClient)
#include "TestHostClient.moc"
