/*
 * Serves the host's end of sealed envelopes, posted to /r on the main server and on an optional
 * LAN listener. One SealedEndpoint, made by registerSealedRoutes and reached through g_endpoint,
 * holds the device store. Kind 1 envelopes are opened with a paired device's request key, checked
 * for replay and token, and dispatched through HostServer, and the answer comes back as sealed
 * records. Kind 2 envelopes redeem a pairing invite through X25519 agreement. startSealedListeners
 * brings up the LAN listener and a thread that keeps registering with the relays, and
 * stopSealedListeners ends them. The pair routes create invites, trade tokens, and list and revoke
 * devices.
 */
#include "SealedRoutes.h"

#include "Devices.h"
#include "HostServer.h"
#include "SealedFormat.h"
#include "platform/Crypto.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <httplib.h>
#include <memory>
#include <mutex>
#include <thread>

namespace {
// The kind byte, the 16-byte device id and the 12-byte nonce that deviceRequest reads at fixed
// offsets, plus at least 16 bytes of sealed data.
constexpr int kEnvelopeOverhead = 1 + 16 + 12 + 16;
// The kind byte, the 32-byte device public key and the 12-byte nonce that redeem reads at fixed
// offsets, plus at least 16 bytes of sealed data.
constexpr int kRedeemOverhead = 1 + 32 + 12 + 16;

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// A fault that tests ask the LAN listener for.
struct LanFault
{
    // "drop" ends the connection and "garbled" sends 200 bytes of 'g'. Any other mode sends an
    // empty body, each with status.
    QString mode; // "empty", "garbled", "status", "drop"
    int status = 200;
    int times = 1;
};

class SealedEndpoint final
{
public:
    SealedEndpoint(HostServer &server) : m_server(server), m_devices(server.config().dataDir) {}

    Devices &devices() { return m_devices; }
    HostServer &server() { return m_server; }

    void handle(const httplib::Request &req, httplib::Response &res);
    // Queued faults apply to the next LAN requests whatever they hold. Only an empty queue lets a
    // request reach handle.
    void handleLan(const httplib::Request &req, httplib::Response &res)
    {
        if (auto fault = takeLanFault()) {
            if (fault->mode == u"drop") {
                res.status = 200;
                res.set_content_provider(4096, "application/octet-stream",
                                         [](size_t, size_t, httplib::DataSink &) { return false; });
                return;
            }
            res.status = fault->status;
            if (fault->mode == u"garbled")
                res.set_content(std::string(200, 'g'), "application/octet-stream");
            else
                res.set_content("", "application/octet-stream");
            return;
        }
        handle(req, res);
    }

    void addLanFaults(const QList<LanFault> &faults)
    {
        QMutexLocker lock(&m_faultMutex);
        m_lanFaults.append(faults);
    }

    // None until the LAN listener is bound, because m_lanPort stays 0 otherwise.
    std::optional<QJsonObject> lan() const
    {
        if (m_lanPort <= 0)
            return std::nullopt;
        return QJsonObject{{QStringLiteral("port"), m_lanPort},
                           {QStringLiteral("addresses"), QJsonArray::fromStringList(m_lanAddresses)},
                           {QStringLiteral("fingerprint"), m_devices.fingerprint()}};
    }

    bool startLan();
    void startRelayRegistration();
    // No more sealed requests through the LAN and no more registrations: the
    // host is stopping. The registration under way is cut short and its
    // thread joined. The LAN listener's thread is not waited for: an idle
    // keep-alive connection holds it for seconds, and it reads only this
    // endpoint, which lives as long as the process.
    void stop();
    // The relay that invites name: the first of VIRUREVOR_RELAY_BASE.
    QString relayBase() const
    {
        return qEnvironmentVariable("VIRUREVOR_RELAY_BASE")
            .split(u',', Qt::SkipEmptyParts)
            .value(0)
            .trimmed();
    }

private:
    // Only the front of the queue is taken, and it counts down its times before it is removed.
    std::optional<LanFault> takeLanFault()
    {
        QMutexLocker lock(&m_faultMutex);
        if (m_lanFaults.isEmpty())
            return std::nullopt;
        LanFault fault = m_lanFaults.first();
        if (--m_lanFaults.first().times <= 0)
            m_lanFaults.removeFirst();
        return fault;
    }
    void deviceRequest(const QByteArray &body, httplib::Response &res);
    void redeem(const QByteArray &body, httplib::Response &res);

    HostServer &m_server;
    Devices m_devices;
    QMutex m_faultMutex;
    QList<LanFault> m_lanFaults;
    httplib::Server m_lanServer;
    int m_lanPort = 0;
    QStringList m_lanAddresses;
    // The registration repeats until the host stops.
    struct Registration
    {
        std::mutex mutex;
        std::condition_variable wake;
        bool stopping = false;
        // Points at a client on the registration thread's stack. It is set and cleared only under
        // mutex, so stop() may call stop() on it only while it lives.
        httplib::Client *underWay = nullptr; // its request being sent, if any
    };
    Registration m_registration;
    std::thread m_registrationThread;
};

// Set once by registerSealedRoutes and never deleted; null before that.
SealedEndpoint *g_endpoint = nullptr;

// An unsealed JSON refusal, used where no reply key is known.
void refuse(httplib::Response &res, int status, const char *code)
{
    res.status = status;
    res.set_content(QJsonDocument(QJsonObject{{QStringLiteral("error"), QString::fromLatin1(code)}})
                        .toJson(QJsonDocument::Compact)
                        .toStdString(),
                    "application/json");
}

// The outer HTTP status is always 200, and the real status travels inside the sealed head. The
// writer is taken by value, so its counter advances only in this copy.
void sealedAnswer(httplib::Response &res, SealedFormat::ReplyWriter writer, int status,
                  const QJsonObject &body)
{
    QHash<QByteArray, QByteArray> headers{{"content-type", "application/json"}};
    res.status = 200;
    res.set_content(
        writer.whole(status, headers, QJsonDocument(body).toJson(QJsonDocument::Compact)).toStdString(),
        "application/octet-stream");
}

// The first byte picks the kind: 1 is a paired device's request and 2 is an invite redemption.
void SealedEndpoint::handle(const httplib::Request &req, httplib::Response &res)
{
    const QByteArray body = QByteArray::fromStdString(req.body);
    if (body.isEmpty())
        return refuse(res, 400, "empty");
    if (body.at(0) == 1)
        return deviceRequest(body, res);
    if (body.at(0) == 2)
        return redeem(body, res);
    refuse(res, 400, "unknown-kind");
}

void SealedEndpoint::deviceRequest(const QByteArray &body, httplib::Response &res)
{
    if (body.size() < kEnvelopeOverhead)
        return refuse(res, 400, "short");
    const QByteArray deviceID = body.mid(1, 16);
    const QByteArray nonce = body.mid(17, 12);
    const std::optional<PairedDeviceRecord> device = m_devices.device(deviceID);
    // Without the device's keys nothing can be sealed back: plain refusals.
    if (!device)
        return refuse(res, 403, "unknown-device");
    const QString hostID = m_devices.hostID();
    QByteArray plaintext;
    try {
        // Opening fails with an exception when the key, nonce, aad or ciphertext do not match, and
        // that failure is answered unsealed.
        plaintext = Crypto::chachaOpen(body.mid(29), device->requestKey, nonce,
                                       SealedFormat::aad(hostID, deviceID, SealedFormat::requestWord));
    } catch (const std::exception &) {
        return refuse(res, 403, "unauthenticated");
    }
    // From here on the device is known, so every answer is sealed with its reply key.
    SealedFormat::ReplyWriter writer(hostID, deviceID, device->replyKey, nonce);
    // A firstSight result of false is answered as a sealed 409 replay, before the inner request is
    // parsed.
    if (!m_devices.firstSight(deviceID, nonce))
        return sealedAnswer(res, writer, 409,
                            QJsonObject{{QStringLiteral("code"), QStringLiteral("replay")}});
    const std::optional<SealedFormat::InnerRequest> inner = SealedFormat::parseRequest(plaintext);
    if (!inner)
        return sealedAnswer(res, writer, 400,
                            QJsonObject{{QStringLiteral("error"), QStringLiteral("bad request")}});
    // touch runs only once the inner request has parsed.
    m_devices.touch(deviceID, nowMs());

    const QByteArray presented = inner->headers.value("x-vantoro-token");
    // Either the device's own token, compared in constant time, or any token the server accepts
    // will do.
    if (!Crypto::constantTimeEquals(presented, device->token) && !m_server.tokenMatches(presented))
        return sealedAnswer(res, writer, 401,
                            QJsonObject{{QStringLiteral("error"), QStringLiteral("unauthorized")}});
    const auto split = HostServer::splitApiTarget(inner->target);
    // __test paths are refused as 404 when they arrive through a sealed envelope.
    if (!split || split->first.value(0) == u"__test")
        return sealedAnswer(res, writer, 404,
                            QJsonObject{{QStringLiteral("error"), QStringLiteral("not found")}});

    HostRequest request;
    request.method = inner->method;
    request.path = split->first;
    request.query = split->second;
    request.headers = inner->headers;
    request.body = inner->body;
    // x-host-ms measures only the dispatch, not the opening or sealing.
    const auto started = std::chrono::steady_clock::now();
    HostResponse response = m_server.dispatch(request);
    QHash<QByteArray, QByteArray> headers;
    for (const auto &[name, value] : response.headers)
        headers.insert(name.toLower(), value);
    headers.insert("content-type", response.contentType);
    headers.insert("x-host-ms", QByteArray::number(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                       std::chrono::steady_clock::now() - started)
                                                       .count()));
    res.status = 200;
    if (!response.stream) {
        res.set_content(writer.whole(response.status, headers, response.body).toStdString(),
                        "application/octet-stream");
        return;
    }
    // A streaming answer: the head in a record of its own at once, every
    // piece of the body in a record as the route writes it, and an empty
    // final record at the end.
    auto shared = std::make_shared<SealedFormat::ReplyWriter>(writer);
    auto stream = response.stream;
    const QByteArray head = SealedFormat::ReplyWriter::head(response.status, headers);
    res.set_chunked_content_provider(
        "application/octet-stream", [shared, stream, head](size_t, httplib::DataSink &sink) {
            auto put = [&sink](const QByteArray &bytes) {
                return sink.is_writable() && sink.write(bytes.constData(), size_t(bytes.size()));
            };
            // The head record is sent first. Each chunk the route writes is then cut into records
            // of at most recordPayload bytes, and returning false tells the route to stop writing.
            bool open = put(shared->record(head, false));
            if (open)
                stream([&](const QByteArray &chunk) {
                    for (qsizetype at = 0; open && at < chunk.size(); at += SealedFormat::recordPayload)
                        open = put(shared->record(chunk.mid(at, SealedFormat::recordPayload), false));
                    return open;
                });
            // The empty final record and done() follow only if every write succeeded. Otherwise
            // the provider returns false and the answer ends without its final record.
            if (open && put(shared->record(QByteArray(), true)))
                sink.done();
            return open;
        });
}

void SealedEndpoint::redeem(const QByteArray &body, httplib::Response &res)
{
    if (body.size() < kRedeemOverhead)
        return refuse(res, 400, "short");
    const QByteArray devicePublic = body.mid(1, 32);
    const QByteArray nonce = body.mid(33, 12);
    const QByteArray sealed = body.mid(45);
    // The device identifier is the first 16 bytes of SHA-256 over the public key, so the same key
    // always maps to the same device.
    const QByteArray deviceID = Crypto::sha256(devicePublic).left(16);
    const QString hostID = m_devices.hostID();
    QByteArray secret;
    try {
        // The agreement throws on a key it cannot use, and this is answered as an unsealed 400
        // bad-key.
        secret = Crypto::x25519Agree(m_devices.privateKey(), devicePublic);
    } catch (const std::exception &) {
        return refuse(res, 400, "bad-key");
    }
    const qint64 now = nowMs();
    // The envelope names no invite, so each invite still open at now is tried in turn. The salt is
    // SHA-256 of the invite text, and the invite whose derived request key opens the envelope is
    // the one being redeemed.
    for (const InviteRecord &invite : m_devices.invites(now)) {
        const QByteArray salt = Crypto::sha256(invite.invite.toUtf8());
        PairedDeviceRecord device;
        device.id = deviceID;
        device.requestKey = SealedFormat::derive(secret, salt, SealedFormat::requestWord);
        device.replyKey = SealedFormat::derive(secret, salt, SealedFormat::replyWord);
        QByteArray plaintext;
        try {
            plaintext = Crypto::chachaOpen(sealed, device.requestKey, nonce,
                                           SealedFormat::aad(hostID, deviceID, SealedFormat::requestWord));
        } catch (const std::exception &) {
            continue; // sealed with another invite
        }
        SealedFormat::ReplyWriter writer(hostID, deviceID, device.replyKey, nonce);
        const auto inner = SealedFormat::parseRequest(plaintext);
        const auto split = inner ? HostServer::splitApiTarget(inner->target) : std::nullopt;
        // Once opened, the request must be a POST to exactly "pair" with the invite text as its
        // token. Every refusal from here on is sealed.
        if (!inner || inner->method != "POST" || !split ||
            split->first != QStringList{QStringLiteral("pair")} ||
            !Crypto::constantTimeEquals(inner->headers.value("x-vantoro-token"), invite.invite.toUtf8()))
            return sealedAnswer(res, writer, 400,
                                QJsonObject{{QStringLiteral("error"), QStringLiteral("bad request")}});
        QString action;
        QString name;
        // If a key is repeated, its last value wins.
        for (const auto &[key, value] : split->second) {
            if (key == u"action")
                action = value;
            else if (key == u"name")
                name = value;
        }
        if (action != u"redeem")
            return sealedAnswer(res, writer, 400,
                                QJsonObject{{QStringLiteral("error"), QStringLiteral("bad request")}});
        device.name = name;
        device.source = QStringLiteral("invite");
        // None means the invite was used or ran out between the listing and this call, and it is
        // answered as a sealed 410.
        const std::optional<PairedDeviceRecord> made = m_devices.redeem(invite.invite, now, device);
        if (!made)
            return sealedAnswer(
                res, writer, 410,
                QJsonObject{{QStringLiteral("error"), QStringLiteral("invite used or expired")}});
        return sealedAnswer(res, writer, 200,
                            QJsonObject{{QStringLiteral("token"), QString::fromUtf8(made->token)}});
    }
    // No invite of ours opens it: nothing can be sealed back.
    res.status = 200;
    res.set_content("", "application/octet-stream");
}

// An unset VIRUREVOR_HOST_LAN_PORT means no LAN listener, and that still counts as success.
bool SealedEndpoint::startLan()
{
    const QString portText = qEnvironmentVariable("VIRUREVOR_HOST_LAN_PORT");
    if (portText.isEmpty())
        return true;
    const std::string host = m_server.config().hostName.toStdString();
    m_lanServer.set_tcp_nodelay(true);
    m_lanServer.Post("/r",
                     [this](const httplib::Request &req, httplib::Response &res) { handleLan(req, res); });
    m_lanServer.Get("/lan/ping", [this](const httplib::Request &, httplib::Response &res) {
        res.set_content(m_devices.fingerprint().toStdString(), "text/plain; charset=utf-8");
    });
    // Both "0" and text that is not a number give 0, which means any free port.
    const int wanted = portText.toInt();
    const int port = wanted == 0 ? m_lanServer.bind_to_any_port(host)
                                 : (m_lanServer.bind_to_port(host, wanted) ? wanted : -1);
    if (port < 0)
        return false;
    m_lanPort = port;
    const QString addresses = qEnvironmentVariable("VIRUREVOR_HOST_LAN_ADDRESSES");
    // Without a list of addresses, the main server's host name is the only candidate.
    m_lanAddresses = addresses.isEmpty() ? QStringList{m_server.config().hostName}
                                         : addresses.split(u',', Qt::SkipEmptyParts);
    // Detached: stop() ends its loop but does not wait for it.
    std::thread([this] { m_lanServer.listen_after_bind(); }).detach();
    return true;
}

// The body is built once: the host identifier, a target made of the main server's host name and
// bound port, and the registration secret in base64. Every relay base then gets it every round.
void SealedEndpoint::startRelayRegistration()
{
    const QStringList bases = qEnvironmentVariable("VIRUREVOR_RELAY_BASE").split(u',', Qt::SkipEmptyParts);
    if (bases.isEmpty())
        return;
    const QByteArray body =
        QJsonDocument(
            QJsonObject{
                {QStringLiteral("hostID"), m_devices.hostID()},
                {QStringLiteral("target"),
                 QStringLiteral("http://%1:%2").arg(m_server.config().hostName).arg(m_server.boundPort())},
                {QStringLiteral("secret"), QString::fromLatin1(m_devices.registrationSecret().toBase64())}})
            .toJson(QJsonDocument::Compact);
    // The mutex stays locked except during the POST. That lets stop() see underWay, and it means
    // stopping is only checked between posts. The relay's answer is ignored.
    m_registrationThread = std::thread([bases, body, &registration = m_registration] {
        // A relay that restarts forgets its hosts: register again and again.
        std::unique_lock lock(registration.mutex);
        while (!registration.stopping) {
            for (const QString &base : bases) {
                if (registration.stopping)
                    break;
                const QUrl url(base.trimmed());
                // Port 80 is used when the base names none, and the base's path is the prefix for
                // /register.
                httplib::Client client(url.host().toStdString(), url.port(80));
                client.set_connection_timeout(1, 0);
                client.set_read_timeout(2, 0);
                const std::string path = url.path().toStdString() + "/register";
                registration.underWay = &client;
                lock.unlock();
                client.Post(path.c_str(), body.toStdString(), "application/json");
                lock.lock();
                registration.underWay = nullptr;
            }
            // A 500 ms pause between rounds, cut short when stop() sets stopping.
            registration.wake.wait_for(lock, std::chrono::milliseconds(500),
                                       [&registration] { return registration.stopping; });
        }
    });
}

// Stops the LAN listener, sets stopping and stops the POST in progress under the lock, then wakes
// and joins the registration thread.
void SealedEndpoint::stop()
{
    if (m_lanPort > 0)
        m_lanServer.stop();
    {
        std::lock_guard lock(m_registration.mutex);
        m_registration.stopping = true;
        // A relay that does not answer would hold the request for its
        // timeouts. (Stopped in the instant before it connects, it still
        // ends within them.)
        if (m_registration.underWay)
            m_registration.underWay->stop();
    }
    m_registration.wake.notify_all();
    if (m_registrationThread.joinable())
        m_registrationThread.join();
}
} // namespace

// An empty object when there is no endpoint or no relay base. Otherwise it checks the relay's
// /health synchronously, so the caller may wait up to 1 s to connect and 2 s to read. Only a 200
// counts as online.
QJsonObject sealedRelayStatus()
{
    if (!g_endpoint || g_endpoint->relayBase().isEmpty())
        return {};
    const QString base = g_endpoint->relayBase();
    // Online while the relay answers; a relay that is down or gone is
    // offline, so the window waits instead of showing a code no phone can use.
    const QUrl url(base);
    // Port 443 for https and 80 for anything else when the base names no port.
    httplib::Client client(url.host().toStdString(), url.port(url.scheme() == u"https" ? 443 : 80));
    client.set_connection_timeout(1, 0);
    client.set_read_timeout(2, 0);
    const std::string path = url.path().toStdString() + "/health";
    const auto answer = client.Get(path.c_str());
    return QJsonObject{
        {QStringLiteral("base"), base},
        {QStringLiteral("hostId"), g_endpoint->devices().hostID()},
        {QStringLiteral("publicKey"), QString::fromLatin1(g_endpoint->devices().publicKey().toBase64())},
        {QStringLiteral("online"), answer && answer->status == 200}};
}

std::optional<QJsonObject> sealedLanCandidates()
{
    return g_endpoint ? g_endpoint->lan() : std::nullopt;
}

void registerSealedRoutes(HostServer &server)
{
    // Lives as long as the process: the LAN listener's thread uses it until
    // the end.
    g_endpoint = new SealedEndpoint(server);
    SealedEndpoint *endpoint = g_endpoint;
    // Raw, so the sealed body reaches handle as the bytes that were sent.
    server.rawPost("/r", [endpoint](const httplib::Request &req, httplib::Response &res) {
        endpoint->handle(req, res);
    });

    // Whether the token exchange answers null (no device token), for tests.
    static std::atomic<bool> exchangeAnswersNull{false};
    // Tokens of paired devices are accepted by the server as well as its own.
    server.acceptTokens([endpoint](const QByteArray &presented) {
        return endpoint->devices().deviceWithToken(presented).has_value();
    });
    server.route(
        "POST", QStringLiteral("pair"), [endpoint, &server](const HostRequest &request, const QStringList &) {
            if (request.param(QStringLiteral("action")) == u"exchange") {
                // The host's own pairing token is traded for a device token of
                // this device's own; a device token has nothing left to trade.
                const QByteArray presented = request.header("x-vantoro-token").value_or(QByteArray());
                // Answers "null" when the test flag is set, when the token is not accepted, or
                // when it already belongs to a paired device.
                if (exchangeAnswersNull || !server.tokenMatches(presented) ||
                    endpoint->devices().deviceWithToken(presented)) {
                    HostResponse none;
                    none.body = "null";
                    return none;
                }
                const QString name = request.param(QStringLiteral("name")).value_or(QString());
                const PairedDeviceRecord device = endpoint->devices().exchange(name, nowMs());
                return HostResponse::json(
                    QJsonObject{{QStringLiteral("token"), QString::fromUtf8(device.token)}});
            }
            if (request.param(QStringLiteral("action")) != u"create")
                return HostResponse::error(400, QStringLiteral("unknown action"));
            bool ok = false;
            // Invites last 10 minutes (600000 ms) unless VIRUREVOR_INVITE_TTL_MS holds a positive
            // number.
            qint64 lifetime = qEnvironmentVariable("VIRUREVOR_INVITE_TTL_MS").toLongLong(&ok);
            if (!ok || lifetime <= 0)
                lifetime = 10 * 60 * 1000;
            const InviteRecord invite = endpoint->devices().createInvite(nowMs(), lifetime);
            const QString relay = endpoint->relayBase();
            return HostResponse::json(QJsonObject{
                {QStringLiteral("invite"), invite.invite},
                {QStringLiteral("expiresAt"), invite.expiresAt},
                {QStringLiteral("hostID"), endpoint->devices().hostID()},
                {QStringLiteral("publicKey"),
                 QString::fromLatin1(endpoint->devices().publicKey().toBase64())},
                {QStringLiteral("relay"), relay.isEmpty() ? QJsonValue() : QJsonValue(relay)},
            });
        });
    server.route("GET", QStringLiteral("pair"), [endpoint](const HostRequest &, const QStringList &) {
        QJsonArray list;
        for (const PairedDeviceRecord &device : endpoint->devices().devices())
            list.append(device.listing());
        return HostResponse::json(QJsonObject{{QStringLiteral("devices"), list}});
    });
    server.route("DELETE", QStringLiteral("pair"),
                 [endpoint](const HostRequest &request, const QStringList &) {
                     const std::optional<QString> named = request.param(QStringLiteral("device"));
                     if (!named) {
                         // Without a device: the calling device leaves. The host's own
                         // token names no device, and nothing is removed for it.
                         const auto caller = endpoint->devices().deviceWithToken(
                             request.header("x-vantoro-token").value_or(QByteArray()));
                         if (caller)
                             endpoint->devices().revoke(caller->id);
                         return HostResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
                     }
                     // The device is named by its identifier in hex. Anything that does not decode
                     // to exactly 16 bytes is a 400, and an unknown identifier answers ok:false.
                     const QByteArray id = QByteArray::fromHex(named->toLatin1());
                     if (id.size() != 16)
                         return HostResponse::error(400, QStringLiteral("unknown device"));
                     const bool removed = endpoint->devices().revoke(id);
                     return HostResponse::json(QJsonObject{{QStringLiteral("ok"), removed}});
                 });
    if (server.config().testHooks) {
        // A stream of numbered lines, for tests of streamed replies:
        // count, size (bytes per line), delayMs between lines, hold (ms to
        // wait after the last line before the end).
        server.route(
            "GET", QStringLiteral("sealed-test/lines"), [](const HostRequest &request, const QStringList &) {
                const int count =
                    request.param(QStringLiteral("count")).value_or(QStringLiteral("3")).toInt();
                const int size = request.param(QStringLiteral("size")).value_or(QStringLiteral("0")).toInt();
                const int delayMs =
                    request.param(QStringLiteral("delayMs")).value_or(QStringLiteral("0")).toInt();
                const int holdMs =
                    request.param(QStringLiteral("hold")).value_or(QStringLiteral("0")).toInt();
                HostResponse response;
                response.contentType = "application/x-ndjson";
                response.stream = [count, size, delayMs,
                                   holdMs](const std::function<bool(const QByteArray &)> &write) {
                    for (int i = 0; i < count; ++i) {
                        if (i > 0 && delayMs > 0)
                            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                        QByteArray line = "{\"n\":" + QByteArray::number(i) + ",\"pad\":\"" +
                                          QByteArray(size, 'p') + "\"}\n";
                        // A false return means the client is gone, and the remaining lines are
                        // skipped.
                        if (!write(line))
                            return;
                    }
                    if (holdMs > 0)
                        std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
                };
                return response;
            });
        server.route(
            "POST", QStringLiteral("sealed-test/exchange"),
            [](const HostRequest &request, const QStringList &) {
                // Only the exact string "null" sets the flag. Any other answer, or none, clears
                // it.
                exchangeAnswersNull =
                    request.jsonBody().value_or(QJsonObject()).value(QStringLiteral("answer")).toString() ==
                    u"null";
                return HostResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
            });
        server.route(
            "POST", QStringLiteral("sealed-test/lan-faults"),
            [endpoint](const HostRequest &request, const QStringList &) {
                QList<LanFault> faults;
                for (const QJsonValue &value :
                     request.jsonBody().value_or(QJsonObject()).value(QStringLiteral("faults")).toArray()) {
                    const QJsonObject o = value.toObject();
                    // The status defaults to 200, and times is raised to at least 1.
                    faults.append(LanFault{o.value(QStringLiteral("mode")).toString(),
                                           o.value(QStringLiteral("status")).toInt(200),
                                           qMax(1, o.value(QStringLiteral("times")).toInt(1))});
                }
                endpoint->addLanFaults(faults);
                return HostResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
            });
    }
}

// With no endpoint there is nothing to start. A LAN bind that fails returns false before any relay
// registration starts.
bool startSealedListeners()
{
    if (!g_endpoint)
        return true;
    if (!g_endpoint->startLan())
        return false;
    g_endpoint->startRelayRegistration();
    return true;
}

void stopSealedListeners()
{
    if (g_endpoint)
        g_endpoint->stop();
}
