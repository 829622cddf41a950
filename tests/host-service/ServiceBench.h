#pragma once

// Helpers of the local host service tests: a home folder of their own, a
// recording service manager, a workspace that records what it is asked, a
// tiny HTTP server that can pose as something else on the port, and a way to
// run tasks while a manual clock moves whenever something sleeps.

#include "Await.h"
#include "SettleWork.h"
#include "StandInHost.h"
#include "TemporaryHome.h"
#include "TestEnvironment.h"
#include "host-service/HostRuntime.h"
#include "host-service/LocalHostWorkspace.h"
#include "model/HostError.h"
#include "platform/Clock.h"
#include "platform/UserServices.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace bench {

inline void writeFile(const QString &path, const QByteArray &content)
{
    // Missing parent folders are created first, so a path deep inside a fresh home can be written.
    // On a failed open, QVERIFY returns from this void function and nothing is written.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A missing file and an empty one both give an empty array, so callers cannot tell them apart.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Records every operation; fails the ones asked to fail; lets a test act on
// a command (start a host, for instance).
class FakeServiceManager final : public UserServices::ServiceManager
{
public:
    using Command = UserServices::Command;
    struct Call
    {
        Command command;
        QString label;
        bool operator==(const Call &) const = default;
    };

    QCoro::Task<> perform(Command command, QString label) override
    {
        // The call is recorded and onCommand runs before the failure check, so a refused command
        // still shows up in calls and its hook still fires.
        calls.append({command, label});
        if (onCommand)
            onCommand(command, label);
        if (failing.contains(command))
            throw UserServices::UserServiceError(UserServices::UserServiceError::Kind::failed, QStringLiteral("refused"));
        co_return;
    }
    UserServices::Registration registration(const QString &) const override
    {
        // The answer is always the status field; registrationQueries is mutable so that this const
        // query can still be counted.
        ++registrationQueries;
        return status;
    }
    void registerAgent(const QString &) override { ++registerRequests; }

    QList<Call> calls;
    QSet<Command> failing;
    std::function<void(Command, const QString &)> onCommand;
    UserServices::Registration status = UserServices::Registration::notFound;
    mutable int registrationQueries = 0;
    int registerRequests = 0;
};

inline size_t qHash(UserServices::Command command, size_t seed = 0)
{
    // Needed by the QSet<Command> in failing; it hashes the enum's integer value with the given
    // seed.
    return ::qHash(int(command), seed);
}

// A workspace that keeps a host list and records the operations.
class FakeWorkspace final : public LocalHostWorkspace
{
public:
    bool ready() const override { return isReady; }
    std::optional<SavedHost> selected() const override
    {
        // The first saved host whose contextID equals selectedID wins; with no selection or no
        // match, nothing is selected.
        for (const SavedHost &host : hosts)
            if (selectedID && host.contextID() == *selectedID)
                return host;
        return std::nullopt;
    }
    QList<SavedHost> savedHosts() const override { return hosts; }
    QCoro::Task<> select(SavedHost host) override
    {
        selects.append(host);
        selectedID = host.contextID();
        co_return;
    }
    QCoro::Task<> pair(Pairing pairing, QString alias, std::optional<SavedHost> editing) override
    {
        // The request is recorded before a set pairError throws, so a refused pairing still
        // appears in pairs and leaves hosts and the selection untouched.
        pairs.append({pairing, alias, editing});
        if (pairError)
            throw HostError(*pairError);
        SavedHost added;
        added.pairing = pairing;
        added.alias = alias;
        // An edit replaces every saved host equal to editing and adds nothing if none matches; a
        // new pairing is appended. Either way the result becomes the selection.
        if (editing) {
            for (SavedHost &host : hosts)
                if (host == *editing)
                    host = added;
        } else {
            hosts.append(added);
        }
        selectedID = added.contextID();
        co_return;
    }
    QCoro::Task<> sync(bool authoritative) override
    {
        syncs.append(authoritative);
        co_return;
    }

    // Builds a saved host from plain strings, for seeding hosts.
    static SavedHost host(const QString &address, const QString &token, const QString &alias)
    {
        SavedHost saved;
        saved.pairing = Pairing(QUrl(address), token);
        saved.alias = alias;
        return saved;
    }

    struct PairCall
    {
        Pairing pairing;
        QString alias;
        std::optional<SavedHost> editing;
    };
    bool isReady = true;
    QList<SavedHost> hosts;
    std::optional<QString> selectedID;
    QList<SavedHost> selects;
    QList<PairCall> pairs;
    QList<bool> syncs;
    // When set, pair() throws a HostError built from this text.
    std::optional<QString> pairError;
};

// Answers every request with the status and body set for its path (404
// otherwise), and records each request's path and token header.
class FakeHttpServer final : public QObject
{
public:
    struct Answer
    {
        int status = 200;
        QByteArray body;
        // Pasted raw after the status line, so each header here must end in CRLF.
        QByteArray extraHeaders;
    };
    struct Seen
    {
        QByteArray path;
        QByteArray token;
    };

    explicit FakeHttpServer(quint16 port = 0)
    {
        // Port 0 lets the system pick a free port, read back through port(); a fixed port lets a
        // test listen again on a port another server used. If binding fails, the descriptor is
        // closed and the server never listens.
        if (port == 0) {
            m_server.listen(QHostAddress::LocalHost, 0);
        } else {
            // A port another server just gave up may still have connections
            // waiting out their close, which only a socket that also asks for
            // port reuse may share.
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const int on = 1;
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            // The chain stops at the first step that fails; setSocketDescriptor hands the
            // listening socket to m_server, which then accepts through its usual signal.
            const bool ok = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
                            ::listen(fd, 16) == 0 && m_server.setSocketDescriptor(fd);
            if (!ok)
                ::close(fd);
        }
        // Each accepted socket is parented to this server, so it is deleted with the server at the
        // latest. serve() runs on every chunk of data that arrives.
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            }
        });
    }
    int port() const { return m_server.serverPort(); }
    QUrl address() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port())); }
    // Only stops accepting; sockets already accepted keep being served.
    void close() { m_server.close(); }

    // Answers the requests of `path` held so far with `answer`, in the order
    // they came.
    void release(const QByteArray &path, const Answer &answer)
    {
        // take() empties the list first, so a second release of the same path answers nothing.
        // Sockets closed in the meantime read as null through QPointer and are skipped.
        const QList<QPointer<QTcpSocket>> waiting = m_held.take(path);
        for (const QPointer<QTcpSocket> &socket : waiting)
            if (socket)
                reply(socket, answer);
    }
    // Counts the sockets parked for path, including any closed since then.
    int heldCount(const QByteArray &path) const { return int(m_held.value(path).size()); }

    // Keyed by the path without its query, e.g. "/a" for a request to "/a?b=1".
    QHash<QByteArray, Answer> answers;
    // How many of the next requests of a path wait for release().
    QHash<QByteArray, int> hold;
    // Every parsed request in arrival order, whether held or answered.
    QList<Seen> seen;

private:
    void serve(QTcpSocket *socket)
    {
        // Bytes are gathered per socket until the blank line that ends the headers; any body is
        // never read. E.g. the request line "GET /a?b=1 HTTP/1.1" gives target "/a?b=1" and path
        // "/a".
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // Splitting on LF leaves a CR at each line's end; trimmed() removes it from header values,
        // and header names are matched without regard to case.
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QByteArray target = lines.value(0).split(' ').value(1);
        Seen request{target.split('?').value(0), {}};
        for (const QByteArray &line : lines) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == "x-vantoro-token")
                request.token = line.mid(colon + 1).trimmed();
        }
        seen.append(request);
        // With the buffer dropped, further data on the same socket would be read as a new request.
        m_buffers.remove(socket);
        // A positive hold count parks the socket instead of answering and counts down, so a hold
        // of 1 parks only the next request of that path.
        if (hold.value(request.path) > 0) {
            hold[request.path] -= 1;
            m_held[request.path].append(socket);
            return;
        }
        // A path with no answer gets a 404 whose body is an empty JSON object.
        reply(socket, answers.value(request.path, Answer{404, "{}", {}}));
    }

    void reply(QTcpSocket *socket, const Answer &answer)
    {
        // The reason phrase is a fixed placeholder. Content-Length together with Connection: close
        // lets the client read the whole body and see the exchange end.
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\n";
        reply += answer.extraHeaders;
        reply +=
            "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n";
        reply += answer.body;
        socket->write(reply);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QHash<QByteArray, QList<QPointer<QTcpSocket>>> m_held;
};

// Runs a task to its end; whenever something sleeps on the manual clock, the
// clock moves on in small steps, so waits pass at once in real time.
template <class T>
T drive(ManualClock &clock, QCoro::Task<T> task, int timeoutMs = 60000)
{
    // The timer fires only while an event loop runs. Each tick moves the clock 0.05 s, and only
    // when a sleeper exists, so the clock never runs ahead of work that has not begun sleeping.
    // E.g. a 4 s sleep ends after 80 ticks.
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, &clock, [&clock] {
        if (clock.sleepers() > 0)
            clock.advance(0.05);
    });
    ticker.start();
    // if constexpr keeps the return statement out of the void case.
    if constexpr (std::is_void_v<T>)
        await(std::move(task), timeoutMs);
    else
        return await(std::move(task), timeoutMs);
}

// Spins the event loop until `done` holds (or the time is up).
inline bool spinUntil(const std::function<bool()> &done, int timeoutMs = 20000)
{
    // Each round runs a nested event loop for about 2 ms so that signals and socket data get
    // delivered, then checks done again. A timeout gives false rather than failing, leaving the
    // check to the caller's QVERIFY.
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

inline QJsonArray answerAlways(const char *method, const char *path, const QJsonValue &body, int status = 200)
{
    // Any body that is neither an object nor an array, including an undefined value, is sent as
    // the text null.
    const QByteArray bytes = body.isObject() ? QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact)
                             : body.isArray() ? QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact)
                                              : QByteArray("null");
    return QJsonArray{QJsonObject{{QStringLiteral("method"), QString::fromLatin1(method)},
                                  {QStringLiteral("path"), QString::fromLatin1(path)},
                                  {QStringLiteral("status"), status},
                                  {QStringLiteral("body"), QString::fromUtf8(bytes)},
                                  {QStringLiteral("times"), 100000}}};
}

// A bootstrap reply with one account.
inline QJsonObject bootstrapReply(int protocol = 2, bool signedIn = true,
                                  std::optional<QString> email = QStringLiteral("me@example.com"),
                                  QString engine = QStringLiteral("claude"), bool cliInstalled = true,
                                  std::optional<QString> build = std::nullopt)
{
    // The single account a1 is also the current one. Email is left out when nullopt; without the
    // CLI, the claude entry is an empty object rather than absent.
    QJsonObject account{{QStringLiteral("id"), QStringLiteral("a1")},     {QStringLiteral("label"), QStringLiteral("Work")},
                        {QStringLiteral("configDir"), QStringLiteral("/c")}, {QStringLiteral("demo"), false},
                        {QStringLiteral("signedIn"), signedIn},           {QStringLiteral("engine"), engine}};
    if (email)
        account.insert(QStringLiteral("email"), *email);
    QJsonObject reply{{QStringLiteral("protocol"), protocol},
                      {QStringLiteral("claude"), cliInstalled ? QJsonObject{{QStringLiteral("path"), QStringLiteral("/bin/claude")}}
                                                              : QJsonObject()},
                      {QStringLiteral("currentAccountId"), QStringLiteral("a1")},
                      {QStringLiteral("accounts"), QJsonArray{account}}};
    if (build)
        reply.insert(QStringLiteral("build"), *build);
    return reply;
}

inline QJsonObject relayOnline(const QString &publicKey = QStringLiteral("key+/="))
{
    // The default key holds +, / and =, characters that need escaping inside a URL.
    return QJsonObject{{QStringLiteral("enabled"), true},
                       {QStringLiteral("online"), true},
                       {QStringLiteral("base"), QStringLiteral("https://relay.example.net")},
                       {QStringLiteral("hostId"), QStringLiteral("host-1")},
                       {QStringLiteral("publicKey"), publicKey}};
}

inline QJsonObject jobsReply(bool running)
{
    // A single job j1 of account a1, running or exited, with an empty log.
    const QJsonObject job{{QStringLiteral("id"), QStringLiteral("j1")},
                          {QStringLiteral("accountId"), QStringLiteral("a1")},
                          {QStringLiteral("kind"), QStringLiteral("prompt")},
                          {QStringLiteral("status"), running ? QStringLiteral("running") : QStringLiteral("exited")},
                          {QStringLiteral("log"), QString()}};
    return QJsonObject{{QStringLiteral("jobs"), QJsonArray{job}}};
}

} // namespace bench
