/*
 * Tests RemoteConnection, the object that finds or installs the local host, pairs it into the
 * workspace, shows relay and settings state, issues invites and runs a repeating monitor. Each
 * test builds a Bench that makes a manual clock and a recording service manager shared, usually
 * starts a host on the port the service reads, and restores everything after letting outstanding
 * work settle. Coroutines are driven by Bench::run on the manual clock, so waits are counted, not
 * spent; monitor tests step from pass to pass by advancing 4 s and then waiting until the loop
 * sleeps again. Tests set private members directly to build a state, then check the public
 * getters. main runs the tethered-child check before anything else because one test starts this
 * executable as the service.
 */
#include "ChildProcesses.h"
#include "ExpectThrow.h"
#include "ServiceBench.h"
#include "host-service/RemoteConnection.h"
#include "platform/JsonReader.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

namespace testremoteconnection {

using namespace bench;
using Command = UserServices::Command;
using Call = FakeServiceManager::Call;

namespace {
// A TCP connect with a 100 ms limit; it says only that something listens.
bool portAnswersHttp(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    return socket.waitForConnected(100);
}

// One JSON POST to the host's API with a token, waited for.
bool postJson(int port, const QByteArray &token, const QString &path, const QJsonObject &body)
{
    QNetworkAccessManager nam;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/api/%2").arg(port).arg(path)));
    request.setRawHeader("x-vantoro-token", token);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // The body is the object as indented JSON under /api/<path>, sent with the token header.
    QNetworkReply *reply = nam.post(request, QJsonDocument(body).toJson());
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    const bool ok = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
    // The reply is deleted here, before the access manager that made it goes out of scope.
    delete reply;
    return ok;
}

// A 200 answer with the object as compact JSON and no extra headers, for FakeHttpServer.
FakeHttpServer::Answer answerOf(const QJsonObject &body)
{
    return {200, QJsonDocument(body).toJson(QJsonDocument::Compact), {}};
}

// Only the three members a settings record requires, so lanDirect is what the tests vary.
QJsonObject settingsReply(bool lanDirect)
{
    return QJsonObject{{QStringLiteral("keepAwakeDuringTasks"), false},
                       {QStringLiteral("stayReachableOnPower"), false},
                       {QStringLiteral("lanDirect"), lanDirect}};
}

const QString kOwnLabel = QString::fromLatin1(HostRuntime::hostLabel);
const QString kLegacyLabel = QString::fromLatin1(HostRuntime::legacyHost);
const QByteArray kHostToken = "test-token-0123456789";

// One test's world: its own home, preferences, clock, service manager and,
// unless asked otherwise, a stand-in host on the port the service looks at.
struct Bench
{
    TemporaryHome home;
    TestEnvironment environment{Language::chinese};
    ManualClock clock;
    FakeServiceManager manager;
    std::unique_ptr<StandInHost> host;
    // A port where nothing listens and nobody else may start to.
    std::unique_ptr<childprocess::ReservedPort> closedPort;
    // Set in the constructor body, not in initializers, so that clock and manager already exist;
    // restored in the destructor.
    Clock *previousClock;
    UserServices::ServiceManager *previousManager;
    // What the connections of the test run: the application as built here,
    // whose service is the application executable (not this test's).
    HostRuntime::ServiceApplication application = [] {
        HostRuntime::ServiceApplication built = HostRuntime::ServiceApplication::running();
        built.executable = qEnvironmentVariable("VR_APP_EXECUTABLE");
        return built;
    }();

    // With startHost false the host pointer stays null, so answer and readyHost must not be
    // called; localPairing still works because it uses HostRuntime::local.
    explicit Bench(bool startHost = true)
    {
        // Made shared before the host starts, so nothing the host setup triggers sees the previous
        // clock or manager.
        previousClock = Clock::setShared(&clock);
        previousManager = UserServices::ServiceManager::setShared(&manager);
        if (startHost) {
            host = std::make_unique<StandInHost>();
            home.setPort(host->port());
        }
    }
    ~Bench()
    {
        // What the test started ends before its clock and host go: the
        // monitor loop wakes to find its connection gone, and requests
        // still on their way end against the host.
        if (!settlework::settle(&clock))
            qFatal("work of the test did not end");
        // The host goes only after settle, so requests still on their way end against it.
        host.reset();
        UserServices::ServiceManager::setShared(previousManager);
        Clock::setShared(previousClock);
    }

    void ownToken(const QByteArray &token) { writeFile(home.tokenFile(), token); }
    // Installs the own agent pointing at the application's executable.
    void ownAgentInstalled() { HostRuntime::installUserAgent(kOwnLabel, application.executable); }
    // The file is always written at the legacy label's path; the label argument only changes which
    // label the file itself claims, which is how a file of another label ends up where the legacy
    // agent is looked for.
    void legacyAgent(const QByteArray &token, const QString &label = kLegacyLabel)
    {
        const QString folder = home.path() + QStringLiteral("/legacy-host/");
        writeFile(folder + QStringLiteral("data/pairing-token"), token);
        UserServices::AgentFile file;
        file.label = label;
        file.programArguments = {QStringLiteral("/opt/legacy/host")};
        file.workingDirectory = folder;
        UserServices::writeAgentFile(HostRuntime::userAgentURL(kLegacyLabel), file);
    }
    // Adds an answer the host gives every time for that method and path, with status 200 unless
    // told otherwise.
    void answer(const char *method, const char *path, const QJsonValue &body, int status = 200)
    {
        host->injectFaults(answerAlways(method, path, body, status));
    }
    // A host that answers like a ready local host: bootstrap, relay online.
    void readyHost()
    {
        ownToken(kHostToken);
        answer("GET", "bootstrap", bootstrapReply());
        answer("GET", "relay", relayOnline());
    }
    Pairing localPairing(const QByteArray &token = kHostToken) const
    {
        return Pairing(HostRuntime::local(), QString::fromUtf8(token));
    }
    // Drives the task to its end on the manual clock and returns its value or rethrows.
    template <class T> T run(QCoro::Task<T> task) { return drive(clock, std::move(task)); }
    // Points the service at a port where nothing listens.
    void nothingOnThePort()
    {
        closedPort = std::make_unique<childprocess::ReservedPort>();
        home.setPort(closedPort->port());
    }
    // The error that connecting this computer ends in; "<connected>" when it
    // connects.
    QString connectError(RemoteConnection &remote, FakeWorkspace &workspace)
    {
        try {
            run(remote.connectLocal(&workspace, true));
        } catch (const HostError &e) {
            return e.message();
        }
        return QStringLiteral("<connected>");
    }
};
} // namespace

class TestRemoteConnection : public QObject
{
    Q_OBJECT
private slots:
    // ---- Records ---------------------------------------------------------------

    void hostSettingsKeepAbsentMembersAbsent()
    {
        // The JSON has neither phoneCeilings nor notifyLowRiskOnly: both decode as empty
        // optionals, toJson leaves them out rather than writing null, and decoding the sent JSON
        // gives an equal record.
        const auto settings = decodeJson<HostSettings>(
            R"({"keepAwakeDuringTasks": true, "stayReachableOnPower": false, "lanDirect": true, "phoneCeilingDefault": "plan"})");
        QVERIFY(!settings.phoneCeilings);
        QVERIFY(!settings.notifyLowRiskOnly);
        const QJsonObject sent = settings.toJson();
        QVERIFY(!sent.contains(QStringLiteral("phoneCeilings")));
        QVERIFY(!sent.contains(QStringLiteral("notifyLowRiskOnly")));
        QCOMPARE(sent.value(QStringLiteral("phoneCeilingDefault")).toString(), QStringLiteral("plan"));
        QCOMPARE(decodeJson<HostSettings>(QJsonDocument(sent).toJson()), settings);
    }

    // Each row breaks one rule; the path names where decoding failed, members joined with dots, so
    // the numeric ceiling under "/p" reports "phoneCeilings./p".
    void recordsRefuseMissingRequiredMembers_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("path");
        QTest::newRow("relay without enabled") << QByteArray(R"({"online": true})") << "enabled";
        QTest::newRow("settings without lanDirect")
            << QByteArray(R"({"keepAwakeDuringTasks": true, "stayReachableOnPower": true})") << "lanDirect";
        QTest::newRow("ceiling of wrong type")
            << QByteArray(
                   R"({"keepAwakeDuringTasks": true, "stayReachableOnPower": true, "lanDirect": true, "phoneCeilings": {"/p": 3}})")
            << "phoneCeilings./p";
    }
    void recordsRefuseMissingRequiredMembers()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, path);
        const auto decode = [&] {
            // The data tag picks the record type, since only the first row decodes a RelayInfo.
            if (QTest::currentDataTag() == QByteArray("relay without enabled"))
                decodeJson<RemoteConnection::RelayInfo>(json);
            else
                decodeJson<HostSettings>(json);
        };
        // EXPECT_THROW catches the DecodingError and gives access to it through e.
        EXPECT_THROW(DecodingError, e, decode());
        QCOMPARE(e->path(), path);
    }

    // lastSeenAt is read as milliseconds since the epoch: 1500 becomes 1.5 s after it, in UTC, and
    // an absent source stays empty.
    void pairedDeviceLastSeenIsMilliseconds()
    {
        const auto device =
            decodeJson<PairedDevice>(R"({"id": "d", "name": "Phone", "createdAt": 1, "lastSeenAt": 1500})");
        QCOMPARE(device.lastSeen(), QDateTime::fromMSecsSinceEpoch(1500, Qt::UTC));
        QVERIFY(!device.source);
    }

    // ---- Status texts ------------------------------------------------------------

    void statusTexts()
    {
        // With no local host the health text is the not-connected one.
        Bench bench(false);
        RemoteConnection remote(bench.application);
        QCOMPARE(remote.health(), QStringLiteral("本机未连接"));
        // m_readyForPhone decides the text even without a local pairing.
        remote.m_readyForPhone = true;
        QCOMPARE(remote.health(), QStringLiteral("远程在线"));
        remote.m_readyForPhone = false;
        remote.m_localPair = bench.localPairing();
        QCOMPARE(remote.health(), QStringLiteral("本机已连接"));

        remote.m_cliReady = true;
        // Members in order: enabled true, online unknown, a relay URL that does not parse, then
        // two empty ones; relayReady needs online true and m_cliReady, and the bad URL does not
        // block it.
        remote.m_relay =
            RemoteConnection::RelayInfo{true, std::nullopt, QStringLiteral("not a url ::"), {}, {}};
        QVERIFY(!remote.relayReady());
        // The title does not depend on the online state or the URL.
        QCOMPARE(remote.relayTitle(), L("加密中继"));
        remote.m_relay->online = true;
        QVERIFY(remote.relayReady());
        remote.m_cliReady = false;
        QVERIFY(!remote.relayReady());
    }

    // ---- Action runner -------------------------------------------------------------

    void runRefusesASecondActionVisibly()
    {
        Bench bench(false);
        RemoteConnection remote(bench.application);
        bool secondRan = false;
        // The first action sleeps 10 on the manual clock, so it stays running and run reports it
        // as started.
        QVERIFY(remote.run([&bench]() -> QCoro::Task<> { return bench.clock.sleep(10); }));
        QVERIFY(remote.busy());
        // A second action is refused while the first runs: its body never runs, and the refusal
        // shows as the message.
        QVERIFY(!remote.run([&secondRan]() -> QCoro::Task<> {
            secondRan = true;
            return succeeding();
        }));
        QVERIFY(!secondRan);
        QCOMPARE(remote.message().value_or(QString()), QStringLiteral("另一个操作正在进行，请稍候再试。"));
        // Completing the 10 s sleep ends the first action and clears busy.
        bench.clock.advance(10);
        QVERIFY(!remote.busy());
    }

    void runShowsTheErrorAndClearsOldMessages()
    {
        Bench bench(false);
        RemoteConnection remote(bench.application);
        remote.m_needsApproval = true;
        // failing throws inside the coroutine, so the action ends at once: busy is already false
        // and the error's text becomes the message.
        remote.run([]() -> QCoro::Task<> { return failing(); });
        QVERIFY(!remote.busy());
        QCOMPARE(remote.message().value_or(QString()), QStringLiteral("本机未连接"));
        // A successful action clears both the earlier message and the approval flag.
        remote.run([]() -> QCoro::Task<> { return succeeding(); });
        QVERIFY(!remote.message());
        QVERIFY(!remote.needsApproval());
    }

    // ---- Plain GET -----------------------------------------------------------------

    void getAcceptsOnly200_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<bool>("ok");
        QTest::newRow("200") << 200 << QByteArray() << true;
        QTest::newRow("204") << 204 << QByteArray() << false;
        QTest::newRow("redirect") << 302 << QByteArray("Location: http://127.0.0.1:1/host\r\n") << false;
        QTest::newRow("404") << 404 << QByteArray() << false;
    }
    void getAcceptsOnly200()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, headers);
        QFETCH(bool, ok);
        Bench bench(false);
        FakeHttpServer server;
        // The 204 answer carries no body; the others carry the text the 200 case expects.
        server.answers.insert("/host",
                              {status, status == 204 ? QByteArray() : QByteArray("Razedu CLI"), headers});
        RemoteConnection remote(bench.application);
        const QUrl url(QStringLiteral("http://127.0.0.1:%1/host").arg(server.port()));
        try {
            const QByteArray body = bench.run(remote.get(url, 3));
            QVERIFY(ok);
            QCOMPARE(body, QByteArray("Razedu CLI"));
        } catch (const HostError &e) {
            QVERIFY(!ok);
            QCOMPARE(e.message(), QStringLiteral("服务暂不可用"));
        }
        // A redirect is answered, never followed.
        QCOMPARE(server.seen.size(), 1);
    }

    // ---- Finding the local host ------------------------------------------------------

    void noTokenMeansNoProbe()
    {
        Bench bench(false);
        FakeHttpServer server;
        server.answers.insert("/host", {200, "Razedu CLI", {}});
        bench.home.setPort(server.port());
        RemoteConnection remote(bench.application);
        QVERIFY(!bench.run(remote.findHost()));
        QVERIFY(server.seen.isEmpty());
    }

    // Only the first 64 bytes of the page are searched for the marker: 54 spaces plus the 10-byte
    // marker end exactly at byte 64 and count, while 64 spaces push the whole marker past them.
    void identityPageDecidesWhetherTokensAreSent_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<bool>("tokensSent");
        QTest::newRow("our marker") << 200 << QByteArray("<title>Razedu CLI</title>") << true;
        QTest::newRow("other server") << 200 << QByteArray("<title>Something else</title>") << false;
        QTest::newRow("marker after 64 bytes") << 200 << QByteArray(64, ' ') + "Razedu CLI" << false;
        QTest::newRow("marker at byte 54") << 200 << QByteArray(54, ' ') + "Razedu CLI" << true;
        QTest::newRow("not found") << 404 << QByteArray("Razedu CLI") << false;
    }
    void identityPageDecidesWhetherTokensAreSent()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, page);
        QFETCH(bool, tokensSent);
        Bench bench(false);
        FakeHttpServer server;
        server.answers.insert("/host", {status, page, {}});
        // bootstrap refuses every token with 401, so both candidates are tried and nothing is
        // found.
        server.answers.insert("/api/bootstrap", {401, "{}", {}});
        bench.home.setPort(server.port());
        bench.ownToken("own-secret");
        bench.legacyAgent("legacy-secret");
        RemoteConnection remote(bench.application);
        QVERIFY(!bench.run(remote.findHost()));
        QStringList tokens;
        for (const auto &seen : std::as_const(server.seen))
            if (!seen.token.isEmpty())
                tokens.append(QString::fromUtf8(seen.token));
        // The identity page is always requested first, before any request that carries a token.
        QCOMPARE(server.seen.first().path, QByteArray("/host"));
        // Tokens go in candidate order, own before legacy, and only after the marker was found.
        QCOMPARE(tokens, tokensSent ? QStringList({"own-secret", "legacy-secret"}) : QStringList());
    }

    // Rows vary sign-in, email, protocol, agent name and CLI presence; the expected name falls
    // back from the email to another account field, and cliReady needs protocol 2, a signed-in
    // account and the CLI.
    void accountNameOfTheAcceptedHost_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("cliReady");
        QTest::newRow("signed in with email") << bootstrapReply() << "me@example.com" << true;
        QTest::newRow("signed in without email") << bootstrapReply(2, true, std::nullopt) << "Work" << true;
        QTest::newRow("not signed in") << bootstrapReply(2, false, QStringLiteral("me@example.com"), "codex")
                                       << QStringLiteral("Codex · 待登录") << false;
        QTest::newRow("protocol 1") << bootstrapReply(1) << "me@example.com" << false;
        QTest::newRow("cli missing") << bootstrapReply(2, true, QStringLiteral("me@example.com"), "claude",
                                                       false)
                                     << "me@example.com" << false;
        QTest::newRow("codex without its record")
            << bootstrapReply(2, true, std::nullopt, "codex") << "Work" << false;
    }
    void accountNameOfTheAcceptedHost()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(QString, name);
        QFETCH(bool, cliReady);
        Bench bench;
        // The trailing line feed in the token file is trimmed, so the pairing still equals
        // localPairing().
        bench.ownToken(kHostToken + "\n");
        bench.answer("GET", "bootstrap", reply);
        RemoteConnection remote(bench.application);
        // Set beforehand to show that accepting the own host clears it.
        remote.m_legacyHostBlocking = true;
        const auto found = bench.run(remote.findHost());
        QVERIFY(found);
        QCOMPARE(found->pairing, bench.localPairing());
        QCOMPARE(found->accountName, name);
        QCOMPARE(remote.m_cliReady, cliReady);
        QVERIFY(!remote.m_legacyHostBlocking);
    }

    // A currentAccountId naming an account the reply does not describe makes the host
    // unacceptable.
    void hostWithoutCurrentAccountIsNotAccepted()
    {
        Bench bench;
        bench.ownToken(kHostToken);
        QJsonObject reply = bootstrapReply();
        reply.insert(QStringLiteral("currentAccountId"), QStringLiteral("gone"));
        bench.answer("GET", "bootstrap", reply);
        RemoteConnection remote(bench.application);
        QVERIFY(!bench.run(remote.findHost()));
    }

    // The own token is refused and the own service is not installed, so the legacy host's token is
    // accepted as it is and no service command is sent.
    void legacyHostServesWhileOwnServiceIsNotInstalled()
    {
        Bench bench;
        bench.ownToken("own-token-refused");
        bench.legacyAgent(kHostToken);
        bench.answer("GET", "bootstrap", bootstrapReply());
        RemoteConnection remote(bench.application);
        const auto found = bench.run(remote.findHost());
        QVERIFY(found);
        QCOMPARE(found->pairing.token, QString::fromUtf8(kHostToken));
        QVERIFY(bench.manager.calls.isEmpty());
    }

    // With the own service installed and a job running on the legacy host, the legacy host is
    // neither accepted nor retired: m_legacyHostBlocking is set and no command is sent.
    void legacyHostWithARunningJobIsLeftAlone()
    {
        Bench bench;
        bench.ownToken("own-token-refused");
        bench.ownAgentInstalled();
        bench.legacyAgent(kHostToken);
        bench.answer("GET", "bootstrap", bootstrapReply());
        bench.answer("GET", "jobs", jobsReply(true));
        RemoteConnection remote(bench.application);
        QVERIFY(!bench.run(remote.findHost()));
        QVERIFY(remote.m_legacyHostBlocking);
        QVERIFY(bench.manager.calls.isEmpty());

        // Connecting explains why nothing is registered.
        FakeWorkspace workspace;
        // The connect error names the legacy service and the port it holds, and connecting still
        // sends no commands.
        QVERIFY(bench.connectError(remote, workspace)
                    .startsWith(QStringLiteral("旧版本机服务（app.dravelin.host）占用了 43117 端口")));
        QVERIFY(bench.manager.calls.isEmpty());
    }

    // With the own service installed and no job running, the legacy host is retired: booted out
    // and disabled, then the own service restarted.
    void legacyHostIsRetiredForTheOwnService()
    {
        Bench bench;
        const QByteArray own = "own-token-0123456789";
        bench.ownToken(own);
        bench.ownAgentInstalled();
        bench.legacyAgent(kHostToken);
        bench.answer("GET", "bootstrap", bootstrapReply());
        bench.answer("GET", "jobs", jobsReply(false));
        // The restart is reported as failed, yet the handler has already started the new host, so
        // finding it does not depend on the restart's result.
        bench.manager.failing.insert(Command::restart); // the outcome of the restart does not matter
        // Restarting the own service replaces the legacy server on the port.
        const int port = bench.host->port();
        std::unique_ptr<StandInHost> ownHost;
        // Called for every recorded command: bootout of the legacy label stops the old host,
        // restart of the own label starts a host on the same port that accepts the own token.
        bench.manager.onCommand = [&](Command command, const QString &label) {
            if (command == Command::bootout && label == kLegacyLabel)
                bench.host->stop();
            if (command == Command::restart && label == kOwnLabel) {
                StandInHost::Options options;
                options.token = own;
                options.extraEnvironment.insert(QStringLiteral("PORT"), QString::number(port));
                ownHost = std::make_unique<StandInHost>(options);
                ownHost->injectFaults(answerAlways("GET", "bootstrap", bootstrapReply()));
            }
        };
        RemoteConnection remote(bench.application);
        const auto found = bench.run(remote.findHost());
        QVERIFY(found);
        QCOMPARE(found->pairing, bench.localPairing(own));
        // Order matters: the legacy agent is stopped and disabled before the own service is
        // restarted onto the freed port.
        QCOMPARE(bench.manager.calls, (QList<Call>{{Command::bootout, kLegacyLabel},
                                                   {Command::disable, kLegacyLabel},
                                                   {Command::restart, kOwnLabel}}));
        // A 1 s wait is requested during retirement, before the host is looked for again.
        QVERIFY(bench.clock.requestedSleeps().contains(1.0));
        QVERIFY(!remote.m_legacyHostBlocking);
        QVERIFY(!remote.m_retiringLegacy);
    }

    void ownTokenGoesOnlyToOurServerAfterRetirement()
    {
        Bench bench;
        const QByteArray own = "own-token-0123456789";
        bench.ownToken(own);
        bench.ownAgentInstalled();
        bench.legacyAgent(kHostToken);
        bench.answer("GET", "bootstrap", bootstrapReply());
        bench.answer("GET", "jobs", jobsReply(false));
        // Once the legacy server is gone, something else takes the port.
        const int port = bench.host->port();
        // Created in the bootout handler on the freed port; its page lacks the marker, though it
        // would answer bootstrap.
        std::unique_ptr<FakeHttpServer> stranger;
        bench.manager.onCommand = [&](Command command, const QString &label) {
            if (command == Command::bootout && label == kLegacyLabel) {
                bench.host->stop();
                stranger = std::make_unique<FakeHttpServer>(quint16(port));
                stranger->answers.insert("/host", {200, "<title>Something else</title>", {}});
                stranger->answers.insert(
                    "/api/bootstrap",
                    {200, QJsonDocument(bootstrapReply()).toJson(QJsonDocument::Compact), {}});
            }
        };
        RemoteConnection remote(bench.application);
        QVERIFY(!bench.run(remote.findHost()));
        QVERIFY(stranger);
        // Twenty identity-page requests, matching the twenty looks of the own-host wait, and none
        // of them carried the own token.
        QCOMPARE(stranger->seen.size(), 20); // twenty looks at the identity page
        for (const auto &seen : std::as_const(stranger->seen)) {
            QCOMPARE(seen.path, QByteArray("/host"));
            QVERIFY(seen.token.isEmpty());
        }
    }

    // An agent file at the legacy path that claims another label is not taken as the legacy host,
    // so it gives no token candidates.
    void legacyAgentOfAnotherLabelIsIgnored()
    {
        Bench bench(false);
        bench.legacyAgent("legacy-token", QStringLiteral("app.other.host"));
        QVERIFY(!HostRuntime::legacy(kLegacyLabel));
        QVERIFY(HostRuntime::tokenCandidates().isEmpty());
    }

    // ---- Connecting this computer ------------------------------------------------------

    void connectingARunningHost_data()
    {
        // book codes: 0 empty, 1 an entry for the local address with the same token, 2 one with an
        // older token, 3 one other host, selected.
        QTest::addColumn<int>(
            "book"); // 0: empty, 1: entry with same token, 2: entry with older token, 3: other host
        QTest::addColumn<bool>("select");
        QTest::addColumn<int>("selects");
        QTest::addColumn<int>("pairs");
        QTest::addColumn<QString>("alias");
        QTest::addColumn<int>("syncs");
        // An empty book gets one new pair with the default alias; the same entry is only selected;
        // an older token is paired again as an edit keeping the existing alias; another selected
        // host with select false leaves the book untouched; an empty book is paired even with
        // select false.
        QTest::newRow("empty book") << 0 << true << 0 << 1 << "这台电脑" << 1;
        QTest::newRow("same entry") << 1 << true << 1 << 0 << QString() << 1;
        QTest::newRow("older token") << 2 << true << 0 << 1 << "我的电脑" << 1;
        QTest::newRow("other host selected, select false") << 3 << false << 0 << 0 << QString() << 0;
        QTest::newRow("nothing selected, select false") << 0 << false << 0 << 1 << "这台电脑" << 1;
    }
    void connectingARunningHost()
    {
        QFETCH(int, book);
        QFETCH(bool, select);
        QFETCH(int, selects);
        QFETCH(int, pairs);
        QFETCH(QString, alias);
        QFETCH(int, syncs);
        Bench bench;
        bench.readyHost();
        FakeWorkspace workspace;
        // The local address as text, the form workspace entries use.
        const QString local = HostRuntime::local().toString();
        if (book == 1)
            workspace.hosts = {
                FakeWorkspace::host(local, QString::fromUtf8(kHostToken), QStringLiteral("我的电脑"))};
        if (book == 2)
            workspace.hosts = {FakeWorkspace::host(local, QStringLiteral("old"), QStringLiteral("我的电脑"))};
        if (book == 3) {
            workspace.hosts = {FakeWorkspace::host(QStringLiteral("http://10.0.0.2:43117"), "t", "书房")};
            workspace.selectedID = workspace.hosts.first().contextID();
        }
        RemoteConnection remote(bench.application);
        bench.run(remote.connectLocal(&workspace, select));
        QCOMPARE(remote.localPair(), std::optional<Pairing>(bench.localPairing()));
        QCOMPARE(remote.accountName().value_or(QString()), QStringLiteral("me@example.com"));
        QCOMPARE(workspace.selects.size(), selects);
        QCOMPARE(workspace.pairs.size(), pairs);
        if (pairs) {
            QCOMPARE(workspace.pairs.first().alias, alias);
            QCOMPARE(workspace.pairs.first().pairing, bench.localPairing());
            QCOMPARE(workspace.pairs.first().editing.has_value(), book == 2);
        }
        // The workspace is synced exactly syncs times, each time with false.
        QCOMPARE(workspace.syncs, QList<bool>(syncs, false));
        QVERIFY(bench.manager.calls.isEmpty());
        // The other host's entry stays the only entry.
        if (book == 3)
            QCOMPARE(workspace.hosts.size(), 1);
    }

    // Nothing listens and no token exists at first; the bootstrap handler plays the service's
    // first start by writing the token and restarting the host.
    void connectingFromNothingInstalled()
    {
        Bench bench;
        bench.host->stop();
        bench.manager.onCommand = [&bench](Command command, const QString &) {
            if (command != Command::bootstrap)
                return;
            // What the service mode does when the agent starts it: the token
            // is made on first start and the server answers with it.
            QVERIFY(!QFileInfo::exists(bench.home.tokenFile()));
            bench.ownToken(kHostToken);
            bench.host->restart();
            bench.answer("GET", "bootstrap", bootstrapReply());
        };
        FakeWorkspace workspace;
        RemoteConnection remote(bench.application);
        bench.run(remote.connectLocal(&workspace, false));

        // The own agent is booted out before being bootstrapped.
        QCOMPARE(bench.manager.calls,
                 (QList<Call>{{Command::bootout, kOwnLabel}, {Command::bootstrap, kOwnLabel}}));
        // The installed agent runs the built application with "--serve-host" and keeps it alive.
        const auto agent = UserServices::readAgentFile(HostRuntime::userAgentURL(kOwnLabel));
        QVERIFY(agent);
        QCOMPARE(agent->programArguments,
                 (QStringList{qEnvironmentVariable("VR_APP_EXECUTABLE"), QStringLiteral("--serve-host")}));
        QCOMPARE(agent->program, agent->programArguments.first());
        QVERIFY(agent->keepAlive);
        QCOMPARE(remote.localPair(), std::optional<Pairing>(bench.localPairing()));
        QCOMPARE(workspace.pairs.size(), 1);
        QCOMPARE(workspace.pairs.first().alias, QStringLiteral("这台电脑"));
        QCOMPARE(workspace.selected()->pairing, bench.localPairing());
        QCOMPARE(workspace.syncs, QList<bool>{false});
    }

    // Here the real process manager starts a child, so the run uses await and a timer rather than
    // Bench::run.
    void connectingFromNothingInstalledStartsTheService()
    {
        // The whole road on this computer: the application's own service
        // manager starts the application in service mode, which prepares the
        // token and becomes the host server on the port.
        Bench bench(false);
        const childprocess::ReservedPort reserved;
        const int port = reserved.port();
        bench.home.setPort(port);
        // Set before the service is started and unset again in the cleanup.
        qputenv("VIRUREVOR_HOST_TEST_HOOKS", "1");
        // The service is this test executable standing in for the
        // application, tethered to the test process.
        const childprocess::Tether tether(qEnvironmentVariable("VR_APP_EXECUTABLE"));
        // The agent is installed with this test executable as its program, so the child first runs
        // this main.
        bench.application.executable = QCoreApplication::applicationFilePath();
        const QString state = bench.home.path() + QStringLiteral("/agents");
        // A real process manager on a state folder in the temporary home replaces the recording
        // one; the cleanup puts the recording one back before the Bench restores the original.
        auto manager = UserServices::processManager(state, 1);
        UserServices::ServiceManager::setShared(manager.get());
        const auto cleanup = qScopeGuard([&] {
            try {
                bench.run(manager->perform(Command::bootout, kOwnLabel));
            } catch (...) {
            }
            UserServices::ServiceManager::setShared(&bench.manager);
            qunsetenv("VIRUREVOR_HOST_TEST_HOOKS");
        });
        // The stand-in's own bootstrap names a demo account; the test gives
        // it a signed-in one as soon as the server answers. Until then the
        // clock stands still once the service was started: the connection
        // gives a starting service some seconds, and a busy machine must not
        // use them up.
        bool injected = false;
        // The service counts as started once its pid file exists.
        const auto serviceStarted = [&] {
            return QFileInfo::exists(state + u'/' + kOwnLabel + QStringLiteral(".pid"));
        };
        // Every millisecond: inject a signed-in bootstrap answer through the host's test endpoint
        // once the token exists and the port answers, then move the clock 0.05 only while someone
        // sleeps and either injection is done or the service has not started yet.
        QTimer fixture;
        QObject::connect(&fixture, &QTimer::timeout, [&] {
            if (!injected) {
                const QByteArray token = readFile(bench.home.tokenFile()).trimmed();
                if (!token.isEmpty() && portAnswersHttp(port))
                    injected =
                        postJson(port, token, "__test/faults",
                                 QJsonObject{{"faults", answerAlways("GET", "bootstrap", bootstrapReply())}});
            }
            if (bench.clock.sleepers() > 0 && (injected || !serviceStarted()))
                bench.clock.advance(0.05);
        });
        fixture.start(1);

        FakeWorkspace workspace;
        RemoteConnection remote(bench.application);
        // await spins the real event loop, which the fixture timer needs to fire.
        await(remote.connectLocal(&workspace, true));
        fixture.stop();
        const QString token = QString::fromUtf8(readFile(bench.home.tokenFile()).trimmed());
        // The token the service wrote on its first start, trimmed, is 44 characters.
        QCOMPARE(token.size(), 44);
        QCOMPARE(remote.localPair(), std::optional<Pairing>(bench.localPairing(token.toUtf8())));
        QCOMPARE(workspace.pairs.size(), 1);
        QCOMPARE(workspace.pairs.first().alias, QStringLiteral("这台电脑"));
        QCOMPARE(workspace.selected()->pairing.token, token);
        const qint64 pid =
            readFile(state + u'/' + kOwnLabel + QStringLiteral(".pid")).split(' ').value(0).toLongLong();
        // /proc/<pid>/exe of the recorded pid must resolve to the executable named by
        // VR_HOST_EXECUTABLE, so the tethered child really handed over.
        QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget(),
                 QFileInfo(qEnvironmentVariable("VR_HOST_EXECUTABLE")).canonicalFilePath());
    }

    // When the own service is not installed, the legacy service is started first; if that start
    // fails, the own agent is installed through bootout and bootstrap.
    void legacyServiceIsStartedWhenOwnIsNotInstalled_data()
    {
        QTest::addColumn<bool>("startFails");
        QTest::addColumn<QList<Call>>("calls");
        QTest::newRow("legacy starts") << false << QList<Call>{{Command::start, kLegacyLabel}};
        QTest::newRow("legacy start fails") << true
                                            << QList<Call>{{Command::start, kLegacyLabel},
                                                           {Command::bootout, kOwnLabel},
                                                           {Command::bootstrap, kOwnLabel}};
    }
    void legacyServiceIsStartedWhenOwnIsNotInstalled()
    {
        QFETCH(bool, startFails);
        QFETCH(QList<Call>, calls);
        Bench bench(false);
        // Nothing listens, so in both rows the host never answers and the connect ends in the
        // not-ready error.
        bench.nothingOnThePort();
        bench.legacyAgent("legacy-token");
        if (startFails)
            bench.manager.failing.insert(Command::start);
        FakeWorkspace workspace;
        RemoteConnection remote(bench.application);
        QCOMPARE(bench.connectError(remote, workspace),
                 QStringLiteral("本机服务尚未就绪，请检查后台服务后重试。"));
        QCOMPARE(bench.manager.calls, calls);
        // Twelve waits of 0.5, 6 s on the manual clock, for the host to answer before giving up.
        QCOMPARE(bench.clock.requestedSleeps().count(0.5), 12);
    }

    // A page without the marker on the port stops the connect: no token is sent, no command is run
    // and no own agent file is written.
    void portTakenBySomethingElse()
    {
        Bench bench(false);
        FakeHttpServer server;
        server.answers.insert("/host", {200, "<title>Another program</title>", {}});
        bench.home.setPort(server.port());
        bench.ownToken("own");
        FakeWorkspace workspace;
        RemoteConnection remote(bench.application);
        QCOMPARE(bench.connectError(remote, workspace),
                 QStringLiteral("43117 端口已在使用，但无法验证其配对凭据。"));
        QVERIFY(bench.manager.calls.isEmpty());
        QVERIFY(!QFileInfo::exists(HostRuntime::userAgentURL(kOwnLabel)));
        for (const auto &seen : std::as_const(server.seen))
            QVERIFY(seen.token.isEmpty());
    }

    // requiresApproval stops before any command and sets needsApproval; a failing bootstrap
    // reports the label with the manager's error after bootout and bootstrap; a host that never
    // answers ends in the not-ready error after those two commands.
    void registrationFailures_data()
    {
        QTest::addColumn<int>("registration");
        QTest::addColumn<bool>("bootstrapFails");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("commands");
        QTest::newRow("needs approval") << int(UserServices::Registration::requiresApproval) << false
                                        << "请在系统设置中允许 Razedu CLI 在后台运行，然后重试。" << 0;
        QTest::newRow("bootstrap refused")
            << int(UserServices::Registration::notFound) << true
            << "无法注册后台服务，请完整安装 Razedu CLI 后重试。 (dev.virurevor.desktop.host: 3)" << 2;
        QTest::newRow("never answers") << int(UserServices::Registration::notFound) << false
                                       << "本机服务尚未就绪，请检查后台服务后重试。" << 2;
    }
    void registrationFailures()
    {
        QFETCH(int, registration);
        QFETCH(bool, bootstrapFails);
        QFETCH(QString, error);
        QFETCH(int, commands);
        Bench bench(false);
        bench.nothingOnThePort();
        // The registration status the recording manager reports when asked.
        bench.manager.status = UserServices::Registration(registration);
        if (bootstrapFails)
            bench.manager.failing.insert(Command::bootstrap);
        FakeWorkspace workspace;
        RemoteConnection remote(bench.application);
        QCOMPARE(bench.connectError(remote, workspace), error);
        QCOMPARE(bench.manager.calls.size(), commands);
        QCOMPARE(remote.needsApproval(), registration == int(UserServices::Registration::requiresApproval));
        // Only the row that waits for the host counts the twelve half-second waits.
        if (error == QStringLiteral("本机服务尚未就绪，请检查后台服务后重试。"))
            QCOMPARE(bench.clock.requestedSleeps().count(0.5), 12);
        QVERIFY(workspace.pairs.isEmpty());
    }

    // ---- Relay status, settings, network reports ----------------------------------------

    void relayAndSettingsFollowTheHost()
    {
        // Without a local pairing loadRelay sends nothing and shows neither relay nor settings.
        Bench bench;
        RemoteConnection remote(bench.application);
        bench.run(remote.loadRelay());
        QVERIFY(!remote.relay());
        QVERIFY(!remote.hostSettings());
        QCOMPARE(bench.host->requestCount(QStringLiteral("GET relay")), 0);

        remote.m_localPair = bench.localPairing();
        // The relay request fails with 500, yet the settings still load: the two results are
        // handled apart.
        bench.answer("GET", "relay", QJsonObject(), 500);
        bench.run(remote.loadRelay());
        QVERIFY(!remote.relay());
        QVERIFY(remote.hostSettings());
        QCOMPARE(remote.hostSettings()->lanDirect, true);

        // An edit shows at once and the host keeps it.
        QSignalSpy changed(&remote, &RemoteConnection::hostSettingsChanged);
        // The edit shows at once, before the host has answered the POST.
        remote.updateHostSettings([](HostSettings &s) { s.keepAwakeDuringTasks = true; });
        QCOMPARE(remote.hostSettings()->keepAwakeDuringTasks, true);
        QVERIFY(
            spinUntil([&] { return bench.host->requestCount(QStringLiteral("POST host-settings")) == 1; }));
        // Setting a ceiling creates the map; clearing the only entry leaves an empty map rather
        // than none.
        remote.setPhoneCeiling(QStringLiteral("/work/app"), QStringLiteral("plan"));
        QVERIFY(spinUntil(
            [&] { return remote.hostSettings() && remote.hostSettings()->phoneCeilings.has_value(); }));
        QCOMPARE(remote.hostSettings()->phoneCeilings->value(QStringLiteral("/work/app")),
                 QStringLiteral("plan"));
        remote.setPhoneCeiling(QStringLiteral("/work/app"), std::nullopt);
        QVERIFY(spinUntil([&] {
            const auto settings = remote.hostSettings();
            return settings && settings->phoneCeilings && settings->phoneCeilings->isEmpty();
        }));
        // A fresh load still shows the edit, so the host stored it.
        bench.run(remote.loadRelay());
        QCOMPARE(remote.hostSettings()->keepAwakeDuringTasks, true);
    }

    // The host keeps what it had: the switch goes back to it at once rather
    // than reading on until the next load.
    void refusedSettingsEditPutsThePreviousValueBackAndShowsWhy()
    {
        Bench bench;
        RemoteConnection remote(bench.application);
        // Before any load there are no settings, so the edit is dropped.
        remote.updateHostSettings([](HostSettings &s) { s.lanDirect = false; });
        QVERIFY(!remote.hostSettings()); // nothing loaded yet: nothing to edit
        remote.m_localPair = bench.localPairing();
        bench.run(remote.loadRelay());
        // Faults as a raw array: a POST to host-settings fails with 400 and a body whose error
        // field becomes the message.
        bench.host->injectFaults(QJsonArray{QJsonObject{{"method", "POST"},
                                                        {"path", "host-settings"},
                                                        {"status", 400},
                                                        {"body", R"({"error":"设置无效"})"}}});
        remote.updateHostSettings([](HostSettings &s) { s.lanDirect = false; });
        QVERIFY(spinUntil([&] { return remote.message().has_value(); }));
        QCOMPARE(*remote.message(), QStringLiteral("设置无效"));
        QCOMPARE(remote.hostSettings()->lanDirect, true);
        bench.run(remote.loadRelay());
        QCOMPARE(remote.hostSettings()->lanDirect, true);
    }

    // Loads overlap (the monitor's pass, an invite, the user's setup), and
    // the reply of an older one may come last: it must not replace what a
    // newer load, or an edit made since, shows.
    void olderRepliesNeverReplaceNewerOnes()
    {
        // Both halves hold one reply on the test server and let a newer load or an edit finish
        // first, then release the older reply.
        Bench bench(false);
        FakeHttpServer server;
        server.answers.insert("/api/relay", answerOf(relayOnline()));
        server.answers.insert("/api/host-settings", answerOf(settingsReply(true)));
        RemoteConnection remote(bench.application);
        remote.m_localPair = Pairing(server.address(), QString::fromUtf8(kHostToken));

        // The older load's relay answer is held until a newer load is done.
        server.hold.insert("/api/relay", 1);
        // Started but not driven; its relay request waits at the server.
        auto older = remote.loadRelay();
        QVERIFY(spinUntil([&] { return server.heldCount("/api/relay") == 1; }));
        bench.run(remote.loadRelay());
        QCOMPARE(remote.relay()->online, std::optional<bool>(true));
        QJsonObject offline = relayOnline();
        offline.insert(QStringLiteral("online"), false);
        server.release("/api/relay", answerOf(offline));
        // The released offline answer belongs to the older load, so the online state from the
        // newer one stays.
        bench.run(std::move(older));
        QCOMPARE(remote.relay()->online, std::optional<bool>(true));

        // A load's settings answer that left the host before an edit arrives
        // after it: the edit stays.
        server.hold.insert("/api/host-settings", 1);
        auto overtaken = remote.loadRelay();
        QVERIFY(spinUntil([&] { return server.heldCount("/api/host-settings") == 1; }));
        // The number of requests seen so far, so the wait below knows when the edit's POST has
        // reached the server.
        const qsizetype seen = server.seen.size();
        // From here the server answers lanDirect false, which the edit's POST gets back.
        server.answers.insert("/api/host-settings", answerOf(settingsReply(false)));
        remote.updateHostSettings([](HostSettings &s) { s.lanDirect = false; });
        QVERIFY(spinUntil([&] { return server.seen.size() == seen + 1; })); // the edit reached the host
        // The held answer still says true, but it left the host before the edit arrived.
        server.release("/api/host-settings", answerOf(settingsReply(true)));
        bench.run(std::move(overtaken));
        QCOMPARE(remote.hostSettings()->lanDirect, false);
        // settle lets every remaining task end; the edit must still show afterwards.
        QVERIFY(settlework::settle(&bench.clock));
        QCOMPARE(remote.hostSettings()->lanDirect, false);
    }

    // A load whose settings request fails keeps the settings on screen; the
    // relay state it could not read is cleared.
    void failedLoadKeepsTheSettingsShown()
    {
        // A load whose requests both fail with 500 clears the relay, keeps the settings it showed
        // and emits no hostSettingsChanged.
        Bench bench(false);
        FakeHttpServer server;
        server.answers.insert("/api/relay", answerOf(relayOnline()));
        server.answers.insert("/api/host-settings", answerOf(settingsReply(false)));
        RemoteConnection remote(bench.application);
        remote.m_localPair = Pairing(server.address(), QString::fromUtf8(kHostToken));
        bench.run(remote.loadRelay());
        QCOMPARE(remote.hostSettings()->lanDirect, false);

        QSignalSpy changed(&remote, &RemoteConnection::hostSettingsChanged);
        server.answers.insert("/api/relay", {500, R"({"error":"down"})", {}});
        server.answers.insert("/api/host-settings", {500, R"({"error":"down"})", {}});
        bench.run(remote.loadRelay());
        QVERIFY(!remote.relay());
        QVERIFY(remote.hostSettings());
        QCOMPARE(remote.hostSettings()->lanDirect, false);
        QCOMPARE(changed.count(), 0);

        // Without a local host there is nothing to show.
        remote.m_localPair.reset();
        bench.run(remote.loadRelay());
        QVERIFY(!remote.hostSettings());
    }

    // A null body in answer to the settings POST clears the settings without a message.
    void nullSettingsReplyClearsTheSettings()
    {
        Bench bench;
        RemoteConnection remote(bench.application);
        remote.m_localPair = bench.localPairing();
        bench.run(remote.loadRelay());
        bench.answer("POST", "host-settings", QJsonValue());
        remote.updateHostSettings([](HostSettings &s) { s.lanDirect = false; });
        QVERIFY(spinUntil([&] { return !remote.hostSettings().has_value(); }));
        QVERIFY(!remote.message());
    }

    // relayPathChanged posts the relay path to the host, carrying the https_proxy value, or null
    // once the variable is unset; without a local pairing nothing is sent.
    void networkChangeReportsCarryTheProxy()
    {
        Bench bench;
        RemoteConnection remote(bench.application);
        remote.relayPathChanged(); // no local pairing: nothing sent
        remote.m_localPair = bench.localPairing();
        qputenv("https_proxy", "http://proxy.lan:3128");
        remote.relayPathChanged();
        QVERIFY(spinUntil([&] { return bench.host->requestCount(QStringLiteral("POST relay")) == 1; }));
        QCOMPARE(bench.host->call("GET", QStringLiteral("relay")).value(QStringLiteral("proxy")).toString(),
                 QStringLiteral("http://proxy.lan:3128"));
        qunsetenv("https_proxy");
        remote.relayPathChanged();
        QVERIFY(spinUntil([&] { return bench.host->requestCount(QStringLiteral("POST relay")) == 2; }));
        QVERIFY(bench.host->call("GET", QStringLiteral("relay")).value(QStringLiteral("proxy")).isNull());
    }

    // Each row is a series of path updates, an empty text meaning no usable path; a report is due
    // only when a signature differs from the one before it, so the first update is only recorded.
    void pathChanges_data()
    {
        QTest::addColumn<QStringList>("signatures"); // successive path updates
        QTest::addColumn<int>("reports");
        QTest::newRow("first update only records") << QStringList{"en0"} << 0;
        QTest::newRow("same interfaces") << QStringList{"en0", "en0", "en0"} << 0;
        QTest::newRow("interface change") << QStringList{"en0", "en0,utun3"} << 1;
        QTest::newRow("lost and back") << QStringList{"en0", "", "en0"} << 1;
        QTest::newRow("lost at start") << QStringList{"", "en0"} << 1;
    }
    void pathChanges()
    {
        QFETCH(QStringList, signatures);
        QFETCH(int, reports);
        std::optional<QString> last;
        int reported = 0;
        for (const QString &signature : signatures) {
            // An empty text is taken as unreachable with no interfaces; SkipEmptyParts keeps that
            // list empty.
            const QString sig = RemoteConnection::pathSignature(!signature.isEmpty(),
                                                                signature.split(u',', Qt::SkipEmptyParts));
            reported += RemoteConnection::pathChangeReported(last, sig) ? 1 : 0;
            last = sig;
        }
        QCOMPARE(reported, reports);
    }

    // ---- Refresh, devices, heal ----------------------------------------------------------

    void refreshWithNothingFound()
    {
        // With nothing on the port, refresh clears pairing, account, relay, readiness, invite link
        // and devices, and the step returns to connect.
        Bench bench(false);
        RemoteConnection remote(bench.application);
        remote.m_localPair = Pairing(QUrl("http://127.0.0.1:1"), "t");
        remote.m_accountName = QStringLiteral("x");
        remote.m_inviteURL = QUrl("virurevor://pair#x");
        remote.m_devices = {PairedDevice{"d", "Phone", 0, 0, {}}};
        bench.run(remote.refresh());
        QVERIFY(!remote.localPair());
        QVERIFY(!remote.accountName());
        QVERIFY(!remote.relay());
        QVERIFY(!remote.readyForPhone());
        QVERIFY(!remote.inviteURL());
        QVERIFY(remote.devices().isEmpty());
        QCOMPARE(remote.step(), RemoteConnection::Step::connect);
    }

    // An invite link survives refresh only while phones can connect and the link has not expired;
    // an expiry equal to now counts as expired.
    void refreshKeepsALinkOnlyWhilePhonesCanConnect_data()
    {
        QTest::addColumn<bool>("cliInstalled");
        QTest::addColumn<int>("expiresIn");
        QTest::addColumn<bool>("kept");
        QTest::newRow("ready, link valid") << true << 60 << true;
        QTest::newRow("ready, link expires now") << true << 0 << false;
        QTest::newRow("cli not ready") << false << 60 << false;
    }
    void refreshKeepsALinkOnlyWhilePhonesCanConnect()
    {
        QFETCH(bool, cliInstalled);
        QFETCH(int, expiresIn);
        QFETCH(bool, kept);
        Bench bench;
        bench.ownToken(kHostToken);
        bench.answer("GET", "bootstrap",
                     bootstrapReply(2, true, QStringLiteral("me@example.com"), "claude", cliInstalled));
        bench.answer("GET", "relay", relayOnline());
        RemoteConnection remote(bench.application);
        remote.m_inviteURL = QUrl("virurevor://pair#x");
        remote.m_expiresAt = bench.clock.now().addSecs(expiresIn);
        bench.run(remote.refresh());
        QCOMPARE(remote.readyForPhone(), cliInstalled);
        QCOMPARE(remote.inviteURL().has_value(), kept);
        QCOMPARE(remote.expiresAt().has_value(), kept);
        QCOMPARE(remote.localPair(), std::optional<Pairing>(bench.localPairing()));
    }

    // While an action runs, refresh sends no request at all.
    void refreshGivesWayToUserActions()
    {
        Bench bench;
        bench.readyHost();
        RemoteConnection remote(bench.application);
        remote.m_busy = true;
        bench.run(remote.refresh());
        QCOMPARE(bench.host->requestCount(QStringLiteral("GET bootstrap")), 0);

        // An action that starts while the refresh waits leaves the state alone.
        remote.m_busy = false;
        // The action starts after the refresh began: the refresh's result is dropped and
        // m_refreshing is cleared all the same.
        auto task = remote.refresh();
        remote.m_busy = true;
        bench.run(std::move(task));
        QVERIFY(!remote.localPair());
        QVERIFY(!remote.m_refreshing);
    }

    // A null answer to the device list keeps the last list; resetTestState removes the earlier
    // answer so the null one applies.
    void devicesKeepTheLastListOnNull()
    {
        Bench bench;
        RemoteConnection remote(bench.application);
        remote.m_localPair = bench.localPairing();
        const QJsonObject phone{{"id", "d1"}, {"name", "Phone"}, {"createdAt", 1}, {"lastSeenAt", 2}};
        bench.answer("GET", "pair", QJsonObject{{"devices", QJsonArray{phone}}});
        bench.run(remote.loadDevices());
        QCOMPARE(remote.devices().size(), 1);
        bench.host->resetTestState();
        bench.answer("GET", "pair", QJsonValue());
        bench.run(remote.loadDevices());
        QCOMPARE(remote.devices().size(), 1);
    }

    // Heal re-pairs only an entry at the local address whose token differs, editing it and keeping
    // its alias; the same token or another address is left alone.
    void healRepairsOnlyTheLocalHostWithAnOldToken_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("token");
        QTest::addColumn<int>("pairs");
        QTest::newRow("old token") << QString() << "old" << 1;
        QTest::newRow("same token") << QString() << QString::fromUtf8(kHostToken) << 0;
        QTest::newRow("other host") << "http://10.0.0.9:43117"
                                    << "old" << 0;
    }
    void healRepairsOnlyTheLocalHostWithAnOldToken()
    {
        QFETCH(QString, address);
        QFETCH(QString, token);
        QFETCH(int, pairs);
        Bench bench(false);
        // A port where no host is started; heal works only from the workspace and m_localPair.
        bench.home.setPort(43999);
        FakeWorkspace workspace;
        workspace.hosts = {FakeWorkspace::host(address.isEmpty() ? HostRuntime::local().toString() : address,
                                               token, QStringLiteral("工作室"))};
        workspace.selectedID = workspace.hosts.first().contextID();
        RemoteConnection remote(bench.application);
        remote.m_localPair = bench.localPairing();
        bench.run(remote.healLocalPairing(&workspace));
        QCOMPARE(workspace.pairs.size(), pairs);
        if (pairs) {
            QCOMPARE(workspace.pairs.first().alias, QStringLiteral("工作室"));
            QCOMPARE(workspace.pairs.first().pairing, bench.localPairing());
            QVERIFY(workspace.pairs.first().editing);
        }
    }

    // ---- Invites and revocation --------------------------------------------------------------

    void inviteLinks_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("invite");
        QTest::addColumn<QString>("link");
        QTest::newRow("plus in key")
            << "ab+cd/e="
            << "inv-1"
            << "virurevor://pair?relay=https://relay.example.net&id=host-1&key=ab%2Bcd/e=#inv-1";
        QTest::newRow("ampersand escaped")
            << "a&b"
            << "x"
            << "virurevor://pair?relay=https://relay.example.net&id=host-1&key=a%26b#x";
        QTest::newRow("no invite") << "k"
                                   << "" << QString();
    }
    void inviteLinks()
    {
        QFETCH(QString, key);
        QFETCH(QString, invite);
        QFETCH(QString, link);
        const auto url = RemoteConnection::inviteLink(QStringLiteral("https://relay.example.net"),
                                                      QStringLiteral("host-1"), key, invite);
        QCOMPARE(url ? QString::fromUtf8(url->toEncoded()) : QString(), link);
        // Decoding the query value gives back the original key.
        if (url)
            QCOMPARE(QUrlQuery(*url).queryItemValue(QStringLiteral("key"), QUrl::FullyDecoded), key);
    }

    // No relay answer was given, so the relay is not online: the invite fails before any POST to
    // pair.
    void generateInviteNeedsAnOnlineRelay()
    {
        Bench bench;
        bench.ownToken(kHostToken);
        RemoteConnection remote(bench.application);
        remote.m_localPair = bench.localPairing();
        remote.m_cliReady = true;
        EXPECT_THROW(HostError, e, bench.run(remote.generateInvite()));
        QCOMPARE(e->message(), QStringLiteral("正在等待加密中继连接"));
        QCOMPARE(bench.host->requestCount(QStringLiteral("POST pair")), 0);
    }

    // The key from the relay record and the invite id make the link; expiresAt 500 is read as
    // milliseconds.
    void generateInviteBuildsTheLink()
    {
        Bench bench;
        bench.answer("GET", "relay", relayOnline(QStringLiteral("k+y")));
        bench.answer("POST", "pair", QJsonObject{{"invite", "inv-9"}, {"expiresAt", 500}});
        RemoteConnection remote(bench.application);
        remote.m_localPair = bench.localPairing();
        remote.m_cliReady = true;
        bench.run(remote.generateInvite());
        QCOMPARE(
            QString::fromUtf8(remote.inviteURL()->toEncoded()),
            QStringLiteral("virurevor://pair?relay=https://relay.example.net&id=host-1&key=k%2By#inv-9"));
        QCOMPARE(*remote.expiresAt(), QDateTime::fromMSecsSinceEpoch(500, Qt::UTC));
        QVERIFY(remote.readyForPhone());
    }

    // An empty invite id is an error, and leaves neither link nor phone readiness.
    void inviteWithoutALinkIsAnError()
    {
        Bench bench;
        bench.answer("GET", "relay", relayOnline());
        bench.answer("POST", "pair", QJsonObject{{"invite", ""}, {"expiresAt", 500}});
        RemoteConnection remote(bench.application);
        remote.m_localPair = bench.localPairing();
        remote.m_cliReady = true;
        EXPECT_THROW(HostError, e, bench.run(remote.generateInvite()));
        QCOMPARE(e->message(), QStringLiteral("主机没有返回可用的配对链接，请重试。"));
        QVERIFY(!remote.inviteURL());
        QVERIFY(!remote.readyForPhone());
    }

    void revoke_data()
    {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("error");
        QTest::newRow("removed") << QJsonObject{{"ok", true}} << QString();
        QTest::newRow("host kept it") << QJsonObject{{"ok", false}} << "主机没有移除这台设备，请稍后重试。";
    }
    // Without a local pairing revoke fails before any request; with one it sends one DELETE, and
    // on success every entry with the same id is removed, so both copies of the phone go.
    void revoke()
    {
        QFETCH(QJsonObject, reply);
        QFETCH(QString, error);
        Bench bench;
        bench.answer("DELETE", "pair", reply);
        RemoteConnection remote(bench.application);
        const PairedDevice phone{"d1", "Phone", 0, 0, {}};
        const PairedDevice tablet{"d2", "Tablet", 0, 0, {}};
        remote.m_devices = {phone, tablet, phone};
        EXPECT_THROW(HostError, unpaired, bench.run(remote.revoke(phone)));
        QCOMPARE(unpaired->message(), QStringLiteral("本机未连接"));
        remote.m_localPair = bench.localPairing();
        try {
            bench.run(remote.revoke(phone));
            QVERIFY(error.isEmpty());
            QCOMPARE(remote.devices(), QList<PairedDevice>{tablet});
        } catch (const HostError &e) {
            QCOMPARE(e.message(), error);
            // When the host keeps the device, the list is left as it was.
            QCOMPARE(remote.devices().size(), 3);
        }
        QCOMPARE(bench.host->requestCount(QStringLiteral("DELETE pair")), 1);
    }

    // With another host selected, auto setup connects and issues an invite but adds no pair; the
    // step stays at connect and busy is cleared.
    void autoSetupConnectsAndIssuesAnInvite()
    {
        Bench bench;
        bench.readyHost();
        bench.answer("POST", "pair", QJsonObject{{"invite", "inv-1"}, {"expiresAt", 4102444800000.0}});
        FakeWorkspace workspace;
        workspace.hosts = {FakeWorkspace::host(QStringLiteral("http://10.0.0.2:43117"), "t", "书房")};
        workspace.selectedID = workspace.hosts.first().contextID();
        RemoteConnection remote(bench.application);
        bench.run(remote.autoSetup(&workspace, true));
        QVERIFY(!remote.message());
        QVERIFY(remote.readyForPhone());
        QVERIFY(remote.inviteURL());
        QCOMPARE(remote.step(), RemoteConnection::Step::connect);
        QVERIFY(workspace.pairs.isEmpty()); // another host is selected: connected only
        QVERIFY(!remote.busy());

        // Nothing missing: no request at all.
        bench.host->resetTestState();
        // With nothing missing, the second auto setup sends no request.
        bench.run(remote.autoSetup(&workspace, true));
        QCOMPARE(bench.host->requestCount(QStringLiteral("GET bootstrap")), 0);
    }

    // No relay answer, so no invite is requested; the first run still adds the local host to the
    // workspace and selects it.
    void autoSetupWithoutRelaySendsNoInviteRequest()
    {
        Bench bench;
        bench.ownToken(kHostToken);
        bench.answer("GET", "bootstrap", bootstrapReply());
        FakeWorkspace workspace;
        RemoteConnection remote(bench.application);
        bench.run(remote.autoSetup(&workspace, true));
        QVERIFY(!remote.readyForPhone());
        QVERIFY(!remote.message());
        QCOMPARE(bench.host->requestCount(QStringLiteral("POST pair")), 0);
        QCOMPARE(workspace.pairs.size(), 1); // first run: added and selected
    }

    // ---- Requested update ----------------------------------------------------------------------

    void decimalIntegers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<bool>("valid");
        QTest::newRow("digits") << "42" << qint64(42) << true;
        QTest::newRow("plus") << "+7" << qint64(7) << true;
        QTest::newRow("minus") << "-3" << qint64(-3) << true;
        QTest::newRow("sign only") << "+" << qint64(0) << false;
        QTest::newRow("blank") << " 4" << qint64(0) << false;
        QTest::newRow("fraction") << "1.5" << qint64(0) << false;
        QTest::newRow("too large") << "9223372036854775808" << qint64(0) << false;
        QTest::newRow("empty") << "" << qint64(0) << false;
    }
    void decimalIntegers()
    {
        QFETCH(QString, text);
        QFETCH(qint64, value);
        QFETCH(bool, valid);
        const auto parsed = RemoteConnection::decimalInteger(text);
        QCOMPARE(parsed.has_value(), valid);
        if (valid)
            QCOMPARE(*parsed, value);
    }

    // A restart needs an installed application, a host build other than 10 or none at all, no
    // running job, readiness (not asked with protocol 1) and the own agent; the request is dropped
    // after the restart, or when the builds match or the build is not a number, and kept
    // otherwise, even when the restart fails.
    void requestedUpdate_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("build"); // "-" for none
        QTest::addColumn<bool>("jobRunning");
        QTest::addColumn<int>("protocol");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<bool>("agent");
        QTest::addColumn<bool>("restartFails");
        QTest::addColumn<bool>("restarted");
        QTest::addColumn<bool>("requestKept");
        QTest::newRow("outdated host restarts")
            << true << "5" << false << 2 << true << true << false << true << false;
        QTest::newRow("not installed")
            << false << "5" << false << 2 << true << true << false << false << true;
        QTest::newRow("same build") << true << "10" << false << 2 << true << true << false << false << false;
        QTest::newRow("no build") << true << "-" << false << 2 << true << true << false << true << false;
        QTest::newRow("build not a number")
            << true << "10b" << false << 2 << true << true << false << false << false;
        QTest::newRow("job running") << true << "5" << true << 2 << true << true << false << false << true;
        QTest::newRow("protocol 1 skips readiness")
            << true << "5" << false << 1 << false << true << false << true << false;
        QTest::newRow("not ready") << true << "5" << false << 2 << false << true << false << false << true;
        QTest::newRow("no agent") << true << "5" << false << 2 << true << false << false << false << true;
        QTest::newRow("restart fails") << true << "5" << false << 2 << true << true << true << true << true;
    }
    void requestedUpdate()
    {
        QFETCH(bool, installed);
        QFETCH(QString, build);
        QFETCH(bool, jobRunning);
        QFETCH(int, protocol);
        QFETCH(bool, ready);
        QFETCH(bool, agent);
        QFETCH(bool, restartFails);
        QFETCH(bool, restarted);
        QFETCH(bool, requestKept);
        Bench bench;
        bench.application.installed = installed;
        // The application's build, which the host's reported build is compared with.
        bench.application.build = 10;
        if (agent)
            bench.ownAgentInstalled();
        if (restartFails)
            bench.manager.failing.insert(Command::restart);
        bench.answer("GET", "bootstrap",
                     bootstrapReply(protocol, true, QStringLiteral("me@example.com"), "claude", true,
                                    build == u"-" ? std::nullopt : std::optional<QString>(build)));
        bench.answer("GET", "jobs", jobsReply(jobRunning));
        bench.answer("POST", "diagnostics", QJsonObject{{"ready", ready}});
        // The preference that records a requested update; its presence afterwards shows whether
        // the request was kept.
        bench.environment.defaults().set(QStringLiteral("app.host.updateRequested"), true);
        RemoteConnection remote(bench.application);
        remote.m_localPair = bench.localPairing();
        bench.run(remote.applyRequestedUpdate());
        QCOMPARE(bench.manager.calls.contains(Call{Command::restart, kOwnLabel}), restarted);
        QCOMPARE(bench.environment.defaults().contains(QStringLiteral("app.host.updateRequested")),
                 requestKept);
        // With protocol 1 the readiness question is never asked.
        if (protocol != 2)
            QCOMPARE(bench.host->requestCount(QStringLiteral("POST diagnostics")), 0);
    }

    // ---- Monitor loop -----------------------------------------------------------------------------

    void monitorWaitsForTheWorkspace()
    {
        // While the workspace is not ready the monitor only sleeps 1 s at a time and asks the host
        // nothing.
        Bench bench;
        bench.readyHost();
        FakeWorkspace workspace;
        workspace.isReady = false;
        RemoteConnection remote(bench.application);
        remote.monitor(&workspace);
        for (int i = 0; i < 3; ++i)
            bench.clock.advance(1);
        // Four one-second sleeps: the first when the monitor starts, then one after each of the
        // three advances.
        QCOMPARE(bench.clock.requestedSleeps(), (QList<double>{1, 1, 1, 1}));
        QCOMPARE(bench.host->requestCount(QStringLiteral("GET bootstrap")), 0);
        workspace.isReady = true;
        bench.clock.advance(1);
        // Once the workspace is ready a pass runs and the loop goes to its 4 s sleep.
        QVERIFY(spinUntil([&] { return bench.clock.requestedSleeps().last() == 4.0; }));
        QVERIFY(remote.localPair());

        // A second start, even with another workspace, changes nothing.
        FakeWorkspace other;
        remote.monitor(&other);
        // Still one sleeper: the second call did not start another loop.
        QCOMPARE(bench.clock.sleepers(), 1);
    }

    // The first pass finds the host, heals the old token, sets up for phones; later passes only
    // refresh, report a path change once and apply a requested update once.
    void monitorPassesWhileReady()
    {
        Bench bench;
        bench.readyHost();
        FakeWorkspace workspace;
        workspace.hosts = {
            FakeWorkspace::host(HostRuntime::local().toString(), "old", QStringLiteral("这台 Mac"))};
        workspace.selectedID = workspace.hosts.first().contextID();
        // An installed application: the update requested below restarts the service.
        bench.application.installed = true;
        RemoteConnection remote(bench.application);
        QVERIFY(firstPass(bench, remote, workspace));
        // First pass: found, healed (old token), set up for phones.
        QVERIFY(remote.readyForPhone());
        QCOMPARE(workspace.pairs.size(), 1);
        QCOMPARE(workspace.selected()->pairing, bench.localPairing());
        const int lookups = bench.host->requestCount(QStringLiteral("GET bootstrap"));

        // Later passes refresh every 4 s and never run the setup.
        QVERIFY(nextPass(bench));
        // More bootstrap requests than after the first pass, so the later pass did look again.
        QVERIFY(bench.host->requestCount(QStringLiteral("GET bootstrap")) > lookups);
        QCOMPARE(workspace.pairs.size(), 1);
        QCOMPARE(bench.manager.calls.size(), 0);

        // A proxy change is reported at the next pass, once.
        qputenv("https_proxy", "http://proxy.lan:8080");
        QVERIFY(nextPass(bench));
        QVERIFY(spinUntil([&] { return bench.host->requestCount(QStringLiteral("POST relay")) == 1; }));
        QVERIFY(nextPass(bench));
        qunsetenv("https_proxy");
        QVERIFY(nextPass(bench));
        QVERIFY(spinUntil([&] { return bench.host->requestCount(QStringLiteral("POST relay")) == 2; }));

        // A requested update restarts the service at the next pass, once.
        bench.ownAgentInstalled();
        bench.answer("GET", "jobs", jobsReply(false));
        bench.environment.defaults().set(QStringLiteral("app.host.updateRequested"), true);
        QVERIFY(nextPass(bench));
        // Exactly one restart of the own service, and the request preference is gone.
        QCOMPARE(bench.manager.calls, (QList<Call>{Call{Command::restart, kOwnLabel}}));
        QVERIFY(!bench.environment.defaults().contains(QStringLiteral("app.host.updateRequested")));
        QVERIFY(nextPass(bench));
        QCOMPARE(bench.manager.calls.size(), 1);
    }

    // A setup that fails waits at least 30 s before the next try: seven passes of 4 s, 28 s in
    // all, ask the manager nothing, and the eighth, at 32 s, tries again.
    void monitorBacksOffAFailingSetup()
    {
        Bench bench(false);
        bench.nothingOnThePort();
        bench.manager.status = UserServices::Registration::requiresApproval;
        FakeWorkspace workspace;
        RemoteConnection remote(bench.application);
        QVERIFY(firstPass(bench, remote, workspace));
        QCOMPARE(remote.message().value_or(QString()),
                 QStringLiteral("请在系统设置中允许 Razedu CLI 在后台运行，然后重试。"));
        QVERIFY(remote.needsApproval());
        // The registration queries of the first setup, which later passes must not add to until
        // the back-off ends.
        const int first = bench.manager.registrationQueries;
        QVERIFY(first > 0);
        // Passes every 4 s; the next setup no earlier than 30 s later.
        for (int pass = 1; pass <= 7; ++pass) {
            QVERIFY(nextPass(bench));
            QCOMPARE(bench.manager.registrationQueries, first);
        }
        QVERIFY(nextPass(bench)); // 32 s after the first setup
        QVERIFY(bench.manager.registrationQueries > first);
    }

    // While an action runs the setup is skipped and no next attempt time is set, so the next pass
    // tries the setup at once.
    void monitorSkipsTheSetupWhileAnActionRuns()
    {
        Bench bench(false);
        bench.nothingOnThePort();
        bench.manager.status = UserServices::Registration::requiresApproval;
        FakeWorkspace workspace;
        RemoteConnection remote(bench.application);
        remote.m_busy = true;
        QVERIFY(firstPass(bench, remote, workspace));
        QCOMPARE(bench.manager.registrationQueries, 0);
        QVERIFY(!remote.m_nextAttempt.isValid());
        remote.m_busy = false;
        QVERIFY(nextPass(bench));
        QVERIFY(bench.manager.registrationQueries > 0);
    }

private:
    // The co_return makes this a coroutine, so the throw is kept in the task and shows when it is
    // awaited, not when failing() is called.
    static QCoro::Task<> failing()
    {
        throw HostError(QStringLiteral("本机未连接"));
        co_return;
    }
    static QCoro::Task<> succeeding() { co_return; }

    // Starts the monitor and waits for the end of its first pass.
    static bool firstPass(Bench &bench, RemoteConnection &remote, FakeWorkspace &workspace)
    {
        // Sleeps recorded before the monitor starts, so only the loop's own 4 s sleep ends the
        // wait.
        const qsizetype start = bench.clock.requestedSleeps().size();
        remote.monitor(&workspace);
        return waitForPass(bench, start);
    }

    // Moves to the next pass and waits for its end.
    static bool nextPass(Bench &bench)
    {
        // Sleeps recorded before the advance; the next pass is done when a newer 4 s sleep
        // appears.
        const qsizetype before = bench.clock.requestedSleeps().size();
        bench.clock.advance(4);
        return waitForPass(bench, before);
    }

    // Runs the loop until it sleeps for the next pass, moving the clock
    // through the short waits (HTTP retries) on the way.
    static bool waitForPass(Bench &bench, qsizetype before)
    {
        // Done once a new 4.0 sleep was requested and the loop is the only sleeper; until then the
        // clock moves 0.05 whenever something sleeps, except when the only sleeper is the loop's 4
        // s wait, which would start another pass.
        return spinUntil([&] {
            const auto &sleeps = bench.clock.requestedSleeps();
            if (sleeps.size() > before && sleeps.last() == 4.0 && bench.clock.sleepers() == 1)
                return true;
            if (bench.clock.sleepers() > 0 && !(sleeps.last() == 4.0 && bench.clock.sleepers() == 1))
                bench.clock.advance(0.05);
            return false;
        });
    }
};

} // namespace testremoteconnection

// A custom main because the tethered-child check must run before the test framework starts.
int main(int argc, char **argv)
{
    // The service that a test starts runs this executable first (see Tether).
    childprocess::execIfTethered(argv);
    // QtTest's own main macro is not used here, so the QCoreApplication is made by hand.
    QCoreApplication app(argc, argv);
    testremoteconnection::TestRemoteConnection test;
    return QTest::qExec(&test, argc, argv);
}
#include "TestRemoteConnection.moc"
