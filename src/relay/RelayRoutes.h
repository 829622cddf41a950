#pragma once

#include "model/RelayChannel.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QUrl>
#include <memory>
#include <optional>

// The relay bases this application knows, in preference order:
// VIRUREVOR_KNOWN_RELAYS (comma-separated; replaces the built-in ones even
// when it yields none) or the two built-in bases.
namespace KnownRelays {
QList<QUrl> bases();
// The list a value of VIRUREVOR_KNOWN_RELAYS gives.
QList<QUrl> parse(const QString &value);
// Reads the environment again (tests change it between cases).
void reload();
// The known base that `url` lies on (scheme, host and port), if any.
std::optional<QUrl> base(const QUrl &url);
// `<base>/h/<host id>`.
QUrl address(const QUrl &base, const QString &hostID);
// The two built-in bases, the main relay first, whatever the environment says.
QList<QUrl> builtIn();
} // namespace KnownRelays

// Which relay base each host is reached through, and what each base measured
// (latency of small requests, throughput of large ones). Routes and measures
// are stored in the preferences; a measure counts for 900 seconds. Safe from
// any thread.
class RelayRoutes final
{
public:
    struct Measure
    {
        std::optional<double> latency;    // seconds to the first byte
        std::optional<double> throughput; // request bytes per second to the first byte
        QDateTime at;
        bool operator==(const Measure &) const = default;
    };

    static constexpr double switchMargin = 0.7;
    static constexpr double measureLifetime = 900;
    static constexpr qint64 smallBytes = 65536;
    static constexpr qint64 bulkBytes = 262144;
    static constexpr double searchPause = 15;

    // Reads and writes the shared preferences.
    RelayRoutes();

    QUrl address(const RelayChannel &channel, const QUrl &pairedAt, qint64 bytes);
    std::optional<QUrl> current(const RelayChannel &channel, const QUrl &pairedAt);
    QList<QUrl> alternates(const RelayChannel &channel, const QUrl &pairedAt,
                           const std::optional<QUrl> &failed);
    void notFound(const QString &hostID);
    void found(const QUrl &address, const QString &hostID);
    void choose(const QUrl &address, const QString &hostID);
    QList<QUrl> others(const RelayChannel &channel, const QUrl &pairedAt);
    void record(const QUrl &address, qint64 bytes, double firstByte);
    void failed(const QUrl &address);
    void forgetMeasures();

    QHash<QString, QString> routes() const;
    QHash<QString, Measure> measures() const;

private:
    std::optional<Measure> fresh(const QUrl &base) const;
    std::optional<double> cost(const QUrl &base, qint64 bytes) const;
    std::optional<QUrl> currentBase(const QString &hostID, const QUrl &pairedAt) const;
    std::optional<QUrl> faster(const QUrl &current, qint64 bytes) const;
    void saveRoutes(const QHash<QString, QString> &routes);
    void saveMeasures();

    mutable QMutex m_lock;
    QHash<QString, QString> m_routes;
    QHash<QString, Measure> m_measures;
    QHash<QString, QDateTime> m_searched;
};
