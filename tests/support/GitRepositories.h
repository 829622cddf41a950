#pragma once

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

// Git repositories made by a test in its own folders: the identity is set in
// each repository's own configuration, never the user's.
namespace gitrepositories {
// Runs git in `folder`; returns its output, or a null text when it failed.
inline QString run(const QString &folder, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GIT_CONFIG_NOSYSTEM"), QStringLiteral("1"));
    environment.insert(QStringLiteral("GIT_CONFIG_GLOBAL"), QStringLiteral("/dev/null"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("git"), arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

inline void write(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
}

// A repository on branch `branch` with one commit of `files`; returns its head.
inline QString create(const QString &folder, const QList<QPair<QString, QByteArray>> &files,
                      const QString &branch = QStringLiteral("main"))
{
    QDir().mkpath(folder);
    run(folder, {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), branch});
    run(folder, {QStringLiteral("config"), QStringLiteral("user.name"), QStringLiteral("Test")});
    run(folder,
        {QStringLiteral("config"), QStringLiteral("user.email"), QStringLiteral("test@example.invalid")});
    for (const auto &[name, content] : files)
        write(folder + u'/' + name, content);
    run(folder, {QStringLiteral("add"), QStringLiteral("-A")});
    run(folder,
        {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("first")});
    return run(folder, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")});
}

inline QString commitAll(const QString &folder, const QString &message)
{
    run(folder, {QStringLiteral("add"), QStringLiteral("-A")});
    run(folder, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), message});
    return run(folder, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")});
}

// What the host knows of a repository on GitHub: written into its data
// folder under the repository folder's name.
inline void writeFixture(const QString &hostDataDir, const QString &repositoryName,
                         const QJsonObject &fixture)
{
    write(hostDataDir + QStringLiteral("/github/") + repositoryName + QStringLiteral(".json"),
          QJsonDocument(fixture).toJson());
}
// The host's knowledge of octo/app with one open pull request, number 7,
// from "feature" (at `head`) into "main".
inline QJsonObject onePullRequest(const QString &head)
{
    return QJsonObject{{"login", "octo"},
                       {"repository", "octo/app"},
                       {"warning", ""},
                       {"pulls", QJsonArray{QJsonObject{{"number", 7},
                                                        {"title", "Speed up the build"},
                                                        {"url", "https://github.com/octo/app/pull/7"},
                                                        {"state", "OPEN"},
                                                        {"headRefName", "feature"},
                                                        {"headRefOid", head},
                                                        {"baseRefName", "main"},
                                                        {"isDraft", false}}}}};
}
} // namespace gitrepositories
