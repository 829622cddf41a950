/*
 * Sends every request to a paired host's API, either directly over the shared
 * QNetworkAccessManager or, for a relayed pairing, sealed through the relay exchange. request()
 * sorts each call into a RequestKind, which picks its time-out, its number of attempts and its
 * metrics category. It builds the URL with endpoint() and retries transient failures and statuses
 * after a short sleep. A scope guard records every outcome in RequestMetrics, and errorForStatus
 * turns failing statuses into a HostError. A successful bootstrap reply also updates the LAN
 * router, and a mutex-guarded process-wide set remembers the hosts, by localScope(), that have no
 * job-event stream.
 */
#include "host-client/HostClient.h"

#include "diagnostics/RequestMetrics.h"
#include "host-client/NetworkError.h"
#include "platform/CancelToken.h"
#include "platform/Clock.h"
#include "platform/Crypto.h"
#include "platform/JsonReader.h"
#include "relay/LanRouter.h"
#include "relay/NetworkErrors.h"
#include "relay/RelayError.h"
#include "relay/RelayExchange.h"
#include "relay/RelayProbe.h"
#include "relay/RelayTransport.h"

#include <QFile>
#include <QJsonDocument>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <exception>
#include <qcoro/qcoronetworkreply.h>
#include <variant>

using NetworkErrors::isConnectionLevel;

namespace {
// Keeps no cookie, ever: requests carry only what we set.
class NoCookies final : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    // Reporting that nothing was stored drops every Set-Cookie header the host sends.
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

// Characters kept as they are in a path segment or a query component; all
// others ("/", "?", "#", "&", "=", "+", "%", space, non-ASCII) are encoded.
const QByteArray kSegmentSafe = "!$'()*,;:@";
// Adds "/" and "?", which a query component may hold, but still encodes "&" and "=", so a value
// "a&b=c" becomes "a%26b%3Dc" and cannot split into another item.
const QByteArray kQuerySafe = "!$'()*,;:@/?";

// One set for the whole process, read and written by every client, so each access takes the mutex.
struct JobEventsRegistry
{
    QMutex lock;
    QSet<QString> hosts;
};

JobEventsRegistry &jobEventsRegistry()
{
    // A function-local static is built once, on first use.
    static JobEventsRegistry registry;
    return registry;
}

// A missing header, or text that does not parse as a number, gives none; surrounding spaces are
// trimmed, so " 12.5 " gives 12.5.
std::optional<double> headerNumber(const HostReply &reply, const QByteArray &name)
{
    const auto value = reply.header(name);
    if (!value)
        return std::nullopt;
    bool ok = false;
    const double number = value->trimmed().toDouble(&ok);
    return ok ? std::optional<double>(number) : std::nullopt;
}

// A relayed host says in its bootstrap reply where it listens on its local
// network; the LAN router learns it here, so that the next sealed requests may
// go there straight. A reply without "lan" withdraws what it said before; one
// whose "lan" does not decode fails the caller's decoding and changes nothing.
void noteLanCandidates(const Pairing &pairing, RelayTransport *relay, const QStringList &path, const QString &method,
                       const HostReply &reply)
{
    // Only a relayed pairing with a transport, and only a GET whose path is exactly ["bootstrap"],
    // teaches the router.
    if (!pairing.relay || !relay || method != u"GET" || path != QStringList{QStringLiteral("bootstrap")})
        return;
    if (reply.status < 200 || reply.status > 299)
        return;
    const QJsonDocument document = QJsonDocument::fromJson(reply.body);
    if (!document.isObject())
        return;
    const QJsonValue lan = document.object().value(QLatin1String("lan"));
    if (lan.isUndefined() || lan.isNull()) {
        relay->lan().update(pairing.relay->hostID, std::nullopt);
        return;
    }
    try {
        // A "lan" value that is not an object is decoded as an empty object.
        relay->lan().update(pairing.relay->hostID,
                            decodeJson<LanCandidates>(QJsonDocument(lan.toObject()).toJson()));
    } catch (const DecodingError &) {
    }
}

// request() sets at most one of the two; with neither, the request goes without a body of its own.
struct DirectBody
{
    std::optional<QString> file;
    std::optional<QByteArray> bytes;
};

// One attempt on the direct route. Returns the HTTP reply, or throws
// NetworkError / FileError / HostError("not HTTP").
QCoro::Task<HostReply> sendDirect(QNetworkRequest request, QByteArray method, DirectBody body, double timeout,
                                  std::shared_ptr<CancelToken> cancel, std::shared_ptr<QFileDevice> saveTo = {})
{
    QNetworkAccessManager *nam = HostClient::transport();
    std::unique_ptr<QFile> file;
    QNetworkReply *raw = nullptr;
    if (body.file) {
        // The file stays open in the coroutine frame for the whole send, because the reply reads
        // the body from it as it uploads.
        file = std::make_unique<QFile>(*body.file);
        if (!file->open(QIODevice::ReadOnly))
            throw FileError(*body.file, file->errorString());
        raw = nam->sendCustomRequest(request, method, file.get());
    } else if (body.bytes) {
        raw = nam->sendCustomRequest(request, method, *body.bytes);
    } else if (method == "GET" || method == "HEAD") {
        raw = nam->sendCustomRequest(request, method);
    } else {
        // An explicit empty body: a bare POST would go out without a length.
        raw = nam->sendCustomRequest(request, method, QByteArray(""));
    }
    // The reply is released with deleteLater on every way out, a throw included, so it is not
    // destroyed while it may still be delivering signals.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(raw, [](QNetworkReply *r) { r->deleteLater(); });

    // The time-out is the longest wait for further data, as a session's
    // request time-out is: any progress re-arms it.
    bool timedOut = false;
    QTimer timer;
    timer.setSingleShot(true);
    // Seconds to milliseconds, truncated: a poll's 20 s with scale 0.5 arms 10000 ms.
    timer.setInterval(int(timeout * 1000));
    // The flag lets the later checks report a time-out rather than the abort error that abort()
    // leaves on the reply.
    QObject::connect(&timer, &QTimer::timeout, raw, [&timedOut, raw] {
        timedOut = true;
        raw->abort();
    });
    QObject::connect(raw, &QNetworkReply::downloadProgress, &timer, qOverload<>(&QTimer::start));
    QObject::connect(raw, &QNetworkReply::uploadProgress, &timer, qOverload<>(&QTimer::start));
    // A successful body goes to its file chunk by chunk; a refusal's body
    // stays in the reply for its error text.
    bool saveFailed = false;
    QMetaObject::Connection saveConnection;
    if (saveTo) {
        // The file is emptied first, so each attempt writes from the start.
        if (!saveTo->seek(0) || !saveTo->resize(0))
            throw FileError(saveTo->fileName(), saveTo->errorString());
        saveConnection = QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, saveTo, &saveFailed] {
            // An error reply's body is left unread here, so refusalText can read it after the
            // reply finishes.
            const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status < 200 || status > 299 || saveFailed)
                return;
            const QByteArray chunk = raw->readAll();
            // A short write aborts the transfer; the FileError is thrown once the wait ends.
            if (saveTo->write(chunk) != chunk.size()) {
                saveFailed = true;
                raw->abort();
            }
        });
    }
    QMetaObject::Connection cancelConnection;
    if (cancel) {
        // A token that was cancelled before this point would never signal again, so the reply is
        // aborted at once.
        if (cancel->cancelled())
            raw->abort();
        else
            cancelConnection = QObject::connect(cancel.get(), &CancelToken::cancelRequested, raw, &QNetworkReply::abort);
    }
    timer.start();
    if (!raw->isFinished())
        co_await qCoro(raw).waitForFinished(std::chrono::milliseconds(-1));
    timer.stop();
    // Disconnecting before the checks keeps a later cancel or chunk from acting on the finished
    // reply.
    QObject::disconnect(cancelConnection);
    QObject::disconnect(saveConnection);

    // A failed save and a time-out are checked first, because the aborts they caused also leave an
    // error on the reply.
    if (saveFailed)
        throw FileError(saveTo->fileName(), saveTo->errorString());
    if (timedOut)
        throw NetworkError(NetworkError::Code::timedOut, QStringLiteral("request timed out"));
    // HTTP-level errors such as 404 fall through, so the status carries them.
    if (isConnectionLevel(raw->error()))
        throw NetworkError(NetworkErrors::code(raw->error()), raw->errorString());
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without a status attribute the peer did not answer in HTTP, so this becomes a transient
    // HostError.
    if (!status.isValid())
        throw HostError(L("数据正在同步，请稍候再试"), true);
    HostReply out;
    out.status = status.toInt();
    out.headers = raw->rawHeaderPairs();
    out.body = raw->readAll();
    // Any bytes still unread when the reply finishes go to the file too; the body is then cleared
    // so that callers read the file.
    if (saveTo && out.status >= 200 && out.status <= 299 && !out.body.isEmpty()) {
        if (saveTo->write(out.body) != out.body.size())
            throw FileError(saveTo->fileName(), saveTo->errorString());
        out.body.clear();
    }
    co_return out;
}

} // namespace

// `attempt` counts from 0: a time-out on attempt 0 may be retried, a time-out on attempt 1 may
// not; file errors, HostError and any other exception give false.
bool HostClient::isTransientFailure(const std::exception_ptr &error, int attempt)
{
    try {
        std::rethrow_exception(error);
    } catch (const NetworkError &e) {
        if (e.isConnectionFailure())
            return true;
        return e.code() == NetworkError::Code::timedOut && attempt == 0;
    } catch (const RelayError &e) {
        if (e.kind() == RelayError::Kind::hostOffline || e.kind() == RelayError::Kind::busy)
            return true;
        return e.kind() == RelayError::Kind::rejected && attempt == 0;
    } catch (...) {
    }
    return false;
}

namespace {
// Only a NetworkError with the cancelled code counts; request() uses this to keep cancellations
// out of the failure metrics.
bool isCancelledError(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const NetworkError &e) {
        return e.code() == NetworkError::Code::cancelled;
    } catch (...) {
    }
    return false;
}

// Gives a refusal text only when the body is a JSON object whose "error" is a non-blank string;
// {"error":"  "} and non-JSON bodies give none.
std::optional<QString> refusalText(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue text = document.object().value(QLatin1String("error"));
    if (!text.isString())
        return std::nullopt;
    // A blank refusal says nothing; the default text tells the user more.
    if (text.toString().trimmed().isEmpty())
        return std::nullopt;
    return text.toString();
}
} // namespace

QNetworkAccessManager *HostClient::transport()
{
    // A QPointer resets to null if the manager is deleted, so the next call builds a new one; the
    // cookie jar is parented to the manager and goes with it.
    static QPointer<QNetworkAccessManager> nam;
    if (!nam) {
        nam = new QNetworkAccessManager();
        nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        nam->setCookieJar(new NoCookies(nam));
        nam->setCache(nullptr);
    }
    return nam;
}

void HostClient::preconnect() const
{
    if (!m_pairing.relay || !m_relay)
        return;
    // The warm-up goes through the session the next request takes.
    m_relay->probe().useSession(transport());
    m_relay->probe().preconnect(m_pairing);
}

std::optional<double> HostClient::timeout(RequestKind kind)
{
    // Seconds. `other` has none here: a direct request then waits 60 s and a sealed one 120 s.
    switch (kind) {
    case RequestKind::send:
    case RequestKind::lookup:
    case RequestKind::control:
        return 15;
    case RequestKind::poll:
        return 20;
    case RequestKind::read:
        return 30;
    case RequestKind::transfer:
        return 120;
    case RequestKind::other:
        return std::nullopt;
    }
    return std::nullopt;
}

// Only send, lookup and poll have fixed names; metricsCategory falls back to the path for the
// other kinds.
std::optional<QString> HostClient::metric(RequestKind kind)
{
    switch (kind) {
    case RequestKind::send:
        return QStringLiteral("jobs.send");
    case RequestKind::lookup:
        return QStringLiteral("jobs.lookup");
    case RequestKind::poll:
        return QStringLiteral("jobs.poll");
    default:
        return std::nullopt;
    }
}

double HostClient::sealedTimeout(RequestKind kind)
{
    // For example, `other` gets 120 and `read` gets 30.
    return timeout(kind).value_or(120);
}

// A body or an "attachments"/"files" path is a transfer. Under "jobs", a POST to ["jobs"] is a
// send; a GET with "request" is a lookup even when "after" is present too; a GET with "after" is a
// poll; other GETs are reads; any other method is control.
HostClient::RequestKind HostClient::kind(const QStringList &path, const QString &method, const Query &query,
                                         bool upload)
{
    if (upload)
        return RequestKind::transfer;
    const QString first = path.isEmpty() ? QString() : path.first();
    if (first == u"attachments" || first == u"files")
        return RequestKind::transfer;
    auto hasItem = [&query](QStringView name) {
        return std::any_of(query.begin(), query.end(), [name](const QueryItem &item) { return item.name == name; });
    };
    if (first == u"jobs") {
        if (method == u"POST" && path.size() == 1)
            return RequestKind::send;
        if (method == u"GET") {
            if (hasItem(u"request"))
                return RequestKind::lookup;
            if (hasItem(u"after"))
                return RequestKind::poll;
            return RequestKind::read;
        }
        return RequestKind::control;
    }
    if (method == u"GET" && (first == u"bootstrap" || first == u"sessions"))
        return RequestKind::read;
    return RequestKind::other;
}

// For example, a transfer to ["files", "x"] is recorded under "files", and an `other` request with
// an empty path under "other".
QString HostClient::metricsCategory(RequestKind kind, const QStringList &path)
{
    if (auto name = metric(kind))
        return *name;
    if (!path.isEmpty())
        return path.first();
    return QStringLiteral("other");
}

QUrl HostClient::endpoint(const QStringList &path, const Query &query) const
{
    if (!m_pairing.address.isValid() || m_pairing.address.scheme().isEmpty())
        throw HostError(L("主机地址无效"));
    QString encodedPath = m_pairing.address.path(QUrl::FullyEncoded);
    while (encodedPath.endsWith(u'/'))
        encodedPath.chop(1);
    encodedPath += QStringLiteral("/api");
    for (const QString &component : path) {
        if (component.isEmpty() || component == u"." || component == u"..")
            throw HostError(L("请求地址无效"));
        // A component "a/b" becomes the single segment "a%2Fb".
        encodedPath += u'/' + QString::fromLatin1(QUrl::toPercentEncoding(component, kSegmentSafe));
    }
    QUrl url = m_pairing.address;
    url.setPath(encodedPath, QUrl::StrictMode);
    // Any query or fragment in the pairing address is dropped; only the caller's query is used.
    url.setQuery(QString(), QUrl::StrictMode);
    url.setQuery(QString());
    url.setFragment(QString());
    if (!query.isEmpty()) {
        QString encodedQuery;
        for (const QueryItem &item : query) {
            if (!encodedQuery.isEmpty())
                encodedQuery += u'&';
            encodedQuery += QString::fromLatin1(QUrl::toPercentEncoding(item.name, kQuerySafe));
            // An item without a value is written as its bare name, e.g. "latest"; one with a value
            // as "request=x%20y".
            if (item.value)
                encodedQuery += u'=' + QString::fromLatin1(QUrl::toPercentEncoding(*item.value, kQuerySafe));
        }
        // StrictMode, because the text is already percent-encoded.
        url.setQuery(encodedQuery, QUrl::StrictMode);
    }
    if (!url.isValid())
        throw HostError(L("请求地址无效"));
    return url;
}

bool HostClient::isTransientStatus(int status)
{
    // The statuses request() retries on plain reads and marks as transient in errorForStatus.
    return status == 500 || status == 502 || status == 503 || status == 504 || status == 429 || status == 408;
}

HostError HostClient::errorForStatus(const QStringList &path, int status, const QByteArray &refusalBody)
{
    // Checked in order: 404 on ["library"] asks for a host update; 401 gives the token message,
    // except on ["pair"] with a refusal text, which is shown instead. Otherwise the refusal text
    // or a default, transient for the statuses above, e.g. 503 with an empty body gives the
    // "please wait" text, transient, 503.
    const bool onlyLibrary = path.size() == 1 && path.first() == u"library";
    const bool onlyPair = path.size() == 1 && path.first() == u"pair";
    const std::optional<QString> refusal = refusalText(refusalBody);
    if (status == 404 && onlyLibrary)
        return HostError(L("请先更新这台远程主机的 Razedu CLI 服务，再使用项目管理和置顶。"));
    if (status == 401 && !(onlyPair && refusal))
        return HostError(L("配对口令不正确，请检查 远程主机终端显示的口令"), false, 401);
    const bool transient = isTransientStatus(status);
    QString message = refusal ? *refusal : transient ? L("服务正在响应，请稍候再试") : L("操作未完成，请稍后重试");
    return HostError(std::move(message), transient, status);
}

QString HostClient::localScope() const
{
    // A new token gives a new scope, so a re-paired host is recorded afresh in the registry.
    const QByteArray key = (m_pairing.address.toString(QUrl::FullyEncoded) + u'\n' + m_pairing.token).toUtf8();
    return QString::fromLatin1(Crypto::sha256(key).toHex());
}

bool HostClient::jobEventsUnsupported() const
{
    const QString scope = localScope();
    JobEventsRegistry &registry = jobEventsRegistry();
    QMutexLocker lock(&registry.lock);
    return registry.hosts.contains(scope);
}

void HostClient::markJobEventsUnsupported() const
{
    const QString scope = localScope();
    JobEventsRegistry &registry = jobEventsRegistry();
    QMutexLocker lock(&registry.lock);
    registry.hosts.insert(scope);
}

QCoro::Task<HostReply> HostClient::request(QStringList path, Options options) const
{
    // Copied before the first suspension: the client value may be gone by
    // the time the reply arrives.
    const Pairing pairing = m_pairing;
    const std::shared_ptr<RelayTransport> relay = m_relay;
    const double timeoutScale = m_timeoutScale;
    Clock &clock = Clock::shared();
    // Measured on the shared clock, so the elapsed time recorded below covers every attempt and
    // every sleep.
    const double start = clock.uptime();
    const bool hasBody = options.upload.has_value() || options.raw.has_value();
    const RequestKind requestKind = kind(path, options.method, options.query, hasBody);
    std::optional<double> hostMs;
    std::optional<double> relayMs;
    // Every way out is recorded, a request whose address cannot be built too.
    const auto recordMetrics = qScopeGuard([&] {
        RequestMetrics::record(metricsCategory(requestKind, path), clock.uptime() - start, hostMs, relayMs);
    });
    const QUrl url = endpoint(path, options.query);

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Scaled like the sealed time-out: a read with scale 0.5 waits 15 s.
    const double directTimeout = timeout(requestKind).value_or(60) * timeoutScale;
    QList<QPair<QByteArray, QByteArray>> headers;
    // The token header is sent only when the pairing has one.
    if (!pairing.token.isEmpty())
        headers.append(qMakePair(QByteArray("x-vantoro-token"), pairing.token.toUtf8()));
    if (options.etag)
        headers.append(qMakePair(QByteArray("If-None-Match"), *options.etag));
    QByteArray jsonBody;
    if (options.json) {
        jsonBody = QJsonDocument(*options.json).toJson(QJsonDocument::Compact);
        headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    }
    // setRawHeader replaces an earlier value, so a request with an upload or raw bytes goes as
    // octet-stream even when `json` is also set.
    if (hasBody)
        headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/octet-stream")));
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);

    const QByteArray method = options.method.toUtf8();
    // Only GETs without a body that are not polls get 3 attempts; every other request, each POST
    // included, is sent once.
    const bool plainRead = options.method == u"GET" && !hasBody && requestKind != RequestKind::poll;
    const int attempts = plainRead ? 3 : 1;
    auto isCancelled = [&options] { return options.cancel && options.cancel->cancelled(); };

    HostReply reply;
    for (int attempt = 0;; ++attempt) {
        const bool last = attempt == attempts - 1;
        std::exception_ptr failure;
        try {
            if (pairing.relay) {
                RelayRequest sealed;
                sealed.channel = *pairing.relay;
                sealed.url = url;
                sealed.pairingAddress = pairing.address;
                sealed.method = method;
                sealed.timeout = sealedTimeout(requestKind) * timeoutScale;
                sealed.cancel = options.cancel;
                if (options.upload) {
                    // The sealed route sends the upload whole, so the file is read into memory
                    // first.
                    QFile file(*options.upload);
                    if (!file.open(QIODevice::ReadOnly))
                        throw FileError(*options.upload, file.errorString());
                    sealed.body = file.readAll();
                } else if (options.raw) {
                    sealed.body = *options.raw;
                } else {
                    sealed.body = jsonBody;
                }
                sealed.headers = headers;
                const RelayReply answer = co_await relayExchange(std::move(sealed), transport(), relay);
                reply = HostReply{answer.status, answer.headers, answer.body};
                // A sealed reply arrives whole; it is still written out so
                // that callers read the file either way.
                if (options.saveTo && reply.status >= 200 && reply.status <= 299) {
                    if (!options.saveTo->seek(0) || !options.saveTo->resize(0) ||
                        options.saveTo->write(reply.body) != reply.body.size())
                        throw FileError(options.saveTo->fileName(), options.saveTo->errorString());
                    reply.body.clear();
                }
            } else {
                DirectBody body;
                if (options.upload)
                    body.file = options.upload;
                else if (options.raw)
                    body.bytes = options.raw;
                else if (options.json)
                    body.bytes = jsonBody;
                reply = co_await sendDirect(request, method, body, directTimeout, options.cancel, options.saveTo);
            }
        } catch (const HostError &) {
            // Not an HTTP answer: never retried.
            RequestMetrics::failed(std::nullopt);
            throw;
        } catch (...) {
            failure = std::current_exception();
        }

        if (failure) {
            // A transient failure is retried after 0.35 s on the first attempt and 0.8 s on the
            // second; three attempts sleep at most twice.
            if (!last && !isCancelled() && isTransientFailure(failure, attempt)) {
                co_await clock.sleep(attempt == 0 ? 0.35 : 0.8);
                continue;
            }
            // A failure caused by cancelling is rethrown without being counted in the failure
            // metrics.
            if (!isCancelled() && !isCancelledError(failure))
                RequestMetrics::failed(std::nullopt);
            std::rethrow_exception(failure);
        }
        // A transient status on the last attempt is not retried; it reaches the status mapping
        // below.
        if (!last && !isCancelled() && isTransientStatus(reply.status)) {
            co_await clock.sleep(attempt == 0 ? 0.35 : 0.8);
            continue;
        }
        break;
    }

    // noteLanCandidates checks the status itself, so it is called whatever the reply.
    noteLanCandidates(pairing, relay.get(), path, options.method, reply);
    // The timings are read before the status check, so the scope guard also records them for a
    // failing status.
    hostMs = headerNumber(reply, "x-host-ms");
    relayMs = headerNumber(reply, "x-relay-ack-ms");
    // 2xx, 304 and the caller's accepted statuses are returned; so a 304 reply, with its empty
    // body, reaches the caller.
    if ((reply.status >= 200 && reply.status <= 299) || reply.status == 304 || options.acceptStatus.contains(reply.status))
        co_return reply;
    // The failure is counted with its status before the mapped HostError is thrown.
    RequestMetrics::failed(reply.status);
    throw errorForStatus(path, reply.status, reply.body);
}
