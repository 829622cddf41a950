#include "StandInHost.h"

#include "ChildProcesses.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimer>
#include <stdexcept>

QString standInHostExecutable()
{
    // Throws rather than returning empty, so a missing setting fails at construction.
    const QString path = qEnvironmentVariable("VR_HOST_EXECUTABLE");
    if (path.isEmpty())
        throw std::runtime_error("VR_HOST_EXECUTABLE is not set");
    return path;
}

StandInHost::StandInHost() : StandInHost(Options{}) {}

StandInHost::StandInHost(Options options) : m_options(std::move(options))
{
    // With no folder given, data goes under a temporary directory this object owns and removes.
    if (m_options.dataDir.isEmpty()) {
        m_tempDir = std::make_unique<QTemporaryDir>();
        m_dataDir = m_tempDir->path() + QStringLiteral("/host-data");
    } else {
        m_dataDir = m_options.dataDir;
    }
    start();
}

StandInHost::~StandInHost()
{
    stop();
}

void StandInHost::start()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VANTORO_TOKEN"), QString::fromUtf8(m_options.token));
    env.insert(QStringLiteral("VANTORO_DATA_DIR"), m_dataDir);
    env.insert(QStringLiteral("HOSTNAME"), QStringLiteral("127.0.0.1"));
    // On a restart this passes the port the last run reported, so address() keeps its value if the
    // child uses PORT.
    env.insert(QStringLiteral("PORT"), QString::number(m_port));
    if (m_options.testHooks)
        env.insert(QStringLiteral("VIRUREVOR_HOST_TEST_HOOKS"), QStringLiteral("1"));
    // Inserted last, so these override the variables above with the same name.
    for (const QString &key : m_options.extraEnvironment.keys())
        env.insert(key, m_options.extraEnvironment.value(key));
    m_process.setProcessEnvironment(env);
    // Standard error goes to the test's own, leaving standard output for the port line.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_port = startListeningChild(m_process, standInHostExecutable(), "stand-in host");
}

void StandInHost::stop()
{
    stopChild(m_process);
}

int startListeningChild(QProcess &process, const QString &executable, const std::string &name)
{
    childprocess::dieWithTest(process);
    process.start(executable, {});
    if (!process.waitForStarted(10000))
        throw std::runtime_error(name + " did not start");
    static const QRegularExpression listening(QStringLiteral("listening on http://[^:]+:(\\d+)"));
    QByteArray output;
    // Reads until a whole line has arrived, joining output split across reads; each wait may take
    // fifteen seconds.
    while (!output.contains('\n')) {
        if (!process.waitForReadyRead(15000))
            throw std::runtime_error(name + " did not report its port");
        output += process.readAllStandardOutput();
    }
    const auto match = listening.match(QString::fromUtf8(output));
    if (!match.hasMatch())
        throw std::runtime_error(name + " printed no port: " + output.toStdString());
    return match.captured(1).toInt();
}

void stopChild(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    // Asks the child to end first, and kills it only if it is still running after five seconds.
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

void StandInHost::restart()
{
    stop();
    start();
}

QUrl StandInHost::address() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

Pairing StandInHost::pairing() const
{
    return Pairing(address(), QString::fromUtf8(m_options.token));
}

QJsonObject httpJson(const QByteArray &method, const QUrl &url, const QByteArray &body, const QByteArray &token)
{
    QNetworkAccessManager nam;
    QNetworkRequest request(url);
    if (!token.isEmpty())
        request.setRawHeader("x-vantoro-token", token);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // A bodiless GET uses get(); any other method, or a GET with a body, goes through
    // sendCustomRequest.
    QNetworkReply *reply = method == "GET" && body.isEmpty() ? nam.get(request)
                                                             : nam.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The loop quits on finish or after fifteen seconds; a timeout or a non-JSON reply yields an
    // empty object.
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    loop.exec();
    const QJsonObject result = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return result;
}

QJsonObject StandInHost::call(const QByteArray &method, const QString &path, const QJsonObject &body)
{
    const QUrl url(address().toString() + QStringLiteral("/api/") + path);
    return httpJson(method, url, body.isEmpty() && method == "GET" ? QByteArray() : QJsonDocument(body).toJson(),
                    m_options.token);
}

void StandInHost::injectFaults(const QJsonArray &faults)
{
    call("POST", QStringLiteral("__test/faults"), QJsonObject{{QStringLiteral("faults"), faults}});
}

int StandInHost::requestCount(const QString &methodAndPath)
{
    // A key absent from the stats yields 0 through toInt().
    return call("GET", QStringLiteral("__test/stats")).value(QStringLiteral("requests")).toObject().value(methodAndPath).toInt();
}

QJsonObject StandInHost::lastBody(const QString &methodAndPath)
{
    const QString body =
        call("GET", QStringLiteral("__test/stats")).value(QStringLiteral("bodies")).toObject().value(methodAndPath).toString();
    // The stats hold each body as a JSON string, so it is parsed again; an unparsable one gives an
    // empty object.
    return QJsonDocument::fromJson(body.toUtf8()).object();
}

void StandInHost::resetTestState()
{
    call("POST", QStringLiteral("__test/reset"));
}
