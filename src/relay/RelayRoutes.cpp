/*
 * Chooses and remembers the relay base through which each host is reached. KnownRelays supplies
 * the candidate bases from the environment or a built-in list, cached until reload. RelayRoutes
 * keeps a persisted table from host to address and, per base, latency and throughput smoothed from
 * first-byte times, which expire after measureLifetime. address picks the current base and
 * switches to a faster one beyond switchMargin; alternates lists fallbacks after a failure, while
 * notFound and found pause and resume the search. All state sits under m_lock and is persisted
 * through Defaults.
 */
#include "relay/RelayRoutes.h"

#include "diagnostics/DiagnosticBreadcrumbs.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantMap>

namespace {
const QString kRoutesKey = QStringLiteral("relay.routes.v1");
const QString kMeasuresKey = QStringLiteral("relay.measures.v1");
// "at" is stored as seconds since 2001-01-01 00:00:00 UTC.
const QDateTime kReferenceDate = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);

// A process-wide cache of known bases; an empty optional means they have not been read yet.
struct Bases
{
    QMutex lock;
    std::optional<QList<QUrl>> list;
};

Bases &knownBases()
{
    static Bases bases;
    return bases;
}

// The base of a relay address `<base>/h/<host id>` that no known base
// covers: the relay a pairing link named.
std::optional<QUrl> pairedBase(const QUrl &address, const QString &hostID)
{
    // For a path "/r/h/abc" and host "abc", the base is the same URL with path "/r" and no query
    // or fragment.
    const QString tail = QStringLiteral("/h/") + hostID;
    QString path = address.path();
    if (hostID.isEmpty() || !path.endsWith(tail) || address.scheme().isEmpty() || address.host().isEmpty())
        return std::nullopt;
    path.chop(tail.size());
    QUrl base = address.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
    base.setPath(path);
    return base;
}

double secondsSince(const QDateTime &then)
{
    return double(then.msecsTo(Clock::shared().now())) / 1000.0;
}
} // namespace

namespace KnownRelays {
QList<QUrl> parse(const QString &value)
{
    QList<QUrl> out;
    // Blank pieces are skipped, spaces and tabs trimmed, and entries without a scheme or host
    // dropped; " a , ,b" yields the pieces "a" and "b".
    for (QString piece : value.split(u',', Qt::SkipEmptyParts)) {
        while (!piece.isEmpty() && (piece.front() == u' ' || piece.front() == u'\t'))
            piece.remove(0, 1);
        while (!piece.isEmpty() && (piece.back() == u' ' || piece.back() == u'\t'))
            piece.chop(1);
        const QUrl url(piece, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty())
            out.append(url);
    }
    return out;
}

QList<QUrl> bases()
{
    Bases &bases = knownBases();
    QMutexLocker lock(&bases.lock);
    if (!bases.list) {
        // The environment variable wins even when set to an empty value, which leaves no known
        // bases.
        if (qEnvironmentVariableIsSet("VIRUREVOR_KNOWN_RELAYS"))
            bases.list = parse(qEnvironmentVariable("VIRUREVOR_KNOWN_RELAYS"));
        else
            bases.list = builtIn();
    }
    return *bases.list;
}

QList<QUrl> builtIn()
{
    return QList<QUrl>{QUrl(QStringLiteral("https://relay.virurevor.dev")),
                       QUrl(QStringLiteral("https://relay-hk.virurevor.dev"))};
}

void reload()
{
    Bases &bases = knownBases();
    QMutexLocker lock(&bases.lock);
    bases.list.reset();
}

// Matches on scheme, lowercased host and port, ignoring the path, and returns the known entry; an
// explicit default port does not match an entry without one.
std::optional<QUrl> base(const QUrl &url)
{
    for (const QUrl &candidate : bases()) {
        if (candidate.scheme() == url.scheme() && candidate.host() == url.host().toLower() &&
            candidate.port() == url.port())
            return candidate;
    }
    return std::nullopt;
}

QUrl address(const QUrl &base, const QString &hostID)
{
    // Trailing slashes are trimmed first: a base path "/" with host abc gives "/h/abc".
    QUrl url = base;
    QString path = url.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + QStringLiteral("/h/") + hostID);
    return url;
}
} // namespace KnownRelays

RelayRoutes::RelayRoutes()
{
    const QVariant routes = Defaults::shared().value(kRoutesKey);
    // The stored map is taken only when every value is a string; otherwise routes start empty.
    if (routes.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = routes.toMap();
        bool allText = true;
        for (auto it = map.begin(); it != map.end(); ++it)
            allText = allText && it.value().typeId() == QMetaType::QString;
        if (allText)
            for (auto it = map.begin(); it != map.end(); ++it)
                m_routes.insert(it.key(), it.value().toString());
    }
    if (const auto data = Defaults::shared().data(kMeasuresKey)) {
        const QJsonDocument document = QJsonDocument::fromJson(*data);
        if (document.isObject()) {
            const QJsonObject object = document.object();
            QHash<QString, Measure> measures;
            bool good = true;
            // One bad entry (not an object, or no numeric "at") discards every stored measure;
            // latency and throughput are each optional.
            for (auto it = object.begin(); it != object.end() && good; ++it) {
                const QJsonObject m = it.value().toObject();
                good = it.value().isObject() && m.value(QLatin1String("at")).isDouble();
                Measure measure;
                if (m.value(QLatin1String("latency")).isDouble())
                    measure.latency = m.value(QLatin1String("latency")).toDouble();
                if (m.value(QLatin1String("throughput")).isDouble())
                    measure.throughput = m.value(QLatin1String("throughput")).toDouble();
                measure.at =
                    kReferenceDate.addMSecs(qint64(m.value(QLatin1String("at")).toDouble() * 1000.0));
                measures.insert(it.key(), measure);
            }
            if (good)
                m_measures = measures;
        }
    }
}

std::optional<RelayRoutes::Measure> RelayRoutes::fresh(const QUrl &base) const
{
    auto it = m_measures.constFind(base.toString(QUrl::FullyEncoded));
    if (it == m_measures.constEnd())
        return std::nullopt;
    if (secondsSince(it->at) > measureLifetime)
        return std::nullopt; // a stamp in the future counts as fresh
    return *it;
}

std::optional<double> RelayRoutes::cost(const QUrl &base, qint64 bytes) const
{
    const std::optional<Measure> measure = fresh(base);
    if (!measure)
        return std::nullopt;
    // Below bulkBytes, or without a throughput, the cost is the latency alone, which may be none.
    if (bytes < bulkBytes || !measure->throughput)
        return measure->latency;
    // The larger of the two, not their sum: the first byte cannot come
    // before the body has gone out, nor before the round trip.
    return std::max(measure->latency.value_or(0), double(bytes) / *measure->throughput);
}

std::optional<QUrl> RelayRoutes::currentBase(const QString &hostID, const QUrl &pairedAt) const
{
    // Order: the stored route if its base is known, the pairing address if its base is known, the
    // pairing link's own base, and then the first known base.
    auto it = m_routes.constFind(hostID);
    if (it != m_routes.constEnd())
        if (auto known = KnownRelays::base(QUrl(*it)))
            return known;
    if (auto known = KnownRelays::base(pairedAt))
        return known;
    // A host paired through a relay of its own choosing (a link from another
    // computer) is registered there, not at the first relay we know.
    if (auto own = pairedBase(pairedAt, hostID))
        return own;
    const QList<QUrl> bases = KnownRelays::bases();
    if (!bases.isEmpty())
        return bases.first();
    return std::nullopt;
}

std::optional<QUrl> RelayRoutes::faster(const QUrl &current, qint64 bytes) const
{
    // Without a fresh measure for the current base there is no switch.
    const std::optional<double> currentCost = cost(current, bytes);
    if (!currentCost)
        return std::nullopt;
    std::optional<QUrl> best;
    std::optional<double> bestCost;
    for (const QUrl &base : KnownRelays::bases()) {
        if (base == current)
            continue;
        const std::optional<double> c = cost(base, bytes);
        if (!c)
            continue;
        if (!bestCost || *c < *bestCost) {
            best = base;
            bestCost = c;
        }
    }
    // A switch needs the best cost to be below switchMargin times the current one.
    if (best && *bestCost < switchMargin * *currentCost)
        return best;
    return std::nullopt;
}

QUrl RelayRoutes::address(const RelayChannel &channel, const QUrl &pairedAt, qint64 bytes)
{
    QHash<QString, QString> routesToSave;
    QUrl result;
    {
        QMutexLocker lock(&m_lock);
        const std::optional<QUrl> current = currentBase(channel.hostID, pairedAt);
        // With no base at all, the pairing address is used as given.
        if (!current)
            return pairedAt;
        const std::optional<QUrl> better = faster(*current, bytes);
        if (!better)
            return KnownRelays::address(*current, channel.hostID);
        result = KnownRelays::address(*better, channel.hostID);
        // Only a switch is stored; staying on the current base writes nothing.
        m_routes.insert(channel.hostID, result.toString(QUrl::FullyEncoded));
        routesToSave = m_routes;
    }
    // Saved from a copy outside the lock.
    saveRoutes(routesToSave);
    DiagnosticBreadcrumbs::shared().record(QStringLiteral("relay"), QStringLiteral("relay_switch_faster"));
    return result;
}

std::optional<QUrl> RelayRoutes::current(const RelayChannel &channel, const QUrl &pairedAt)
{
    QMutexLocker lock(&m_lock);
    return currentBase(channel.hostID, pairedAt);
}

QList<QUrl> RelayRoutes::alternates(const RelayChannel &channel, const QUrl &pairedAt,
                                    const std::optional<QUrl> &failed)
{
    // The failed base is taken from the known bases, else from the pairing link; failing both, it
    // is the base address() now picks, and that call may itself switch the route.
    std::optional<QUrl> failedBase = failed ? KnownRelays::base(*failed) : std::nullopt;
    if (!failedBase && failed)
        failedBase = pairedBase(*failed, channel.hostID);
    if (!failedBase)
        failedBase = KnownRelays::base(address(channel, pairedAt, 0));
    QList<QUrl> list;
    {
        QMutexLocker lock(&m_lock);
        QList<QUrl> others;
        for (const QUrl &base : KnownRelays::bases())
            if (!failedBase || base != *failedBase)
                others.append(base);
        const std::optional<QUrl> current = currentBase(channel.hostID, pairedAt);
        // While the current route still stands, it comes first and the other known bases follow.
        // When the current route is the failed one, the other bases are offered only if no search
        // for this host has failed within searchPause seconds.
        if (current && current != failedBase) {
            list.append(*current);
            for (const QUrl &base : others)
                if (base != *current)
                    list.append(base);
        } else {
            auto searched = m_searched.constFind(channel.hostID);
            if (searched == m_searched.constEnd() || secondsSince(*searched) >= searchPause)
                list = others;
        }
    }
    QList<QUrl> out;
    for (const QUrl &base : list)
        out.append(KnownRelays::address(base, channel.hostID));
    return out;
}

void RelayRoutes::notFound(const QString &hostID)
{
    QMutexLocker lock(&m_lock);
    // Starts the pause that alternates honours.
    m_searched.insert(hostID, Clock::shared().now());
}

void RelayRoutes::found(const QUrl &address, const QString &hostID)
{
    QHash<QString, QString> routesToSave;
    {
        QMutexLocker lock(&m_lock);
        m_searched.remove(hostID);
        m_routes.insert(hostID, address.toString(QUrl::FullyEncoded));
        routesToSave = m_routes;
    }
    saveRoutes(routesToSave);
}

void RelayRoutes::choose(const QUrl &address, const QString &hostID)
{
    found(address, hostID);
}

QList<QUrl> RelayRoutes::others(const RelayChannel &channel, const QUrl &pairedAt)
{
    // Goes through address(), which may switch and save the route as a side effect.
    const std::optional<QUrl> inUse = KnownRelays::base(address(channel, pairedAt, 0));
    QList<QUrl> out;
    for (const QUrl &base : KnownRelays::bases())
        if (!inUse || base != *inUse)
            out.append(base);
    return out;
}

void RelayRoutes::record(const QUrl &address, qint64 bytes, double firstByte)
{
    const std::optional<QUrl> base = KnownRelays::base(address);
    // A base that is not known, or a non-positive time, is ignored, so a link's own relay is never
    // measured.
    if (!base || firstByte <= 0)
        return;
    QMutexLocker lock(&m_lock);
    const QString key = base->toString(QUrl::FullyEncoded);
    const QDateTime now = Clock::shared().now();
    // A new measure starts stamped now, and an expired one starts over empty.
    Measure measure = m_measures.value(key, Measure{std::nullopt, std::nullopt, now});
    if (secondsSince(measure.at) > measureLifetime)
        measure = Measure{std::nullopt, std::nullopt, now};
    // Small requests feed latency, bulk ones throughput, and sizes in between only refresh the
    // stamp. The smoothing weights the new sample 0.4: latency 0.5 with a sample of 0.2 becomes
    // 0.38.
    if (bytes <= smallBytes) {
        measure.latency = measure.latency ? 0.4 * firstByte + 0.6 * *measure.latency : firstByte;
    } else if (bytes >= bulkBytes) {
        // In bytes per second: 2,000,000 bytes with the first byte after 0.5 s give 4,000,000.
        const double sample = double(bytes) / firstByte;
        measure.throughput = measure.throughput ? 0.4 * sample + 0.6 * *measure.throughput : sample;
    }
    measure.at = now;
    m_measures.insert(key, measure);
    // Unlike routes, measures are saved while the lock is held.
    saveMeasures();
}

void RelayRoutes::failed(const QUrl &address)
{
    const std::optional<QUrl> base = KnownRelays::base(address);
    if (!base)
        return;
    QMutexLocker lock(&m_lock);
    // With no measure, cost() has nothing for this base: faster() skips it as a candidate, and
    // keeps the route when it is the current base.
    m_measures.remove(base->toString(QUrl::FullyEncoded));
    saveMeasures();
}

void RelayRoutes::forgetMeasures()
{
    QMutexLocker lock(&m_lock);
    m_measures.clear();
    // The stored key is removed rather than written as an empty object.
    Defaults::shared().remove(kMeasuresKey);
}

QHash<QString, QString> RelayRoutes::routes() const
{
    QMutexLocker lock(&m_lock);
    return m_routes;
}

QHash<QString, RelayRoutes::Measure> RelayRoutes::measures() const
{
    QMutexLocker lock(&m_lock);
    return m_measures;
}

void RelayRoutes::saveRoutes(const QHash<QString, QString> &routes)
{
    QVariantMap map;
    for (auto it = routes.begin(); it != routes.end(); ++it)
        map.insert(it.key(), it.value());
    Defaults::shared().set(kRoutesKey, map);
}

void RelayRoutes::saveMeasures()
{
    QJsonObject object;
    for (auto it = m_measures.begin(); it != m_measures.end(); ++it) {
        QJsonObject m;
        if (it->latency)
            m.insert(QStringLiteral("latency"), *it->latency);
        if (it->throughput)
            m.insert(QStringLiteral("throughput"), *it->throughput);
        // Written as seconds since the reference date, the form the constructor reads back.
        m.insert(QStringLiteral("at"), double(kReferenceDate.msecsTo(it->at)) / 1000.0);
        object.insert(it.key(), m);
    }
    Defaults::shared().set(kMeasuresKey, QJsonDocument(object).toJson(QJsonDocument::Compact));
}
