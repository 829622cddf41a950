/*
 * Runs the HTTP host on top of the embedded HTTP library: every method under /api is sent to one
 * handler that splits the target, checks the token, records counts and bodies, applies any queued
 * test fault, and then runs the first matching registered route. Routes, faults, counters and the
 * bound port live in the private Impl and share its one mutex, which is held only for short
 * bookkeeping and never while a route handler or a stream runs. Test hooks under "__test" queue
 * faults, read the counters, reset them and produce streams to order. The expected call order is
 * construct, register routes, listen(), then serve(), which blocks until stop() is called or the
 * destructor runs.
 */
#include "HostServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <chrono>
#include <httplib.h>
#include <openssl/crypto.h>
#include <thread>

namespace {
// Registered routes are matched in registration order; `method` must equal the request's method
// exactly, and `pattern` holds the components of the pattern after its empty parts are dropped.
struct Route
{
    QByteArray method;
    QStringList pattern;
    HostHandler handler;
};

// A fault a test asked for: the next matching requests get it instead of
// their normal answer.
struct Fault
{
    QByteArray method;     // empty: any
    QString path;          // below /api/, joined with "/"; empty: any
    QString pathPrefix;    // or every path that begins with it
    int status = 0;        // 0: the normal answer (after any delay)
    QByteArray body;
    int delayMs = 0;
    bool drop = false;     // close the connection after the header fields
    bool malformed = false;
    // Only `drop` has an effect on such a fault, because the route's answer is sent otherwise; its
    // status, body and delay are never read.
    bool afterHandler = false; // apply once the route has run (e.g. drop after accepting)
    int times = 1;
    int skip = 0; // let this many matching requests through first (the nth write of a batch fails)
};

QString decodeComponent(const std::string &raw)
{
    // Only %XX escapes are decoded, so a '+' stays a plus sign and is not turned into a space.
    return QUrl::fromPercentEncoding(QByteArray::fromStdString(raw));
}

// Example: "/api/files/a%2Fb?x=1&y" gives the path ["files", "a/b"] and the query [("x","1"),
// ("y","")]. Decoding happens after splitting, which is why an encoded slash stays inside its
// component.
std::optional<std::pair<QStringList, QList<QPair<QString, QString>>>> splitTarget(const std::string &target)
{
    const auto queryStart = target.find('?');
    const std::string pathPart = target.substr(0, queryStart);
    const std::string queryPart = queryStart == std::string::npos ? std::string() : target.substr(queryStart + 1);
    // Only "/api" itself or targets beginning with "/api/" are accepted, so "/apix" is refused;
    // both "/api" and "/api/" give an empty path.
    if (pathPart.rfind("/api/", 0) != 0 && pathPart != "/api")
        return std::nullopt;
    QStringList path;
    const std::string below = pathPart.size() > 5 ? pathPart.substr(5) : std::string();
    size_t pos = 0;
    // A trailing slash produces a final empty component: "/api/a/" gives ["a", ""], because pos
    // then equals the size and one more empty substring is appended.
    while (pos <= below.size() && !below.empty()) {
        const size_t slash = below.find('/', pos);
        const std::string component = below.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        path.append(decodeComponent(component));
        if (slash == std::string::npos)
            break;
        pos = slash + 1;
    }
    QList<QPair<QString, QString>> query;
    size_t qpos = 0;
    while (qpos < queryPart.size()) {
        const size_t amp = queryPart.find('&', qpos);
        const std::string item = queryPart.substr(qpos, amp == std::string::npos ? std::string::npos : amp - qpos);
        // Empty items coming from "&&" or from a trailing '&' are skipped, and an item without '='
        // is given an empty value.
        if (!item.empty()) {
            const size_t eq = item.find('=');
            if (eq == std::string::npos)
                query.append({decodeComponent(item), QString()});
            else
                query.append({decodeComponent(item.substr(0, eq)), decodeComponent(item.substr(eq + 1))});
        }
        if (amp == std::string::npos)
            break;
        qpos = amp + 1;
    }
    return std::make_pair(path, query);
}
} // namespace

// When a name repeats, the first occurrence wins; an absent name gives none, while "?x" gives an
// empty string.
std::optional<QString> HostRequest::param(const QString &name) const
{
    for (const auto &[key, value] : query)
        if (key == name)
            return value;
    return std::nullopt;
}

std::optional<QByteArray> HostRequest::header(const QByteArray &lowerName) const
{
    // Keys were lowered when the request was built, so the caller must pass a lower-case name. A
    // field sent twice keeps only the value inserted last.
    auto it = headers.constFind(lowerName);
    if (it == headers.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<QJsonObject> HostRequest::jsonBody() const
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

HostResponse HostResponse::json(const QJsonValue &value, int status)
{
    HostResponse response;
    response.status = status;
    // Any value that is not an array is serialised through toObject(), so a scalar or null becomes
    // "{}".
    if (value.isArray())
        response.body = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    else
        response.body = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    return response;
}

HostResponse HostResponse::error(int status, const QString &message)
{
    return json(QJsonObject{{QStringLiteral("error"), message}}, status);
}

struct HostServer::Impl
{
    httplib::Server http;
    QMutex mutex;
    QList<Route> routes;
    QList<Fault> faults;
    QHash<QString, int> counts; // "GET bootstrap" -> requests seen
    QHash<QString, QByteArray> bodies; // "PUT library" -> body of the last one
    int port = 0;

    // The first queued fault that matches, in queue order, decides the outcome. A fault still
    // skipping uses up the request and returns none without looking at later faults. Example:
    // skip=2 and times=1 lets two matching requests through, gives the third the fault and then
    // removes it. An empty method, path or prefix matches anything.
    std::optional<Fault> takeFault(const QByteArray &method, const QString &path, bool afterHandler)
    {
        QMutexLocker lock(&mutex);
        for (qsizetype i = 0; i < faults.size(); ++i) {
            Fault &fault = faults[i];
            if (fault.afterHandler != afterHandler)
                continue;
            if (!fault.method.isEmpty() && fault.method != method)
                continue;
            if (!fault.path.isEmpty() && fault.path != path)
                continue;
            if (!fault.pathPrefix.isEmpty() && !path.startsWith(fault.pathPrefix))
                continue;
            if (fault.skip > 0) {
                --fault.skip;
                return std::nullopt;
            }
            Fault taken = fault;
            if (--fault.times <= 0)
                faults.removeAt(i);
            return taken;
        }
        return std::nullopt;
    }
};

HostServer::HostServer(HostConfig config) : m_config(std::move(config)), m_impl(std::make_unique<Impl>())
{
    auto &http = m_impl->http;
    // Request bodies are accepted up to 512 MiB; a larger body is refused by the library before
    // any handler runs.
    http.set_payload_max_length(512ull * 1024 * 1024);
    http.set_keep_alive_max_count(1000);
    // A reply goes out as head and body in two writes: without this the body
    // waits for the client's delayed acknowledgement of the head.
    http.set_tcp_nodelay(true);
    // Replies are compressed with gzip only. The HTTP library prefers brotli
    // when a client offers it, at its slowest setting: a session list of a
    // few thousand conversations then took seconds of the host's time on
    // every sync. The request is the server's own object, read-only only in
    // the handler's signature.
    http.set_pre_routing_handler([](const httplib::Request &req, httplib::Response &) {
        auto &headers = const_cast<httplib::Headers &>(req.headers);
        const auto offered = headers.find("Accept-Encoding");
        // When gzip is offered the header is rewritten to exactly "gzip"; any other offer is
        // removed so the reply goes out uncompressed. Returning Unhandled lets normal routing
        // carry on.
        if (offered != headers.end() && offered->second.find("gzip") != std::string::npos)
            offered->second = "gzip";
        else if (offered != headers.end())
            headers.erase(offered);
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Long polls and event streams each hold a worker while they wait.
    http.new_task_queue = [] { return new httplib::ThreadPool(48); };

    // The identity page, outside /api/ and without a token: the application
    // recognises its own host server by the marker in the first bytes.
    http.Get("/host", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("<!doctype html><title>Razedu CLI</title><p>Razedu CLI host server (stand-in).</p>\n",
                        "text/html; charset=utf-8");
    });

    // The single entry point for every /api method; its order is split, token check, bookkeeping,
    // pre-route fault, route, post-route fault, and finally writing the reply.
    auto handle = [this](const httplib::Request &req, httplib::Response &res) {
        const auto split = splitTarget(req.target);
        if (!split) {
            res.status = 404;
            res.set_content(R"({"error":"not found"})", "application/json");
            return;
        }
        HostRequest request;
        request.method = QByteArray::fromStdString(req.method);
        request.path = split->first;
        request.query = split->second;
        for (const auto &[name, value] : req.headers)
            request.headers.insert(QByteArray::fromStdString(name).toLower(), QByteArray::fromStdString(value));
        request.body = QByteArray::fromStdString(req.body);

        // A missing header is checked as an empty token. Test hooks come after this check, so they
        // require a token as well.
        if (!tokenMatches(request.header("x-vantoro-token").value_or(QByteArray()))) {
            res.status = 401;
            res.set_content(R"({"error":"unauthorized"})", "application/json");
            return;
        }

        HostResponse response;
        // value(0) gives an empty string for an empty path, so "/api" alone reaches dispatch and
        // is never indexed out of range.
        if (m_config.testHooks && request.path.value(0) == u"__test") {
            response = testHook(request);
        } else {
            const QString joined = request.path.join(u'/');
            {
                QMutexLocker lock(&m_impl->mutex);
                // Requests are counted and their bodies recorded before any fault applies, so a
                // test also sees the requests it made fail. Requests to "__test" are not recorded.
                m_impl->counts[QString::fromLatin1(request.method) + u' ' + joined] += 1;
                m_impl->bodies[QString::fromLatin1(request.method) + u' ' + joined] = request.body;
            }
            std::optional<Fault> fault;
            if (m_config.testHooks)
                fault = m_impl->takeFault(request.method, joined, false);
            // A fault that only delays still lets the route run once the sleep ends; the sleep
            // holds one of the 48 workers.
            if (fault && fault->delayMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(fault->delayMs));
            if (fault && (fault->status || fault->drop || fault->malformed)) {
                // A fault that asks to drop or to malform but gives no status replies 200, and the
                // route never runs.
                response.status = fault->status ? fault->status : 200;
                response.body = fault->malformed ? QByteArray("{\"broken\": ") : fault->body;
            } else {
                response = dispatch(request);
                if (m_config.testHooks)
                    if (auto after = m_impl->takeFault(request.method, joined, true))
                        fault = after;
            }
            if (fault && fault->drop) {
                // Header fields promise a body that never comes; the client
                // sees the connection lost mid-reply.
                res.status = 200;
                // The declared length of 4096 bytes is never supplied: the provider fails on its
                // first call, so the library stops after the header fields.
                res.set_content_provider(
                    4096, "application/json", [](size_t, size_t, httplib::DataSink &) { return false; });
                return;
            }
        }

        res.status = response.status;
        for (const auto &[name, value] : response.headers)
            res.set_header(name.toStdString(), value.toStdString());
        if (response.stream) {
            // The stream is copied into the provider and only runs later on the library's thread,
            // after this handler has returned and with no lock held.
            auto stream = response.stream;
            // A body the client stopped reading is counted as "stopped
            // METHOD path", so a test sees a cancel arrive here.
            const QString stopped = QStringLiteral("stopped ") + QString::fromLatin1(request.method) + u' ' +
                                    request.path.join(u'/');
            Impl *impl = m_impl.get();
            res.set_chunked_content_provider(response.contentType.toStdString(),
                                             [stream, stopped, impl](size_t, httplib::DataSink &sink) {
                                                 bool whole = true;
                                                 // The route's stream runs to completion in a single
                                                 // provider call; the writer returns false as soon as
                                                 // the sink cannot take data, and the route is
                                                 // expected to stop then.
                                                 stream([&sink, &whole](const QByteArray &chunk) {
                                                     whole = sink.is_writable() &&
                                                             sink.write(chunk.constData(), size_t(chunk.size()));
                                                     return whole;
                                                 });
                                                 if (!whole) {
                                                     QMutexLocker lock(&impl->mutex);
                                                     impl->counts[stopped] += 1;
                                                 }
                                                 // The chunked body is always closed and true is
                                                 // returned, even after a failed write, because the
                                                 // "stopped" count has already recorded the cut.
                                                 sink.done();
                                                 return true;
                                             });
        } else {
            res.set_content(response.body.toStdString(), response.contentType.toStdString());
        }
    };
    // One regex covers "/api" and everything below it; HEAD and other methods not listed here
    // never reach the handler.
    const std::string any = "/api(/.*)?";
    http.Get(any, handle);
    http.Post(any, handle);
    http.Put(any, handle);
    http.Patch(any, handle);
    http.Delete(any, handle);
    http.Options(any, handle);
}

std::optional<std::pair<QStringList, QList<QPair<QString, QString>>>> HostServer::splitApiTarget(const std::string &target)
{
    // Exposes the splitting to raw handlers outside this file, so their targets are split just as
    // the /api handler splits its own.
    return splitTarget(target);
}

void HostServer::rawPost(const std::string &path, RawHandler handler)
{
    m_impl->http.Post(path, std::move(handler));
}

HostServer::~HostServer()
{
    stop();
}

void HostServer::route(const QByteArray &method, const QString &pattern, HostHandler handler)
{
    QMutexLocker lock(&m_impl->mutex);
    // Empty parts are dropped, so "/files/:id/" and "files/:id" register the same pattern. Routes
    // are appended, so an earlier registration wins over a later one that also matches.
    m_impl->routes.append(Route{method, pattern.split(u'/', Qt::SkipEmptyParts), std::move(handler)});
}

HostResponse HostServer::dispatch(const HostRequest &request)
{
    HostHandler handler;
    QStringList captures;
    bool pathKnown = false;
    {
        QMutexLocker lock(&m_impl->mutex);
        for (const Route &route : std::as_const(m_impl->routes)) {
            QStringList found;
            bool match = true;
            const bool rest = !route.pattern.isEmpty() && route.pattern.last() == u"*";
            const qsizetype fixed = rest ? route.pattern.size() - 1 : route.pattern.size();
            if (rest ? request.path.size() < fixed : request.path.size() != fixed)
                match = false;
            for (qsizetype i = 0; match && i < fixed; ++i) {
                const QString &part = route.pattern.at(i);
                if (part.startsWith(u':'))
                    found.append(request.path.at(i));
                else if (part != request.path.at(i))
                    match = false;
            }
            if (!match)
                continue;
            if (rest)
                found.append(request.path.mid(fixed).join(u'/'));
            // A path match is recorded before the method check, so a known path answers 405 for
            // the wrong method and 404 only when no pattern fits.
            pathKnown = true;
            if (route.method != request.method)
                continue;
            handler = route.handler;
            captures = found;
            break;
        }
    }
    if (!handler)
        return HostResponse::error(pathKnown ? 405 : 404, pathKnown ? QStringLiteral("method not allowed")
                                                                      : QStringLiteral("not found"));
    try {
        return handler(request, captures);
    } catch (const std::exception &e) {
        // An exception thrown by a handler becomes a 500 whose error text is the exception's
        // message; anything not derived from std::exception is not caught here.
        return HostResponse::error(500, QString::fromUtf8(e.what()));
    }
}

bool HostServer::tokenMatches(const QByteArray &presented) const
{
    const QByteArray &expected = m_config.token;
    // Tokens the extra predicate accepts get in even when the configured token is empty.
    if (m_accepts && m_accepts(presented))
        return true;
    // An empty configured token refuses every presented token that the predicate did not accept.
    // CRYPTO_memcmp takes the same time wherever the bytes first differ.
    if (presented.size() != expected.size() || expected.isEmpty())
        return false;
    return CRYPTO_memcmp(presented.constData(), expected.constData(), size_t(expected.size())) == 0;
}

bool HostServer::listen()
{
    auto &http = m_impl->http;
    const std::string host = m_config.hostName.toStdString();
    int port = m_config.port;
    // Port 0 asks the library for any free port; bind_to_any_port returns the chosen port, or a
    // negative value on failure.
    if (port == 0) {
        port = http.bind_to_any_port(host);
        if (port < 0)
            return false;
    } else if (!http.bind_to_port(host, port)) {
        return false;
    }
    m_impl->port = port;
    return true;
}

// Returns 0 until listen() has succeeded.
int HostServer::boundPort() const
{
    return m_impl->port;
}

void HostServer::stop()
{
    if (m_impl)
        m_impl->http.stop();
}

// Must come after a successful listen(); it blocks until stop() is called.
void HostServer::serve()
{
    m_impl->http.listen_after_bind();
}

HostResponse HostServer::testHook(const HostRequest &request)
{
    const QString what = request.path.value(1);
    // The lock covers the whole hook, so fault queueing, stats and reset are atomic with respect
    // to request counting; the stream built here runs later without the lock.
    QMutexLocker lock(&m_impl->mutex);
    if (what == u"faults" && request.method == "POST") {
        // A missing or non-JSON body gives an empty list, and the reply is still ok.
        const QJsonArray list = request.jsonBody().value_or(QJsonObject()).value(QStringLiteral("faults")).toArray();
        for (const QJsonValue &value : list) {
            const QJsonObject o = value.toObject();
            Fault fault;
            fault.method = o.value(QStringLiteral("method")).toString().toUtf8();
            fault.path = o.value(QStringLiteral("path")).toString();
            fault.pathPrefix = o.value(QStringLiteral("pathPrefix")).toString();
            fault.status = o.value(QStringLiteral("status")).toInt();
            fault.body = o.value(QStringLiteral("body")).toString().toUtf8();
            fault.delayMs = o.value(QStringLiteral("delayMs")).toInt();
            fault.drop = o.value(QStringLiteral("drop")).toBool();
            fault.malformed = o.value(QStringLiteral("malformed")).toBool();
            fault.afterHandler = o.value(QStringLiteral("afterHandler")).toBool();
            // times is at least 1 and skip at least 0, so no queued fault can start out already
            // used up.
            fault.times = qMax(1, o.value(QStringLiteral("times")).toInt(1));
            fault.skip = qMax(0, o.value(QStringLiteral("skip")).toInt(0));
            m_impl->faults.append(fault);
        }
        return HostResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
    }
    if (what == u"stats" && request.method == "GET") {
        QJsonObject counts;
        for (auto it = m_impl->counts.constBegin(); it != m_impl->counts.constEnd(); ++it)
            counts.insert(it.key(), it.value());
        QJsonObject bodies;
        for (auto it = m_impl->bodies.constBegin(); it != m_impl->bodies.constEnd(); ++it)
            bodies.insert(it.key(), QString::fromUtf8(it.value()));
        return HostResponse::json(QJsonObject{{QStringLiteral("requests"), counts}, {QStringLiteral("bodies"), bodies}});
    }
    if (what == u"stream" && request.method == "GET") {
        // A streamed body made to order: the Base64 pieces of "chunks" (a
        // comma-separated list), numbered lines, `fill` bytes of "x" in 64 KiB pieces, with
        // `delayMs` between pieces and the status `status`.
        HostResponse response;
        response.status = request.param(QStringLiteral("status")).value_or(QStringLiteral("200")).toInt();
        response.contentType = "application/x-ndjson";
        QList<QByteArray> pieces;
        for (const QString &piece : request.param(QStringLiteral("chunks")).value_or(QString()).split(u',', Qt::SkipEmptyParts))
            pieces.append(QByteArray::fromBase64(piece.toLatin1()));
        // `numbers`: the lines "0" to "numbers - 1", cut into 777-byte pieces.
        QByteArray numbered;
        // Example: numbers=3 builds "0\n1\n2\n", six bytes, which becomes a single piece; longer
        // text is cut at every 777 bytes and may split a line.
        for (int i = 0, n = request.param(QStringLiteral("numbers")).value_or(QString()).toInt(); i < n; ++i)
            numbered += QByteArray::number(i) + '\n';
        for (qsizetype at = 0; at < numbered.size(); at += 777)
            pieces.append(numbered.mid(at, 777));
        // Example: fill=100000 adds one piece of 65536 bytes and one of 34464 bytes. The order is
        // always the chunks first, then the numbered lines, then the fill.
        for (qint64 left = request.param(QStringLiteral("fill")).value_or(QString()).toLongLong(); left > 0; left -= 65536)
            pieces.append(QByteArray(int(qMin<qint64>(left, 65536)), 'x'));
        const int delayMs = request.param(QStringLiteral("delayMs")).value_or(QString()).toInt();
        response.stream = [pieces, delayMs](const std::function<bool(const QByteArray &)> &write) {
            for (const QByteArray &piece : pieces) {
                // The delay comes before every piece, the first one included.
                if (delayMs > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                if (!write(piece))
                    return;
            }
        };
        return response;
    }
    // Reset clears the queued faults and the recorded counts and bodies, but registered routes
    // stay.
    if (what == u"reset" && request.method == "POST") {
        m_impl->faults.clear();
        m_impl->counts.clear();
        m_impl->bodies.clear();
        return HostResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
    }
    return HostResponse::error(404, QStringLiteral("not found"));
}
