#include "host-service/HostUpdates.h"

#include "host-client/HostClient.h"
#include "host-service/HostRuntime.h"
#include "host-service/RemoteRecords.h"
#include "host-service/ServiceCommand.h"
#include "host-service/detail/HostRequests.h"
#include "host-service/detail/LocalHostFacts.h"
#include "platform/Defaults.h"

#include <QFileInfo>

#ifndef VR_APP_BUILD
#define VR_APP_BUILD 0
#endif
#ifndef VR_INSTALLED_EXECUTABLE
#define VR_INSTALLED_EXECUTABLE "/usr/bin/virurevor"
#endif

namespace {

std::optional<qint64> g_buildForTesting;
std::optional<bool> g_installedForTesting;

const char *const kUpdateRequested = "relay.host.updateRequested";

qint64 applicationBuild()
{
    return g_buildForTesting.value_or(qint64(VR_APP_BUILD));
}

// The application runs from where it is installed (not from a build folder
// or a download), so restarting the service starts this same build.
bool runsInstalled()
{
    if (g_installedForTesting)
        return *g_installedForTesting;
    return QFileInfo(HostRuntime::executablePath()).canonicalFilePath() ==
           QFileInfo(QStringLiteral(VR_INSTALLED_EXECUTABLE)).canonicalFilePath();
}

void dropRequest()
{
    Defaults::shared().remove(QString::fromLatin1(kUpdateRequested));
}

} // namespace

namespace HostUpdates {

bool requested()
{
    return Defaults::shared().boolean(QString::fromLatin1(kUpdateRequested)) == true;
}

QCoro::Task<> applyRequested(Pairing pairing)
{
    if (!requested() || !runsInstalled())
        co_return;
    std::optional<LocalHostFacts> facts;
    try {
        facts = co_await fetchLocalHostFacts(pairing);
    } catch (...) {
        co_return;
    }
    if (facts->build) {
        const auto build = decimalInteger(*facts->build);
        if (!build || *build >= applicationBuild()) {
            dropRequest();
            co_return;
        }
    }
    std::optional<bool> running;
    try {
        running = co_await fetchAnyJobRunning(pairing);
    } catch (...) {
        co_return;
    }
    if (!running || *running)
        co_return;
    if (facts->protocol == 2) {
        try {
            const QJsonObject body = actionBody("prepare-update");
            const remote::Ready ready = co_await HostClient(pairing).fetch<remote::Ready>(
                apiPath("diagnostics"), QLatin1String("POST"), Query(), body);
            if (!ready.ready)
                co_return;
        } catch (...) {
            co_return;
        }
    }
    const QString label = QString::fromLatin1(HostRuntime::hostLabel);
    if (!HostRuntime::userAgentInstalled(label) &&
        HostRuntime::agentStatus(label) != LaunchAgent::Registration::enabled)
        co_return;
    try {
        co_await serviceCommand(LaunchAgent::Command::restart, label);
    } catch (...) {
        co_return;
    }
    dropRequest();
}

std::optional<qint64> decimalInteger(const QString &text)
{
    qsizetype i = 0;
    if (!text.isEmpty() && (text.at(0) == u'+' || text.at(0) == u'-'))
        i = 1;
    if (i >= text.size())
        return std::nullopt;
    for (qsizetype j = i; j < text.size(); ++j)
        if (text.at(j) < u'0' || text.at(j) > u'9')
            return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

void setApplicationBuildForTesting(std::optional<qint64> build)
{
    g_buildForTesting = build;
}

void setInstalledForTesting(std::optional<bool> installed)
{
    g_installedForTesting = installed;
}

} // namespace HostUpdates
