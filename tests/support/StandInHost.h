#pragma once

#include "model/Pairing.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>
#include <string>

// A request to a test peer on loopback with a JSON answer: GET without a
// body, any other method with `body`; the token header when one is given.
// An empty object when no JSON object came back within 15 seconds.
QJsonObject httpJson(const QByteArray &method, const QUrl &url, const QByteArray &body = {},
                     const QByteArray &token = {});

// Starts a stand-in peer whose environment and channels are set and returns
// the loopback port its first line reports ("listening on http://host:port").
// `name` names it in errors. The peer ends with the test process.
int startListeningChild(QProcess &process, const QString &executable, const std::string &name);
// Asks a child process to end and kills it when it has not after 5 s.
void stopChild(QProcess &process);

// Runs virurevor-host as a child process for one test, on the loopback port
// it chose and reported, and stops it at scope end. Tests talk to it over real HTTP.
class StandInHost final
{
public:
    struct Options
    {
        QByteArray token = "test-token-0123456789";
        QString dataDir;              // empty: a fresh temporary folder
        bool testHooks = true;
        QProcessEnvironment extraEnvironment;
    };
    StandInHost();
    explicit StandInHost(Options options);
    ~StandInHost();
    StandInHost(const StandInHost &) = delete;
    StandInHost &operator=(const StandInHost &) = delete;

    int port() const { return m_port; }
    QUrl address() const;
    const QByteArray &token() const { return m_options.token; }
    QString dataDir() const { return m_dataDir; }
    Pairing pairing() const;
    QString demoAccount() const { return QStringLiteral("demo"); }

    // Asks the host to answer the next matching requests with the given
    // faults (see the host's test hooks).
    void injectFaults(const QJsonArray &faults);
    // How many requests the host saw for "METHOD path".
    int requestCount(const QString &methodAndPath);
    // The JSON body of the last such request (empty when there was none).
    QJsonObject lastBody(const QString &methodAndPath);
    void resetTestState();

    void stop();
    // Starts again on the same port and data folder.
    void restart();

    // Direct HTTP helper for tests (no HostClient): method, path below /api/.
    QJsonObject call(const QByteArray &method, const QString &path, const QJsonObject &body = {});

private:
    void start();
    Options m_options;
    std::unique_ptr<QTemporaryDir> m_tempDir;
    QString m_dataDir;
    QProcess m_process;
    int m_port = 0;
};

// The executable of the stand-in host (from the test environment).
QString standInHostExecutable();
