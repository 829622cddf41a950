#include "relay/NetworkPath.h"

#include "relay/LanRouter.h"
#include "relay/RelayProbe.h"

#include <QCoreApplication>
#include <QMetaEnum>
#include <QNetworkInformation>
#include <QPointer>
#include <QThread>
#include <atomic>

namespace {
std::atomic_bool watching = false;
bool reported = false; // on the application's thread only

struct Listener
{
    QPointer<QObject> context;
    std::function<void(bool)> call;
};
QList<Listener> &listeners() // on the application's thread only
{
    static QList<Listener> list;
    return list;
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

void startOnThisThread()
{
    QNetworkInformation *information = QNetworkInformation::instance();
    if (!information && QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        information = QNetworkInformation::instance();
    if (!information)
        return;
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
    RelayProbe::shared().pathChanged(satisfied, signature);
    if (satisfied && !first)
        LanRouter::shared().networkChanged();
    QList<Listener> &list = listeners();
    list.removeIf([](const Listener &listener) { return !listener.context; });
    // A listener may add another while it is told.
    const QList<Listener> told = list;
    for (const Listener &listener : told)
        if (listener.context)
            listener.call(satisfied);
}

void listen(QObject *context, std::function<void(bool satisfied)> listener)
{
    listeners().append(Listener{context, std::move(listener)});
}

void resetForTesting()
{
    reported = false;
}
} // namespace NetworkPath
