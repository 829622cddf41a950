// Whether a screen reader runs, as the desktop's accessibility bus launcher
// says it, on a session bus of the test's own: nothing without a launcher,
// nothing while accessibility is merely on, and the launcher's
// "ScreenReaderEnabled" followed as a screen reader starts and stops.
#include "platform/ScreenReader.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

namespace testscreenreader {

namespace {
// Sets one of the launcher's status properties, starting the launcher as a
// desktop's first accessibility client does.
bool setStatus(const QString &property, bool value)
{
    QDBusMessage set = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    set << QStringLiteral("org.a11y.Status") << property << QVariant::fromValue(QDBusVariant(value));
    const QDBusMessage reply = QDBusConnection::sessionBus().call(set, QDBus::Block, 30000);
    if (reply.type() == QDBusMessage::ErrorMessage)
        qWarning() << reply.errorName() << reply.errorMessage();
    return reply.type() == QDBusMessage::ReplyMessage;
}
} // namespace

class TestScreenReader : public QObject
{
    Q_OBJECT

    QProcess m_bus;

private slots:
    void initTestCase()
    {
        // A session bus of the test's own, named before anything connects.
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                     QStringLiteral("--print-address=1")});
        QVERIFY2(m_bus.waitForStarted(), "dbus-daemon is not installed");
        QTRY_VERIFY_WITH_TIMEOUT(m_bus.canReadLine(), 30000);
        const QByteArray address = m_bus.readLine().trimmed();
        QVERIFY(!address.isEmpty());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }

    void cleanupTestCase()
    {
        m_bus.terminate();
        QVERIFY(m_bus.waitForFinished());
    }

    void followsTheLaunchersStatus()
    {
        // No launcher yet: no screen reader, and none is started to ask.
        ScreenReader &reader = ScreenReader::shared();
        QSignalSpy changes(&reader, &ScreenReader::runningChanged);
        // The bus answers in order: once it has answered this, the reader's
        // own question has had its answer.
        QVERIFY(
            !QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.a11y.Bus")));
        QCoreApplication::processEvents();
        QVERIFY(!reader.running());

        // Accessibility on, as the desktop's own tools switch it on: still
        // no one reads the screen.
        // The launcher announces a change before it answers the change.
        QVERIFY(setStatus(QStringLiteral("IsEnabled"), true));
        QCoreApplication::processEvents();
        QVERIFY(!reader.running());
        QCOMPARE(changes.size(), 0);

        // A screen reader starts, then stops.
        QVERIFY(setStatus(QStringLiteral("ScreenReaderEnabled"), true));
        QTRY_VERIFY_WITH_TIMEOUT(reader.running(), 10000);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.first().first().toBool(), true);
        QVERIFY(setStatus(QStringLiteral("ScreenReaderEnabled"), false));
        QTRY_VERIFY_WITH_TIMEOUT(!reader.running(), 10000);
        QCOMPARE(changes.size(), 2);
    }
};

} // namespace testscreenreader

QTEST_MAIN(testscreenreader::TestScreenReader)
#include "TestScreenReader.moc"
