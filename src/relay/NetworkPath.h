#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QObject;

// The machine's network path, for the relay prober, the LAN router and
// everyone else that must act when it changes: after a change, measures of
// relay bases and confirmed LAN addresses may no longer hold, and streams
// opened on the old network may hang. It comes from Qt's network
// information where a backend answers, and otherwise from a look at the
// machine's interfaces every few seconds.
namespace NetworkPath {
// Starts watching, once per process, on the application's thread; the
// current path is the first report. Without an application object nothing
// is ever reported.
void watch();

// One report of the path: `satisfied` when some network is usable, then
// `signature` names it (its transport, or its interfaces). Every report goes
// first to what keeps measures of the network, then to every listener.
void report(bool satisfied, const QString &signature);

// Hands every report, the first one included (`baseline` is true for it), to
// `listener` before any listener of `listen`, for the life of the process:
// what keeps measures of the network (the relay prober, the LAN router) drops
// them before anyone acts on the change. Safe from any thread and from static
// initialisation; told on the application's thread.
void listenFirst(std::function<void(bool satisfied, const QString &signature, bool baseline)> listener);

// One look at the interfaces, without a network-information backend: the
// names of those that are up, running and not loopback. Reported only when
// it differs from the look before, as the path "usable" while any is there
// and named by the names joined with ",".
void observeInterfaces(const QStringList &usable);

struct Path
{
    bool satisfied = false;
    QString signature;
    bool operator==(const Path &) const = default;
};
// The path last reported, if any: where a new listener starts from.
std::optional<Path> current();

// Hands every later report to `listener` on the application's thread, for
// as long as `context` lives: the outbox wakes its waiting prompts on them.
void listen(QObject *context, std::function<void(bool satisfied)> listener);
// As above, with the path's signature: the conversation's stream starts
// again when it names another network.
void listen(QObject *context, std::function<void(bool satisfied, const QString &signature)> listener);

// Forgets the baseline (tests).
void resetForTesting();
} // namespace NetworkPath
