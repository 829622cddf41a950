#include "ChildProcesses.h"
#include "StandInHost.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTest>
#include <QTimer>

namespace teststandinhost {

namespace {
struct Answer
{
    int status = 0;
    QByteArray body;
};

Answer get(const QUrl &url, const QByteArray &token = {})
{
    QNetworkAccessManager nam;
    QNetworkRequest request(url);
    // A default-built QByteArray is null, so the "missing" row sends no header at all rather than
    // an empty one.
    if (!token.isNull())
        request.setRawHeader("x-vantoro-token", token);
    QNetworkReply *reply = nam.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // If the host never answers, the loop still ends after ten seconds. The status attribute is
    // then invalid and reads as 0, so the comparison fails instead of the test hanging.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    Answer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    delete reply;
    return answer;
}
} // namespace

class TestStandInHost : public QObject
{
    Q_OBJECT
private slots:
    void identityPageNeedsNoToken()
    {
        StandInHost host;
        const Answer page = get(QUrl(host.address().toString() + "/host"));
        QCOMPARE(page.status, 200);
        // Only the first 64 bytes of the page are searched, so the name must sit near its start.
        QVERIFY(page.body.left(64).contains("Razedu CLI"));
    }

    void apiRefusesMissingOrWrongToken_data()
    {
        QTest::addColumn<QByteArray>("token");
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("wrong") << QByteArray("test-token-0123456788");
        QTest::newRow("prefix") << QByteArray("test-token");
        QTest::newRow("longer") << QByteArray("test-token-0123456789x");
    }
    void apiRefusesMissingOrWrongToken()
    {
        QFETCH(QByteArray, token);
        StandInHost host;
        const Answer answer = get(QUrl(host.address().toString() + "/api/bootstrap"), token);
        QCOMPARE(answer.status, 401);
        QVERIFY(answer.body.contains("\"error\""));
        // The test hooks are behind the token too.
        QCOMPARE(get(QUrl(host.address().toString() + "/api/__test/stats"), token).status, 401);
    }

    void rightTokenIsServed()
    {
        StandInHost host;
        const Answer answer = get(QUrl(host.address().toString() + "/api/bootstrap"), host.token());
        QCOMPARE(answer.status, 200);
        QVERIFY(answer.body.contains("\"protocol\":2"));
        QCOMPARE(get(QUrl(host.address().toString() + "/api/no-such-family"), host.token()).status, 404);
    }

    void refusesToStartWithoutToken()
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("VANTORO_TOKEN");
        env.insert("PORT", "0");
        process.setProcessEnvironment(env);
        childprocess::dieWithTest(process);
        process.start(standInHostExecutable(), {});
        // Sixty seconds covers the executable's start-up and its refusal.
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 1);
        QVERIFY(process.readAllStandardError().contains("VANTORO_TOKEN"));
    }

    void dataFolderIsPrivate()
    {
        StandInHost host;
        // The masked bits must all be clear, meaning an empty permission set.
        QCOMPARE(QFileInfo(host.dataDir()).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther),
                 QFileDevice::Permissions());
    }
};

} // namespace teststandinhost

QTEST_GUILESS_MAIN(teststandinhost::TestStandInHost)
#include "TestStandInHost.moc"
