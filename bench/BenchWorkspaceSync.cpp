// A session list pass of 5,000 conversations with library settings, applied
// to a fresh workspace and then once more unchanged: the second pass must
// emit no change signal and cost at most 0.3 times the first.

#include "Await.h"
#include "BenchTiming.h"
#include "StandInHost.h"
#include "TestEnvironment.h"
#include "platform/Clock.h"
#include "host-client/HostClient.h"
#include "workspace/Workspace.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <vector>

namespace {
// The expected size of the list; the first pass of each run must leave exactly this many sessions
// in the workspace.
constexpr int conversations = 5000;

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QJsonObject fault(const QString &method, const QString &path, const QByteArray &body, int times)
{
    return QJsonObject{{"method", method}, {"path", path}, {"status", 200}, {"body", QString::fromUtf8(body)},
                       {"times", times}};
}

// One signed-in account, a1, which every generated session and the transfer request's account
// query refer to.
QByteArray bootstrapBody()
{
    const QJsonObject account{{"id", "a1"},         {"label", "A1"},     {"configDir", "/cfg/a1"},
                              {"engine", "claude"}, {"demo", false},     {"signedIn", true},
                              {"email", "a1@example.com"}};
    return json(QJsonObject{{"protocol", 2},
                            {"hostName", "studio"},
                            {"accounts", QJsonArray{account}},
                            {"currentAccountId", "a1"},
                            {"accountGateway", true},
                            {"claude", QJsonObject{{"path", "/usr/bin/claude"}}}});
}

// Counts for i from 0 to 4999: every 10th session is pinned (500 revisions), every 7th gets a mark
// (715 values), every 13th an order value (385 values), and the 50 projects add 50 revisions.
QByteArray sessionListBody()
{
    QJsonArray sessions;
    QJsonArray revisions;
    QJsonArray values;
    QJsonArray pinned;
    QJsonArray projects;
    for (int i = 0; i < conversations; ++i) {
        // Zero-padded to five digits: i = 42 gives "session-00042".
        const QString id = QStringLiteral("session-%1").arg(i, 5, 10, QLatin1Char('0'));
        const QString project = QStringLiteral("/work/project-%1").arg(i % 50);
        sessions.append(QJsonObject{{"id", id},
                                    {"accountId", "a1"},
                                    {"title", QStringLiteral("对话 %1").arg(i)},
                                    {"preview", QStringLiteral("最后一条消息的预览 %1").arg(i)},
                                    {"projectKey", project},
                                    {"cwd", project},
                                    {"engine", "claude"},
                                    {"updatedAt", QStringLiteral("2026-12-01T10:%1:00Z").arg(i % 60, 2, 10, QLatin1Char('0'))},
                                    {"userTurns", i % 17}});
        // i plus 1,700,000,000,000, padded to 16 digits: i = 3 gives "0001700000000003-host".
        const QString version = QStringLiteral("%1-host").arg(1'700'000'000'000LL + i, 16, 10, QLatin1Char('0'));
        if (i % 10 == 0) {
            revisions.append(QJsonObject{{"collection", "pinnedSessions"}, {"key", id}, {"present", true}, {"version", version}});
            pinned.append(id);
        }
        if (i % 7 == 0)
            values.append(QJsonObject{{"collection", "sessionMarks"}, {"key", id}, {"present", true}, {"version", version},
                                      {"value", "blue"}});
        if (i % 13 == 0)
            values.append(QJsonObject{{"collection", "sessionOrder"}, {"key", id}, {"present", true}, {"version", version},
                                      {"value", QString::number(i * 1.5, 'f', 4)}});
    }
    for (int p = 0; p < 50; ++p) {
        const QString project = QStringLiteral("/work/project-%1").arg(p);
        projects.append(project);
        revisions.append(QJsonObject{{"collection", "projects"}, {"key", project}, {"present", true},
                                     {"version", QStringLiteral("0000001700000000000-host")}});
    }
    const QJsonObject library{{"projects", projects}, {"pinnedProjects", QJsonArray()}, {"pinnedSessions", pinned},
                              {"revisions", revisions}, {"values", values}};
    return json(QJsonObject{{"sessions", sessions},
                            {"activity", QJsonArray()},
                            {"warnings", QJsonArray()},
                            {"archivedSessions", QJsonArray()},
                            {"recentlyDeleted", QJsonArray()},
                            {"library", library}});
}

// Every change signal of the workspace, counted.
int countedSignals(const std::vector<std::unique_ptr<QSignalSpy>> &spies)
{
    int total = 0;
    for (const auto &spy : spies)
        total += int(spy->count());
    return total;
}

// methodOffset starts at the object's own class, so signals declared by its base classes, such as
// QObject's, get no spy and are not counted.
std::vector<std::unique_ptr<QSignalSpy>> spyOn(QObject *object)
{
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    const QMetaObject *meta = object->metaObject();
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
        if (meta->method(i).methodType() == QMetaMethod::Signal)
            spies.push_back(std::make_unique<QSignalSpy>(object, meta->method(i)));
    return spies;
}
} // namespace

int main(int argc, char **argv)
{
    // Set before the application and the environment object are made, so both see the host
    // executable's path.
    qputenv("VR_HOST_EXECUTABLE", VR_HOST_EXECUTABLE_PATH);
    QCoreApplication app(argc, argv);
    TestEnvironment environment;
    StandInHost host;
    const QByteArray body = sessionListBody();
    std::printf("session list: %d conversations, %lld bytes\n", conversations, qlonglong(body.size()));

    constexpr int runs = 5;
    double first = 1e300;
    double second = 1e300;
    // Kept as the largest count over all runs, so one run that emits a signal is enough to fail.
    int signalsOnSecond = 0;
    for (int run = 0; run < runs; ++run) {
        // A folder of its own for each run, so no offline copy of an earlier
        // run fills the list before the first pass.
        QTemporaryDir runData;
        qputenv("XDG_DATA_HOME", runData.path().toUtf8());
        Workspace workspace;
        // Injected before pair, which consumes the one bootstrap reply.
        host.injectFaults({fault("GET", "bootstrap", bootstrapBody(), 1)});
        await(workspace.pair(host.pairing(), QStringLiteral("bench"), std::nullopt));
        // Let the index restore that the activation started find nothing.
        QCoreApplication::processEvents();
        host.injectFaults({fault("GET", "sessions", body, 2)});
        first = std::min(first, fastestOf(1, [&] { await(workspace.sync(true)); }));
        // A first pass that applied a different number of sessions leaves nothing to compare; exit
        // status 2 tells it apart from a failed bound.
        if (workspace.sessions().size() != conversations) {
            std::printf("the first pass applied %lld conversations\n", qlonglong(workspace.sessions().size()));
            return 2;
        }
        // Spies are made after the first pass, on this run's workspace, so they count only what
        // the unchanged second pass emits.
        auto spies = spyOn(&workspace);
        second = std::min(second, fastestOf(1, [&] { await(workspace.sync(true)); }));
        signalsOnSecond = std::max(signalsOnSecond, countedSignals(spies));
    }
    // The reply's transfer (the host's gzip and the wire) is the same for both
    // passes; it is measured alone and printed beside them, and it stays in
    // both passes of the judged ratio.
    const HostClient client(host.pairing());
    double transfer = 1e300;
    for (int run = 0; run < runs; ++run) {
        // One reply per request, since each timed request below fetches the list once.
        host.injectFaults({fault("GET", "sessions", body, 1)});
        HostRequestOptions options;
        options.query = {{QStringLiteral("account"), QStringLiteral("a1")}};
        transfer = std::min(transfer, fastestOf(1, [&] {
                                await(client.request(QStringList{QStringLiteral("sessions")}, options));
                            }));
    }
    // Workspace work is each pass minus the bare transfer; the first is kept above zero and the
    // second at or above zero. These figures are only printed, and the bound is judged on the raw
    // times.
    const double ownFirst = std::max(first - transfer, 1e-6);
    const double ownSecond = std::max(second - transfer, 0.0);
    std::printf("first pass: %.2f ms, same list again: %.2f ms, the reply's transfer alone: %.2f ms\n", first * 1000,
                second * 1000, transfer * 1000);
    std::printf("workspace work: first %.2f ms, again %.2f ms; change signals on the second pass: %d\n",
                ownFirst * 1000, ownSecond * 1000, signalsOnSecond);
    // For example, a first pass of 200 ms and a second of 50 ms give 0.25 and pass; a second of 70
    // ms gives 0.35 and fails.
    const int status = reportRatio("unchanged pass / first pass", second / first, 0.3);
    // Any change signal on the second pass fails the run even when the ratio is within its bound.
    return signalsOnSecond == 0 ? status : 1;
}
