#pragma once

#include "model/Pairing.h"

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QUrl>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class NetworkPath;
class RelayRoutes;
class QNetworkAccessManager;
class QObject;

// Keeps the measures of the relay bases that a host does not use fresh, so
// route choice can move the host to a faster one: every relayed pairing is
// remembered, and each other known base is probed with one small sealed
// request at most once a minute, and at once after the network path it
// follows changed. Safe from any thread; probes run as tasks on the main
// thread.
class RelayProbe final
{
public:
    static constexpr double probeEvery = 60;
    static constexpr double probeTimeout = 10;
    static constexpr double warmUpTimeout = 8;

    // Keeps the measures in `routes`; follows `path` from its next report on
    // (none: no network changes).
    explicit RelayProbe(std::shared_ptr<RelayRoutes> routes, NetworkPath *path = nullptr);
    ~RelayProbe();
    Q_DISABLE_COPY_MOVE(RelayProbe)

    // The HTTP session probes and warm-ups go through: the host client's
    // shared one once a sealed exchange has handed it, so that a warm-up
    // opens the very connection the next request takes; a session of the
    // prober's own until then.
    void useSession(QNetworkAccessManager *session);

    void remember(const Pairing &pairing);
    void probe(bool force);
    // The network path changed: `signature` names the interfaces of a
    // satisfied path, or is "offline". The first report sets the baseline.
    void pathChanged(bool satisfied, const QString &signature);

    // Opens the connection to the relay the host is about to use.
    void preconnect(const Pairing &pairing);

    // Completes when the probes started so far have ended (tests).
    QCoro::Task<> settle();

private:
    QNetworkAccessManager *session();
    // One sealed probe of the pairing's host through `base`; never throws.
    // Holds the routes it measures into, not the prober.
    static QCoro::Task<> probeRelay(QNetworkAccessManager *session, std::shared_ptr<RelayRoutes> routes,
                                    Pairing pairing, QUrl base);

    const std::shared_ptr<RelayRoutes> m_routes;
    QPointer<QNetworkAccessManager> m_session;
    // Ends the prober's following of its path with the prober.
    std::unique_ptr<QObject> m_pathContext;
    QMutex m_lock;
    QHash<QString, Pairing> m_pairings;
    QHash<QString, QDateTime> m_probed;
    std::optional<QString> m_lastPath;
    std::vector<QCoro::Task<>> m_tasks;
};
