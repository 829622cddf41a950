#include "platform/UserServices.h"

#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/SharedInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <qcoro/qcoroprocess.h>
#include <qcoro/qcorotimer.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace UserServices {
namespace {

QString escapeSpecifiers(QString text)
{
    // systemd expands "%x" specifiers and "$VAR" in command lines.
    text.replace(u'%', QLatin1String("%%"));
    return text;
}

QString unescapeSpecifiers(QString text)
{
    text.replace(QLatin1String("%%"), QLatin1String("%"));
    return text;
}

// Runs a tool to its end with the output discarded; a non-zero exit, a
// failed launch or a run longer than the time-out throws.
QCoro::Task<> runTool(QString program, QStringList arguments, int timeoutMs)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    const QString shown = program + u' ' + arguments.join(u' ');
    // Starting is quick and fails at once for a missing tool; only the run
    // itself is waited for without blocking.
    process.start(program, arguments);
    if (!process.waitForStarted(5000))
        throw UserServiceError(UserServiceError::Kind::launchFailed,
                               shown + QLatin1String(": ") + process.errorString());
    const bool finished = co_await qCoro(process).waitForFinished(std::chrono::milliseconds(timeoutMs));
    if (!finished) {
        process.kill();
        process.waitForFinished(2000);
        throw UserServiceError(UserServiceError::Kind::timedOut,
                               shown + QString::fromLatin1(": no answer within %1 ms").arg(timeoutMs));
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw UserServiceError(UserServiceError::Kind::failed,
                               shown + QString::fromLatin1(": exit status %1").arg(process.exitCode()));
}

class SystemdManager final : public ServiceManager
{
public:
    SystemdManager(QString tool, int timeoutMs) : m_tool(std::move(tool)), m_timeoutMs(timeoutMs) {}

    QCoro::Task<> perform(Command command, QString label) override
    {
        const QList<QStringList> steps = systemctlSteps(command, label + QLatin1String(".service"));
        const QString tool = m_tool;
        const int timeoutMs = m_timeoutMs;
        for (const QStringList &arguments : steps)
            co_await runTool(tool, arguments, timeoutMs);
    }

private:
    static QList<QStringList> systemctlSteps(Command command, const QString &unit)
    {
        const QString user = QLatin1String("--user");
        switch (command) {
        case Command::bootstrap:
            return {{user, QLatin1String("daemon-reload")},
                    {user, QLatin1String("enable"), QLatin1String("--now"), unit}};
        case Command::bootout:
            return {{user, QLatin1String("stop"), unit}};
        case Command::disable:
            return {{user, QLatin1String("disable"), unit}};
        case Command::restart:
            return {{user, QLatin1String("restart"), unit}};
        case Command::start:
            return {{user, QLatin1String("start"), unit}};
        }
        return {};
    }

    QString m_tool;
    int m_timeoutMs;
};

// The start time of a process in clock ticks since boot (field 22 of
// /proc/<pid>/stat), which together with the pid names one process even when
// pids are reused. Nothing for a process that is gone or a zombie.
std::optional<QByteArray> processStartTime(qint64 pid)
{
    QFile stat(QString::fromLatin1("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    // fields[0] is field 3 (state); field 22 is fields[19].
    if (fields.size() < 20 || fields.at(0) == "Z" || fields.at(0) == "X")
        return std::nullopt;
    return fields.at(19);
}

// Starts the program in a session of its own, detached from this process
// (double fork), with the standard streams on the null device. Returns its
// pid.
qint64 spawnDetached(const AgentFile &file)
{
    std::vector<QByteArray> storage;
    const QStringList arguments = file.programArguments;
    for (const QString &argument : arguments)
        storage.push_back(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const QByteArray program = QFile::encodeName(file.program.isEmpty() ? arguments.value(0) : file.program);
    const QByteArray directory = QFile::encodeName(file.workingDirectory);

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        throw UserServiceError(UserServiceError::Kind::launchFailed, QLatin1String("pipe failed"));
    // Until its exec the agent is a copy of this process, with its signal
    // handlers: a stop that reached it then ran them there (a crash
    // handler's debugger, started in the copy, outlived it). Signals wait
    // until the copy has put back the default handling.
    sigset_t everySignal;
    sigset_t previousMask;
    ::sigfillset(&everySignal);
    ::pthread_sigmask(SIG_SETMASK, &everySignal, &previousMask);
    const pid_t first = ::fork();
    if (first != 0)
        ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    if (first == 0) {
        for (int signal = 1; signal < NSIG; ++signal) {
            struct sigaction current = {};
            if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN &&
                current.sa_handler != SIG_DFL) {
                struct sigaction plain = {};
                plain.sa_handler = SIG_DFL;
                ::sigemptyset(&plain.sa_mask);
                ::sigaction(signal, &plain, nullptr);
            }
        }
        ::sigprocmask(SIG_SETMASK, &previousMask, nullptr);
    }
    if (first < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        throw UserServiceError(UserServiceError::Kind::launchFailed, QLatin1String("fork failed"));
    }
    if (first == 0) {
        ::setsid();
        const pid_t second = ::fork();
        if (second != 0) {
            const qint64 value = second;
            [[maybe_unused]] auto written = ::write(pipeFds[1], &value, sizeof value);
            ::_exit(second < 0 ? 1 : 0);
        }
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        for (int fd = 3; fd < 4096; ++fd)
            if (fd != pipeFds[1])
                ::close(fd);
        if (!directory.isEmpty() && ::chdir(directory.constData()) != 0)
            ::_exit(127);
        ::execv(program.constData(), argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    qint64 pid = -1;
    const ssize_t got = ::read(pipeFds[0], &pid, sizeof pid);
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(first, &status, 0) < 0 && errno == EINTR) {
    }
    if (got != ssize_t(sizeof pid) || pid <= 0)
        throw UserServiceError(UserServiceError::Kind::launchFailed,
                               QLatin1String("could not start ") + file.program);
    return pid;
}

// An exclusive lock on one agent, held while its state is checked and its
// process started or stopped. It is a lock on a file (flock), so it also
// holds against another copy of the application sharing the state folder,
// and against another manager in this process; the system releases it when
// its holder dies.
class AgentLock final
{
public:
    // Nothing when another holder has it (or the file cannot be opened).
    static std::unique_ptr<AgentLock> tryTake(const QString &path)
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return nullptr;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return nullptr;
        }
        return std::unique_ptr<AgentLock>(new AgentLock(fd));
    }
    ~AgentLock() { ::close(m_fd); }
    AgentLock(const AgentLock &) = delete;
    AgentLock &operator=(const AgentLock &) = delete;

private:
    explicit AgentLock(int fd) : m_fd(fd) {}
    int m_fd;
};

class ProcessManager final : public QObject, public ServiceManager
{
public:
    ProcessManager(QString stateFolder, int superviseSeconds) : m_folder(std::move(stateFolder))
    {
        superviseEvery(QPointer<ProcessManager>(this), std::max(1, superviseSeconds));
    }

    ~ProcessManager() override = default;

    QCoro::Task<> perform(Command command, QString label) override
    {
        // Every operation checks and changes the agent's state under its
        // lock, so a keep-alive check or another manager never starts a
        // process between a check and a start, or while a stop waits.
        const std::unique_ptr<AgentLock> lock = co_await take(label);
        switch (command) {
        case Command::bootstrap: {
            if (QFile::exists(marker(label, "disabled")))
                throw UserServiceError(UserServiceError::Kind::failed, label + QLatin1String(" is disabled"));
            const auto file = readAgentFile(userAgentPath(label));
            if (!file || file->label != label || file->programArguments.isEmpty())
                throw UserServiceError(UserServiceError::Kind::failed,
                                       QLatin1String("no agent file for ") + label);
            writeMarker(label, "loaded");
            if (!running(label) && file->runAtLoad)
                spawn(label, *file);
            break;
        }
        case Command::bootout: {
            const bool loaded = QFile::exists(marker(label, "loaded"));
            if (!loaded && !running(label))
                throw UserServiceError(UserServiceError::Kind::failed,
                                       label + QLatin1String(" is not loaded"));
            QFile::remove(marker(label, "loaded"));
            co_await stop(label);
            break;
        }
        case Command::disable:
            writeMarker(label, "disabled");
            break;
        case Command::restart:
        case Command::start: {
            if (!QFile::exists(marker(label, "loaded")))
                throw UserServiceError(UserServiceError::Kind::failed,
                                       label + QLatin1String(" is not loaded"));
            const auto file = readAgentFile(userAgentPath(label));
            if (!file || file->programArguments.isEmpty())
                throw UserServiceError(UserServiceError::Kind::failed,
                                       QLatin1String("no agent file for ") + label);
            if (command == Command::restart)
                co_await stop(label);
            else if (running(label))
                break;
            spawn(label, *file);
            break;
        }
        }
    }

private:
    QString marker(const QString &label, const char *kind) const
    {
        return m_folder + u'/' + label + u'.' + QLatin1String(kind);
    }

    void writeMarker(const QString &label, const char *kind)
    {
        Paths::makePrivateFolder(m_folder);
        QFile file(marker(label, kind));
        if (!file.open(QIODevice::WriteOnly))
            throw UserServiceError(UserServiceError::Kind::failed,
                                   QLatin1String("cannot write ") + file.fileName());
    }

    std::unique_ptr<AgentLock> tryLock(const QString &label)
    {
        Paths::makePrivateFolder(m_folder);
        return AgentLock::tryTake(marker(label, "lock"));
    }

    // Waits for the agent's lock; another holder keeps it for at most the
    // length of one operation (a stop, about five seconds at most).
    QCoro::Task<std::unique_ptr<AgentLock>> take(QString label)
    {
        Clock &clock = Clock::shared();
        const double deadline = clock.uptime() + commandTimeoutSeconds;
        for (;;) {
            if (auto lock = tryLock(label))
                co_return lock;
            if (clock.uptime() >= deadline)
                throw UserServiceError(UserServiceError::Kind::timedOut,
                                       label + QLatin1String(" stays busy in another operation"));
            co_await clock.sleep(0.05);
        }
    }

    std::optional<qint64> runningPid(const QString &label) const
    {
        QFile file(marker(label, "pid"));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QList<QByteArray> parts = file.readAll().trimmed().split(' ');
        bool ok = false;
        const qint64 pid = parts.value(0).toLongLong(&ok);
        if (!ok || pid <= 0 || parts.size() < 2)
            return std::nullopt;
        const auto started = processStartTime(pid);
        if (!started || *started != parts.at(1))
            return std::nullopt;
        return pid;
    }

    bool running(const QString &label) const { return runningPid(label).has_value(); }

    void spawn(const QString &label, const AgentFile &file)
    {
        const qint64 pid = spawnDetached(file);
        Paths::makePrivateFolder(m_folder);
        QSaveFile out(marker(label, "pid"));
        if (out.open(QIODevice::WriteOnly)) {
            out.write(QByteArray::number(pid) + ' ' + processStartTime(pid).value_or("0") + '\n');
            out.commit();
        }
    }

    // A process descriptor of `pid` while it is the process that started at
    // `started`, or -1 (no descriptor here, or that process has ended).
    static int openProcess(qint64 pid, const QByteArray &started)
    {
        const int fd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
        // Opened after the end of the process, the descriptor may name
        // another one with the same number.
        if (fd >= 0 && processStartTime(pid) != started) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    // Whether the process is gone: with a descriptor, once all of it has
    // ended. Its first thread alone already reads as ended (a zombie) while
    // its other threads still hold its files, the listening port among them.
    static bool gone(qint64 pid, const QByteArray &started, int fd)
    {
        if (fd < 0)
            return processStartTime(pid) != started;
        pollfd ended{fd, POLLIN, 0};
        return ::poll(&ended, 1, 0) > 0;
    }

    // Whether the process is gone within `seconds` of the shared clock.
    static QCoro::Task<bool> endedWithin(qint64 pid, QByteArray started, int fd, double seconds)
    {
        Clock &clock = Clock::shared();
        const double deadline = clock.uptime() + seconds;
        for (;;) {
            if (gone(pid, started, fd))
                co_return true;
            if (clock.uptime() >= deadline)
                co_return false;
            co_await clock.sleep(0.05);
        }
    }

    // Waits for a killed process to be gone. The system ends it at once, so
    // this waits for the system's word (its descriptor becomes readable)
    // rather than for time to pass; a few seconds bound the wait for a
    // process stuck in the kernel.
    static QCoro::Task<> killed(qint64 pid, QByteArray started, int fd)
    {
        if (fd < 0) {
            co_await endedWithin(pid, started, fd, 2);
            co_return;
        }
        // The wait is on the bound's timer, which runs from the start; the
        // end of the process makes it fire at once. A wait on a timer that is
        // not running returns at once: the killed process was then often
        // still there when a restart started the next one, two at a time.
        QTimer bound;
        bound.setSingleShot(true);
        QSocketNotifier exited(qintptr(fd), QSocketNotifier::Read);
        QObject::connect(&exited, &QSocketNotifier::activated, &bound, [&bound, &exited] {
            exited.setEnabled(false);
            bound.start(0);
        });
        bound.start(5000);
        co_await qCoro(&bound).waitForTimeout();
    }

    // Asks the process to end, waits up to five seconds, then kills it and
    // waits for it to be gone, so that a restart finds its port free.
    QCoro::Task<> stop(QString label)
    {
        const auto pid = runningPid(label);
        QFile::remove(marker(label, "pid"));
        if (!pid)
            co_return;
        const QByteArray started = processStartTime(*pid).value_or(QByteArray());
        const int fd = openProcess(*pid, started);
        const auto closeDescriptor = qScopeGuard([fd] {
            if (fd >= 0)
                ::close(fd);
        });
        ::kill(pid_t(*pid), SIGTERM);
        if (co_await endedWithin(*pid, started, fd, 5))
            co_return;
        ::kill(pid_t(*pid), SIGKILL);
        co_await killed(*pid, started, fd);
    }

    // Keep-alive on the shared clock, for as long as the manager lives.
    static QCoro::Task<> superviseEvery(QPointer<ProcessManager> self, int seconds)
    {
        for (;;) {
            co_await Clock::shared().sleep(seconds);
            if (!self)
                co_return;
            self->supervise();
        }
    }

    // Every loaded agent whose process has ended is started again. An agent
    // whose lock is held is being started or stopped right now (here or in
    // another copy of the application) and is left to that operation.
    void supervise()
    {
        const QStringList loaded = QDir(m_folder).entryList({QLatin1String("*.loaded")}, QDir::Files);
        for (const QString &name : loaded) {
            const QString label = name.chopped(int(qstrlen(".loaded")));
            const std::unique_ptr<AgentLock> lock = tryLock(label);
            if (!lock)
                continue;
            if (!QFile::exists(marker(label, "loaded")) || QFile::exists(marker(label, "disabled")) ||
                running(label))
                continue;
            const auto file = readAgentFile(userAgentPath(label));
            if (!file || !file->keepAlive || file->programArguments.isEmpty())
                continue;
            try {
                spawn(label, *file);
            } catch (const UserServiceError &) {
                // Tried again at the next check.
            }
        }
    }

    QString m_folder;
};

ServiceManager &sessionManager()
{
    static const std::unique_ptr<ServiceManager> chosen =
        userManagerAnswers() ? systemdManager()
                             : processManager(Paths::appFolder() + QLatin1String("/agents"));
    return *chosen;
}

constinit SharedInstance<ServiceManager> g_sharedServiceManager(&sessionManager);

} // namespace

QString commandName(Command command)
{
    switch (command) {
    case Command::bootstrap:
        return QLatin1String("bootstrap");
    case Command::bootout:
        return QLatin1String("bootout");
    case Command::disable:
        return QLatin1String("disable");
    case Command::restart:
        return QLatin1String("restart");
    case Command::start:
        return QLatin1String("start");
    }
    return QString();
}

QString quoteCommandLine(const QStringList &arguments)
{
    QStringList quoted;
    for (const QString &argument : arguments) {
        QString text;
        for (const QChar c : argument) {
            if (c == u'"' || c == u'\\')
                text += u'\\';
            if (c == u'\n') {
                text += QLatin1String("\\n");
                continue;
            }
            if (c == u'$') {
                text += QLatin1String("$$");
                continue;
            }
            if (c == u'%') {
                text += QLatin1String("%%");
                continue;
            }
            text += c;
        }
        quoted.append(u'"' + text + u'"');
    }
    return quoted.join(u' ');
}

std::optional<QStringList> splitCommandLine(const QString &line)
{
    QStringList out;
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (i < n) {
        while (i < n && line.at(i).isSpace())
            ++i;
        if (i >= n)
            break;
        QString word;
        const bool quoted = line.at(i) == u'"';
        if (quoted)
            ++i;
        bool closed = !quoted;
        while (i < n) {
            const QChar c = line.at(i);
            if (quoted && c == u'"') {
                closed = true;
                ++i;
                break;
            }
            if (!quoted && c.isSpace())
                break;
            if (c == u'\\' && i + 1 < n) {
                const QChar next = line.at(i + 1);
                word += next == u'n' ? QChar(u'\n') : next;
                i += 2;
                continue;
            }
            if ((c == u'$' || c == u'%') && i + 1 < n && line.at(i + 1) == c) {
                word += c;
                i += 2;
                continue;
            }
            word += c;
            ++i;
        }
        if (!closed)
            return std::nullopt;
        out.append(word);
    }
    return out;
}

QString serialize(const AgentFile &file)
{
    QString text;
    text += QLatin1String("# Written by VirureVOR; replaced when the service is registered again.\n");
    text += QLatin1String("[Unit]\n");
    text += QLatin1String("Description=VirureVOR host service\n");
    text += QLatin1String("X-Label=") + escapeSpecifiers(file.label) + u'\n';
    text += QLatin1String("\n[Service]\n");
    text += QLatin1String("Type=simple\n");
    text += QLatin1String("X-Program=") + escapeSpecifiers(file.program) + u'\n';
    text += QLatin1String("ExecStart=") + quoteCommandLine(file.programArguments) + u'\n';
    if (!file.workingDirectory.isEmpty())
        text += QLatin1String("WorkingDirectory=") + escapeSpecifiers(file.workingDirectory) + u'\n';
    if (file.keepAlive)
        text += QLatin1String("Restart=always\nRestartSec=10\n");
    if (file.runAtLoad)
        text += QLatin1String("\n[Install]\nWantedBy=default.target\n");
    return text;
}

std::optional<AgentFile> parse(const QString &text)
{
    AgentFile file;
    file.runAtLoad = false;
    file.keepAlive = false;
    QString section;
    bool sawService = false;
    bool sawExec = false;
    const QStringList lines = text.split(u'\n');
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.mid(1, line.size() - 2);
            sawService = sawService || section == u"Service";
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (section == u"Unit" && key == u"X-Label") {
            file.label = unescapeSpecifiers(value);
        } else if (section == u"Service" && key == u"ExecStart") {
            auto arguments = splitCommandLine(value);
            if (!arguments)
                return std::nullopt;
            file.programArguments = *arguments;
            sawExec = true;
        } else if (section == u"Service" && key == u"X-Program") {
            file.program = unescapeSpecifiers(value);
        } else if (section == u"Service" && key == u"WorkingDirectory") {
            file.workingDirectory = unescapeSpecifiers(value);
        } else if (section == u"Service" && key == u"Restart") {
            file.keepAlive = value == u"always" || value == u"on-failure";
        } else if (section == u"Install" && key == u"WantedBy") {
            file.runAtLoad = true;
        }
    }
    if (!sawService || !sawExec)
        return std::nullopt;
    if (file.program.isEmpty())
        file.program = file.programArguments.value(0);
    return file;
}

QString userAgentPath(const QString &label)
{
    return Paths::userServiceUnits() + u'/' + label + QLatin1String(".service");
}

void writeAgentFile(const QString &path, const AgentFile &file)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir(folder).exists() && !Paths::makePrivateFolder(folder))
        throw FileError(folder, QLatin1String("cannot create the folder ") + folder);
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        throw FileError(path, out.errorString());
    out.write(serialize(file).toUtf8());
    if (!out.commit())
        throw FileError(path, out.errorString());
}

std::optional<AgentFile> readAgentFile(const QString &path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    return parse(QString::fromUtf8(in.readAll()));
}

Registration ServiceManager::registration(const QString &) const
{
    return Registration::notFound;
}

void ServiceManager::registerAgent(const QString &) {}

bool userManagerAnswers()
{
    QProcess process;
    process.start(QLatin1String("systemctl"), {QLatin1String("--user"), QLatin1String("is-system-running")});
    if (!process.waitForStarted(5000))
        return false;
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(1000);
        return false;
    }
    const QByteArray state = process.readAllStandardOutput().trimmed();
    return state == "running" || state == "degraded" || state == "starting";
}

std::unique_ptr<ServiceManager> systemdManager(const QString &tool, int timeoutMs)
{
    return std::make_unique<SystemdManager>(tool, timeoutMs);
}

std::unique_ptr<ServiceManager> processManager(const QString &stateFolder, int superviseSeconds)
{
    return std::make_unique<ProcessManager>(stateFolder, superviseSeconds);
}

ServiceManager &ServiceManager::shared()
{
    return g_sharedServiceManager.get();
}

ServiceManager *ServiceManager::setShared(ServiceManager *manager)
{
    return g_sharedServiceManager.replace(manager);
}

} // namespace UserServices
