#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <optional>

// The machine's network path, for the relay prober, the LAN router and
// everyone else that must act when it changes: after a change, measures of
// relay bases and confirmed LAN addresses may no longer hold, and streams
// opened on the old network may hang. Once watched, it comes from Qt's
// network information where a backend answers, and otherwise from a look at
// the machine's interfaces every few seconds. The application makes one and
// hands it to what follows it; a path nobody watches hears only what it is
// told (tests report their own). Lives on the application's thread.
class NetworkPath final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NetworkPath)
public:
    struct Path
    {
        bool satisfied = false;
        QString signature;
        bool operator==(const Path &) const = default;
    };

    explicit NetworkPath(QObject *parent = nullptr);
    ~NetworkPath() override;

    // Starts watching the machine, once, on the path's thread; the current
    // path is the first report. Safe from any thread. Without an
    // application object nothing is ever reported.
    void watch();

    // One report of the path: `satisfied` when some network is usable, then
    // `signature` names it (its transport, or its interfaces). Every report
    // goes first to what keeps measures of the network (measuresStale), then
    // to every listener (reported).
    void report(bool satisfied, const QString &signature);

    // One look at the interfaces, without a network-information backend: the
    // names of those that are up, running and not loopback. Reported only
    // when it differs from the look before, as the path "usable" while any
    // is there and named by the names joined with ",".
    void observeInterfaces(const QStringList &usable);

    // The path last reported, if any: where a new listener starts from.
    std::optional<Path> current() const { return m_last; }

signals:
    // Every report, the first one included (`baseline` is true for it),
    // before `reported`: what keeps measures of the network (the relay
    // prober, the LAN router) drops them before anyone acts on the change.
    void measuresStale(bool satisfied, const QString &signature, bool baseline);
    // Every report, after the keepers of measures: the outbox wakes its
    // waiting prompts on them, a conversation's stream starts again when the
    // signature names another network.
    void reported(bool satisfied, const QString &signature);

private:
    void startOnThisThread();
    void readInterfaces();

    std::atomic_bool m_watching = false;
    std::optional<Path> m_last;
    std::optional<QStringList> m_lastInterfaces;
};
