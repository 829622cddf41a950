#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

// One request to the host API, as the routes see it: the path below "/api/"
// split into decoded components (so "%2F" stays inside its component), the
// decoded query items in order, header fields by lower-case name, the body.
struct HostRequest
{
    QByteArray method;
    QStringList path;
    QList<QPair<QString, QString>> query;
    QHash<QByteArray, QByteArray> headers;
    QByteArray body;

    std::optional<QString> param(const QString &name) const;
    std::optional<QByteArray> header(const QByteArray &lowerName) const;
    // The body as a JSON object; none when it is not one.
    std::optional<QJsonObject> jsonBody() const;
};

// A route's answer. A streaming answer (newline-delimited JSON) sets `stream`,
// which is called once with a writer; the writer returns false when the
// client has gone, and the stream should then end.
struct HostResponse
{
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray contentType = "application/json";
    QByteArray body;
    std::function<void(const std::function<bool(const QByteArray &)> &write)> stream;

    static HostResponse json(const QJsonValue &value, int status = 200);
    static HostResponse error(int status, const QString &message);
};

using HostHandler = std::function<HostResponse(const HostRequest &, const QStringList &captures)>;

namespace httplib {
struct Request;
struct Response;
} // namespace httplib
// A handler outside /api/ that answers on the HTTP level itself (no token
// check): the sealed endpoint.
using RawHandler = std::function<void(const httplib::Request &, httplib::Response &)>;

struct HostConfig
{
    QByteArray token;
    QString dataDir;
    QString hostName = QStringLiteral("127.0.0.1");
    int port = 43117;
    bool testHooks = false;
};

// The stand-in host server: routing, the token check, the identity page and
// the faults that tests can ask for. Families of endpoints register routes.
class HostServer final
{
public:
    explicit HostServer(HostConfig config);
    ~HostServer();
    HostServer(const HostServer &) = delete;
    HostServer &operator=(const HostServer &) = delete;

    const HostConfig &config() const { return m_config; }

    // `pattern` is a path below "/api/" whose components may be ":name"
    // (one component) or a final "*" (the rest); captures come in order.
    void route(const QByteArray &method, const QString &pattern, HostHandler handler);

    // Registers a POST outside /api/, answered without the token check.
    void rawPost(const std::string &path, RawHandler handler);
    // Splits "/api/<path>?<query>" into decoded path components and query
    // items; none for a target outside /api/.
    static std::optional<std::pair<QStringList, QList<QPair<QString, QString>>>> splitApiTarget(const std::string &target);

    // Carries out one request that has already passed the token check.
    HostResponse dispatch(const HostRequest &request);

    // Binds to the configured address; returns false when it cannot.
    bool listen();
    // Serves requests until stop() (blocks).
    void serve();
    int boundPort() const;
    void stop();

    bool tokenMatches(const QByteArray &presented) const;
    // Tokens accepted besides the host's own (the device tokens it issued).
    void acceptTokens(std::function<bool(const QByteArray &)> accepts) { m_accepts = std::move(accepts); }

private:
    HostResponse testHook(const HostRequest &request);
    struct Impl;
    HostConfig m_config;
    std::function<bool(const QByteArray &)> m_accepts;
    std::unique_ptr<Impl> m_impl;
};

// Route families; each lives in its own file (those of the state store in Routes.h).
void registerServiceRoutes(HostServer &server);
