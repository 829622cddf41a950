/*
 * Follows the launcher's ScreenReaderEnabled status over the session bus. The constructor
 * subscribes to the launcher's property changes and then asks once. Answers from both the question
 * and the changes go through setRunning, which emits runningChanged only when the value flips.
 */
#include "platform/ScreenReader.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {
const QString launcherService = QStringLiteral("org.a11y.Bus");
const QString launcherPath = QStringLiteral("/org/a11y/bus");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString statusInterface = QStringLiteral("org.a11y.Status");
const QString screenReaderProperty = QStringLiteral("ScreenReaderEnabled");
} // namespace

ScreenReader &ScreenReader::shared()
{
    static ScreenReader reader;
    return reader;
}

ScreenReader::ScreenReader()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // With no session bus, nothing is subscribed or asked, and running() stays false for the whole
    // run.
    if (!bus.isConnected())
        return;
    // The subscription comes before the first Get is sent, so a change signalled after that
    // question still arrives.
    bus.connect(launcherService, launcherPath, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                SLOT(statusChanged(QString, QVariantMap, QStringList)));
    read();
}

void ScreenReader::read()
{
    QDBusMessage ask = QDBusMessage::createMethodCall(launcherService, launcherPath, propertiesInterface,
                                                      QStringLiteral("Get"));
    ask << statusInterface << screenReaderProperty;
    // A launcher that is not running has no screen reader to report: it is
    // not started for the question.
    ask.setAutoStartService(false);
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        // A failed reply, such as no launcher or no such property, leaves the last known value as
        // it is.
        if (!reply.isError())
            setRunning(reply.value().variant().toBool());
    });
}

void ScreenReader::statusChanged(const QString &interface, const QVariantMap &changed,
                                 const QStringList &invalidated)
{
    if (interface != statusInterface)
        return;
    // A change that carries the new value is taken as it is. One that only marks the value
    // invalidated is asked for again, not taken as off.
    if (const auto found = changed.constFind(screenReaderProperty); found != changed.cend())
        setRunning(found->toBool());
    else if (invalidated.contains(screenReaderProperty))
        read();
}

void ScreenReader::setRunning(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    emit runningChanged(running);
}
