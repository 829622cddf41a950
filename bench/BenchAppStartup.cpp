// Starts the application with an offline index of 5,000 conversations and a
// bare Qt window application, each until its first frame is painted, several
// times, and prints the ratio of the medians of the wall time and of the peak
// resident memory. The application ends itself after the first frame of its
// sidebar when VIRUREVOR_EXIT_AFTER_FIRST_FRAME is "sidebar" (a setting of
// this benchmark only).
#include "BenchTiming.h"
#include "host-client/HostClient.h"
#include "model/HostBook.h"
#include "platform/Keychain.h"
#include "platform/Paths.h"
#include "workspace/detail/OfflineIndex.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <spawn.h>
#include <unistd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace {
struct Run
{
    double seconds = 0;
    long peakKiB = 0;
    bool ok = false;
    QByteArray output; // what the program printed
};

Run runOnce(const QString &program)
{
    const QByteArray path = program.toLocal8Bit();
    char *argv[] = {const_cast<char *>(path.constData()), nullptr};
    // Its standard output goes to a file read after the end: a pipe read
    // while it runs would weigh on the time measured.
    FILE *out = std::tmpfile();
    if (!out)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fileno(out), STDOUT_FILENO);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, path.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    Run run;
    int status = 0;
    rusage usage{};
    if (spawned == 0 && wait4(pid, &status, 0, &usage) == pid) {
        run.seconds = double(timer.nsecsElapsed()) / 1e9;
        run.peakKiB = usage.ru_maxrss;
        run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        std::rewind(out);
        char buffer[256];
        while (const size_t got = std::fread(buffer, 1, sizeof buffer, out))
            run.output.append(buffer, qsizetype(got));
    }
    std::fclose(out);
    return run;
}

QByteArray index(int count)
{
    static const QStringList projects{"/home/me/code/web", "/home/me/code/api", "/home/me/code/mobile",
                                      "/home/me/notes", "/srv/pipelines", "/home/me/code/infra"};
    QJsonArray sessions;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < count; ++i) {
        const QString project = projects[i % projects.size()] + (i % 7 == 0 ? QString() : QStringLiteral("-%1").arg(i % 40));
        sessions.append(QJsonObject{{"id", QStringLiteral("s%1").arg(i)},
                                    {"accountId", "demo"},
                                    {"title", QStringLiteral("会话 %1：整理构建脚本并修复测试").arg(i)},
                                    {"preview", "已完成：检查了相关文件并给出修改建议。"},
                                    {"projectKey", project},
                                    {"cwd", project},
                                    {"updatedAt", now.addSecs(-137 * i).toString(Qt::ISODate)},
                                    {"userTurns", 1 + i % 5}});
    }
    return QJsonDocument(QJsonObject{{"sessions", sessions}, {"activity", QJsonArray()}, {"warnings", QJsonArray()}})
        .toJson(QJsonDocument::Compact);
}

void stopStrayHost(const QString &home)
{
    // The monitor may have asked for the local host before the process ended.
    QDir agents(home + QStringLiteral("/data/VirureVOR/agents"));
    for (const QString &name : agents.entryList({QStringLiteral("*.pid")}, QDir::Files)) {
        QFile file(agents.filePath(name));
        if (file.open(QIODevice::ReadOnly)) {
            const qint64 pid = QString::fromLatin1(file.readAll()).split(u' ').value(0).trimmed().toLongLong();
            if (pid > 1)
                ::kill(pid_t(pid), SIGTERM);
        }
        file.remove();
    }
}
} // namespace

int main(int argc, char **argv)
{
    // BENCH_HOME keeps the prepared home (for profiling one run by hand);
    // otherwise it is a temporary folder.
    QTemporaryDir temporary;
    const QString homePath = qEnvironmentVariableIsSet("BENCH_HOME") ? qEnvironmentVariable("BENCH_HOME") : temporary.path();
    QDir().mkpath(homePath);
    qputenv("HOME", homePath.toUtf8());
    qputenv("XDG_DATA_HOME", (homePath + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (homePath + "/config").toUtf8());
    qputenv("XDG_RUNTIME_DIR", (homePath + "/run").toUtf8());
    QDir().mkpath(homePath + "/run");
    qputenv("VIRUREVOR_HOST_PORT", "1");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    QCoreApplication app(argc, argv);
    const QString folder = QCoreApplication::applicationDirPath();
    const QString appPath = QDir(folder).filePath(QStringLiteral("../bin/virurevor"));
    const QString barePath = QDir(folder).filePath(QStringLiteral("bench_bare_window"));

    // Without a session bus the application keeps its secrets in private
    // files in its data folder; the bench writes the host's token there
    // itself, rather than through a store that first asks the bus.
    const std::unique_ptr<Keychain> secrets = Keychain::privateFiles(Paths::appFolder() + QStringLiteral("/Keychain"));
    Keychain::setShared(secrets.get());

    // A saved, selected host and its offline index of 5,000 conversations.
    SavedHost host;
    host.pairing.address = QUrl(QStringLiteral("http://127.0.0.1:1"));
    host.pairing.token = QStringLiteral("bench-token");
    host.alias = QStringLiteral("studio");
    HostBook book;
    book.hosts = {host};
    book.selected = host.id();
    book.save();
    const QString record = HostClient(host.pairing).localScope() + u':' + host.contextID();
    const int conversations = qEnvironmentVariableIsSet("BENCH_CONVERSATIONS") ? qEnvironmentVariableIntValue("BENCH_CONVERSATIONS") : 5000;
    offlineindex::save(record, index(conversations), QDateTime::currentDateTimeUtc(), std::nullopt);

    // The machine is shared: fifteen alternating pairs give medians that a
    // few slow runs do not move.
    const int runs = 15;
    std::vector<double> appTimes, bareTimes;
    std::vector<long> appPeaks, barePeaks;
    // The frame that counts: the sidebar's first, with the offline list in
    // it; BENCH_TARGET=window takes the window's very first frame instead.
    qputenv("VIRUREVOR_EXIT_AFTER_FIRST_FRAME",
            qgetenv("BENCH_TARGET") == "window" ? QByteArray("window") : QByteArray("sidebar"));
    for (int i = 0; i < runs; ++i) {
        const Run bare = runOnce(barePath);
        const Run run = runOnce(appPath);
        stopStrayHost(homePath);
        if (!run.ok || !bare.ok) {
            std::fprintf(stderr, "a run failed (application %d, bare window %d)\n", int(run.ok), int(bare.ok));
            return 1;
        }
        // The sidebar's frame must hold the whole offline list: a start that
        // missed the offline copy would measure an empty window.
        const QByteArray expected = "first-frame " + QByteArray::number(conversations) + '\n';
        if (qgetenv("BENCH_TARGET") != "window" && run.output != expected) {
            std::fprintf(stderr, "the application drew its sidebar without the offline list: %s\n",
                         run.output.trimmed().constData());
            return 1;
        }
        appTimes.push_back(run.seconds);
        appPeaks.push_back(run.peakKiB);
        bareTimes.push_back(bare.seconds);
        barePeaks.push_back(bare.peakKiB);
    }
    const double appTime = median(appTimes), bareTime = median(bareTimes);
    const long appPeak = median(appPeaks), barePeak = median(barePeaks);
    std::printf("application with 5000 conversations: median %.3f s to first frame, peak %ld KiB\n", appTime, appPeak);
    std::printf("bare Qt window:                      median %.3f s to first frame, peak %ld KiB\n", bareTime, barePeak);
    const int slow = reportRatio("start-up time, application / bare window", appTime / bareTime, 2.5);
    const int large = reportRatio("peak memory, application / bare window", double(appPeak) / double(barePeak), 2.0);
    return slow || large ? 1 : 0;
}
