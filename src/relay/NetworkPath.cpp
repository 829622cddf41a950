#include "relay/NetworkPath.h"

#include <QCoreApplication>
#include <QMetaEnum>
#include <QMutex>
#include <QNetworkInformation>
#include <QNetworkInterface>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <atomic>

namespace {
// How often the interfaces are looked at where no backend reports changes:
// a handful of system calls, as the remote connection's own watch does.
constexpr int kInterfacePollMilliseconds = 5000;

std::atomic_bool watching = false;
// On the application's thread only:
bool reported = false;
std::optional<NetworkPath::Path> lastPath;
std::optional<QStringList> lastInterfaces;

struct Listener
{
    QPointer<QObject> context;
    std::function<void(bool, const QString &)> call;
};
QList<Listener> &listeners() // on the application's thread only
{
    static QList<Listener> list;
    return list;
}

using FirstListener = std::function<void(bool, const QString &, bool)>;
struct FirstListeners
{
    QMutex lock;
    QList<FirstListener> list;
};
FirstListeners &firstListeners()
{
    static FirstListeners first;
    return first;
}

// Reports the path as the network information has it now. A backend that
// cannot tell reachability yet says nothing.
void reportCurrent(const QNetworkInformation *information)
{
    const auto reachability = information->reachability();
    if (reachability == QNetworkInformation::Reachability::Unknown)
        return;
    const bool satisfied = reachability != QNetworkInformation::Reachability::Disconnected;
    const char *medium = QMetaEnum::fromType<QNetworkInformation::TransportMedium>().valueToKey(
        int(information->transportMedium()));
    NetworkPath::report(satisfied, QString::fromLatin1(medium ? medium : "Unknown"));
}

void readInterfaces()
{
    QStringList usable;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        const auto flags = interface.flags();
        if (flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning) &&
            !flags.testFlag(QNetworkInterface::IsLoopBack))
            usable.append(interface.name());
    }
    NetworkPath::observeInterfaces(usable);
}

void startOnThisThread()
{
    QNetworkInformation *information = QNetworkInformation::instance();
    if (!information && QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        information = QNetworkInformation::instance();
    if (!information) {
        // No backend (no network manager on the machine, or none of Qt's
        // plugins installed): the interfaces tell when the network changes.
        auto *poll = new QTimer(QCoreApplication::instance());
        poll->setInterval(kInterfacePollMilliseconds);
        QObject::connect(poll, &QTimer::timeout, poll, &readInterfaces);
        poll->start();
        readInterfaces();
        return;
    }
    QObject::connect(information, &QNetworkInformation::reachabilityChanged, information,
                     [information] { reportCurrent(information); });
    QObject::connect(information, &QNetworkInformation::transportMediumChanged, information,
                     [information] { reportCurrent(information); });
    reportCurrent(information);
}
} // namespace

namespace NetworkPath {
void watch()
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || watching.exchange(true))
        return;
    if (QThread::currentThread() == application->thread())
        startOnThisThread();
    else
        QMetaObject::invokeMethod(application, &startOnThisThread, Qt::QueuedConnection);
}

void report(bool satisfied, const QString &signature)
{
    const bool first = !reported;
    reported = true;
    lastPath = Path{satisfied, signature};
    QList<FirstListener> keepers;
    {
        FirstListeners &all = firstListeners();
        QMutexLocker lock(&all.lock);
        keepers = all.list;
    }
    for (const FirstListener &keeper : keepers)
        keeper(satisfied, signature, first);
    QList<Listener> &list = listeners();
    list.removeIf([](const Listener &listener) { return !listener.context; });
    // A listener may add another while it is told.
    const QList<Listener> told = list;
    for (const Listener &listener : told)
        if (listener.context)
            listener.call(satisfied, signature);
}

void observeInterfaces(const QStringList &usable)
{
    if (lastInterfaces == usable)
        return;
    lastInterfaces = usable;
    report(!usable.isEmpty(), usable.join(u','));
}

std::optional<Path> current()
{
    return lastPath;
}

void listenFirst(std::function<void(bool satisfied, const QString &signature, bool baseline)> listener)
{
    FirstListeners &keepers = firstListeners();
    QMutexLocker lock(&keepers.lock);
    keepers.list.append(std::move(listener));
}

void listen(QObject *context, std::function<void(bool satisfied)> listener)
{
    listeners().append(Listener{
        context, [listener = std::move(listener)](bool satisfied, const QString &) { listener(satisfied); }});
}

void listen(QObject *context, std::function<void(bool satisfied, const QString &signature)> listener)
{
    listeners().append(Listener{context, std::move(listener)});
}

void resetForTesting()
{
    reported = false;
}
} // namespace NetworkPath
