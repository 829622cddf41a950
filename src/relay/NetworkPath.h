#pragma once

#include <QString>
#include <functional>

class QObject;

// The machine's network path as Qt's network information reports it, for
// the relay prober and the LAN router: after a change, measures of relay
// bases and confirmed LAN addresses may no longer hold.
namespace NetworkPath {
// Starts watching, once per process, on the application's thread; the
// current path is the first report. Without an application object or a
// network-information backend nothing is ever reported.
void watch();

// One report of the path: `satisfied` when some network is usable, then
// `signature` names its transport. The first report only sets the baseline;
// later ones tell the prober (which acts on changes of the signature) and,
// when satisfied, the LAN router.
void report(bool satisfied, const QString &signature);

// Hands every later report to `listener` on the application's thread, for
// as long as `context` lives: the outbox wakes its waiting prompts on them.
void listen(QObject *context, std::function<void(bool satisfied)> listener);

// Forgets the baseline (tests).
void resetForTesting();
} // namespace NetworkPath
