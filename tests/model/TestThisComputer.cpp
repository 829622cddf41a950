// Which saved hosts are this computer's: the one rule that the settings
// screen, the diagnostics, the sidebar's footer and the host update all
// follow, over the ways one address can be written.
#include "model/HostAddress.h"
#include "model/Pairing.h"

#include <QTest>

namespace testthiscomputer {

namespace {
// Builds a relay channel with fixed field values. oneAddressWrittenManyWays attaches it to a
// pairing to mark that pairing as relayed.
RelayChannel thisComputerChannel()
{
    return RelayChannel{QStringLiteral("h1"), QByteArray(16, 'd'), QByteArray(32, 'q'), QByteArray(32, 'r')};
}
} // namespace

class TestThisComputer : public QObject
{
    Q_OBJECT

private slots:
    void oneAddressWrittenManyWays_data()
    {
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("relayed");
        QTest::addColumn<bool>("thisComputer");
        const QString local = QStringLiteral("http://127.0.0.1:43117");
        QTest::newRow("the local address itself") << local << local << false << true;
        QTest::newRow("a trailing slash") << local << "http://127.0.0.1:43117/" << false << true;
        QTest::newRow("upper-case scheme and host") << local << "HTTP://LOCALHOST:43117" << false << true;
        QTest::newRow("localhost") << local << "http://localhost:43117" << false << true;
        QTest::newRow("the IPv6 loopback") << local << "http://[::1]:43117" << false << true;
        QTest::newRow("localhost the other way round") << "http://localhost:43117"
                                                       << "http://127.0.0.1:43117/" << false << true;
        QTest::newRow("another port") << local << "http://127.0.0.1:5000" << false << false;
        // A missing port means http's 80, which is not 43117.
        QTest::newRow("no port: the scheme's default, not the host server's")
            << local << "http://127.0.0.1" << false << false;
        QTest::newRow("https on the same port") << local << "https://127.0.0.1:43117" << false << false;
        QTest::newRow("a path") << local << "http://127.0.0.1:43117/other" << false << false;
        QTest::newRow("another computer") << local << "http://studio.lan:43117" << false << false;
        QTest::newRow("a loopback address that is not one of the names")
            << local << "http://127.0.0.2:43117" << false << false;
        // This row and the next check that an explicit :80 and an omitted port compare equal,
        // whichever of the two addresses writes it out.
        QTest::newRow("the default port written out") << "http://127.0.0.1"
                                                      << "http://127.0.0.1:80/" << false << true;
        QTest::newRow("the default port left out") << "http://127.0.0.1:80"
                                                   << "http://localhost" << false << true;
        QTest::newRow("a moved host server port") << "http://127.0.0.1:5000"
                                                  << "http://127.0.0.1:5000/" << false << true;
        // A relayed pairing is never this computer, even when its address is exactly the local
        // one.
        QTest::newRow("relayed, whatever its address") << local << local << true << false;
        // An empty string gives an empty QUrl, which matches no local address.
        QTest::newRow("no address") << local << "" << false << false;
    }
    void oneAddressWrittenManyWays()
    {
        QFETCH(QString, local);
        QFETCH(QString, address);
        QFETCH(bool, relayed);
        QFETCH(bool, thisComputer);
        Pairing pairing(QUrl(address), QStringLiteral("token"));
        // Only relayed rows get a relay channel; in all other rows the relay stays unset.
        if (relayed)
            pairing.relay = thisComputerChannel();
        QCOMPARE(hostaddress::isThisComputer(pairing, QUrl(local)), thisComputer);
    }

    // What the user types in the host form is this computer when it names
    // the loopback without a port: the form fills in the host server's.
    void aTypedLoopbackIsThisComputer()
    {
        const QUrl local(QStringLiteral("http://127.0.0.1:43117"));
        QVERIFY(
            hostaddress::isThisComputer(hostaddress::pairing(QStringLiteral("127.0.0.1"), QString()), local));
        QVERIFY(
            hostaddress::isThisComputer(hostaddress::pairing(QStringLiteral("localhost"), QString()), local));
        // A non-loopback name typed the same way is another computer.
        QVERIFY(!hostaddress::isThisComputer(hostaddress::pairing(QStringLiteral("studio.lan"), QString()),
                                             local));
    }
};

} // namespace testthiscomputer

QTEST_GUILESS_MAIN(testthiscomputer::TestThisComputer)
#include "TestThisComputer.moc"
