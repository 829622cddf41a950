#pragma once

#include "platform/UserError.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

// Per-user background services ("agents"), each named by a label such as
// "dev.virurevor.desktop.host". An agent is described by a user agent file, a
// systemd user unit in Paths::userServiceUnits() named after the label. Where a
// systemd user manager answers, it runs the agent; otherwise the application
// itself starts the agent as a detached process and restarts it when it dies
// (keep-alive), for as long as the application runs.
namespace UserServices {

// What a user agent file says. `label` is written as "X-Label=" so that a
// file only counts for the label it names.
struct AgentFile
{
    QString label;
    QString program;                // absolute path of the program
    QStringList programArguments;   // element 0 is the program
    QString workingDirectory;       // empty: none
    bool runAtLoad = true;          // start when loaded and at login
    bool keepAlive = true;          // start again when it ends

    bool operator==(const AgentFile &) const = default;
};

// The unit text of a file, and back. `parse` yields nothing for text that is
// not such a unit (no [Service] section, no ExecStart).
QString serialize(const AgentFile &file);
std::optional<AgentFile> parse(const QString &text);

// Paths::userServiceUnits() + "/" + label + ".service".
QString userAgentPath(const QString &label);
// Writes the file atomically (replacing an earlier one), making its folder
// with mode 0700 when missing. Throws FileError.
void writeAgentFile(const QString &path, const AgentFile &file);
// The parsed file when it can be read and parsed; nothing otherwise.
std::optional<AgentFile> readAgentFile(const QString &path);

// A quoted command line for ExecStart, and back.
QString quoteCommandLine(const QStringList &arguments);
std::optional<QStringList> splitCommandLine(const QString &line);

// The service-manager operations on one label.
enum class Command {
    bootstrap, // load the user agent file and start it
    bootout,   // stop and unload the agent
    disable,   // keep the agent from loading again
    restart,   // stop the running agent and start it again
    start,     // start the agent when it is not running
};
QString commandName(Command command);

// Registration of an agent that ships with the application and is allowed
// by the system, as opposed to a user agent file. Numbers are part of a user
// text; this platform has no such registration and answers `notFound`.
enum class Registration { notRegistered = 0, enabled = 1, requiresApproval = 2, notFound = 3 };

// Every operation gives up after this many seconds: the call is ended and
// fails, so a stuck service manager cannot hold up later actions.
inline constexpr int commandTimeoutSeconds = 30;

// A service manager failed, was refused, or did not finish in time. The
// message is technical; callers show their own text.
class UserServiceError : public UserError
{
public:
    enum class Kind { failed, timedOut, launchFailed };
    UserServiceError(Kind kind, QString detail) : UserError(std::move(detail)), m_kind(kind) {}
    Kind kind() const noexcept { return m_kind; }

private:
    Kind m_kind;
};

class ServiceManager
{
public:
    virtual ~ServiceManager() = default;
    // Runs one operation to its end; throws UserServiceError.
    virtual QCoro::Task<> perform(Command command, QString label) = 0;
    virtual Registration registration(const QString &label) const;
    // Asks for the registration; failures are not reported (callers read
    // `registration` again).
    virtual void registerAgent(const QString &label);

    // The manager of this session: systemd when a user manager answers,
    // otherwise the application's own supervisor. Chosen on first use.
    static ServiceManager &shared();
    // Replaces the manager that shared() returns; the caller keeps ownership.
    static ServiceManager *setShared(ServiceManager *manager);
};

// `systemctl --user` on the unit of the label. Tests name another tool and a
// shorter time-out.
std::unique_ptr<ServiceManager> systemdManager(const QString &tool = QStringLiteral("systemctl"),
                                               int timeoutMs = commandTimeoutSeconds * 1000);
// Detached processes started and watched by this application. `stateFolder`
// holds one "<label>.pid" and "<label>.loaded"/".disabled" marker per agent,
// and the "<label>.lock" file that every check-and-start or stop of the agent
// holds, also across copies of the application. Keep-alive checks run every
// `superviseSeconds` of the shared Clock on the main thread.
std::unique_ptr<ServiceManager> processManager(const QString &stateFolder, int superviseSeconds = 5);
// Whether a systemd user manager answers in this session.
bool userManagerAnswers();

} // namespace UserServices
