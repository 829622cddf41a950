/*
 * Builds the application's folders from the home folder and the XDG variables, and makes folders
 * that only their owner can enter.
 */
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {
QString envFolder(const char *name, const QString &fallback)
{
    const QString value = qEnvironmentVariable(name);
    // A variable that is empty or relative is ignored, as the XDG rules ask: XDG_DATA_HOME=data
    // falls back to ~/.local/share.
    return value.isEmpty() || !QDir::isAbsolutePath(value) ? fallback : QDir::cleanPath(value);
}
} // namespace

namespace Paths {
QString home()
{
    return QDir::homePath();
}

QString dataHome()
{
    return envFolder("XDG_DATA_HOME", home() + QStringLiteral("/.local/share"));
}

QString appFolder()
{
    return dataHome() + QStringLiteral("/VirureVOR");
}

QString configFolder()
{
    return envFolder("XDG_CONFIG_HOME", home() + QStringLiteral("/.config")) + QStringLiteral("/VirureVOR");
}

QString userServiceUnits()
{
    return envFolder("XDG_CONFIG_HOME", home() + QStringLiteral("/.config")) + QStringLiteral("/systemd/user");
}

bool makePrivateFolder(const QString &path)
{
    if (!QDir().mkpath(path))
        return false;
    // Permissions are set after mkpath, so only the last folder gets mode 0700, including one that
    // already existed.
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
} // namespace Paths
