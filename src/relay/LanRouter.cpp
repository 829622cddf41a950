#include "relay/LanRouter.h"

#include "diagnostics/DiagnosticBreadcrumbs.h"
#include "platform/CancelToken.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/JsonReader.h"
#include "relay/NetworkPath.h"
#include "relay/detail/Transport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QPointer>
#include <qcoro/qcorotimer.h>

namespace {
const QString kCandidatesKey = QStringLiteral("lan.candidates.v1");

// Pings go through a session of their own: no cache, very short time-outs.
QNetworkAccessManager *probeSession()
{
    static QPointer<QNetworkAccessManager> nam;
    if (!nam)
        nam = relaydetail::newSession();
    return nam;
}

double now()
{
    return Clock::shared().uptime();
}

// The pings of one probe: the first address to answer as the host wins and
// the others are called off.
struct Race
{
    std::optional<QUrl> winner;
    std::shared_ptr<CancelToken> cancel = CancelToken::make();
};

QCoro::Task<> pingInto(std::shared_ptr<Race> race, QUrl url, QString fingerprint)
{
    const bool ok = co_await LanRouter::answers(url, fingerprint, race->cancel);
    if (ok && !race->winner) {
        race->winner = url;
        race->cancel->cancel();
    }
}

QUrl pingUrl(const QUrl &base)
{
    QUrl url = base;
    url.setPath(QStringLiteral("/lan/ping"));
    return url;
}
} // namespace

LanRouter::LanRouter(NetworkPath *path)
{
    if (path) {
        // Addresses confirmed on one network say nothing about the next:
        // every change after the first report starts the probes again,
        // before anyone acts on the change.
        m_pathContext = std::make_unique<QObject>();
        QObject::connect(
            path, &NetworkPath::measuresStale, m_pathContext.get(),
            [this](bool satisfied, const QString &, bool baseline) {
                if (satisfied && !baseline)
                    networkChanged();
            },
            Qt::DirectConnection);
    }
    if (const auto data = Defaults::shared().data(kCandidatesKey)) {
        try {
            const QJsonDocument document = QJsonDocument::fromJson(*data);
            if (document.isObject()) {
                const QJsonObject object = document.object();
                QHash<QString, Candidates> loaded;
                for (auto it = object.begin(); it != object.end(); ++it)
                    loaded.insert(it.key(),
                                  decodeJson<Candidates>(QJsonDocument(it.value().toObject()).toJson()));
                m_candidates = loaded;
            }
        } catch (const DecodingError &) {
            m_candidates.clear();
        }
    }
}

LanRouter::~LanRouter() = default;

std::shared_ptr<LanRouter> LanRouter::make(NetworkPath *path)
{
    return std::shared_ptr<LanRouter>(new LanRouter(path));
}

void LanRouter::save() const
{
    QJsonObject object;
    for (auto it = m_candidates.begin(); it != m_candidates.end(); ++it)
        object.insert(it.key(), it->toJson());
    Defaults::shared().set(kCandidatesKey, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

bool LanRouter::dueForProbe(const QString &hostID) const
{
    auto it = m_lastProbe.constFind(hostID);
    return it == m_lastProbe.constEnd() || now() - *it > probeEvery;
}

void LanRouter::update(const QString &hostID, const std::optional<Candidates> &candidates)
{
    if (!candidates) {
        m_candidates.remove(hostID);
        m_active.remove(hostID);
        save();
        return;
    }
    auto stored = m_candidates.constFind(hostID);
    if (stored == m_candidates.constEnd() || *stored != *candidates) {
        m_active.remove(hostID);
        m_lastProbe.remove(hostID);
    }
    m_candidates.insert(hostID, *candidates);
    save();
    if (m_active.contains(hostID))
        return;
    if (dueForProbe(hostID))
        startProbe(hostID);
}

QCoro::Task<std::optional<QUrl>> LanRouter::route(QString hostID)
{
    const std::shared_ptr<LanRouter> keep = shared_from_this();
    if (m_active.contains(hostID)) {
        auto confirmed = m_confirmed.constFind(hostID);
        if (confirmed != m_confirmed.constEnd() && now() - *confirmed < freshFor)
            co_return m_active.value(hostID);
        if (!m_candidates.contains(hostID)) {
            failed(hostID);
            co_return std::nullopt;
        }
        const QUrl active = m_active.value(hostID);
        const QString fingerprint = m_candidates.value(hostID).fingerprint;
        const bool ok = co_await answers(active, fingerprint);
        // Other calls ran during the ping: read the state again.
        if (!ok) {
            failed(hostID);
            co_return std::nullopt;
        }
        m_confirmed.insert(hostID, now());
        if (!m_active.contains(hostID))
            co_return std::nullopt;
        co_return m_active.value(hostID);
    }
    if (m_candidates.contains(hostID) && dueForProbe(hostID))
        startProbe(hostID);
    co_return std::nullopt;
}

void LanRouter::use(const QUrl &url, const QString &hostID)
{
    m_active.insert(hostID, url);
    m_confirmed.insert(hostID, now());
}

void LanRouter::answered(const QString &hostID)
{
    if (m_active.contains(hostID))
        m_confirmed.insert(hostID, now());
}

void LanRouter::failed(const QString &hostID)
{
    m_confirmed.remove(hostID);
    if (m_active.remove(hostID) > 0)
        DiagnosticBreadcrumbs::shared().record(QStringLiteral("lan"), QStringLiteral("lan_fallback"));
}

void LanRouter::networkChanged()
{
    m_active.clear();
    m_lastProbe.clear();
    for (auto it = m_candidates.begin(); it != m_candidates.end(); ++it)
        startProbe(it.key());
}

void LanRouter::startProbe(const QString &hostID)
{
    if (!m_candidates.contains(hostID) || m_probing.contains(hostID))
        return;
    // Finished probes are dropped as new ones start, so the list stays short.
    std::erase_if(m_tasks, [](const QCoro::Task<> &task) { return task.isReady(); });
    m_tasks.push_back(probe(shared_from_this(), hostID));
}

QCoro::Task<> LanRouter::probe(std::shared_ptr<LanRouter> router, QString hostID)
{
    const Candidates candidates = router->m_candidates.value(hostID);
    router->m_probing.insert(hostID);
    router->m_lastProbe.insert(hostID, now());
    // All addresses at once; the first that answers as this host wins,
    // wherever it stands in the list, and the others are called off.
    auto race = std::make_shared<Race>();
    std::vector<QCoro::Task<>> pings;
    for (const QString &address : candidates.addresses) {
        const QUrl url(QStringLiteral("http://%1:%2").arg(address).arg(candidates.port), QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty())
            continue;
        pings.push_back(pingInto(race, url, candidates.fingerprint));
    }
    // Once one has won, the others end at their next turn.
    for (QCoro::Task<> &ping : pings)
        co_await ping;
    const std::optional<QUrl> winner = race->winner;
    if (winner && router->m_candidates.value(hostID) == candidates) {
        router->use(*winner, hostID);
        DiagnosticBreadcrumbs::shared().record(QStringLiteral("lan"), QStringLiteral("lan_active"));
    }
    router->m_probing.remove(hostID);
    // The finished task stays in the router's list for a while: let go of
    // the router now, or the two would hold each other.
    router.reset();
}

QCoro::Task<bool> LanRouter::answers(QUrl url, QString fingerprint, std::shared_ptr<CancelToken> cancel)
{
    const QUrl ping = pingUrl(url);
    try {
        const relaydetail::PostOutcome outcome =
            co_await relaydetail::get(probeSession(), ping, pingTimeout, 4096, pingLimit, cancel);
        co_return outcome.status == 200 && QString::fromUtf8(outcome.body) == fingerprint;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<> LanRouter::settle()
{
    for (auto &task : m_tasks)
        if (!task.isReady())
            co_await task;
}
