#include "relay/NetworkPath.h"

#include <QCoreApplication>
#include <QMetaEnum>
#include <QNetworkInformation>
#include <QNetworkInterface>
#include <QThread>
#include <QTimer>

namespace {
// How often the interfaces are looked at where no backend reports changes:
// a handful of system calls, as the remote connection's own watch does.
constexpr int kInterfacePollMilliseconds = 5000;
} // namespace

NetworkPath::NetworkPath(QObject *parent) : QObject(parent) {}

NetworkPath::~NetworkPath() = default;

void NetworkPath::watch()
{
    if (!QCoreApplication::instance() || m_watching.exchange(true))
        return;
    if (QThread::currentThread() == thread())
        startOnThisThread();
    else
        QMetaObject::invokeMethod(this, &NetworkPath::startOnThisThread, Qt::QueuedConnection);
}

void NetworkPath::startOnThisThread()
{
    QNetworkInformation *information = QNetworkInformation::instance();
    if (!information && QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        information = QNetworkInformation::instance();
    if (!information) {
        // No backend (no network manager on the machine, or none of Qt's
        // plugins installed): the interfaces tell when the network changes.
        auto *poll = new QTimer(this);
        poll->setInterval(kInterfacePollMilliseconds);
        connect(poll, &QTimer::timeout, this, &NetworkPath::readInterfaces);
        poll->start();
        readInterfaces();
        return;
    }
    // Reports the path as the network information has it now. A backend
    // that cannot tell reachability yet says nothing.
    const auto reportCurrent = [this, information] {
        const auto reachability = information->reachability();
        if (reachability == QNetworkInformation::Reachability::Unknown)
            return;
        const bool satisfied = reachability != QNetworkInformation::Reachability::Disconnected;
        const char *medium = QMetaEnum::fromType<QNetworkInformation::TransportMedium>().valueToKey(
            int(information->transportMedium()));
        report(satisfied, QString::fromLatin1(medium ? medium : "Unknown"));
    };
    connect(information, &QNetworkInformation::reachabilityChanged, this, reportCurrent);
    connect(information, &QNetworkInformation::transportMediumChanged, this, reportCurrent);
    reportCurrent();
}

void NetworkPath::readInterfaces()
{
    QStringList usable;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        const auto flags = interface.flags();
        if (flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning) &&
            !flags.testFlag(QNetworkInterface::IsLoopBack))
            usable.append(interface.name());
    }
    observeInterfaces(usable);
}

void NetworkPath::report(bool satisfied, const QString &signature)
{
    const bool first = !m_last.has_value();
    m_last = Path{satisfied, signature};
    emit measuresStale(satisfied, signature, first);
    emit reported(satisfied, signature);
}

void NetworkPath::observeInterfaces(const QStringList &usable)
{
    if (m_lastInterfaces == usable)
        return;
    m_lastInterfaces = usable;
    report(!usable.isEmpty(), usable.join(u','));
}
