#include "TestEnvironment.h"
#include "relay/NetworkPath.h"

#include <QCoreApplication>
#include <QNetworkInformation>
#include <QNetworkInterface>
#include <QTest>

namespace testnetworkpathinterfaces {

// Where Qt's network information has no backend (no network manager, or no
// plugin for it, as on the build machines), the path still changes with
// the machine's interfaces.
class TestNetworkPathInterfaces final : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_environment;
    NetworkPath m_path;
    QStringList m_reports; // "usable: <signature>" or "unusable: <signature>"

private slots:
    void initTestCase()
    {
        // No plugins at all: no network-information backend can load.
        QCoreApplication::setLibraryPaths({});
        m_environment = std::make_unique<TestEnvironment>();
        connect(&m_path, &NetworkPath::reported, this, [this](bool satisfied, const QString &signature) {
            m_reports.append((satisfied ? u"usable: "_qs : u"unusable: "_qs) + signature);
        });
    }

    // The watch looks at the interfaces at once: the path is known from the
    // start, as the interfaces up, running and not loopback name it.
    void theFirstLookIsThePath()
    {
        m_path.watch();
        QVERIFY(!QNetworkInformation::instance());
        QStringList usable;
        for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
            if (interface.flags().testFlags(QNetworkInterface::IsUp | QNetworkInterface::IsRunning) &&
                !interface.flags().testFlag(QNetworkInterface::IsLoopBack))
                usable.append(interface.name());
        }
        QCOMPARE(m_path.current(), std::optional(NetworkPath::Path{!usable.isEmpty(), usable.join(u',')}));
    }

    // A look is reported only when it differs from the one before: the
    // looks every few seconds must not tell the LAN router of a change each
    // time (it drops the addresses it confirmed).
    void looksAreReportedWhenTheyChange()
    {
        m_reports.clear();
        const QList<QStringList> looks{
            {u"test-eth0"_qs},
            {u"test-eth0"_qs},
            {u"test-eth0"_qs, u"test-tun0"_qs},
            {u"test-tun0"_qs, u"test-eth0"_qs},
            {},
            {},
            {u"test-wlan0"_qs},
        };
        for (const QStringList &look : looks)
            m_path.observeInterfaces(look);
        const QStringList expected{
            u"usable: test-eth0"_qs, u"usable: test-eth0,test-tun0"_qs, u"usable: test-tun0,test-eth0"_qs,
            u"unusable: "_qs,        u"usable: test-wlan0"_qs,
        };
        QCOMPARE(m_reports, expected);
        QCOMPARE(m_path.current(), std::optional(NetworkPath::Path{true, u"test-wlan0"_qs}));
    }

    void cleanupTestCase() { m_environment.reset(); }
};

} // namespace testnetworkpathinterfaces

QTEST_GUILESS_MAIN(testnetworkpathinterfaces::TestNetworkPathInterfaces)
#include "TestNetworkPathInterfaces.moc"
