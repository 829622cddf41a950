#pragma once

#include "FileModes.h"
#include "SettleWork.h"
#include "StandInHost.h"
#include "StandInHostTools.h"
#include "TestEnvironment.h"
#include "diagnostics/DiagnosticBreadcrumbs.h"
#include "host-client/HostClient.h"
#include "model/DraftAttachment.h"
#include "model/Pairing.h"
#include "model/PromptJob.h"
#include "platform/Clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>
#include <memory>

// Small helpers shared by the outbox tests.
namespace outboxtest {
inline HostClient client(const QString &address = QStringLiteral("http://127.0.0.1:9/"),
                         const QString &token = QStringLiteral("token-a"))
{
    Pairing pairing;
    pairing.address = QUrl(address);
    pairing.token = token;
    return HostClient(pairing);
}

inline QJsonObject prompt(const QString &text, const QString &request = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
                          const QString &account = QStringLiteral("demo"))
{
    return QJsonObject{{QStringLiteral("kind"), QStringLiteral("prompt")},
                       {QStringLiteral("accountId"), account},
                       {QStringLiteral("prompt"), text},
                       {QStringLiteral("requestId"), request}};
}

// The same prompt as the typed record a screen hands the sender.
inline PromptJob promptJob(const QString &text,
                           const QString &request = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
                           const QString &account = QStringLiteral("demo"))
{
    PromptJob job;
    job.accountId = account;
    job.prompt = text;
    job.requestId = request;
    return job;
}

// A draft attachment in a private folder of its own under `root`.
inline DraftAttachment attachment(const QString &root, const QByteArray &bytes, bool photo = false,
                                  const QString &name = QStringLiteral("notes.txt"))
{
    const QUuid id = QUuid::createUuid();
    const QString folder = root + u'/' + id.toString(QUuid::WithoutBraces).toUpper();
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/contents"));
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return DraftAttachment{id, name, file.fileName(), photo};
}

using filemodes::k0600;
using filemodes::k0700;
using filemodes::modeOf;

using standinhost::deviceToken;
using standinhost::jobsWithPrompt;

// One fault for the stand-in host's fault hook.
inline QJsonObject fault(const QString &method, const QString &path, int status, const QString &body = {},
                         int times = 1)
{
    return QJsonObject{{QStringLiteral("method"), method},
                       {QStringLiteral("path"), path},
                       {QStringLiteral("status"), status},
                       {QStringLiteral("body"), body},
                       {QStringLiteral("times"), times}};
}

// How many breadcrumbs of this event have been left.
inline int breadcrumbs(const QString &event)
{
    int count = 0;
    for (const Breadcrumb &crumb : DiagnosticBreadcrumbs::shared().snapshot())
        if (crumb.event == event)
            ++count;
    return count;
}

// The world of one test function: an empty data folder of its own
// (XDG_DATA_HOME), fresh in-memory settings, keychain and localisation, no
// breadcrumbs of earlier tests and, unless real time is asked for, a manual
// clock installed as the shared one. begin() from init(), end() from
// cleanup().
class OutboxHome final
{
public:
    enum class Time
    {
        manual,
        real
    };

    explicit OutboxHome(Time time = Time::manual) : m_time(time) {}
    OutboxHome(const OutboxHome &) = delete;
    OutboxHome &operator=(const OutboxHome &) = delete;

    void begin()
    {
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
        qputenv("XDG_DATA_HOME", m_dir.path().toUtf8());
        m_env = std::make_unique<TestEnvironment>();
        if (m_time == Time::manual) {
            m_clock = std::make_unique<ManualClock>();
            m_previous = Clock::setShared(m_clock.get());
        }
        DiagnosticBreadcrumbs::shared().clear();
    }
    // The work the test started ends before its clock and settings go: a
    // request still on its way reads the clock it started on when it ends.
    void end()
    {
        if (!settlework::settle(m_clock.get()))
            qFatal("work of the test did not end");
        useRealClock();
        m_clock.reset();
        m_env.reset();
    }

    // Puts the real clock back for the rest of the test.
    void useRealClock()
    {
        if (m_clock && &Clock::shared() == m_clock.get())
            Clock::setShared(m_previous);
    }

    QString path() const { return m_dir.path(); }
    ManualClock &clock() { return *m_clock; }

private:
    Time m_time;
    QTemporaryDir m_dir;
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<ManualClock> m_clock;
    Clock *m_previous = nullptr;
};
} // namespace outboxtest
