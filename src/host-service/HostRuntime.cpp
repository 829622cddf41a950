/*
 * Supplies the local host's fixed paths and settings, prepares and launches the bundled host
 * server, and manages its user agent file. runService is the entry for the background service: it
 * makes the data folder and pairing token, builds the server's environment from the user, search
 * path, token, port, proxy and optional push settings, then replaces this process with the server.
 * The agent helpers write and read agent files through UserServices, and the token helpers read
 * the token files that saved hosts may hold.
 */
#include "host-service/HostRuntime.h"

#include "model/HostError.h"
#include "platform/Crypto.h"
#include "platform/JsonReader.h"
#include "platform/NumericOrder.h"
#include "platform/Paths.h"
#include "text/Localization.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef VR_APP_BUILD
// Without a build number from the build, the running application reports build 0.
#define VR_APP_BUILD 0
#endif
#ifndef VR_INSTALLED_EXECUTABLE
#define VR_INSTALLED_EXECUTABLE "/usr/bin/virurevor"
#endif

namespace HostRuntime {
namespace {

// "18.20.4" sorts after "9.11.2": digit runs compare by value.
int compareNumeric(const QString &a, const QString &b)
{
    // Non-digit characters compare by code point.
    return compareNumerically(a, b, [](QChar x, QChar y) { return x == y ? 0 : (x < y ? -1 : 1); });
}

// Missing, unreadable or blank files all give none; content is trimmed.
std::optional<QString> readTrimmed(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString text = QString::fromUtf8(file.readAll()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// Looks up the real user id in the password database; empty when there is no entry.
QString currentUserName()
{
    const struct passwd *entry = ::getpwuid(::getuid());
    return entry && entry->pw_name ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

void setVariable(const char *name, const QString &value)
{
    qputenv(name, value.toLocal8Bit());
}

struct PushConfig
{
    QString keyFile;
    QString keyID;
    QString teamID;
    static PushConfig fromJson(const JsonReader &json)
    {
        // Decoding needs all three keys; a failure is caught by readPushConfig.
        return PushConfig{json.required<QString>("keyFile"), json.required<QString>("keyID"),
                          json.required<QString>("teamID")};
    }
};

// Push variables only for a readable, decodable file whose key file is an
// absolute path to a readable file; anything else means no push.
std::optional<PushConfig> readPushConfig()
{
    QFile file(pushConfigFile());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    try {
        PushConfig config = decodeJson<PushConfig>(file.readAll());
        // The key file path must be absolute and readable by the real user.
        if (!config.keyFile.startsWith(u'/') || ::access(QFile::encodeName(config.keyFile).constData(), R_OK) != 0)
            return std::nullopt;
        return config;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace

int port()
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue("VIRUREVOR_HOST_PORT", &ok);
    // Values outside 1 to 65535, or not a number, such as "0", "70000" or "abc", fall back to
    // defaultPort.
    return ok && value > 0 && value < 65536 ? value : defaultPort;
}

QUrl local()
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

QString home()
{
    return Paths::home();
}

QString support()
{
    return Paths::appFolder();
}

QString data()
{
    return support() + QStringLiteral("/host-data");
}

QString tokenFile()
{
    return data() + QStringLiteral("/pairing-token");
}

QString pushConfigFile()
{
    return support() + QStringLiteral("/apns.json");
}

QString executablePath()
{
    // Empty when no application object exists yet, which hostExecutable and runService treat as a
    // missing host component.
    return QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
}

ServiceApplication ServiceApplication::running()
{
    ServiceApplication application;
    application.executable = executablePath();
    application.build = qint64(VR_APP_BUILD);
    // Installed only when the running file and the installed location resolve to the same
    // canonical path, so symlinks to the installed file count.
    application.installed = !application.executable.isEmpty() &&
                            QFileInfo(application.executable).canonicalFilePath() ==
                                QFileInfo(QStringLiteral(VR_INSTALLED_EXECUTABLE)).canonicalFilePath();
    return application;
}

QString hostExecutable()
{
    const QString executable = executablePath();
    if (executable.isEmpty())
        return QString();
    // The host server program is expected beside the running executable.
    return QFileInfo(executable).absolutePath() + QStringLiteral("/virurevor-host");
}

std::optional<QString> systemProxy()
{
    // The lower-case variable wins; the upper-case one is read only when it is blank.
    QString value = qEnvironmentVariable("https_proxy");
    if (value.trimmed().isEmpty())
        value = qEnvironmentVariable("HTTPS_PROXY");
    value = value.trimmed();
    if (value.isEmpty())
        return std::nullopt;
    if (!value.contains(QStringLiteral("://")))
        value.prepend(QStringLiteral("http://"));
    const QUrl url(value, QUrl::StrictMode);
    // A URL without an explicit port has port -1 and is refused.
    if (!url.isValid() || url.host().isEmpty() || url.port() <= 0)
        return std::nullopt;
    // Only the host and port are handed on; the scheme is always http.
    return QStringLiteral("http://%1:%2").arg(url.host()).arg(url.port());
}

// Builds the PATH for the host server: user tool folders first, then versioned runtime folders,
// then system folders, so user-installed tools take precedence.
QString searchPath()
{
    const QString base = home();
    QStringList folders;
    for (const char *relative : {".local/bin", ".claude/local", ".npm-global/bin", ".bun/bin", ".volta/bin",
                                 ".asdf/shims", ".local/share/mise/shims", "Library/pnpm"})
        folders.append(base + u'/' + QLatin1String(relative));
    for (const char *manager :
         {".nvm/versions/node", "Library/Application Support/fnm/node-versions", ".local/share/fnm/node-versions"}) {
        const QString relative = QLatin1String(manager);
        const QString folder = base + u'/' + relative;
        QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                         QDir::NoDotAndDotDot,
                                                     QDir::Unsorted);
        // Newest first: "v18.20.4" sorts before "v9.11.2", so the newest installed version wins
        // the lookup.
        std::sort(entries.begin(), entries.end(),
                  [](const QString &a, const QString &b) { return compareNumeric(a, b) > 0; });
        // The second and third managers keep binaries under installation/bin, the first under bin.
        const QString sub = relative.contains(QStringLiteral("fnm")) ? QStringLiteral("installation/bin")
                                                                       : QStringLiteral("bin");
        for (const QString &entry : entries)
            folders.append(folder + u'/' + entry + u'/' + sub);
    }
    folders << QStringLiteral("/opt/homebrew/bin") << QStringLiteral("/usr/local/bin") << QStringLiteral("/usr/bin")
            << QStringLiteral("/bin") << QStringLiteral("/usr/sbin") << QStringLiteral("/sbin");
    return folders.join(u':');
}

// Creates the folder and any missing ancestors with owner-only access, and throws FileError unless
// a folder ends up at the path.
void directory(const QString &path)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    QStringList missing;
    QString current = clean;
    // Walks up to the nearest existing ancestor, collecting missing ones outermost first; stops at
    // the root, whose parent is itself.
    while (!QFileInfo::exists(current)) {
        missing.prepend(current);
        const QString parent = QFileInfo(current).absolutePath();
        if (parent == current)
            break;
        current = parent;
    }
    for (const QString &folder : std::as_const(missing)) {
        const QByteArray native = QFile::encodeName(folder);
        // EEXIST is tolerated in case another process created the folder meanwhile.
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            throw FileError(folder, QStringLiteral("cannot create %1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
        ::chmod(native.constData(), 0700);
    }
    // Catches a path that exists but is a file, including one present before the call.
    if (!QFileInfo(clean).isDir())
        throw FileError(clean, QStringLiteral("%1 is not a folder").arg(clean));
}

// Makes sure the data folder and pairing token exist and returns the token as stored on disk.
QString prepareHost()
{
    directory(data());
    QByteArray random;
    try {
        // 32 random bytes, stored as base64 text of 44 characters.
        random = Crypto::randomBytes(32);
    } catch (const std::exception &) {
        throw HostError(L("无法创建配对凭据"));
    }
    const QString path = tokenFile();
    const QByteArray native = QFile::encodeName(path);
    // Never replace an existing token: phones and saved hosts hold it.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        const QByteArray text = random.toBase64();
        const ssize_t written = ::write(fd, text.constData(), size_t(text.size()));
        // errno is saved before close, which may overwrite it.
        const int writeError = errno;
        ::close(fd);
        if (written != text.size())
            throw FileError(path, QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(writeError))));
    } else if (errno != EEXIST) {
        throw FileError(path, QStringLiteral("cannot create %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    // Applied to an existing token file as well, so it ends up owner-only either way.
    if (::chmod(native.constData(), 0600) != 0)
        throw FileError(path, QStringLiteral("cannot protect %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(path, file.errorString());
    // The returned token is what the file holds, whether just written or already there.
    const QString token = QString::fromUtf8(file.readAll()).trimmed();
    if (token.isEmpty())
        throw HostError(L("本机配对凭据为空"));
    return token;
}

// Runs the background service mode; on success execv never returns, so every return path is a
// thrown error.
int runService(const QString &mode)
{
    ::umask(077);
    if (mode != u"--serve-host")
        throw HostError(L("未知的后台服务"));
    const QString token = prepareHost();

    const QString executable = executablePath();
    if (executable.isEmpty())
        throw HostError(L("应用缺少主机组件"));
    const QString hostFolder = QFileInfo(executable).absolutePath();
    const QString server = hostExecutable();
    // The server runs with its own folder as the working directory.
    if (!QDir::setCurrent(hostFolder))
        throw HostError(L("主机组件不可用"));

    // The variables are set on this process, and execv hands its environment to the server.
    setVariable("HOME", home());
    const QString user = currentUserName();
    if (!user.isEmpty()) {
        setVariable("USER", user);
        setVariable("LOGNAME", user);
    }
    setVariable("PATH", searchPath());
    setVariable("VANTORO_TOKEN", token);
    setVariable("VANTORO_DATA_DIR", data());
    setVariable("HOSTNAME", QStringLiteral("127.0.0.1"));
    setVariable("PORT", QString::number(port()));
    // Unset when there is no usable proxy, so an inherited value is not passed on.
    if (const auto proxy = systemProxy())
        setVariable("RAZEDU_RELAY_PROXY", *proxy);
    else
        qunsetenv("RAZEDU_RELAY_PROXY");
    // Push variables are set only when readPushConfig accepts the file.
    if (const auto push = readPushConfig()) {
        setVariable("RAZEDU_APNS_KEY_FILE", push->keyFile);
        setVariable("RAZEDU_APNS_KEY_ID", push->keyID);
        setVariable("RAZEDU_APNS_TEAM_ID", push->teamID);
    }

    QByteArray program = QFile::encodeName(server);
    // The server gets its own path as argv[0] and no other arguments.
    char *argv[] = {program.data(), nullptr};
    ::execv(program.constData(), argv);
    // Reached only when execv failed.
    throw HostError(L("无法启动内置主机"));
}

QString userAgentURL(const QString &label)
{
    return UserServices::userAgentPath(label);
}

bool userAgentInstalled(const QString &label)
{
    return QFileInfo::exists(userAgentURL(label));
}

UserServices::AgentFile shippedAgent(const QString &label)
{
    UserServices::AgentFile file;
    file.label = label;
    // installUserAgent overwrites the first argument with the real executable path.
    file.programArguments = {QStringLiteral("virurevor"), QStringLiteral("--serve-host")};
    file.runAtLoad = true;
    file.keepAlive = true;
    return file;
}

void installUserAgent(const QString &label, const QString &executable, UserServices::AgentFile shipped)
{
    // An empty argument list is refused before index 0 is written.
    if (executable.isEmpty() || shipped.programArguments.isEmpty())
        throw HostError(L("应用缺少主机组件"));
    // The given label replaces whatever label the shipped file carried.
    shipped.label = label;
    shipped.programArguments[0] = executable;
    shipped.program = executable;
    UserServices::writeAgentFile(userAgentURL(label), shipped);
}

void installUserAgent(const QString &label, const QString &executable)
{
    installUserAgent(label, executable, shippedAgent(label));
}

std::optional<UserServices::AgentFile> legacy(const QString &label)
{
    auto file = UserServices::readAgentFile(userAgentURL(label));
    // A file at that label's path that names another label is ignored.
    if (!file || file->label != label)
        return std::nullopt;
    return file;
}

std::optional<QString> ownToken()
{
    return readTrimmed(tokenFile());
}

bool bundledHostInstalled()
{
    // Both a token and either an agent file or an enabled registration are needed.
    if (!ownToken())
        return false;
    return userAgentInstalled(QString::fromLatin1(hostLabel)) ||
           agentStatus(QString::fromLatin1(hostLabel)) == UserServices::Registration::enabled;
}

// The pairing tokens this computer may hold: the own token file first, then the one in the legacy
// agent's working directory, keeping only non-blank ones; can be empty.
QStringList tokenCandidates()
{
    QStringList files{tokenFile()};
    // Only a legacy agent with a working directory adds a second candidate file.
    if (const auto agent = legacy(QString::fromLatin1(legacyHost)); agent && !agent->workingDirectory.isEmpty())
        files.append(QDir(agent->workingDirectory).filePath(QStringLiteral("data/pairing-token")));
    QStringList tokens;
    for (const QString &file : std::as_const(files))
        if (const auto token = readTrimmed(file))
            tokens.append(*token);
    return tokens;
}

UserServices::Registration agentStatus(const QString &label)
{
    return UserServices::ServiceManager::shared().registration(label);
}

} // namespace HostRuntime
