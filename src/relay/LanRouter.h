#pragma once

#include "model/LanCandidates.h"

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class CancelToken;
class NetworkPath;
class QNetworkAccessManager;
class QObject;

// Which hosts can be reached straight over the local network. Hosts report
// their LAN candidates in the bootstrap reply; the router probes them in the
// background and answers each sealed request at once with a confirmed LAN
// base URL or none (then the relay is used). It never delays a request to
// probe. Every usable report of the network path it follows after the first
// starts the probes again. Lives on the main thread; only the candidates are
// stored.
class LanRouter final : public std::enable_shared_from_this<LanRouter>
{
public:
    // What a host reports under "lan" in its bootstrap reply.
    using Candidates = LanCandidates;

    static constexpr double freshFor = 5;       // seconds a confirmation lasts
    static constexpr double probeEvery = 30;    // seconds between probes of a host
    static constexpr double pingTimeout = 0.25; // seconds of silence a ping waits
    static constexpr double pingLimit = 0.6;    // seconds a whole ping may take

    ~LanRouter();
    LanRouter(const LanRouter &) = delete;
    LanRouter &operator=(const LanRouter &) = delete;

    // A router over the current shared preferences, following `path` when
    // given. Probes in flight hold the router, so it is always shared.
    static std::shared_ptr<LanRouter> make(NetworkPath *path = nullptr);

    void update(const QString &hostID, const std::optional<Candidates> &candidates);
    QCoro::Task<std::optional<QUrl>> route(QString hostID);
    void use(const QUrl &url, const QString &hostID);
    void answered(const QString &hostID);
    void failed(const QString &hostID);
    void networkChanged();

    // Whether `url` answers its ping with exactly this fingerprint; false
    // once `cancel` is set.
    static QCoro::Task<bool> answers(QUrl url, QString fingerprint,
                                     std::shared_ptr<CancelToken> cancel = nullptr);

    std::optional<QUrl> active(const QString &hostID) const
    {
        return m_active.contains(hostID) ? std::optional(m_active.value(hostID)) : std::nullopt;
    }
    bool probing(const QString &hostID) const { return m_probing.contains(hostID); }
    // Completes when the probes started so far have ended (tests).
    QCoro::Task<> settle();

private:
    explicit LanRouter(NetworkPath *path);
    void startProbe(const QString &hostID);
    // Holds the router while it runs, so that a router let go of meanwhile
    // is never used after its end.
    static QCoro::Task<> probe(std::shared_ptr<LanRouter> router, QString hostID);
    bool dueForProbe(const QString &hostID) const;
    void save() const;

    QHash<QString, Candidates> m_candidates;
    QHash<QString, QUrl> m_active;
    QHash<QString, double> m_confirmed;
    QHash<QString, double> m_lastProbe;
    QSet<QString> m_probing;
    std::vector<QCoro::Task<>> m_tasks;
    // Ends the router's following of its path with the router.
    std::unique_ptr<QObject> m_pathContext;
};
