/*
 * Tests the connection-diagnostics functions (route, the row builders, update and median) by
 * building a Facts value for a named host and comparing the rendered rows with expected texts in
 * the Chinese interface language. The helpers in the anonymous namespace build direct and relayed
 * saved hosts and fill a baseline Facts with a fixed local address, two known relays and a fixed
 * clock. They also flatten rows into "label: value" strings, with " !" added for warnings. Each
 * test changes only the Facts fields it exercises on top of that baseline.
 */
#include "pairing/core/ConnectionDiagnostics.h"

#include "TestEnvironment.h"

#include <QTest>

namespace testconnectiondiagnostics {

using namespace connectiondiagnostics;

namespace {

// The address Facts treats as this computer; the "local" host uses it exactly, and the other local
// spellings are compared against it.
const QUrl kDiagLocal(QStringLiteral("http://127.0.0.1:43117"));
// The relay that relayed hosts route through and that relayBase points to by default.
const QUrl kDiagMainRelay(QStringLiteral("https://relay.one.example"));
// A second known relay, used for the in-use marker and for the measurement that is not a latency.
const QUrl kDiagSecondRelay(QStringLiteral("https://relay.two.example"));

// Only the built-in hosts are set; the relay row titles in the expectations come from these two
// names.
RelayRouteView diagnosticRoutes()
{
    RelayRouteView routes;
    routes.builtInHosts = {QStringLiteral("relay.one.example"), QStringLiteral("relay.two.example")};
    return routes;
}

// A direct host: no relay channel is set, so pairing.relay stays empty and route() cannot pick
// relay.
SavedHost diagDirectHost(const QUrl &address)
{
    SavedHost host;
    host.pairing = Pairing(address, QStringLiteral("token"));
    return host;
}

// A relayed host whose address is routeAddress(main relay, "h1"); its connection rows expect the
// address "relay.one.example".
SavedHost diagRelayedHost()
{
    RelayChannel channel;
    channel.hostID = QStringLiteral("h1");
    // Fixed-length byte fields: 16 bytes for the device ID and 32 for each key.
    channel.deviceID = QByteArray(16, 'd');
    channel.requestKey = QByteArray(32, 'q');
    channel.replyKey = QByteArray(32, 'r');
    SavedHost host;
    host.pairing = Pairing::relayed(RelayRouteView::routeAddress(kDiagMainRelay, QStringLiteral("h1")),
                                    QStringLiteral("token"), channel);
    return host;
}

// The hosts of the tables, by name.
SavedHost diagHostNamed(const QString &name)
{
    // Any name not matched below falls through to the relayed host, which is how "relayed" is
    // resolved.
    if (name == u"local")
        return diagDirectHost(kDiagLocal);
    if (name == u"local/")
        return diagDirectHost(QUrl(QStringLiteral("http://127.0.0.1:43117/")));
    if (name == u"localhost")
        return diagDirectHost(QUrl(QStringLiteral("http://localhost:43117")));
    if (name == u"other port")
        return diagDirectHost(QUrl(QStringLiteral("http://127.0.0.1:5000")));
    if (name == u"studio")
        return diagDirectHost(QUrl(QStringLiteral("http://studio.lan:43117")));
    return diagRelayedHost();
}

// Baseline facts. The fixed clock keeps relative times deterministic: reachableAt set 300 seconds
// earlier renders as "5 分钟前".
Facts diagFactsFor(const SavedHost &host)
{
    Facts facts;
    facts.host = host;
    facts.localAddress = kDiagLocal;
    facts.routes = diagnosticRoutes();
    facts.knownRelays = {kDiagMainRelay, kDiagSecondRelay};
    facts.now = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    // relayBase is set only for relayed hosts, so a direct host gets no relay section.
    if (host.pairing.relay)
        facts.relayBase = kDiagMainRelay;
    return facts;
}

// For example, Row{"地址", "studio.lan:43117", false} becomes "地址: studio.lan:43117", and a warning
// row gains a trailing " !".
QStringList diagLines(const QList<Row> &rows)
{
    QStringList out;
    for (const Row &row : rows)
        out << row.label + QStringLiteral(": ") + row.value +
                   (row.warning ? QStringLiteral(" !") : QString());
    return out;
}

} // namespace

// The environment language is Chinese, so expected strings are compared verbatim.
class TestConnectionDiagnostics : public QObject
{
    Q_OBJECT
    TestEnvironment m_environment{Language::chinese};

private slots:
    void theRouteFollowsTheAddressTheRelayAndTheLocalNetwork_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("lanActive");
        QTest::addColumn<int>("route");
        // The three spellings of the local address, with or without a trailing slash or as
        // localhost, all count as this computer.
        QTest::newRow("this computer") << "local" << false << int(Route::thisComputer);
        QTest::newRow("this computer with a trailing slash") << "local/" << false << int(Route::thisComputer);
        QTest::newRow("this computer as localhost") << "localhost" << false << int(Route::thisComputer);
        // Same IP but a different port: not this computer, so the route is direct.
        QTest::newRow("another port of this computer") << "other port" << false << int(Route::direct);
        QTest::newRow("a direct address") << "studio" << false << int(Route::direct);
        QTest::newRow("relayed") << "relayed" << false << int(Route::relay);
        // An active LAN address wins over the relay for a relayed host.
        QTest::newRow("relayed, found on the local network") << "relayed" << true << int(Route::lan);
    }
    void theRouteFollowsTheAddressTheRelayAndTheLocalNetwork()
    {
        QFETCH(QString, host);
        QFETCH(bool, lanActive);
        QFETCH(int, route);
        Facts facts = diagFactsFor(diagHostNamed(host));
        if (lanActive)
            facts.lanActive = QUrl(QStringLiteral("http://192.168.1.5:43117"));
        // Routes are compared as ints because the data column holds int.
        QCOMPARE(int(connectiondiagnostics::route(facts)), route);
    }

    void connectionRowsSayHowTheHostIsReached_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("lanActive");
        QTest::addColumn<bool>("lanProbing");
        QTest::addColumn<bool>("reached");
        QTest::addColumn<QString>("syncError");
        QTest::addColumn<QStringList>("expected");
        // "reached" puts reachableAt 300 seconds before now; never reached gives a warning row,
        // and a sync error adds its own warning row.
        QTest::newRow("this computer, reached")
            << "local" << false << false << true << QString()
            << QStringList{"连接方式: 这台电脑", "地址: 127.0.0.1:43117", "上次连通: 5 分钟前"};
        QTest::newRow("direct, never reached, sync failing")
            << "studio" << false << false << false << QStringLiteral("主机没有回应")
            << QStringList{"连接方式: 直连", "地址: studio.lan:43117", "上次连通: 尚未连通 !",
                           "同步: 主机没有回应 !"};
        // The LAN row appears only for relayed hosts, saying either that nothing was found, that
        // probing is running or which address is used.
        QTest::newRow("relayed, nothing on the local network")
            << "relayed" << false << false << true << QString()
            << QStringList{"连接方式: Cloudflare 中继", "地址: relay.one.example",
                           "局域网: 未找到可直连的地址，经中继连接", "上次连通: 5 分钟前"};
        QTest::newRow("relayed, probing")
            << "relayed" << false << true << true << QString()
            << QStringList{"连接方式: Cloudflare 中继", "地址: relay.one.example", "局域网: 正在探测",
                           "上次连通: 5 分钟前"};
        // With a LAN address active, the address row shows that address and the relay moves to its
        // own row.
        QTest::newRow("relayed, direct on the local network")
            << "relayed" << true << false << true << QString()
            << QStringList{"连接方式: 局域网直连", "地址: 192.168.1.5:43117",
                           "局域网: 已直连 192.168.1.5:43117", "中继: Cloudflare 中继", "上次连通: 5 分钟前"};
    }
    void connectionRowsSayHowTheHostIsReached()
    {
        QFETCH(QString, host);
        QFETCH(bool, lanActive);
        QFETCH(bool, lanProbing);
        QFETCH(bool, reached);
        QFETCH(QString, syncError);
        QFETCH(QStringList, expected);
        Facts facts = diagFactsFor(diagHostNamed(host));
        if (lanActive)
            facts.lanActive = QUrl(QStringLiteral("http://192.168.1.5:43117"));
        facts.lanProbing = lanProbing;
        if (reached)
            facts.reachableAt = facts.now.addSecs(-300);
        if (!syncError.isEmpty())
            facts.syncError = syncError;
        QCOMPARE(diagLines(connectionRows(facts)), expected);
    }

    // Measures are keyed by the relay URL in FullyEncoded form. A latency of 0.1234 shows as 123
    // 毫秒, and 120 seconds ago as 2 分钟前. The second relay, holding only a throughput, still shows
    // as not measured. The in-use mark follows relayBase, not the measured relay.
    void relayRowsGiveEachRelaysLastMeasure()
    {
        Facts facts = diagFactsFor(diagRelayedHost());
        // The second relay carries the host now; only the first was measured.
        facts.relayBase = kDiagSecondRelay;
        RelayRoutes::Measure measured;
        measured.latency = 0.1234;
        measured.at = facts.now.addSecs(-120);
        facts.measures.insert(kDiagMainRelay.toString(QUrl::FullyEncoded), measured);
        RelayRoutes::Measure throughputOnly;
        throughputOnly.throughput = 50000;
        throughputOnly.at = facts.now;
        facts.measures.insert(kDiagSecondRelay.toString(QUrl::FullyEncoded), throughputOnly);
        QCOMPARE(diagLines(relayRows(facts)),
                 (QStringList{"Cloudflare 中继: 123 毫秒 · 2 分钟前", "香港中继（使用中）: 尚未测量"}));

        // A host reached without a relay has no relay section.
        QVERIFY(relayRows(diagFactsFor(diagDirectHost(kDiagLocal))).isEmpty());
    }

    // The baseline has no problems, so no rows. Failure kinds with a count of zero give no row,
    // and rows come in the order transport, service, hangs, then timing. Only the sessions and
    // bootstrap samples (100, 300, 200 and 400) count, giving the expected 250 ms over 4 requests.
    void problemRowsCountFailuresHangsAndTheUsualRequestTime()
    {
        Facts facts = diagFactsFor(diagDirectHost(kDiagLocal));
        QVERIFY(problemRows(facts).isEmpty());

        facts.metrics.failures = {
            {QStringLiteral("service"), 1}, {QStringLiteral("transport"), 3}, {QStringLiteral("request"), 0}};
        facts.hangs = 2;
        // The network parts and relay legs are parts of the whole requests:
        // counted in, they would pull the median to 5000.
        facts.metrics.series = {{QStringLiteral("sessions"), {100, 300, 200}},
                                {QStringLiteral("bootstrap"), {400}},
                                {QStringLiteral("sessions.network"), {5000, 5000, 5000}},
                                {QStringLiteral("leg.relayToMac"), {5000, 5000}}};
        QCOMPARE(diagLines(problemRows(facts)),
                 (QStringList{"网络传输失败: 3 次 !", "主机服务出错: 1 次 !", "窗口无响应: 2 次 !",
                              "请求耗时: 中位 250 毫秒，共 4 次"}));
    }

    // Offered only when the route is this computer. Requestable unless already requested. The
    // status compares hostBuild with applicationBuild, set to 10 below, and "5b" counts as not
    // older.
    void theUpdateIsOfferedForThisComputersHostOnly_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("requested");
        QTest::addColumn<QString>("hostBuild"); // "-": none reported
        QTest::addColumn<bool>("offered");
        QTest::addColumn<bool>("requestable");
        QTest::addColumn<QString>("status");
        QTest::newRow("another computer's host") << "studio" << false << "5" << false << false << QString();
        QTest::newRow("relayed host") << "relayed" << false << "5" << false << false << QString();
        QTest::newRow("older host server")
            << "local" << false << "5" << true << true << "主机服务版本 5，本应用版本 10：可以更新。";
        QTest::newRow("same build") << "local" << false << "10" << true << true
                                    << "主机服务版本 10，与本应用一致或更新。";
        QTest::newRow("newer host server")
            << "local" << false << "12" << true << true << "主机服务版本 12，与本应用一致或更新。";
        QTest::newRow("build that is not a number")
            << "local" << false << "5b" << true << true << "主机服务版本 5b，与本应用一致或更新。";
        QTest::newRow("no build reported")
            << "local" << false << "-" << true << true << "主机服务没有报告版本。";
        QTest::newRow("already requested")
            << "local" << true << "5" << true << false
            << "已请求更新：没有任务在运行时，主机服务会以本应用的版本重新启动。";
        // Only the installed application restarts the service: a request
        // made from elsewhere says so instead of waiting for good.
        QTest::newRow("requested, not installed")
            << "local/not installed" << true << "5" << true << false
            << "已请求更新，但本应用不是从安装位置启动的，无法在这里重新启动主机服务；从安装的应用打开时会继续更新。";
        QTest::newRow("not requested, not installed")
            << "local/not installed" << false << "5" << true << true
            << "主机服务版本 5，本应用版本 10：可以更新。";
        // Written otherwise, the local address is still this computer's.
        QTest::newRow("this computer with a trailing slash")
            << "local/" << false << "5" << true << true << "主机服务版本 5，本应用版本 10：可以更新。";
        QTest::newRow("this computer as localhost")
            << "localhost" << false << "5" << true << true << "主机服务版本 5，本应用版本 10：可以更新。";
    }
    void theUpdateIsOfferedForThisComputersHostOnly()
    {
        QFETCH(QString, host);
        QFETCH(bool, requested);
        QFETCH(QString, hostBuild);
        QFETCH(bool, offered);
        QFETCH(bool, requestable);
        QFETCH(QString, status);
        // A "/not installed" suffix on the host name means the application is not installed; it is
        // stripped so diagHostNamed sees a known name.
        const bool installed = !host.endsWith(u"/not installed");
        host.remove(QStringLiteral("/not installed"));
        Facts facts = diagFactsFor(diagHostNamed(host));
        facts.applicationBuild = 10;
        facts.applicationInstalled = installed;
        facts.updateRequested = requested;
        // "-" leaves hostBuild unset.
        if (hostBuild != u"-")
            facts.hostBuild = hostBuild;
        const Update result = update(facts);
        QCOMPARE(result.offered, offered);
        QCOMPARE(result.requestable, requestable);
        QCOMPARE(result.status, status);
        // The warning is raised only for a request that an uninstalled application cannot carry
        // out.
        QCOMPARE(result.warning, requested && !installed);
    }

    // lastSeenAt is milliseconds since the epoch as a double: 7200 seconds before now shows "2
    // 小时前". A device with no name, source or last use gets the fallback name and an empty value.
    void deviceRowsNameTheDeviceAndItsLastUse()
    {
        const QDateTime now(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
        PairedDevice phone;
        phone.id = QStringLiteral("a1");
        phone.name = QStringLiteral("Lin 的 iPhone");
        phone.lastSeenAt = double(now.addSecs(-7200).toMSecsSinceEpoch());
        phone.source = QStringLiteral("demo-invite");
        QCOMPARE(deviceRow(phone, now),
                 (Row{QStringLiteral("Lin 的 iPhone"), "通过演示邀请配对 · 上次使用：2 小时前"}));
        PairedDevice unnamed;
        unnamed.id = QStringLiteral("a2");
        QCOMPARE(deviceRow(unnamed, now), (Row{QStringLiteral("未命名设备"), QString()}));
    }

    // Three storage states: the keyring by default, a pending keyring write shown as a warning
    // with its message, and a folder of private files when keychainFolder is set.
    void storageSaysWhereTokensAndKeysAreKept()
    {
        Facts facts = diagFactsFor(diagDirectHost(kDiagLocal));
        QCOMPARE(diagLines(storageRows(facts)), QStringList{"令牌与密钥: 保存在系统密钥环中"});
        // The keyring has not taken a write yet: said, as a warning, while it
        // is tried again.
        facts.keychainTrouble = QStringLiteral("no answer");
        QCOMPARE(diagLines(storageRows(facts)),
                 QStringList{"令牌与密钥: 系统密钥环还没有保存最近的更改，正在重试：no answer !"});
        // Cleared so the folder case is checked on its own.
        facts.keychainTrouble.reset();
        // No keyring on the session bus: the private files' folder is named.
        facts.keychainFolder = QStringLiteral("/home/lin/.local/share/VirureVOR/Keychain");
        QCOMPARE(
            diagLines(storageRows(facts)),
            QStringList{"令牌与密钥: 没有可用的系统密钥环，保存在仅本人可读的文件中：/home/lin/.local/share/"
                        "VirureVOR/Keychain"});
    }

    // An empty series gives no value. An odd count gives the middle one (9, 1, 5 gives 5). An even
    // count gives the lower middle after sorting (4, 1, 3, 2 sorts to 1, 2, 3, 4 and gives 2).
    void medianOfASeries()
    {
        QVERIFY(!median({}));
        QCOMPARE(median({7}), std::optional<qint64>(7));
        QCOMPARE(median({4, 1, 3, 2}), std::optional<qint64>(2));
        QCOMPARE(median({9, 1, 5}), std::optional<qint64>(5));
    }
};

} // namespace testconnectiondiagnostics

// Runs without a GUI application; the moc include is needed because the Q_OBJECT class is declared
// in this .cpp.
QTEST_GUILESS_MAIN(testconnectiondiagnostics::TestConnectionDiagnostics)
#include "TestConnectionDiagnostics.moc"
