#pragma once

#include "platform/UserServices.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

// The local host service: where the host server of this computer keeps its
// data and pairing token, how the service mode hands over to it, and the
// per-user service that runs it.
namespace HostRuntime {

inline constexpr int defaultPort = 43117;
// The loopback port of the local host server: 43117. Tests only may replace
// it through the environment variable VIRUREVOR_HOST_PORT (service mode and
// application alike), so that they never need the real port.
int port();
// "http://127.0.0.1:43117".
QUrl local();

QString home();
// Paths::appFolder(): the application folder.
QString support();
// support + "/host-data", the host data folder.
QString data();
// data + "/pairing-token".
QString tokenFile();
// support + "/apns.json", the optional push configuration.
QString pushConfigFile();

// The running executable.
QString executablePath();
// The host server executable shipped beside the running executable.
QString hostExecutable();

// The application whose host service this process keeps: the program the
// service's agent starts in service mode, its build (compared with the host
// server's when the user asks for a host update), and whether it runs from
// where it is installed, so that restarting the service starts this same
// build.
struct ServiceApplication
{
    QString executable;
    qint64 build = 0;
    bool installed = false;

    // This process.
    static ServiceApplication running();
};

// The HTTPS proxy of the session (https_proxy, else HTTPS_PROXY) as
// "http://<host>:<port>"; nothing when none is set or it has no host or port.
std::optional<QString> systemProxy();
// The PATH handed to the host server.
QString searchPath();
// Creates the folder and its missing parents, each with mode 0700 (existing
// folders keep theirs). Throws FileError.
void directory(const QString &path);
// Makes sure the data folder and the token file exist; returns the token.
QString prepareHost();
// The whole service mode: on success the process becomes the host server
// and this never returns; every failure throws (HostError or FileError).
int runService(const QString &mode);

// Per-user service labels.
inline constexpr const char *hostLabel = "dev.virurevor.desktop.host";
inline constexpr const char *legacyHost = "app.dravelin.host";

QString userAgentURL(const QString &label);
bool userAgentInstalled(const QString &label);
// The agent definition that ships with the application for a label: the
// executable in service mode, started at login and kept alive.
UserServices::AgentFile shippedAgent(const QString &label);
// Writes the user agent file of the label from `shipped`, with the program
// set to `executable`. Throws HostError "应用缺少主机组件" when there is no
// executable path or no program arguments, FileError otherwise.
void installUserAgent(const QString &label, const QString &executable, UserServices::AgentFile shipped);
void installUserAgent(const QString &label, const QString &executable);
// The user agent file of the label when it names that label.
std::optional<UserServices::AgentFile> legacy(const QString &label);
// The own pairing token, trimmed; nothing when unreadable or empty.
std::optional<QString> ownToken();
bool bundledHostInstalled();
// The tokens worth trying against the local port: the own token, then the
// legacy host's; unreadable and empty ones dropped, duplicates kept.
QStringList tokenCandidates();
UserServices::Registration agentStatus(const QString &label);

} // namespace HostRuntime
