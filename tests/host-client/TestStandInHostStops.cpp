#include "StandInHost.h"

#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

namespace teststandinhoststops {

namespace {
const QByteArray kToken = "test-token-0123456789";

// The stand-in host on `dataDir`, its error output kept apart so that a
// sanitizer's report can be read; its port once it listens. It listens on the
// LAN too, and registers again and again with `relay`, which never answers:
// a stop mostly finds a registration under way.
int startHost(QProcess &process, const QString &dataDir, const QTcpServer &relay)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VANTORO_TOKEN"), QString::fromUtf8(kToken));
    env.insert(QStringLiteral("VANTORO_DATA_DIR"), dataDir);
    env.insert(QStringLiteral("HOSTNAME"), QStringLiteral("127.0.0.1"));
    env.insert(QStringLiteral("PORT"), QStringLiteral("0"));
    env.insert(QStringLiteral("VIRUREVOR_HOST_TEST_HOOKS"), QStringLiteral("1"));
    // Short steps: a job's reply is deep in after a fraction of a second.
    env.insert(QStringLiteral("VIRUREVOR_DEMO_STEP_MS"), QStringLiteral("5"));
    env.insert(QStringLiteral("VIRUREVOR_HOST_LAN_PORT"), QStringLiteral("0"));
    env.insert(QStringLiteral("VIRUREVOR_RELAY_BASE"),
               QStringLiteral("http://127.0.0.1:%1").arg(relay.serverPort()));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    return startListeningChild(process, standInHostExecutable(), "stand-in host");
}

QJsonObject call(int port, const QByteArray &method, const QString &path, const QJsonObject &body = {})
{
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/api/%2").arg(port).arg(path));
    return httpJson(method, url, body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(), kToken);
}

QString postPrompt(int port, const QString &prompt)
{
    const QJsonObject body{{"kind", "prompt"},
                           {"accountId", "demo"},
                           {"prompt", prompt},
                           {"cwd", QDir::tempPath()},
                           {"requestId", QUuid::createUuid().toString(QUuid::WithoutBraces)}};
    return call(port, "POST", QStringLiteral("jobs"), body).value("job").toObject().value("id").toString();
}

// A sign-in job that runs until it is stopped.
QString postHeldLogin(int port)
{
    call(port, "POST", QStringLiteral("local-accounts/test"), QJsonObject{{"login", "held"}});
    return call(port, "POST", QStringLiteral("jobs"), QJsonObject{{"kind", "login"}, {"accountId", "demo"}})
        .value("job")
        .toObject()
        .value("id")
        .toString();
}

// The revision of a job once it has reached `revision`, as the host answers a
// wait for it; -1 when it does not within a few of the host's waits.
qint64 revisionReached(int port, const QString &job, qint64 revision)
{
    for (int wait = 0; wait < 4; ++wait) {
        const qint64 reached =
            call(port, "GET", QStringLiteral("jobs/%1?after=%2").arg(job).arg(revision - 1))
                .value("job")
                .toObject()
                .value("revision")
                .toInteger(-1);
        if (reached >= revision)
            return reached;
    }
    return -1;
}

// What the sanitizers write when they find a fault.
bool reportsAFault(const QByteArray &errors)
{
    for (const char *mark : {"Sanitizer", "runtime error:"})
        if (errors.contains(mark))
            return true;
    return false;
}
} // namespace

// The stand-in host stopped with SIGTERM while jobs run, as the local host
// service, the service manager and every test stop it.
class TestStandInHostStops : public QObject
{
    Q_OBJECT
private slots:
    // Again and again on one data folder, at moments from before a job's
    // thread began to deep in its reply: each stop ends the process cleanly,
    // and the next start reads every job that ran as uncertain, above every
    // revision served before.
    void endsCleanlyWhileJobsRun()
    {
        QTemporaryDir dir;
        const QString dataDir = dir.filePath(QStringLiteral("host-data"));
        QHash<QString, qint64> served; // job -> the highest revision it was seen with
        // Its connections wait in the listening queue: nothing here takes
        // them.
        QTcpServer relay;
        QVERIFY(relay.listen(QHostAddress::LocalHost));
        constexpr int stops = 30;
        for (int round = 0; round <= stops; ++round) {
            QProcess process;
            const int port = startHost(process, dataDir, relay);

            const QJsonArray jobs =
                call(port, "GET", QStringLiteral("jobs?account=demo")).value("jobs").toArray();
            QCOMPARE(jobs.size(), served.size());
            for (const QJsonValue &value : jobs) {
                const QJsonObject job = value.toObject();
                const QString id = job.value("id").toString();
                QVERIFY2(served.contains(id), qPrintable(id));
                QCOMPARE(job.value("status").toString(), QStringLiteral("uncertain"));
                QVERIFY2(job.value("revision").toInteger() > served.value(id),
                         qPrintable(QStringLiteral("%1: %2 after %3")
                                        .arg(id)
                                        .arg(job.value("revision").toInteger())
                                        .arg(served.value(id))));
                QVERIFY(!job.contains("liveReply"));
            }
            if (round == stops) {
                stopChild(process);
                // The hosts did register: their stops found that under way.
                QVERIFY(relay.hasPendingConnections() || relay.waitForNewConnection(5000));
                break;
            }

            // Three long replies, a request waiting for its answer and a
            // sign-in waiting for the browser.
            QStringList started;
            for (int i = 0; i < 3; ++i)
                started << postPrompt(port, QStringLiteral("[[demo:long]] go"));
            started << postPrompt(port, QStringLiteral("[[demo:approval]] go")) << postHeldLogin(port);
            for (const QString &job : std::as_const(started)) {
                QVERIFY(!job.isEmpty());
                served.insert(job, 1);
            }
            // One job is followed up to a point that moves from round to
            // round: its thread not yet begun, its conversation being made,
            // its reply a few or many steps on.
            const QString followed = started.at(round % 3);
            qint64 revision = 1;
            if (const qint64 until = (round * 7) % 45; until > 1) {
                revision = revisionReached(port, followed, until);
                QVERIFY2(revision >= until, qPrintable(QStringLiteral("round %1").arg(round)));
                served.insert(followed, revision);
            }

            process.terminate();
            QVERIFY2(process.waitForFinished(10000), qPrintable(QStringLiteral("round %1").arg(round)));
            const QByteArray errors = process.readAllStandardError();
            QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 &&
                         !reportsAFault(errors),
                     qPrintable(QStringLiteral("round %1, stopped at revision %2 of a job: exit %3 (%4)\n%5")
                                    .arg(round)
                                    .arg(revision)
                                    .arg(process.exitCode())
                                    .arg(process.exitStatus() == QProcess::NormalExit ? "normal" : "crashed")
                                    .arg(QString::fromUtf8(errors))));
        }
    }
};

} // namespace teststandinhoststops

QTEST_GUILESS_MAIN(teststandinhoststops::TestStandInHostStops)
#include "TestStandInHostStops.moc"
