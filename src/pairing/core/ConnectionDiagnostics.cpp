/*
 * Turns a snapshot of the running application into the labelled rows of a saved host's diagnostics
 * sheet. gather reads every source once into a Facts value: the relay transport, the workspace,
 * request metrics, the hang monitor, the service application, the update request, the keychain and
 * the clock. route, connectionRows, relayRows, problemRows, storageRows and update are then
 * functions of that value alone, and deviceRow of a device and a time, so the sheet can be built
 * again from the same Facts without touching live state. connectionRows and update both branch on
 * the route that route picks.
 */
#include "pairing/core/ConnectionDiagnostics.h"

#include "diagnostics/StabilityMonitor.h"
#include "host-service/HostRuntime.h"
#include "host-service/HostUpdates.h"
#include "model/HostAddress.h"
#include "pairing/core/RemoteAccessRules.h"
#include "platform/Keychain.h"
#include "relay/LanRouter.h"
#include "relay/RelayTransport.h"
#include "text/Localization.h"
#include "workspace/Workspace.h"

#include <algorithm>

namespace connectiondiagnostics {

namespace {

// The port is shown only when one is set, since port() is -1 otherwise: host h with port 8443
// gives "h:8443", and with no explicit port just "h".
QString diagHostAndPort(const QUrl &url)
{
    return url.port() > 0 ? url.host() + u':' + QString::number(url.port()) : url.host();
}

// Only scheme, host and port are compared, so two relay bases that differ in path or query still
// count as the same relay when the one in use is marked.
bool diagSameBase(const QUrl &a, const QUrl &b)
{
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port() == b.port();
}

// An empty host is passed as nullopt, the same argument connectionRows gives relayTitle when no
// relay base is known.
QString diagRelayName(const QUrl &base, const RelayRouteView &routes)
{
    return hostaddress::relayTitle(base.host().isEmpty() ? std::nullopt : std::optional(base.host()), routes);
}

// The failure classes in the order they are listed, with their titles.
const char *const diagFailureClasses[] = {"transport",  "authentication", "conflict",
                                          "throttling", "service",        "request"};

// Any key other than the five named ones gets the last, catch-all title; problemRows only passes
// keys taken from diagFailureClasses.
QString diagFailureTitle(const QString &key)
{
    if (key == u"transport")
        return L("网络传输失败");
    if (key == u"authentication")
        return L("身份验证失败");
    if (key == u"conflict")
        return L("冲突");
    if (key == u"throttling")
        return L("请求过多");
    if (key == u"service")
        return L("主机服务出错");
    return L("其他请求错误");
}

} // namespace

// The relay facts keep their defaults (none, false) when the host has no relay pairing or the
// workspace holds no relay transport. Measures are read whenever a transport exists, even for a
// direct host.
Facts gather(const SavedHost &host, const Workspace &workspace)
{
    Facts facts;
    facts.host = host;
    facts.localAddress = HostRuntime::local();
    // What the workspace's relay transport holds; a workspace without one
    // reaches no relayed host, so there is nothing to show.
    const std::shared_ptr<RelayTransport> &relay = workspace.relay();
    if (host.pairing.relay && relay) {
        const QString hostID = host.pairing.relay->hostID;
        facts.lanActive = relay->lan().active(hostID);
        facts.lanProbing = relay->lan().probing(hostID);
        facts.relayBase = relay->routes().current(*host.pairing.relay, host.pairing.address);
    }
    facts.knownRelays = KnownRelays::bases();
    if (relay)
        facts.measures = relay->routes().measures();
    facts.routes = workspace.routes();
    facts.metrics = RequestMetrics::snapshot();
    facts.hangs = StabilityMonitor::shared().hangCount();
    const std::optional<SavedHost> selected = workspace.selected();
    // The sync error, last reachable time and host build belong only to the workspace's selected
    // host. For any other saved host they stay none, which connectionRows shows as never reached.
    if (selected && selected->id() == host.id()) {
        facts.syncError = workspace.syncError();
        facts.reachableAt = workspace.reachableAt();
        if (workspace.info())
            facts.hostBuild = workspace.info()->build;
    }
    // The build and installed flag describe the service application as it runs now; update
    // compares that build with the one the host reported.
    const HostRuntime::ServiceApplication application = HostRuntime::ServiceApplication::running();
    facts.applicationBuild = application.build;
    facts.applicationInstalled = application.installed;
    facts.updateRequested = HostUpdates::requested();
    facts.keychainFolder = Keychain::shared().privateFileFolder();
    facts.keychainTrouble = Keychain::shared().trouble();
    facts.now = QDateTime::currentDateTime();
    return facts;
}

// This computer is tested first, so a host paired at the local server's address counts as this
// computer even if it also carries relay data. A relayed host is on the LAN only while a confirmed
// LAN address exists.
Route route(const Facts &facts)
{
    // As everywhere else: this computer's host is the one paired at the
    // local host server's own address.
    if (hostaddress::isThisComputer(facts.host.pairing, facts.localAddress))
        return Route::thisComputer;
    if (facts.host.pairing.relay)
        return facts.lanActive ? Route::lan : Route::relay;
    return Route::direct;
}

// After the route rows, the last-reachable row is always added, as a warning when the host never
// answered; a sync row follows only while a sync error is set.
QList<Row> connectionRows(const Facts &facts)
{
    QList<Row> rows;
    const Route way = route(facts);
    switch (way) {
    case Route::thisComputer:
        rows.append({L("连接方式"), L("这台电脑")});
        rows.append({L("地址"), diagHostAndPort(facts.host.pairing.address)});
        break;
    case Route::direct:
        rows.append({L("连接方式"), L("直连")});
        rows.append({L("地址"), diagHostAndPort(facts.host.pairing.address)});
        break;
    case Route::lan:
    case Route::relay: {
        // With no current relay base the relay is named from nullopt; on the LAN route this same
        // name goes into the final relay row.
        const QString relay = facts.relayBase ? diagRelayName(*facts.relayBase, facts.routes)
                                              : hostaddress::relayTitle(std::nullopt, facts.routes);
        rows.append({L("连接方式"), way == Route::lan ? L("局域网直连") : relay});
        // The LAN route shows the confirmed LAN address; the relay route shows the relay base, or
        // no address row at all when none is known.
        if (way == Route::lan)
            rows.append({L("地址"), diagHostAndPort(*facts.lanActive)});
        else if (facts.relayBase)
            rows.append({L("地址"), diagHostAndPort(*facts.relayBase)});
        // The LAN line picks, in order: a confirmed address, probing still under way, else the
        // text for falling back to the relay.
        rows.append({L("局域网"), facts.lanActive    ? L("已直连 {0}", diagHostAndPort(*facts.lanActive))
                                  : facts.lanProbing ? L("正在探测")
                                                     : L("未找到可直连的地址，经中继连接")});
        if (way == Route::lan)
            rows.append({L("中继"), relay});
        break;
    }
    }
    rows.append(
        {L("上次连通"),
         facts.reachableAt ? remoteaccess::relativeTime(*facts.reachableAt, facts.now) : L("尚未连通"),
         !facts.reachableAt});
    if (facts.syncError)
        rows.append({L("同步"), *facts.syncError, true});
    return rows;
}

// Every known relay is listed, even when the host uses another. Measures are looked up by the
// fully encoded base string, so that must be the form the keys of Facts.measures take.
QList<Row> relayRows(const Facts &facts)
{
    if (!facts.host.pairing.relay)
        return {};
    QList<Row> rows;
    for (const QUrl &base : facts.knownRelays) {
        QString label = diagRelayName(base, facts.routes);
        if (facts.relayBase && diagSameBase(*facts.relayBase, base))
            label = L("{0}（使用中）", label);
        const auto measure = facts.measures.constFind(base.toString(QUrl::FullyEncoded));
        if (measure == facts.measures.constEnd() || !measure->latency) {
            rows.append({label, L("尚未测量")});
            continue;
        }
        // Latency is held in seconds and is rounded to whole milliseconds: 0.0126 gives 12.6,
        // which becomes 13.
        const qint64 ms = qRound64(*measure->latency * 1000);
        // An invalid measuring time leaves the line with the milliseconds only.
        const QString when =
            measure->at.isValid() ? remoteaccess::relativeTime(measure->at, facts.now) : QString();
        rows.append({label, when.isEmpty() ? L("{0} 毫秒", ms) : L("{0} 毫秒 · {1}", ms, when)});
    }
    return rows;
}

QList<Row> problemRows(const Facts &facts)
{
    QList<Row> rows;
    // Classes are walked in diagFailureClasses order; only non-zero counts give a row, and each
    // row is a warning.
    for (const char *key : diagFailureClasses) {
        const int count = facts.metrics.failures.value(QString::fromLatin1(key));
        if (count > 0)
            rows.append({diagFailureTitle(QString::fromLatin1(key)), L("{0} 次", count), true});
    }
    if (facts.hangs > 0)
        rows.append({L("窗口无响应"), L("{0} 次", facts.hangs), true});
    // The whole requests of every category; the network parts and relay
    // legs are parts of those and would count them twice.
    QList<qint64> durations;
    // Series ending in .network or starting with leg. are skipped; the samples of all others are
    // pooled, so a single median covers every category.
    for (auto it = facts.metrics.series.constBegin(); it != facts.metrics.series.constEnd(); ++it)
        if (!it.key().endsWith(QLatin1String(".network")) && !it.key().startsWith(QLatin1String("leg.")))
            durations += it.value();
    if (const auto middle = median(durations))
        rows.append({L("请求耗时"), L("中位 {0} 毫秒，共 {1} 次", *middle, durations.size())});
    return rows;
}

QList<Row> storageRows(const Facts &facts)
{
    // The three cases are exclusive and checked in order: the file fallback folder wins over a
    // pending keyring write, and only the pending write is a warning.
    if (facts.keychainFolder)
        return {{L("令牌与密钥"),
                 L("没有可用的系统密钥环，保存在仅本人可读的文件中：{0}", *facts.keychainFolder)}};
    if (facts.keychainTrouble)
        return {{L("令牌与密钥"), L("系统密钥环还没有保存最近的更改，正在重试：{0}", *facts.keychainTrouble),
                 true}};
    return {{L("令牌与密钥"), L("保存在系统密钥环中")}};
}

Update update(const Facts &facts)
{
    Update result;
    // Every route other than this computer returns the defaults: not offered, not requestable,
    // empty status.
    result.offered = route(facts) == Route::thisComputer;
    if (!result.offered)
        return result;
    // A request already made cannot be made again. The status then comes from the first case that
    // holds: pending from a copy not run from its installed location (warning), pending, no
    // reported build, or the build comparison.
    result.requestable = !facts.updateRequested;
    if (facts.updateRequested && !facts.applicationInstalled) {
        // The request stays for the installed application, whose monitor
        // acts on it; this one never restarts the service.
        result.status = L("已请求更新，但本应用不是从安装位置启动的，无法在这里重新启动主机服务；从安装的应用打开时会继续更新。");
        result.warning = true;
        return result;
    }
    if (facts.updateRequested) {
        result.status = L("已请求更新：没有任务在运行时，主机服务会以本应用的版本重新启动。");
        return result;
    }
    if (!facts.hostBuild) {
        result.status = L("主机服务没有报告版本。");
        return result;
    }
    // A build that is not a whole number, such as "1.2", is never seen as older and gets the
    // up-to-date line. A host build of 40 against an application build of 42 offers the update.
    bool numeric = false;
    const qint64 build = facts.hostBuild->toLongLong(&numeric);
    if (numeric && build < facts.applicationBuild)
        result.status =
            L("主机服务版本 {0}，本应用版本 {1}：可以更新。", *facts.hostBuild, facts.applicationBuild);
    else
        result.status = L("主机服务版本 {0}，与本应用一致或更新。", *facts.hostBuild);
    return result;
}

// A device never seen (lastSeenAt 0 or less) has no last-used part; with no source line either,
// the value is empty.
Row deviceRow(const PairedDevice &device, const QDateTime &now)
{
    QStringList parts;
    if (const auto source = remoteaccess::deviceSourceLine(device))
        parts << *source;
    if (device.lastSeenAt > 0)
        parts << remoteaccess::lastUsedLine(device, now);
    return {remoteaccess::deviceTitle(device), parts.join(QStringLiteral(" · "))};
}

// The list is taken by value, so sorting leaves the caller's series as it was. An even count
// averages the two middle values with integer division: {10, 20, 30, 41} gives (20+30)/2 = 25, and
// {1, 2} gives 1.
std::optional<qint64> median(QList<qint64> values)
{
    if (values.isEmpty())
        return std::nullopt;
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    if (values.size() % 2 == 1)
        return values.at(middle);
    return (values.at(middle - 1) + values.at(middle)) / 2;
}

} // namespace connectiondiagnostics
