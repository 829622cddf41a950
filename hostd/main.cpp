// virurevor-host: the stand-in host server. It answers the host API that the
// application calls, keeps its state under VANTORO_DATA_DIR and refuses every
// API request that does not present VANTORO_TOKEN.

#include "HostServer.h"
#include "HostState.h"
#include "LibraryRoutes.h"
#include "Routes.h"
#include "SealedRoutes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {
int g_signalPipe[2] = {-1, -1};

// Only async-signal-safe work here: the watcher thread does the stopping.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] auto written = ::write(g_signalPipe[1], &byte, 1);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    HostConfig config;
    config.token = qgetenv("VANTORO_TOKEN");
    if (config.token.isEmpty()) {
        std::fprintf(stderr, "virurevor-host: VANTORO_TOKEN is not set; refusing to start without a pairing token\n");
        return 1;
    }
    config.dataDir = qEnvironmentVariable("VANTORO_DATA_DIR");
    if (config.dataDir.isEmpty())
        config.dataDir = QDir::homePath() + QStringLiteral("/.local/share/VirureVOR/host-data");
    if (!QDir().mkpath(config.dataDir) ||
        !QFile::setPermissions(config.dataDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        std::fprintf(stderr, "virurevor-host: cannot prepare the data folder %s\n", qPrintable(config.dataDir));
        return 1;
    }
    const QString hostName = qEnvironmentVariable("HOSTNAME");
    if (!hostName.isEmpty())
        config.hostName = hostName;
    bool ok = true;
    const QString portText = qEnvironmentVariable("PORT");
    if (!portText.isEmpty())
        config.port = portText.toInt(&ok);
    if (!ok || config.port < 0 || config.port > 65535) {
        std::fprintf(stderr, "virurevor-host: PORT is not a port number\n");
        return 1;
    }
    config.testHooks = qEnvironmentVariable("VIRUREVOR_HOST_TEST_HOOKS") == u"1";

    HostServer server(config);
    HostState state(config.dataDir);
    registerBootstrapRoutes(server, state);
    registerDirectoryRoutes(server, state);
    registerSessionRoutes(server, state);
    registerJobRoutes(server, state);
    registerQueueRoutes(server, state);
    registerAttachmentRoutes(server, state);
    registerFocusRoutes(server, state);
    registerDeviceKeyRoutes(server, state);
    registerAuditRoutes(server, state);
    registerAcceptanceRoutes(server, state);
    registerFileRoutes(server, state);
    registerModelRoutes(server, state);
    registerUnionTalkRoutes(server, state);
    registerEventStreamTestRoutes(server, state);
    registerEditorTestRoutes(server, state);
    registerAutomationRoutes(server, state);
    registerGithubRoutes(server, state);
    registerAccountRoutes(server, state);
    registerLocalAccountRoutes(server, state);
    registerServiceRoutes(server);
    registerLibraryRoutes(server);
    registerSealedRoutes(server);
    // The state goes with main: the threads that work on it end first.
    const auto refuse = [&state](const char *why) {
        std::fputs(why, stderr);
        stopAutomationClock();
        state.stop();
        return 1;
    };
    if (::pipe(g_signalPipe) != 0)
        return refuse("virurevor-host: cannot make the pipe that signals come through\n");
    if (!server.listen())
        return refuse(qPrintable(QStringLiteral("virurevor-host: cannot listen on %1:%2\n")
                                     .arg(config.hostName)
                                     .arg(config.port)));
    // The last that can fail: once it holds, its threads run until the host
    // stops.
    if (!startSealedListeners())
        return refuse("virurevor-host: cannot listen on the LAN port\n");
    // Set once serve() has returned: the answers under way have gone out.
    struct Served
    {
        std::mutex mutex;
        std::condition_variable wake;
        bool done = false;
    } served;
    std::thread watcher([&server, &state, &served] {
        char byte = 0;
        while (::read(g_signalPipe[0], &byte, 1) < 0 && errno == EINTR) {
        }
        // Nothing new comes in, and nothing works on the state any more: the
        // job threads end where they are and are joined. Their jobs stay as
        // recorded, running, which the next start reads as uncertain.
        server.stop();
        stopSealedListeners();
        stopAutomationClock();
        state.stop();
        // The answers under way get a moment to go out. Idle keep-alive
        // connections would hold the server's workers for seconds; every
        // change is already on disk, so nothing waits for them.
        {
            std::unique_lock lock(served.mutex);
            served.wake.wait_for(lock, std::chrono::milliseconds(200), [&served] { return served.done; });
        }
        // The process ends here, with no destructor run: what a worker still
        // reads stays where it is. The state's lock is held, so no change is
        // half made.
        state.mutex().lock();
        std::fflush(stdout);
        std::_Exit(0);
    });
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    std::printf("virurevor-host listening on http://%s:%d\n", qPrintable(config.hostName), server.boundPort());
    std::fflush(stdout);
    server.serve();
    {
        std::lock_guard lock(served.mutex);
        served.done = true;
    }
    served.wake.notify_all();
    // Only the watcher ends the process; it has been woken by a signal, or
    // is woken here if serving ended by itself.
    onSignal(0);
    watcher.join();
    return 0;
}
