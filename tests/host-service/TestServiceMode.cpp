#include "ChildProcesses.h"
#include "ExpectThrow.h"
#include "ServiceBench.h"
#include "TestEnvironment.h"
#include "host-service/HostRuntime.h"
#include "model/HostError.h"
#include "platform/Defaults.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace testservicemode {

using bench::readFile;
using bench::writeFile;

namespace {
QString appExecutable()
{
    return qEnvironmentVariable("VR_APP_EXECUTABLE");
}

mode_t modeOf(const QString &path)
{
    struct stat info
    {
    };
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

QHash<QString, QString> environmentOf(qint64 pid)
{
    QHash<QString, QString> env;
    for (const QByteArray &entry : readFile(QStringLiteral("/proc/%1/environ").arg(pid)).split('\0')) {
        const qsizetype eq = entry.indexOf('=');
        if (eq > 0)
            env.insert(QString::fromLocal8Bit(entry.left(eq)), QString::fromLocal8Bit(entry.mid(eq + 1)));
    }
    return env;
}

// The application in service mode as a child process, with the given extra
// environment and a port of its own, held for it while it starts. It dies
// with the test process.
struct ServiceProcess
{
    const childprocess::ReservedPort reserved;
    const int port = reserved.port();
    QProcess process;
    QByteArray output;

    void start(const TemporaryHome &home, const QProcessEnvironment &extra,
               const QString &executable = appExecutable())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        env.remove(QStringLiteral("https_proxy"));
        env.remove(QStringLiteral("HTTPS_PROXY"));
        env.insert(QStringLiteral("VIRUREVOR_HOST_PORT"), QString::number(port));
        for (const QString &key : extra.keys())
            env.insert(key, extra.value(key));
        process.setProcessEnvironment(env);
        childprocess::dieWithTest(process);
        process.start(executable, {QStringLiteral("--serve-host")});
    }

    // The start of an instrumented build may take long on a busy machine: a
    // minute, or until the service ends. `output` then also holds what it
    // said on its error channel.
    bool waitListening()
    {
        QDeadlineTimer deadline(60000);
        while (!output.contains("listening on")) {
            if (!process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())))) {
                output += process.readAllStandardOutput() + process.readAllStandardError();
                return false;
            }
            output += process.readAllStandardOutput();
        }
        return true;
    }

    ~ServiceProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(5000))
                process.kill();
            process.waitForFinished(5000);
        }
    }
};
} // namespace

class TestServiceMode : public QObject
{
    Q_OBJECT
    // Errors are compared in their source wording.
    std::unique_ptr<TestEnvironment> m_environment;
private slots:
    void initTestCase() { m_environment = std::make_unique<TestEnvironment>(Language::chinese); }
    void cleanupTestCase() { m_environment.reset(); }

    void firstStartMakesPrivateFolderAndToken()
    {
        TemporaryHome home;
        const QString token = HostRuntime::prepareHost();
        QCOMPARE(token.size(), 44);
        QCOMPARE(QByteArray::fromBase64(token.toLatin1()).size(), 32);
        QCOMPARE(modeOf(home.support() + QStringLiteral("/host-data")), mode_t(0700));
        QCOMPARE(modeOf(home.tokenFile()), mode_t(0600));
        QCOMPARE(readFile(home.tokenFile()), token.toLatin1());

        // A second start keeps the token: the file is never rewritten.
        QCOMPARE(HostRuntime::prepareHost(), token);
        QCOMPARE(HostRuntime::ownToken().value_or(QString()), token);
    }

    void existingTokenFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("error");
        QTest::newRow("trailing newline")
            << QByteArray("abc123==\n") << QStringLiteral("abc123==") << QString();
        QTest::newRow("surrounding blanks")
            << QByteArray("  \tabc \r\n") << QStringLiteral("abc") << QString();
        QTest::newRow("only whitespace")
            << QByteArray(" \n\t\n") << QString() << QStringLiteral("本机配对凭据为空");
        QTest::newRow("empty") << QByteArray() << QString() << QStringLiteral("本机配对凭据为空");
    }
    void existingTokenFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, token);
        QFETCH(QString, error);
        TemporaryHome home;
        writeFile(home.tokenFile(), content);
        QFile::setPermissions(home.tokenFile(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        try {
            const QString got = HostRuntime::prepareHost();
            QVERIFY(error.isEmpty());
            QCOMPARE(got, token);
        } catch (const HostError &e) {
            QCOMPARE(e.message(), error);
        }
        QCOMPARE(readFile(home.tokenFile()), content);
        QCOMPARE(modeOf(home.tokenFile()), mode_t(0600));
    }

    void directoryMakesOnlyMissingFoldersPrivate()
    {
        TemporaryHome home;
        const QString existing = home.path() + QStringLiteral("/open");
        QDir().mkpath(existing);
        ::chmod(QFile::encodeName(existing).constData(), 0755);
        HostRuntime::directory(existing + QStringLiteral("/a/b"));
        QCOMPARE(modeOf(existing), mode_t(0755));
        QCOMPARE(modeOf(existing + QStringLiteral("/a")), mode_t(0700));
        QCOMPARE(modeOf(existing + QStringLiteral("/a/b")), mode_t(0700));
    }

    void searchPathOrder()
    {
        TemporaryHome home;
        const QString h = home.path();
        for (const char *folder : {".nvm/versions/node/9.11.2", ".nvm/versions/node/18.20.4",
                                   ".nvm/versions/node/.hidden", ".local/share/fnm/node-versions/v20.1.0"})
            QDir().mkpath(h + u'/' + QLatin1String(folder));
        const QStringList path = HostRuntime::searchPath().split(u':');
        const QStringList expected{
            h + "/.local/bin", h + "/.claude/local", h + "/.npm-global/bin", h + "/.bun/bin",
            h + "/.volta/bin", h + "/.asdf/shims", h + "/.local/share/mise/shims", h + "/Library/pnpm",
            h + "/.nvm/versions/node/18.20.4/bin", h + "/.nvm/versions/node/9.11.2/bin",
            h + "/.nvm/versions/node/.hidden/bin",
            // The Library fnm folder is missing and adds nothing.
            h + "/.local/share/fnm/node-versions/v20.1.0/installation/bin", "/opt/homebrew/bin",
            "/usr/local/bin", "/usr/bin", "/bin", "/usr/sbin", "/sbin"};
        QCOMPARE(path, expected);
    }

    void systemProxy_data()
    {
        QTest::addColumn<QByteArray>("lower");
        QTest::addColumn<QByteArray>("upper");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << QByteArray() << QByteArray() << QString();
        QTest::newRow("http proxy") << QByteArray("http://proxy.lan:3128") << QByteArray()
                                    << "http://proxy.lan:3128";
        QTest::newRow("https scheme and path")
            << QByteArray("https://p.example:8443/x") << QByteArray() << "http://p.example:8443";
        QTest::newRow("no scheme") << QByteArray("proxy.lan:8080") << QByteArray() << "http://proxy.lan:8080";
        QTest::newRow("upper case only")
            << QByteArray() << QByteArray("http://up.lan:1080") << "http://up.lan:1080";
        QTest::newRow("lower case wins")
            << QByteArray("http://low:1") << QByteArray("http://up:2") << "http://low:1";
        QTest::newRow("no port") << QByteArray("http://proxy.lan") << QByteArray() << QString();
        QTest::newRow("no host") << QByteArray("http://:3128") << QByteArray() << QString();
    }
    void systemProxy()
    {
        QFETCH(QByteArray, lower);
        QFETCH(QByteArray, upper);
        QFETCH(QString, expected);
        TemporaryHome home;
        if (!lower.isEmpty())
            qputenv("https_proxy", lower);
        if (!upper.isEmpty())
            qputenv("HTTPS_PROXY", upper);
        QCOMPARE(HostRuntime::systemProxy().value_or(QString()), expected);
    }

    void unknownModeFailsBeforeTouchingFiles()
    {
        TemporaryHome home;
        const mode_t previous = ::umask(022);
        EXPECT_THROW(HostError, e, HostRuntime::runService(QStringLiteral("--serve-hostx")));
        QCOMPARE(e->message(), QStringLiteral("未知的后台服务"));
        QCOMPARE(::umask(previous), mode_t(077));
        QVERIFY(!QFileInfo::exists(home.support()));
    }

    void serviceModeHandsOverToTheHostServer()
    {
        TemporaryHome home;
        writeFile(home.support() + QStringLiteral("/apns.json"),
                  R"({"keyFile": "keys/AuthKey.p8", "keyID": "K1", "teamID": "T1"})");
        ServiceProcess service;
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("RAZEDU_RELAY_PROXY"), QStringLiteral("http://stale:1"));
        service.start(home, extra);
        QVERIFY2(service.waitListening(), service.output.constData());

        const qint64 pid = service.process.processId();
        // Replaced in place: the same process now runs the host server.
        QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget(),
                 QFileInfo(qEnvironmentVariable("VR_HOST_EXECUTABLE")).canonicalFilePath());
        QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/cwd").arg(pid)).symLinkTarget(),
                 QFileInfo(appExecutable()).canonicalPath());
        const auto env = environmentOf(pid);
        const QString token = QString::fromUtf8(readFile(home.tokenFile()));
        QCOMPARE(token.size(), 44);
        QCOMPARE(modeOf(home.tokenFile()), mode_t(0600));
        QCOMPARE(modeOf(home.support() + QStringLiteral("/host-data")), mode_t(0700));
        QCOMPARE(env.value("VANTORO_TOKEN"), token);
        QCOMPARE(env.value("VANTORO_DATA_DIR"), home.support() + QStringLiteral("/host-data"));
        QCOMPARE(env.value("HOSTNAME"), QStringLiteral("127.0.0.1"));
        QCOMPARE(env.value("PORT"), QString::number(service.port));
        QCOMPARE(env.value("HOME"), home.path());
        QVERIFY(env.value("PATH").startsWith(home.path() + QStringLiteral("/.local/bin:")));
        QVERIFY(env.value("PATH").endsWith(QStringLiteral(":/usr/sbin:/sbin")));
        QVERIFY(!env.value("USER").isEmpty());
        QCOMPARE(env.value("LOGNAME"), env.value("USER"));
        // No HTTPS proxy: an inherited relay proxy is removed, not passed on.
        QVERIFY(!env.contains("RAZEDU_RELAY_PROXY"));
        // A relative key file means no push at all.
        QVERIFY(!env.contains("RAZEDU_APNS_KEY_FILE"));
        QVERIFY(!env.contains("RAZEDU_APNS_KEY_ID"));
        QVERIFY(!env.contains("RAZEDU_APNS_TEAM_ID"));
    }

    void secondStartKeepsTokenAndPassesProxyAndPush()
    {
        TemporaryHome home;
        writeFile(home.tokenFile(), "kept-token\n");
        const QString key = home.path() + QStringLiteral("/AuthKey.p8");
        writeFile(key, "-----BEGIN PRIVATE KEY-----\n");
        writeFile(home.support() + QStringLiteral("/apns.json"),
                  QStringLiteral(R"({"keyFile": "%1", "keyID": "K1", "teamID": "T1"})").arg(key).toUtf8());
        ServiceProcess service;
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("HTTPS_PROXY"), QStringLiteral("http://proxy.test:3128"));
        service.start(home, extra);
        QVERIFY2(service.waitListening(), service.output.constData());
        const auto env = environmentOf(service.process.processId());
        QCOMPARE(env.value("VANTORO_TOKEN"), QStringLiteral("kept-token"));
        QCOMPARE(readFile(home.tokenFile()), QByteArray("kept-token\n"));
        QCOMPARE(env.value("RAZEDU_RELAY_PROXY"), QStringLiteral("http://proxy.test:3128"));
        QCOMPARE(env.value("RAZEDU_APNS_KEY_FILE"), key);
        QCOMPARE(env.value("RAZEDU_APNS_KEY_ID"), QStringLiteral("K1"));
        QCOMPARE(env.value("RAZEDU_APNS_TEAM_ID"), QStringLiteral("T1"));
    }

    void pushConfigWithoutTeamSetsNothing()
    {
        TemporaryHome home;
        const QString key = home.path() + QStringLiteral("/AuthKey.p8");
        writeFile(key, "k");
        writeFile(home.support() + QStringLiteral("/apns.json"),
                  QStringLiteral(R"({"keyFile": "%1", "keyID": "K1"})").arg(key).toUtf8());
        ServiceProcess service;
        service.start(home, {});
        QVERIFY2(service.waitListening(), service.output.constData());
        const auto env = environmentOf(service.process.processId());
        QVERIFY(!env.contains("RAZEDU_APNS_KEY_FILE"));
        QVERIFY(!env.contains("RAZEDU_APNS_KEY_ID"));
    }

    void missingHostServerFailsWithOneLine_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("chinese") << "zh-Hans" << QByteArray("Razedu CLI 后台服务未能启动。\n");
        QTest::newRow("english") << "en"
                                 << QByteArray("The Razedu CLI background service could not start.\n");
    }
    void missingHostServerFailsWithOneLine()
    {
        QFETCH(QString, language);
        QFETCH(QByteArray, line);
        TemporaryHome home;
        {
            Defaults defaults(home.path() + QStringLiteral("/.config/VirureVOR/defaults.ini"));
            defaults.set(QStringLiteral("app.language"), language);
            defaults.sync();
        }
        // The executable alone, without the host server beside it.
        QTemporaryDir lonely;
        const QString copy = lonely.path() + QStringLiteral("/virurevor");
        QVERIFY(QFile::copy(appExecutable(), copy));
        ServiceProcess service;
        service.start(home, {}, copy);
        QVERIFY(service.process.waitForFinished(60000));
        QCOMPARE(service.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(service.process.exitCode(), 1);
        QCOMPARE(service.process.readAllStandardError(), line);
        QCOMPARE(service.process.readAllStandardOutput(), QByteArray());
        // The token was prepared before the hand-over failed.
        QCOMPARE(modeOf(home.tokenFile()), mode_t(0600));
    }

    void otherArgumentsStartTheApplication_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("none") << QStringList();
        QTest::newRow("appended characters") << QStringList{"--serve-hostx"};
        // (Not "-reading-demo" first: that opens the reading demo alone.)
        QTest::newRow("later position") << QStringList{"--new-window", "--serve-host"};
    }
    void otherArgumentsStartTheApplication()
    {
        QFETCH(QStringList, arguments);
        TemporaryHome home;
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        // The application ends itself once its window has painted a frame.
        env.insert(QStringLiteral("VIRUREVOR_EXIT_AFTER_FIRST_FRAME"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("VIRUREVOR_HOST_PORT"), QStringLiteral("1"));
        process.setProcessEnvironment(env);
        childprocess::dieWithTest(process);
        process.start(appExecutable(), arguments);
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(process.readAllStandardOutput(), QByteArray("first-frame\n"));
        // No service was prepared.
        QVERIFY(!QFileInfo::exists(home.support() + QStringLiteral("/host-data")));
    }
};

} // namespace testservicemode

QTEST_GUILESS_MAIN(testservicemode::TestServiceMode)
#include "TestServiceMode.moc"
