/*
 * Watches the local host while the application runs: a loop runs the caller's pass every few
 * seconds once the workspace is ready, and network watching emits pathChanged when the set of
 * usable interfaces changes or the computer wakes. Readings become a signature string compared
 * with the last one kept in the object. Network-change reports to the host's relay endpoint carry
 * the current proxy, which becomes the known proxy, and failures are swallowed.
 */
#include "host-service/HostMonitor.h"

#include "host-client/HostClient.h"
#include "host-service/HostRuntime.h"
#include "host-service/LocalHostWorkspace.h"
#include "host-service/detail/HostRequests.h"
#include "platform/Clock.h"

#include <QDBusConnection>
#include <QJsonObject>
#include <QNetworkInformation>
#include <QNetworkInterface>
#include <QTimer>

// Starts from the current proxy, so proxyChanged is false until the session's proxy actually
// differs.
HostMonitor::HostMonitor(QObject *parent) : QObject(parent), m_knownProxy(HostRuntime::systemProxy()) {}

HostMonitor::~HostMonitor() = default;

bool HostMonitor::start(LocalHostWorkspace *workspace, Pass pass)
{
    if (m_started)
        return false;
    m_started = true;
    m_pass = std::move(pass);
    watchNetwork();
    // The loop coroutine is not awaited; it runs on its own and holds only a QPointer so it can
    // notice this object's destruction.
    loop(QPointer<HostMonitor>(this), workspace);
    return true;
}

QCoro::Task<> HostMonitor::loop(QPointer<HostMonitor> self, LocalHostWorkspace *workspace)
{
    for (;;) {
        if (!self)
            co_return;
        if (!workspace->ready()) {
            co_await Clock::shared().sleep(1);
            continue;
        }
        // The pass is awaited, so passes never overlap and the 4 s pause counts from the end of
        // each one.
        co_await self->m_pass();
        if (!self)
            co_return;
        // After each sleep the loop returns to the top, which checks the QPointer again before
        // touching the object.
        co_await Clock::shared().sleep(4);
    }
}

// ---- The network path ----------------------------------------------------------

QString HostMonitor::pathSignature(bool satisfied, const QStringList &interfaces)
{
    return satisfied ? interfaces.join(u',') : QString();
}

bool HostMonitor::pathChangeReported(const std::optional<QString> &last, const QString &signature)
{
    // The first reading (no last) and an offline reading (empty signature) never report. Going
    // from "eth0" to "" and back to "eth0" reports on the return, since "" was stored as last.
    return !signature.isEmpty() && last && *last != signature;
}

void HostMonitor::observePath(const QString &signature)
{
    const bool report = pathChangeReported(m_lastSignature, signature);
    // The signature is stored even when not reported, so an empty one still counts as the previous
    // reading.
    m_lastSignature = signature;
    if (report)
        emit pathChanged();
}

void HostMonitor::watchNetwork()
{
    // Interface changes: from the system's reachability backend where one
    // exists, and a light poll of the interfaces otherwise.
    if (QNetworkInformation::loadDefaultBackend() && QNetworkInformation::instance())
        connect(QNetworkInformation::instance(), &QNetworkInformation::reachabilityChanged, this,
                &HostMonitor::readPath);
    // The 5 s poll runs whether or not a reachability backend loaded; both call readPath.
    auto *poll = new QTimer(this);
    poll->setInterval(5000);
    connect(poll, &QTimer::timeout, this, &HostMonitor::readPath);
    poll->start();
    // An immediate reading sets the first signature, so only later changes are reported.
    readPath();
    // Waking from sleep always reports: the relay connection is likely gone.
    QDBusConnection::systemBus().connect(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
        SLOT(onPrepareForSleep(bool)));
}

// Connected by its signature string over D-Bus; the login manager sends false on wake-up, which
// always reports regardless of the signature.
void HostMonitor::onPrepareForSleep(bool sleeping)
{
    if (!sleeping)
        emit pathChanged();
}

void HostMonitor::readPath()
{
    QStringList names;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        const auto flags = interface.flags();
        // Only interfaces that are up, running and not loopback count, in the order the system
        // lists them.
        if (flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning) &&
            !flags.testFlag(QNetworkInterface::IsLoopBack))
            names.append(interface.name());
    }
    bool satisfied = !names.isEmpty();
    // A backend that says Disconnected makes the path unusable even with interfaces up, giving an
    // empty signature.
    if (auto *info = QNetworkInformation::instance())
        satisfied = satisfied && info->reachability() != QNetworkInformation::Reachability::Disconnected;
    observePath(pathSignature(satisfied, names));
}

// ---- Reports to the host --------------------------------------------------------

bool HostMonitor::proxyChanged() const
{
    return HostRuntime::systemProxy() != m_knownProxy;
}

void HostMonitor::reportNetworkChange(Pairing pairing)
{
    // The proxy counts as reported before the request goes out, so a failed report does not make
    // proxyChanged true again.
    m_knownProxy = HostRuntime::systemProxy();
    const QJsonObject body{
        {QStringLiteral("action"), QStringLiteral("network-changed")},
        {QStringLiteral("proxy"), m_knownProxy ? QJsonValue(*m_knownProxy) : QJsonValue()}};
    // The report runs without being awaited; pairing and body live in the coroutine's frame.
    sendReport(std::move(pairing), body);
}

QCoro::Task<> HostMonitor::sendReport(Pairing pairing, QJsonObject body)
{
    try {
        // Any failure is swallowed so the fire-and-forget coroutine never throws.
        co_await HostClient(std::move(pairing)).request(apiPath("relay"), jsonOptions("POST", body));
    } catch (...) {
        // The next change, wake-up or proxy change reports again.
    }
}
