/*
 * Tests the agent layer that installs and drives the host as a per-user background service. It
 * covers writing, reading and installing agent files, gathering pairing tokens from the own and
 * legacy agents, and running service commands. Commands go either through a systemctl-compatible
 * tool or through a process manager that starts children itself and records them in a state
 * folder. Tests that point HostRuntime at a fixed executable path set it back to empty when they
 * finish, and shared service managers are swapped in with setShared and the previous one put back.
 * The process-manager tests start real children, read their pids from "<state>/<label>.pid" and
 * use scope guards to stop and kill whatever is left.
 */
#include "ServiceBench.h"
#include "host-service/RemoteConnection.h"

#include <QProcess>
#include <QTest>
#include <csignal>

using namespace bench;
using LaunchAgent::AgentFile;
using LaunchAgent::Command;

namespace {
// The two labels as QStrings, built from the Latin-1 constants that HostRuntime exposes; kOwnLabel
// is the service this application installs, kLegacyLabel the older host it may find in the way.
const QString kOwnLabel = QString::fromLatin1(HostRuntime::hostLabel);
const QString kLegacyLabel = QString::fromLatin1(HostRuntime::legacyHost);

// Only a TCP connect, given 200 ms: true means something accepts connections on the port, not that
// it is the host.
bool portAnswers(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    return socket.waitForConnected(200);
}

// Takes the first space-separated field of "<stateFolder>/<label>.pid" as the pid, so a file
// reading "4312 ..." gives 4312; a file that reads as empty gives 0, which the tests treat as no
// process.
qint64 pidOf(const QString &stateFolder, const QString &label)
{
    return readFile(stateFolder + u'/' + label + QStringLiteral(".pid")).split(' ').value(0).toLongLong();
}

// A stand-in for systemctl: appends its arguments to a log, then exits with
// the status in a file (0 when none), or sleeps when that file says "hang".
QString fakeSystemctl(const QString &folder)
{
    // Each '%1' in the script becomes the folder, inside single quotes so the calls and outcome
    // files are found wherever the folder is; an empty or missing outcome falls back to exit 0
    // through ${outcome:-0}.
    const QString path = folder + QStringLiteral("/systemctl");
    // "hang" uses exec, so the sleep replaces the shell and keeps its pid; ending that process
    // ends the wait.
    writeFile(path, QStringLiteral("#!/bin/sh\n"
                                   "echo \"$*\" >> '%1/calls'\n"
                                   "outcome=$(cat '%1/outcome' 2>/dev/null)\n"
                                   "if [ \"$outcome\" = hang ]; then exec sleep 30; fi\n"
                                   "exit ${outcome:-0}\n")
                        .arg(folder)
                        .toUtf8());
    // Owner execute permission is needed because the manager runs the script directly as a
    // program, not through sh.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}
} // namespace

class TestLaunchAgent : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_environment;

private slots:
    // One environment serves every test of the class; its Chinese language is what the
    // error-message comparisons below expect.
    void initTestCase() { m_environment = std::make_unique<TestEnvironment>(RelayLanguage::chinese); }
    void cleanupTestCase() { m_environment.reset(); }

    // The rows cover what the unit-file quoting must survive: spaces and double quotes in paths, a
    // backslash, percent signs (single and doubled), a dollar variable, an embedded line feed and
    // an empty argument, with and without a working directory.
    void agentFileRoundTrip_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("directory");
        QTest::addColumn<bool>("keepAlive");
        QTest::newRow("plain") << QStringList{"/usr/bin/virurevor", "--serve-host"} << QString() << true;
        QTest::newRow("spaces and quotes") << QStringList{"/opt/My App/virurevor", "say \"hi\"", "back\\slash"}
                                           << "/srv/work dir" << false;
        QTest::newRow("specifiers and variables") << QStringList{"/bin/x", "100%", "$HOME", "a%%b"} << "/tmp/%h" << true;
        QTest::newRow("line feed and empty") << QStringList{"/bin/x", "two\nlines", ""} << QString() << true;
    }
    // label, program, arguments, working directory and keepAlive are all set so the round trip
    // checks each of them.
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
        const QString text = LaunchAgent::serialize(file);
        // Finding a line feed followed by "lines" would mean the argument "two\nlines" was written
        // raw and split the line; the serialized text must encode it.
        QVERIFY(!text.contains(u'\n' + QStringLiteral("lines")));
        const auto parsed = LaunchAgent::parse(text);
        QVERIFY(parsed);
        // The parsed file must equal the original member for member, including the empty working
        // directory and the keepAlive flag.
        QCOMPARE(*parsed, file);
    }

    // Each row lacks something parse needs: any text at all, a [Service] section, an ExecStart
    // command, or a closing quote.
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
        QVERIFY(!LaunchAgent::parse(text));
    }

    // With a fixed executable path the shipped agent names a known program, so the installed copy
    // can be compared exactly; the appended "--extra" shows the given arguments are kept, not
    // rebuilt from the shipped agent.
    void installedUserCopy()
    {
        TemporaryHome home;
        HostRuntime::setExecutablePathForTesting(QStringLiteral("/opt/virurevor/bin/virurevor"));
        AgentFile shipped = HostRuntime::shippedAgent(kOwnLabel);
        shipped.programArguments.append(QStringLiteral("--extra"));
        HostRuntime::installUserAgent(kOwnLabel, shipped);
        const auto copy = LaunchAgent::readAgentFile(HostRuntime::userAgentURL(kOwnLabel));
        QVERIFY(copy);
        QCOMPARE(copy->label, kOwnLabel);
        QCOMPARE(copy->programArguments,
                 (QStringList{"/opt/virurevor/bin/virurevor", "--serve-host", "--extra"}));
        // program must be the first argument even though only programArguments was changed before
        // installing.
        QCOMPARE(copy->program, copy->programArguments.first());
        QVERIFY(copy->keepAlive);
        QVERIFY(copy->runAtLoad);
        // The user copy lives under the temporary home's .config/systemd/user, named after the
        // label plus ".service".
        QCOMPARE(HostRuntime::userAgentURL(kOwnLabel),
                 home.path() + QStringLiteral("/.config/systemd/user/dev.virurevor.desktop.host.service"));
        // Cleared so later tests see the real executable path again.
        HostRuntime::setExecutablePathForTesting(QString());
    }

    // With no program arguments the install throws a HostError with the localized message and
    // writes no agent file.
    void installRefusesAnAgentWithoutProgram()
    {
        TemporaryHome home;
        HostRuntime::setExecutablePathForTesting(QStringLiteral("/opt/virurevor/bin/virurevor"));
        AgentFile shipped = HostRuntime::shippedAgent(kOwnLabel);
        shipped.programArguments.clear();
        try {
            HostRuntime::installUserAgent(kOwnLabel, shipped);
            QFAIL("installed");
        } catch (const HostError &e) {
            QCOMPARE(e.message(), QStringLiteral("应用缺少主机组件"));
        }
        QVERIFY(!QFileInfo::exists(HostRuntime::userAgentURL(kOwnLabel)));
        HostRuntime::setExecutablePathForTesting(QString());
    }

    // "-" in a row means that source is absent; rows show tokens are trimmed, the own token comes
    // first, equal tokens are not merged, and a whitespace-only own token is dropped.
    void tokenCandidates_data()
    {
        QTest::addColumn<QByteArray>("own");    // "-": no file
        QTest::addColumn<QByteArray>("legacy"); // "-": no legacy agent
        QTest::addColumn<QStringList>("candidates");
        QTest::newRow("none") << QByteArray("-") << QByteArray("-") << QStringList();
        QTest::newRow("own only") << QByteArray("own\n") << QByteArray("-") << QStringList{"own"};
        QTest::newRow("both, own first") << QByteArray("own") << QByteArray(" legacy ") << QStringList{"own", "legacy"};
        QTest::newRow("equal tokens kept twice") << QByteArray("same") << QByteArray("same\n")
                                                 << QStringList{"same", "same"};
        QTest::newRow("whitespace own") << QByteArray(" \n") << QByteArray("legacy") << QStringList{"legacy"};
    }
    void tokenCandidates()
    {
        QFETCH(QByteArray, own);
        QFETCH(QByteArray, legacy);
        QFETCH(QStringList, candidates);
        TemporaryHome home;
        FakeServiceManager manager;
        // setShared returns the manager it replaces; it is put back at the end of the test.
        auto *previous = LaunchAgent::ServiceManager::setShared(&manager);
        if (own != "-")
            writeFile(home.tokenFile(), own);
        // The legacy token is found through the legacy agent file: its working directory points at
        // the folder whose data/pairing-token holds it.
        if (legacy != "-") {
            const QString folder = home.path() + QStringLiteral("/old");
            writeFile(folder + QStringLiteral("/data/pairing-token"), legacy);
            AgentFile file;
            file.label = kLegacyLabel;
            file.programArguments = {QStringLiteral("/old/host")};
            file.workingDirectory = folder;
            LaunchAgent::writeAgentFile(HostRuntime::userAgentURL(kLegacyLabel), file);
        }
        QCOMPARE(HostRuntime::tokenCandidates(), candidates);
        // The own agent installed but no usable own token: not installed.
        HostRuntime::setExecutablePathForTesting(QStringLiteral("/bin/virurevor"));
        HostRuntime::installUserAgent(kOwnLabel);
        QCOMPARE(HostRuntime::bundledHostInstalled(), HostRuntime::ownToken().has_value());
        QCOMPARE(HostRuntime::ownToken().has_value(), own != "-" && !own.trimmed().isEmpty());
        HostRuntime::setExecutablePathForTesting(QString());
        LaunchAgent::ServiceManager::setShared(previous);
    }

    // bootstrap is the only command that makes two calls, a daemon-reload before "enable --now";
    // every command addresses the label with ".service" appended and passes --user.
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
        // The manager is given the script's path in place of systemctl, so each invocation is
        // logged to the calls file.
        auto manager = LaunchAgent::systemdManager(fakeSystemctl(folder.path()));
        await(manager->perform(Command(command), QStringLiteral("dev.example.agent")));
        // The script appends one line per call; SkipEmptyParts drops the empty piece after the
        // final line feed.
        QCOMPARE(QString::fromUtf8(readFile(folder.path() + QStringLiteral("/calls"))).split(u'\n', Qt::SkipEmptyParts),
                 calls);
    }

    // A non-zero exit maps to failed, a tool that never exits to timedOut, and a tool that cannot
    // be started to launchFailed.
    void serviceManagerFailures_data()
    {
        QTest::addColumn<QByteArray>("outcome");
        QTest::addColumn<int>("kind");
        QTest::newRow("exit status 5") << QByteArray("5") << int(LaunchAgent::LaunchAgentError::Kind::failed);
        QTest::newRow("no answer") << QByteArray("hang") << int(LaunchAgent::LaunchAgentError::Kind::timedOut);
        QTest::newRow("no tool") << QByteArray("missing") << int(LaunchAgent::LaunchAgentError::Kind::launchFailed);
    }
    void serviceManagerFailures()
    {
        QFETCH(QByteArray, outcome);
        QFETCH(int, kind);
        QTemporaryDir folder;
        QString tool = fakeSystemctl(folder.path());
        // A path that does not exist, so the process cannot start; no outcome file is needed then.
        if (outcome == "missing")
            tool = folder.path() + QStringLiteral("/no-such-tool");
        else
            writeFile(folder.path() + QStringLiteral("/outcome"), outcome);
        // The second argument bounds how long the manager waits; the hanging row depends on it
        // ending the wait long before the script's 30 s sleep.
        auto manager = LaunchAgent::systemdManager(tool, 300);
        QElapsedTimer timer;
        timer.start();
        try {
            await(manager->perform(Command::restart, QStringLiteral("dev.example.agent")));
            QFAIL("succeeded");
        } catch (const LaunchAgent::LaunchAgentError &e) {
            QCOMPARE(int(e.kind()), kind);
        }
        // A hanging manager is ended after the time-out, not waited for.
        QVERIFY(timer.elapsed() < 10000);

        // The application reports the failure in its own words.
        auto *previous = LaunchAgent::ServiceManager::setShared(manager.get());
        // The same manager installed as shared, so RemoteConnection::command goes through it:
        // failed and timedOut come back as a HostError with a localized message, while
        // launchFailed passes through as a LaunchAgentError.
        try {
            await(RemoteConnection::command(Command::restart, QStringLiteral("dev.example.agent")));
            QFAIL("succeeded");
        } catch (const HostError &e) {
            // Reaching this handler with the missing tool would mean launchFailed was turned into
            // a HostError.
            QVERIFY(outcome != "missing");
            QCOMPARE(e.message(), QStringLiteral("操作未完成，请检查安装或系统后台服务权限。"));
        } catch (const LaunchAgent::LaunchAgentError &) {
            QCOMPARE(outcome, QByteArray("missing"));
        }
        LaunchAgent::ServiceManager::setShared(previous);
    }

    // Two managers share the state folder (two copies of the application):
    // while one restarts an agent that is slow to stop, the other's
    // keep-alive must not start a process of its own that nothing tracks.
    void restartIsNotRacedByAnotherKeepAlive()
    {
        // Both managers see the same state folder; the label is used only by this test.
        TemporaryHome home;
        const QString label = QStringLiteral("dev.virurevor.test.slowstop");
        const QString state = home.path() + QStringLiteral("/agents");
        const QString pids = home.path() + QStringLiteral("/pids");
        AgentFile file;
        file.label = label;
        file.program = QStringLiteral("/bin/sh");
        // The child ignores SIGTERM, appends its own pid to the pids file, then execs sleep so
        // that pid stays the running process; the file thus lists every process ever started for
        // the label.
        file.programArguments = {QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                 QStringLiteral("trap '' TERM; echo $$ >> '%1'; exec sleep 300").arg(pids)};
        LaunchAgent::writeAgentFile(LaunchAgent::userAgentPath(label), file);
        // Two managers on one state folder, as two running copies of the application would have,
        // with the same second argument so both run their keep-alive checks.
        auto first = LaunchAgent::processManager(state, 1);
        auto second = LaunchAgent::processManager(state, 1);
        // Keeps only the pids from the file that still exist: kill with signal 0 sends nothing and
        // succeeds only for a live process.
        auto alive = [&] {
            QList<qint64> out;
            for (const QByteArray &line : readFile(pids).split('\n'))
                if (const qint64 pid = line.trimmed().toLongLong(); pid > 0 && ::kill(pid_t(pid), 0) == 0)
                    out.append(pid);
            return out;
        };
        // Runs on every exit from the test, including a failed check: the bootout error is
        // ignored, then anything still alive is killed so no 300 s sleep outlives the test.
        const auto cleanup = qScopeGuard([&] {
            try {
                await(first->perform(Command::bootout, label));
            } catch (...) {
            }
            for (const qint64 pid : alive())
                ::kill(pid_t(pid), SIGKILL);
        });

        await(first->perform(Command::bootstrap, label));
        // Exactly one process must start after bootstrap; a second would mean both managers
        // started the agent.
        QVERIFY(spinUntil([&] { return alive().size() == 1; }));
        // The old process ignores SIGTERM: the stop waits, then kills it.
        await(first->perform(Command::restart, label));
        // During this wait the second manager checks the agent while the first's restart is
        // killing the old child that ignores SIGTERM.
        QTest::qWait(2500); // two more keep-alive checks of each manager
        QCOMPARE(alive().size(), 1);
        // The one survivor must be the process the pid file names, so the new child is tracked
        // rather than one the other manager started on its own.
        QCOMPARE(alive().first(), pidOf(state, label));

        // After bootout nothing may remain, and neither manager's keep-alive may bring the agent
        // back during the wait.
        await(first->perform(Command::bootout, label));
        QTest::qWait(2500);
        QCOMPARE(alive().size(), 0);
    }

    // Runs the real application executable as the host under the process manager on a free port,
    // through bootstrap, keep-alive, restart, bootout and disable.
    void supervisedServiceRunsTheHostAndKeepsItAlive()
    {
        TemporaryHome home;
        // Listening on port 0 lets the system pick a free port; the server is closed at once so
        // the host can take it.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const int port = probe.serverPort();
        probe.close();
        home.setPort(port);
        HostRuntime::setExecutablePathForTesting(qEnvironmentVariable("VR_APP_EXECUTABLE"));
        // The port in the label keeps agents of separate runs apart.
        const QString label = QStringLiteral("dev.virurevor.test.%1").arg(port);
        const QString state = home.path() + QStringLiteral("/agents");
        auto manager = LaunchAgent::processManager(state, 1);
        // Stops the agent and clears the executable path however the test ends; an error from the
        // bootout is ignored.
        const auto stopAll = qScopeGuard([&] {
            try {
                await(manager->perform(Command::bootout, label));
            } catch (...) {
            }
            HostRuntime::setExecutablePathForTesting(QString());
        });

        // Nothing loaded yet: starting is refused.
        QVERIFY_THROWS_EXCEPTION(LaunchAgent::LaunchAgentError, await(manager->perform(Command::start, label)));

        // Installed after the executable path was set, so the agent file runs the application
        // named by VR_APP_EXECUTABLE.
        HostRuntime::installUserAgent(label);
        await(manager->perform(Command::bootstrap, label));
        QVERIFY(spinUntil([&] { return portAnswers(port); }));
        // Read only after the port answers, so the pid file already names the serving process.
        const qint64 first = pidOf(state, label);
        QVERIFY(first > 0);
        // The service mode made the token on its first start.
        QCOMPARE(readFile(home.tokenFile()).size(), 44);

        // Keep-alive: a service that dies is started again.
        ::kill(pid_t(first), SIGKILL);
        // Success needs both a new pid in the file and a listening port: the killed process was
        // replaced, not merely reported gone.
        QVERIFY(spinUntil([&] { return pidOf(state, label) != first && portAnswers(port); }));

        // Restart replaces the process.
        const qint64 second = pidOf(state, label);
        await(manager->perform(Command::restart, label));
        QVERIFY(spinUntil([&] { return portAnswers(port); }));
        QVERIFY(pidOf(state, label) != second);

        // Unloaded: stopped and not brought back.
        await(manager->perform(Command::bootout, label));
        QVERIFY(spinUntil([&] { return !portAnswers(port); }));
        // Waits past further keep-alive checks; the port must stay closed because an unloaded
        // agent is not restarted.
        QTest::qWait(1500);
        QVERIFY(!portAnswers(port));

        // Disabled: it cannot be loaded again.
        await(manager->perform(Command::disable, label));
        // A disabled agent cannot be bootstrapped again, and the port stays closed after the
        // refused attempt.
        QVERIFY_THROWS_EXCEPTION(LaunchAgent::LaunchAgentError, await(manager->perform(Command::bootstrap, label)));
        QVERIFY(!portAnswers(port));
    }
};

// Runs the tests with a QCoreApplication only, since nothing here needs a GUI.
QTEST_GUILESS_MAIN(TestLaunchAgent)
#include "TestLaunchAgent.moc"
