#include "StandInHost.h"

#include <QDir>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QTimer>
#include <QUuid>

namespace testsessionlisttag {

namespace {
struct Listed
{
    int status = 0;
    QByteArray tag;
    QJsonObject index;
};

// GET sessions with `query`, presenting `tag` as If-None-Match when given.
Listed list(const StandInHost &host, const QString &query, const QByteArray &tag = {})
{
    QNetworkAccessManager nam;
    QNetworkRequest request(QUrl(host.address().toString() + QStringLiteral("/api/sessions?") + query));
    request.setRawHeader("x-vantoro-token", host.token());
    if (!tag.isEmpty())
        request.setRawHeader("If-None-Match", tag);
    QNetworkReply *reply = nam.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    loop.exec();
    Listed listed{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                  reply->rawHeader("ETag"), QJsonDocument::fromJson(reply->readAll()).object()};
    delete reply;
    return listed;
}

const QString kWhole = QStringLiteral("account=demo&activity=1&includeArchived=1");

QString postPrompt(StandInHost &host, const QString &prompt)
{
    const QJsonObject body{{"kind", "prompt"},
                           {"accountId", "demo"},
                           {"prompt", prompt},
                           {"cwd", QDir::tempPath()},
                           {"requestId", QUuid::createUuid().toString(QUuid::WithoutBraces)}};
    return host.call("POST", QStringLiteral("jobs"), body).value("job").toObject().value("id").toString();
}

// The job as the host has it once its revision has passed `after`.
QJsonObject jobPast(StandInHost &host, const QString &job, qint64 after)
{
    return host.call("GET", QStringLiteral("jobs/%1?after=%2").arg(job).arg(after)).value("job").toObject();
}

QStringList listedIds(const QJsonObject &index)
{
    QStringList ids;
    for (const QJsonValue &conversation : index.value("sessions").toArray())
        ids << conversation.toObject().value("id").toString();
    return ids;
}
} // namespace

// The session list's tag names one list: the host answers 304 only to the
// tag of the very list it would send.
class TestSessionListTag : public QObject
{
    Q_OBJECT
private slots:
    // A fresh host's empty list, then a conversation, then a restart, after
    // which the counters of changes start again: the tag of the empty list
    // does not name the list with the conversation.
    void aTagFromBeforeARestartNamesNoListAfterIt()
    {
        StandInHost host;
        const Listed empty = list(host, kWhole);
        QCOMPARE(empty.status, 200);
        QVERIFY(!empty.tag.isEmpty());
        QVERIFY(listedIds(empty.index).isEmpty());

        const QString job = postPrompt(host, QStringLiteral("hello"));
        QJsonObject ran;
        for (qint64 revision = 0; ran.value("status").toString() != u"exited";
             revision = ran.value("revision").toInteger()) {
            ran = jobPast(host, job, revision);
            QVERIFY(!ran.isEmpty());
        }
        const QString conversation = ran.value("sessionId").toString();

        host.restart();
        const Listed after = list(host, kWhole, empty.tag);
        QCOMPARE(after.status, 200);
        QCOMPARE(listedIds(after.index), QStringList{conversation});
        // The tags given after the restart still spare a list that is held.
        QCOMPARE(list(host, kWhole, after.tag).status, 304);
    }

    // The tag of one request's list, presented with another request: a 304
    // only where both ask for the same list. A job runs meanwhile, so that
    // the list's activity has an entry, and nothing changes the lists.
    void aTagNamesTheListOfItsRequest_data()
    {
        QTest::addColumn<QString>("presentedWith");
        QTest::addColumn<int>("status");
        QTest::newRow("the same request") << kWhole << 304;
        QTest::newRow("another account")
            << QStringLiteral("account=demo-b&activity=1&includeArchived=1") << 200;
        QTest::newRow("without the archived") << QStringLiteral("account=demo&activity=1") << 200;
        QTest::newRow("without the activity") << QStringLiteral("account=demo&includeArchived=1") << 200;
    }
    void aTagNamesTheListOfItsRequest()
    {
        QFETCH(QString, presentedWith);
        QFETCH(int, status);
        StandInHost host;
        const QString job = postPrompt(host, QStringLiteral("[[demo:long]] keep going"));
        // Past its start the job only streams its reply, which no list shows.
        QJsonObject running;
        for (qint64 revision = 0; !running.value("liveReply").isObject();
             revision = running.value("revision").toInteger()) {
            running = jobPast(host, job, revision);
            QVERIFY(!running.isEmpty());
        }
        const Listed first = list(host, kWhole);
        QCOMPARE(first.index.value("activity").toArray().size(), 1);
        const Listed second = list(host, presentedWith, first.tag);
        QCOMPARE(second.status, status);
        if (status == 200)
            QVERIFY(second.tag != first.tag);
        host.call("DELETE", QStringLiteral("jobs/") + job);
    }
};

} // namespace testsessionlisttag

QTEST_GUILESS_MAIN(testsessionlisttag::TestSessionListTag)
#include "TestSessionListTag.moc"
