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
#include <cstdlib>
#include <csignal>
#include <cstdio>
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
    if (!server.listen()) {
        std::fprintf(stderr, "virurevor-host: cannot listen on %s:%d\n", qPrintable(config.hostName), config.port);
        return 1;
    }
    if (!startSealedListeners()) {
        std::fprintf(stderr, "virurevor-host: cannot listen on the LAN port\n");
        return 1;
    }
    if (::pipe(g_signalPipe) != 0)
        return 1;
    std::thread watcher([&server] {
        char byte = 0;
        while (::read(g_signalPipe[0], &byte, 1) < 0 && errno == EINTR) {
        }
        server.stop();
        // Idle keep-alive connections would hold the workers for seconds;
        // every change is already on disk, so do not wait for them.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::fflush(stdout);
        std::_Exit(0);
    });
    watcher.detach();
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    std::printf("virurevor-host listening on http://%s:%d\n", qPrintable(config.hostName), server.boundPort());
    std::fflush(stdout);
    server.serve();
    stopAutomationClock();
    return 0;
}
