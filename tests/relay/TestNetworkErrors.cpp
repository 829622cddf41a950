// The failures that callers tell apart (retry on a refused or lost
// connection, count no failure for a cancelled one, read an HTTP status from
// the status), read alike for the host client's direct requests and the
// sealed transport.
#include "relay/NetworkErrors.h"

#include <QTest>

namespace testnetworkerrors {

class TestNetworkErrors : public QObject
{
    Q_OBJECT

private slots:
    void codes_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("connectionLevel");
        using R = QNetworkReply;
        using C = NetworkError::Code;
        QTest::newRow("refused") << int(R::ConnectionRefusedError) << int(C::cannotConnectToHost) << true;
        QTest::newRow("closed by the peer")
            << int(R::RemoteHostClosedError) << int(C::networkConnectionLost) << true;
        QTest::newRow("time-out") << int(R::TimeoutError) << int(C::timedOut) << true;
        QTest::newRow("cancelled") << int(R::OperationCanceledError) << int(C::cancelled) << true;
        // Qt's readings of HTTP statuses are not transport failures: the
        // status itself is read instead.
        QTest::newRow("404 as Qt reads it") << int(R::ContentNotFoundError) << int(C::other) << false;
        QTest::newRow("500 as Qt reads it") << int(R::InternalServerError) << int(C::other) << false;
        QTest::newRow("no error") << int(R::NoError) << int(C::other) << false;
    }
    void codes()
    {
        QFETCH(int, error);
        QFETCH(int, code);
        QFETCH(bool, connectionLevel);
        const auto qtError = QNetworkReply::NetworkError(error);
        QCOMPARE(NetworkErrors::isConnectionLevel(qtError), connectionLevel);
        if (connectionLevel || qtError != QNetworkReply::NoError)
            QCOMPARE(int(NetworkErrors::code(qtError)), code);
    }
};

} // namespace testnetworkerrors

QTEST_GUILESS_MAIN(testnetworkerrors::TestNetworkErrors)
#include "TestNetworkErrors.moc"
