/*
 * Measures the other relay bases for every remembered relayed pairing, so RelayRoutes can move a
 * host to a faster base. remember stores a pairing and probes at once when the host is new. probe
 * collects, under the lock, each host/base pair not probed within probeEvery seconds, then starts
 * probeRelay tasks outside it. A change to a satisfied network path clears all measures and forces
 * a probe. Tasks stay in m_tasks until ready so settle can await them; preconnect warms the
 * connection to the base in use.
 */
#include "relay/RelayProbe.h"

#include "platform/Clock.h"
#include "relay/NetworkPath.h"
#include "relay/RelayCrypto.h"
#include "relay/RelayRoutes.h"
#include "relay/detail/Transport.h"

#include <QNetworkAccessManager>
#include <QPointer>

namespace {
// Created lazily and made again if the QPointer finds it destroyed; used until useSession hands
// over a session.
QNetworkAccessManager *ownProbeSession()
{
    static QPointer<QNetworkAccessManager> own;
    if (!own)
        own = relaydetail::newSession();
    return own;
}

// Any failure of the warm-up is swallowed; opening the connection is its only purpose.
QCoro::Task<> warmUp(QNetworkAccessManager *session, QUrl url)
{
    try {
        co_await relaydetail::get(session, url, RelayProbe::warmUpTimeout, 0);
    } catch (...) {
    }
}
} // namespace

RelayProbe::RelayProbe(std::shared_ptr<RelayRoutes> routes, NetworkPath *path) : m_routes(std::move(routes))
{
    if (!path)
        return;
    // The prober hears of every change of the path, before anyone acts on
    // it: the route measures it drops must be gone by then.
    m_pathContext = std::make_unique<QObject>();
    QObject::connect(
        path, &NetworkPath::measuresStale, m_pathContext.get(),
        [this](bool satisfied, const QString &signature, bool) { pathChanged(satisfied, signature); },
        Qt::DirectConnection);
}

RelayProbe::~RelayProbe() = default;

void RelayProbe::useSession(QNetworkAccessManager *session)
{
    QMutexLocker lock(&m_lock);
    // m_session is a QPointer, so once that session is destroyed session() falls back to the
    // prober's own.
    m_session = session;
}

QNetworkAccessManager *RelayProbe::session()
{
    QMutexLocker lock(&m_lock);
    if (m_session)
        return m_session;
    return ownProbeSession();
}

void RelayProbe::remember(const Pairing &pairing)
{
    if (!pairing.relay)
        return;
    bool isNew = false;
    {
        QMutexLocker lock(&m_lock);
        // Remembering the same host again replaces its stored pairing but does not probe.
        isNew = !m_pairings.contains(pairing.relay->hostID);
        m_pairings.insert(pairing.relay->hostID, pairing);
    }
    if (isNew)
        probe(false);
}

void RelayProbe::probe(bool force)
{
    QList<std::pair<Pairing, QUrl>> work;
    {
        QMutexLocker lock(&m_lock);
        const QDateTime now = Clock::shared().now();
        for (auto it = m_pairings.begin(); it != m_pairings.end(); ++it) {
            const Pairing &pairing = it.value();
            if (!pairing.relay)
                continue;
            for (const QUrl &base : m_routes->others(*pairing.relay, pairing.address)) {
                // The throttle key is the host ID, '|', and the base's encoded URL, one per host
                // and base.
                const QString key = pairing.relay->hostID + u'|' + base.toString(QUrl::FullyEncoded);
                auto last = m_probed.constFind(key);
                // Skips a pair probed less than probeEvery seconds ago unless forced: probed 45 s
                // ago it is skipped, 61 s ago it is probed again.
                if (!force && last != m_probed.constEnd() && double(last->msecsTo(now)) / 1000.0 < probeEvery)
                    continue;
                // Stamped before the probe runs, so a probe that fails still waits the full
                // interval.
                m_probed.insert(key, now);
                work.append({pairing, base});
            }
        }
        // Finished tasks are pruned on each call so the list does not keep growing.
        std::erase_if(m_tasks, [](const QCoro::Task<> &task) { return task.isReady(); });
    }
    // session() takes m_lock itself, so it is called only after the lock above is released.
    QNetworkAccessManager *const through = session();
    for (const auto &[pairing, base] : work) {
        QCoro::Task<> task = probeRelay(through, m_routes, pairing, base);
        QMutexLocker lock(&m_lock);
        m_tasks.push_back(std::move(task));
    }
}

void RelayProbe::pathChanged(bool satisfied, const QString &signature)
{
    // A path that is not satisfied is keyed as "offline", so going offline and coming back on the
    // same interfaces counts as two changes.
    const QString path = satisfied ? signature : QStringLiteral("offline");
    {
        QMutexLocker lock(&m_lock);
        // The first report only sets the baseline.
        if (!m_lastPath) {
            m_lastPath = path;
            return;
        }
        if (*m_lastPath == path)
            return;
        m_lastPath = path;
    }
    // Only a change to a satisfied path drops measures and forces probes; going offline is just
    // recorded.
    if (satisfied) {
        m_routes->forgetMeasures();
        probe(true);
    }
}

QCoro::Task<> RelayProbe::probeRelay(QNetworkAccessManager *session, std::shared_ptr<RelayRoutes> routes,
                                     Pairing pairing, QUrl base)
{
    if (!pairing.relay)
        co_return;
    const RelayChannel channel = *pairing.relay;
    QUrl endpoint = pairing.address;
    QString path = endpoint.path(QUrl::FullyEncoded);
    // Trailing slashes are trimmed so the endpoint path gets a single separator.
    while (path.endsWith(u'/'))
        path.chop(1);
    endpoint.setPath(path + QStringLiteral("/api/device-key"), QUrl::StrictMode);
    HeaderList headers;
    if (!pairing.token.isEmpty())
        headers.append({QByteArray("x-vantoro-token"), pairing.token.toUtf8()});
    const RelayCrypto::Envelope envelope =
        RelayCrypto::sealRequest(channel, "GET", relaydetail::relativePath(endpoint, pairing.address), headers, {});
    const QUrl address = KnownRelays::address(base, channel.hostID);
    // Named arguments only in a co_await: this compiler destroys temporaries
    // there once too often.
    const QUrl target = relaydetail::routeTarget(address);
    const relaydetail::BodySink noSink;
    try {
        const relaydetail::PostOutcome outcome =
            co_await relaydetail::post(session, target, envelope.bytes, probeTimeout, true, noSink);
        // Only a 200 counts as success, and it is recorded only with a first-byte time; any other
        // status or exception marks the base failed.
        if (outcome.http && outcome.status == 200) {
            if (outcome.firstByte)
                routes->record(address, envelope.bytes.size(), *outcome.firstByte);
            co_return;
        }
    } catch (...) {
    }
    routes->failed(address);
}

void RelayProbe::preconnect(const Pairing &pairing)
{
    if (!pairing.relay)
        return;
    // Size 0 makes the choice by latency alone.
    QUrl url = m_routes->address(*pairing.relay, pairing.address, 0);
    // The address's path becomes /health on the same relay, and its query is cleared.
    url.setPath(QStringLiteral("/health"));
    url.setQuery(QString());
    if (!url.isValid())
        return;
    QCoro::Task<> task = warmUp(session(), url);
    QMutexLocker lock(&m_lock);
    m_tasks.push_back(std::move(task));
}

QCoro::Task<> RelayProbe::settle()
{
    std::vector<QCoro::Task<>> tasks;
    {
        QMutexLocker lock(&m_lock);
        // Swapped out under the lock, so tasks started meanwhile go into a new list while these
        // are awaited.
        tasks.swap(m_tasks);
    }
    for (auto &task : tasks)
        if (!task.isReady())
            co_await task;
}
