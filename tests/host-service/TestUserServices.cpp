#include "ChildProcesses.h"
#include "ExpectThrow.h"
#include "ServiceBench.h"
#include "host-service/RemoteConnection.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QProcess>
#include <QTest>
#include <csignal>
#include <sys/file.h>

namespace testuserservices {

using namespace bench;
using UserServices::AgentFile;
using UserServices::Command;

namespace {
const QString kOwnLabel = QString::fromLatin1(HostRuntime::hostLabel);
const QString kLegacyLabel = QString::fromLatin1(HostRuntime::legacyHost);

bool portAnswers(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    return socket.waitForConnected(200);
}

qint64 pidOf(const QString &stateFolder, const QString &label)
{
    return readFile(stateFolder + u'/' + label + QStringLiteral(".pid")).split(' ').value(0).toLongLong();
}

// The live children of this process. The agents that a manager starts
// detached are among them from the moment the start returns: the test
// process adopts them (and they die with it).
QList<qint64> liveChildren()
{
    QList<qint64> out;
    const qint64 self = QCoreApplication::applicationPid();
    QDirIterator entries(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        entries.next();
        bool numeric = false;
        const qint64 pid = entries.fileName().toLongLong(&numeric);
        if (!numeric)
            continue;
        const QByteArray stat = readFile(entries.filePath() + QStringLiteral("/stat"));
        const qsizetype close = stat.lastIndexOf(')');
        if (close < 0)
            continue;
        // After the command: state, parent pid.
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toLongLong() == self && fields.at(0) != "Z" &&
            fields.at(0) != "X")
            out.append(pid);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The world of one test of the application's own service manager: a home of
// its own, a manual clock as the shared one (keep-alive checks and the waits
// of a stop run on it), and agent programs that are this test executable,
// tethered to the test process, in place of `program`.
struct AgentBench
{
    TemporaryHome home;
    ManualClock clock;
    Clock *previousClock = Clock::setShared(&clock);
    childprocess::Tether tether;
    const QString state = home.path() + QStringLiteral("/agents");

    explicit AgentBench(const QString &program) : tether(program) {}
    ~AgentBench()
    {
        // The keep-alive loops of the managers freed before sleep on this
        // clock: woken, they find their manager gone and end.
        clock.advance(3600);
        Clock::setShared(previousClock);
    }

    // An agent that ignores the request to end, so that a stop waits for it
    // and then kills it. Once it has said so in `started` (see ready()), its
    // SIGTERM is ignored.
    void writeStubbornAgent(const QString &label)
    {
        AgentFile file;
        file.label = label;
        file.program = QCoreApplication::applicationFilePath();
        file.programArguments = {
            file.program, QStringLiteral("-c"),
            QStringLiteral("trap '' TERM; echo $$ >> '%1'; exec sleep 300").arg(started())};
        UserServices::writeAgentFile(UserServices::userAgentPath(label), file);
    }
    QString started() const { return home.path() + QStringLiteral("/started"); }
    // Waits until the agent's tracked process runs its script; returns it.
    qint64 ready(const QString &label)
    {
        const qint64 pid = pidOf(state, label);
        const bool seen =
            spinUntil([&] { return readFile(started()).split('\n').contains(QByteArray::number(pid)); });
        return seen ? pid : -1;
    }
    // How many keep-alive checks were begun so far (each ends with a sleep
    // of `seconds` of the manager's period).
    qsizetype checks(double seconds = 1) const { return clock.requestedSleeps().count(seconds); }
    template <class T> T run(QCoro::Task<T> task) { return drive(clock, std::move(task)); }
};

// A stand-in for systemctl: appends its arguments to a log, then exits with
// the status in a file (0 when none), or sleeps when that file says "hang".
QString fakeSystemctl(const QString &folder)
{
    const QString path = folder + QStringLiteral("/systemctl");
    writeFile(path, QStringLiteral("#!/bin/sh\n"
                                   "echo \"$*\" >> '%1/calls'\n"
                                   "outcome=$(cat '%1/outcome' 2>/dev/null)\n"
                                   "if [ \"$outcome\" = hang ]; then exec sleep 30; fi\n"
                                   "exit ${outcome:-0}\n")
                        .arg(folder)
                        .toUtf8());
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}
} // namespace

class TestUserServices : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_environment;

private slots:
    void initTestCase() { m_environment = std::make_unique<TestEnvironment>(Language::chinese); }
    void cleanupTestCase() { m_environment.reset(); }

    void agentFileRoundTrip_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("directory");
        QTest::addColumn<bool>("keepAlive");
        QTest::newRow("plain") << QStringList{"/usr/bin/virurevor", "--serve-host"} << QString() << true;
        QTest::newRow("spaces and quotes")
            << QStringList{"/opt/My App/virurevor", "say \"hi\"", "back\\slash"} << "/srv/work dir" << false;
        QTest::newRow("specifiers and variables")
            << QStringList{"/bin/x", "100%", "$HOME", "a%%b"} << "/tmp/%h" << true;
        QTest::newRow("line feed and empty") << QStringList{"/bin/x", "two\nlines", ""} << QString() << true;
    }
    void agentFileRoundTrip()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, directory);
        QFETCH(bool, keepAlive);
        AgentFile file;
        file.label = QStringLiteral("dev.example.agent");
        file.program = arguments.first();
        file.programArguments = arguments;
        file.workingDirectory = directory;
        file.keepAlive = keepAlive;
        const QString text = UserServices::serialize(file);
        QVERIFY(!text.contains(u'\n' + QStringLiteral("lines")));
        const auto parsed = UserServices::parse(text);
        QVERIFY(parsed);
        QCOMPARE(*parsed, file);
    }

    void unparsableFiles_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("no service section") << "[Unit]\nX-Label=a\n";
        QTest::newRow("no command") << "[Unit]\nX-Label=a\n[Service]\nType=simple\n";
        QTest::newRow("open quote") << "[Service]\nExecStart=\"/bin/x\n";
    }
    void unparsableFiles()
    {
        QFETCH(QString, text);
        QVERIFY(!UserServices::parse(text));
    }

    void installedUserCopy()
    {
        TemporaryHome home;
        AgentFile shipped = HostRuntime::shippedAgent(kOwnLabel);
        shipped.programArguments.append(QStringLiteral("--extra"));
        HostRuntime::installUserAgent(kOwnLabel, QStringLiteral("/opt/virurevor/bin/virurevor"), shipped);
        const auto copy = UserServices::readAgentFile(HostRuntime::userAgentURL(kOwnLabel));
        QVERIFY(copy);
        QCOMPARE(copy->label, kOwnLabel);
        QCOMPARE(copy->programArguments,
                 (QStringList{"/opt/virurevor/bin/virurevor", "--serve-host", "--extra"}));
        QCOMPARE(copy->program, copy->programArguments.first());
        QVERIFY(copy->keepAlive);
        QVERIFY(copy->runAtLoad);
        QCOMPARE(HostRuntime::userAgentURL(kOwnLabel),
                 home.path() + QStringLiteral("/.config/systemd/user/dev.virurevor.desktop.host.service"));
    }

    void installRefusesAnAgentWithoutProgram()
    {
        TemporaryHome home;
        AgentFile shipped = HostRuntime::shippedAgent(kOwnLabel);
        shipped.programArguments.clear();
        EXPECT_THROW(HostError, e,
                     HostRuntime::installUserAgent(kOwnLabel, QStringLiteral("/opt/virurevor/bin/virurevor"),
                                                   shipped));
        QCOMPARE(e->message(), QStringLiteral("应用缺少主机组件"));
        QVERIFY(!QFileInfo::exists(HostRuntime::userAgentURL(kOwnLabel)));
        // Without an executable neither.
        EXPECT_THROW(HostError, missing, HostRuntime::installUserAgent(kOwnLabel, QString()));
        QCOMPARE(missing->message(), QStringLiteral("应用缺少主机组件"));
        QVERIFY(!QFileInfo::exists(HostRuntime::userAgentURL(kOwnLabel)));
    }

    void tokenCandidates_data()
    {
        QTest::addColumn<QByteArray>("own");    // "-": no file
        QTest::addColumn<QByteArray>("legacy"); // "-": no legacy agent
        QTest::addColumn<QStringList>("candidates");
        QTest::newRow("none") << QByteArray("-") << QByteArray("-") << QStringList();
        QTest::newRow("own only") << QByteArray("own\n") << QByteArray("-") << QStringList{"own"};
        QTest::newRow("both, own first")
            << QByteArray("own") << QByteArray(" legacy ") << QStringList{"own", "legacy"};
        QTest::newRow("equal tokens kept twice")
            << QByteArray("same") << QByteArray("same\n") << QStringList{"same", "same"};
        QTest::newRow("whitespace own") << QByteArray(" \n") << QByteArray("legacy") << QStringList{"legacy"};
    }
    void tokenCandidates()
    {
        QFETCH(QByteArray, own);
        QFETCH(QByteArray, legacy);
        QFETCH(QStringList, candidates);
        TemporaryHome home;
        FakeServiceManager manager;
        auto *previous = UserServices::ServiceManager::setShared(&manager);
        if (own != "-")
            writeFile(home.tokenFile(), own);
        if (legacy != "-") {
            const QString folder = home.path() + QStringLiteral("/old");
            writeFile(folder + QStringLiteral("/data/pairing-token"), legacy);
            AgentFile file;
            file.label = kLegacyLabel;
            file.programArguments = {QStringLiteral("/old/host")};
            file.workingDirectory = folder;
            UserServices::writeAgentFile(HostRuntime::userAgentURL(kLegacyLabel), file);
        }
        QCOMPARE(HostRuntime::tokenCandidates(), candidates);
        // The own agent installed but no usable own token: not installed.
        HostRuntime::installUserAgent(kOwnLabel, QStringLiteral("/bin/virurevor"));
        QCOMPARE(HostRuntime::bundledHostInstalled(), HostRuntime::ownToken().has_value());
        QCOMPARE(HostRuntime::ownToken().has_value(), own != "-" && !own.trimmed().isEmpty());
        UserServices::ServiceManager::setShared(previous);
    }

    void systemdCommands_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QStringList>("calls");
        const QString unit = QStringLiteral("dev.example.agent.service");
        QTest::newRow("bootstrap") << int(Command::bootstrap)
                                   << QStringList{"--user daemon-reload", "--user enable --now " + unit};
        QTest::newRow("bootout") << int(Command::bootout) << QStringList{"--user stop " + unit};
        QTest::newRow("disable") << int(Command::disable) << QStringList{"--user disable " + unit};
        QTest::newRow("restart") << int(Command::restart) << QStringList{"--user restart " + unit};
        QTest::newRow("start") << int(Command::start) << QStringList{"--user start " + unit};
    }
    void systemdCommands()
    {
        QFETCH(int, command);
        QFETCH(QStringList, calls);
        QTemporaryDir folder;
        auto manager = UserServices::systemdManager(fakeSystemctl(folder.path()));
        await(manager->perform(Command(command), QStringLiteral("dev.example.agent")));
        QCOMPARE(QString::fromUtf8(readFile(folder.path() + QStringLiteral("/calls")))
                     .split(u'\n', Qt::SkipEmptyParts),
                 calls);
    }

    void serviceManagerFailures_data()
    {
        QTest::addColumn<QByteArray>("outcome");
        QTest::addColumn<int>("kind");
        QTest::newRow("exit status 5") << QByteArray("5") << int(UserServices::UserServiceError::Kind::failed);
        QTest::newRow("no answer") << QByteArray("hang")
                                   << int(UserServices::UserServiceError::Kind::timedOut);
        QTest::newRow("no tool") << QByteArray("missing")
                                 << int(UserServices::UserServiceError::Kind::launchFailed);
    }
    void serviceManagerFailures()
    {
        QFETCH(QByteArray, outcome);
        QFETCH(int, kind);
        QTemporaryDir folder;
        QString tool = fakeSystemctl(folder.path());
        if (outcome == "missing")
            tool = folder.path() + QStringLiteral("/no-such-tool");
        else
            writeFile(folder.path() + QStringLiteral("/outcome"), outcome);
        // Only the manager that never answers is given a short time; one
        // that fails must be told from one that is slow on a busy machine.
        auto manager = UserServices::systemdManager(
            tool, outcome == "hang" ? 300 : UserServices::commandTimeoutSeconds * 1000);
        QElapsedTimer timer;
        timer.start();
        EXPECT_THROW(UserServices::UserServiceError, e,
                     await(manager->perform(Command::restart, QStringLiteral("dev.example.agent"))));
        QCOMPARE(int(e->kind()), kind);
        // A hanging manager is ended after the time-out, not waited for.
        QVERIFY(timer.elapsed() < 10000);

        // The application reports the failure in its own words.
        auto *previous = UserServices::ServiceManager::setShared(manager.get());
        try {
            await(RemoteConnection::command(Command::restart, QStringLiteral("dev.example.agent")));
            QFAIL("succeeded");
        } catch (const HostError &e) {
            QVERIFY(outcome != "missing");
            QCOMPARE(e.message(), QStringLiteral("操作未完成，请检查安装或系统后台服务权限。"));
        } catch (const UserServices::UserServiceError &) {
            QCOMPARE(outcome, QByteArray("missing"));
        }
        UserServices::ServiceManager::setShared(previous);
    }

    // Two managers share the state folder (two copies of the application):
    // while one restarts an agent that is slow to stop, the other's
    // keep-alive must not start a process of its own that nothing tracks.
    void restartIsNotRacedByAnotherKeepAlive()
    {
        AgentBench bench(QStringLiteral("/bin/sh"));
        const QString label = QStringLiteral("dev.virurevor.test.slowstop");
        bench.writeStubbornAgent(label);
        auto first = UserServices::processManager(bench.state, 1);
        auto second = UserServices::processManager(bench.state, 1);

        bench.run(first->perform(Command::bootstrap, label));
        QCOMPARE(liveChildren(), QList<qint64>{pidOf(bench.state, label)});
        QVERIFY(bench.ready(label) > 0);
        // The old process ignores SIGTERM: the stop waits five seconds of the
        // clock, while both managers check every second, then kills it.
        const qsizetype before = bench.checks();
        bench.run(first->perform(Command::restart, label));
        QVERIFY(bench.checks() >= before + 8);
        QCOMPARE(liveChildren(), QList<qint64>{pidOf(bench.state, label)});
        // Two more keep-alive checks of each manager start nothing.
        bench.clock.advance(1);
        bench.clock.advance(1);
        QCOMPARE(liveChildren(), QList<qint64>{pidOf(bench.state, label)});

        bench.run(first->perform(Command::bootout, label));
        QVERIFY(liveChildren().isEmpty());
        const qsizetype unloaded = bench.checks();
        bench.clock.advance(1);
        bench.clock.advance(1);
        QCOMPARE(bench.checks(), unloaded + 4); // the checks ran...
        QVERIFY(liveChildren().isEmpty());      // ...and started nothing
        QVERIFY(!QFileInfo::exists(bench.state + u'/' + label + QStringLiteral(".pid")));
    }

    // Two copies of the application restart the agent at the same time. The
    // second must wait for the first: it used to find the process file
    // already removed by the first one's stop, start a process at once, and
    // the first started another when its stop was over; one of the two ran
    // untracked and outlived every later stop.
    void concurrentRestartsLeaveOneProcess()
    {
        AgentBench bench(QStringLiteral("/bin/sh"));
        const QString label = QStringLiteral("dev.virurevor.test.twice");
        bench.writeStubbornAgent(label);
        auto first = UserServices::processManager(bench.state, 1);
        auto second = UserServices::processManager(bench.state, 1);
        bench.run(first->perform(Command::bootstrap, label));
        const qint64 original = bench.ready(label);
        QVERIFY(original > 0);

        auto restartedByFirst = first->perform(Command::restart, label);
        auto restartedBySecond = second->perform(Command::restart, label);
        bench.run([](QCoro::Task<> a, QCoro::Task<> b) -> QCoro::Task<> {
            co_await std::move(a);
            co_await std::move(b);
        }(std::move(restartedByFirst), std::move(restartedBySecond)));

        const qint64 last = pidOf(bench.state, label);
        QVERIFY(last != original);
        QCOMPARE(liveChildren(), QList<qint64>{last});
        bench.run(second->perform(Command::bootout, label));
        QVERIFY(liveChildren().isEmpty());
    }

    // Another copy of the application holds the agent: it is between the end
    // of the old process and the start of the new one. A keep-alive check in
    // that moment sees a loaded agent with no process and no stop under way,
    // and must still leave it to the holder.
    void keepAliveLeavesAnAgentThatIsBeingStarted()
    {
        AgentBench bench(QStringLiteral("/bin/sh"));
        const QString label = QStringLiteral("dev.virurevor.test.held");
        bench.writeStubbornAgent(label);
        auto manager = UserServices::processManager(bench.state, 1);
        bench.run(manager->perform(Command::bootstrap, label));
        const qint64 tracked = pidOf(bench.state, label);
        ::kill(pid_t(tracked), SIGKILL);
        QTRY_VERIFY_WITH_TIMEOUT(liveChildren().isEmpty(), 10000);

        {
            // The other copy's hold: the same lock an operation takes.
            QFile lock(bench.state + u'/' + label + QStringLiteral(".lock"));
            QVERIFY(lock.open(QIODevice::ReadWrite));
            QCOMPARE(::flock(lock.handle(), LOCK_EX | LOCK_NB), 0);
            const qsizetype before = bench.checks();
            bench.clock.advance(1);
            bench.clock.advance(1);
            QCOMPARE(bench.checks(), before + 2);
            QVERIFY(liveChildren().isEmpty());
            QCOMPARE(pidOf(bench.state, label), tracked);
        }
        // Released: the next check brings the agent back, once.
        bench.clock.advance(1);
        QCOMPARE(liveChildren().size(), 1);
        QCOMPARE(liveChildren(), QList<qint64>{pidOf(bench.state, label)});
        bench.clock.advance(1);
        QCOMPARE(liveChildren(), QList<qint64>{pidOf(bench.state, label)});
        bench.run(manager->perform(Command::bootout, label));
    }

    void supervisedServiceRunsTheHostAndKeepsItAlive()
    {
        AgentBench bench(qEnvironmentVariable("VR_APP_EXECUTABLE"));
        // The service listens where the application looks for it.
        const childprocess::ReservedPort reserved;
        const int port = reserved.port();
        bench.home.setPort(port);
        const QString label = QStringLiteral("dev.virurevor.test.%1").arg(port);
        auto manager = UserServices::processManager(bench.state, 1);
        const auto stopAll = qScopeGuard([&] {
            try {
                bench.run(manager->perform(Command::bootout, label));
            } catch (...) {
            }
        });

        // Nothing loaded yet: starting is refused.
        QVERIFY_THROWS_EXCEPTION(UserServices::UserServiceError,
                                 bench.run(manager->perform(Command::start, label)));

        // The agent starts this test program in service mode.
        HostRuntime::installUserAgent(label, QCoreApplication::applicationFilePath());
        bench.run(manager->perform(Command::bootstrap, label));
        const qint64 first = pidOf(bench.state, label);
        QVERIFY(first > 0);
        QCOMPARE(liveChildren(), QList<qint64>{first});
        QVERIFY(spinUntil([&] { return portAnswers(port); }));
        // The service mode made the token on its first start.
        QCOMPARE(readFile(bench.home.tokenFile()).size(), 44);

        // Keep-alive: a service that dies is started again at the next check.
        ::kill(pid_t(first), SIGKILL);
        QTRY_VERIFY_WITH_TIMEOUT(liveChildren().isEmpty(), 10000);
        bench.clock.advance(1);
        const qint64 second = pidOf(bench.state, label);
        QVERIFY(second != first);
        QCOMPARE(liveChildren(), QList<qint64>{second});
        QVERIFY(spinUntil([&] { return portAnswers(port); }));

        // Restart replaces the process.
        bench.run(manager->perform(Command::restart, label));
        QVERIFY(pidOf(bench.state, label) != second);
        QCOMPARE(liveChildren(), QList<qint64>{pidOf(bench.state, label)});
        QVERIFY(spinUntil([&] { return portAnswers(port); }));

        // Unloaded: stopped and not brought back.
        bench.run(manager->perform(Command::bootout, label));
        QVERIFY(liveChildren().isEmpty());
        QVERIFY(!portAnswers(port));
        const qsizetype unloaded = bench.checks();
        bench.clock.advance(1);
        bench.clock.advance(1);
        QCOMPARE(bench.checks(), unloaded + 2);
        QVERIFY(liveChildren().isEmpty());

        // Disabled: it cannot be loaded again.
        bench.run(manager->perform(Command::disable, label));
        QVERIFY_THROWS_EXCEPTION(UserServices::UserServiceError,
                                 bench.run(manager->perform(Command::bootstrap, label)));
        QVERIFY(liveChildren().isEmpty());
    }
};

} // namespace testuserservices

int main(int argc, char **argv)
{
    // An agent that a test starts runs this executable first (see Tether).
    childprocess::execIfTethered(argv);
    QCoreApplication app(argc, argv);
    testuserservices::TestUserServices test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestUserServices.moc"
