/*
 * Carries one sealed request to a paired host and opens its answer. relayExchange tries a LAN
 * address from the LanRouter first, then the relay address RelayRoutes picks for the host and
 * payload size, then the alternates, each once. Every attempt streams the response body into an
 * Opening whose record reader decrypts it as it arrives, and finish turns the opened plaintext
 * into a RelayReply. Each outcome is reported back as answered/failed to the LanRouter and
 * record/failed/found/notFound to RelayRoutes. neverSent and hostElsewhere decide whether a retry
 * carries the first envelope again or a newly sealed one.
 */
#include "relay/RelayExchange.h"

#include "model/Pairing.h"
#include "platform/CancelToken.h"
#include "platform/Crypto.h"
#include "platform/JsonReader.h"
#include "relay/LanRouter.h"
#include "relay/NetworkError.h"
#include "relay/RelayCrypto.h"
#include "relay/RelayProbe.h"
#include "relay/RelayRoutes.h"
#include "relay/RelayTransport.h"
#include "relay/detail/Transport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <memory>

namespace {
using relaydetail::PostOutcome;

// An envelope with its nonce, which is needed again to open the answer to that envelope.
struct Sealed
{
    QByteArray envelope;
    QByteArray nonce;
};

// Seals anew on each call, with the URL made relative to the pairing address; a retry that must
// repeat the first delivery reuses a stored Sealed instead.
Sealed sealFresh(const RelayRequest &request)
{
    RelayCrypto::Envelope envelope = RelayCrypto::sealRequest(
        request.channel, request.method, relaydetail::relativePath(request.url, request.pairingAddress),
        request.headers, request.body);
    return Sealed{std::move(envelope.bytes), std::move(envelope.nonce)};
}

// Opens a 200 answer as it arrives: unauthenticated bytes wait only inside
// the record reader (bounded per record), opened ones are kept.
struct Opening
{
    // Each attempt builds its own Opening because each attempt may carry a different nonce.
    Opening(const RelayChannel &channel, const QByteArray &nonce) : reader(channel, nonce) {}
    RelayRecordReader reader;
    QByteArray plaintext;
};

// The sink holds the Opening by shared_ptr, so the reader and plaintext stay alive for as long as
// the transport keeps copies of the sink; plaintext is the reader's output buffer.
relaydetail::BodySink sinkFor(const std::shared_ptr<Opening> &opening)
{
    return [opening](const QByteArray &chunk) {
        opening->reader.feed(chunk, opening->plaintext);
    };
}

// Case-insensitive lookup that returns the first matching header's value, or none when no header
// matches.
std::optional<QByteArray> headerValue(const HeaderList &headers, const QByteArray &name)
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

// An empty body is a refusal (rejected); a reader that has not reached its end, or a head that
// does not parse, is malformed. The head's length splits the plaintext into status and headers on
// one side and body on the other.
RelayReply finish(const PostOutcome &outcome, Opening &opening, bool fromRelay)
{
    if (!outcome.anyBody)
        throw RelayError(RelayError::Kind::rejected);
    if (!opening.reader.finished())
        throw RelayError(RelayError::Kind::malformed);
    qsizetype headerEnd = 0;
    std::optional<RelayCrypto::Reply> head = RelayCrypto::replyHead(opening.plaintext, &headerEnd);
    if (!head)
        throw RelayError(RelayError::Kind::malformed);
    RelayReply reply;
    reply.status = head->status;
    reply.headers = head->headers;
    reply.body = opening.plaintext.mid(headerEnd);
    // For relay answers only, the relay's own x-relay-ack-ms replaces any same-named header from
    // the host. For example, host 5 and relay 12 leave just one header, 12.
    if (fromRelay) {
        if (const auto ack = headerValue(outcome.headers, "x-relay-ack-ms")) {
            reply.headers.removeIf([](const auto &pair) {
                return pair.first.compare("x-relay-ack-ms", Qt::CaseInsensitive) == 0;
            });
            reply.headers.append({QByteArray("x-relay-ack-ms"), *ack});
        }
    }
    return reply;
}

// A JSON object all of whose values are text; none otherwise.
std::optional<QJsonObject> textObject(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it)
        if (!it.value().isString())
            return std::nullopt;
    return object;
}

// True only for a 409 whose body is a text-only JSON object with code "replay".
bool isReplay(const RelayReply &reply)
{
    if (reply.status != 409)
        return false;
    const auto object = textObject(reply.body);
    return object && object->value(QLatin1String("code")).toString() == u"replay";
}

// The sealed request's pairing, for the prober: its token is the one inside
// the envelope.
Pairing pairingOf(const RelayRequest &request)
{
    // Without a token header the pairing carries an empty token.
    QString token;
    if (const auto value = headerValue(request.headers, "x-vantoro-token"))
        token = QString::fromUtf8(*value);
    return Pairing::relayed(request.pairingAddress, token, request.channel);
}
} // namespace

namespace RelayExchange {
// For GET, any of 502, 503 or 504 counts. Any other method counts only on a 503 whose "error" is
// host-offline or host-unresponsive, so a POST answered 502 gives false.
bool hostElsewhere(int status, const QByteArray &body, const QByteArray &method)
{
    if (method == "GET")
        return status == 502 || status == 503 || status == 504;
    if (status != 503)
        return false;
    const auto object = textObject(body);
    const QString code = object ? object->value(QLatin1String("error")).toString() : QString();
    return code == u"host-offline" || code == u"host-unresponsive";
}

// Connection, lookup and TLS failures give true for every method; any other error gives true only
// for GET. A timed-out POST therefore gives false, and the same envelope is re-sent.
bool neverSent(const NetworkError &error, const QByteArray &method)
{
    switch (error.code()) {
    case NetworkError::Code::cannotConnectToHost:
    case NetworkError::Code::cannotFindHost:
    case NetworkError::Code::dnsLookupFailed:
    case NetworkError::Code::secureConnectionFailed:
        return true;
    default:
        return method == "GET";
    }
}
} // namespace RelayExchange

// Records a measure (envelope size, first-byte time) only for an HTTP 200 that reported a
// first-byte time; any other outcome is returned for the caller to judge.
QCoro::Task<PostOutcome> timedPost(QNetworkAccessManager *transport, RelayRoutes &routes, QUrl address,
                                   QByteArray envelope, double timeout, relaydetail::BodySink sink,
                                   std::shared_ptr<CancelToken> cancel)
{
    // The measure is keyed to the request's size, not the answer's.
    const qint64 bytes = envelope.size();
    // Arguments of a co_await are named, never temporaries: this compiler
    // destroys such temporaries once too often.
    const QUrl target = relaydetail::routeTarget(address);
    PostOutcome outcome =
        co_await relaydetail::post(transport, target, envelope, timeout, true, sink, cancel);
    if (outcome.http && outcome.status == 200 && outcome.firstByte)
        routes.record(address, bytes, *outcome.firstByte);
    co_return outcome;
}

QCoro::Task<RelayReply> relayExchange(RelayRequest request, QNetworkAccessManager *transport,
                                      std::shared_ptr<RelayTransport> relay)
{
    // Without a transport nothing is sealed or sent.
    if (!relay)
        throw RelayTransport::missing();
    const RelayChannel channel = request.channel;
    const QString hostID = channel.hostID;
    LanRouter &lanRouter = relay->lan();
    RelayRoutes &routes = relay->routes();

    // 1. The LAN shortcut.
    if (const std::optional<QUrl> lan = co_await lanRouter.route(hostID)) {
        // The LAN attempt has its own sealing; the relay stage seals again.
        const Sealed sealed = sealFresh(request);
        auto opening = std::make_shared<Opening>(channel, sealed.nonce);
        const relaydetail::BodySink sink = sinkFor(opening);
        const QUrl target = relaydetail::routeTarget(*lan);
        // Every way out of the try that neither returns nor throws sets this, and the assert
        // checks it.
        bool fallBack = false;
        try {
            const PostOutcome outcome = co_await relaydetail::post(
                transport, target, sealed.envelope, request.timeout, true, sink, request.cancel);
            // Any non-200 marks the LAN address failed and falls through to the relay, whatever
            // the method.
            if (!outcome.http || outcome.status != 200) {
                lanRouter.failed(hostID);
                fallBack = true;
            } else {
                // The address counts as working only once its answer has
                // opened: a 200 with an empty or garbled body is not the host.
                RelayReply reply = finish(outcome, *opening, false);
                lanRouter.answered(hostID);
                co_return reply;
            }
        } catch (const NetworkError &error) {
            // A cancellation propagates without blaming the LAN address.
            if (error.code() == NetworkError::Code::cancelled)
                throw;
            lanRouter.failed(hostID);
            // After a network error, a non-GET is not retried through the relay because it may
            // already have reached the host; a GET falls through.
            if (request.method != "GET")
                throw;
            fallBack = true;
        } catch (const RelayError &) {
            lanRouter.failed(hostID);
            if (request.method != "GET")
                throw;
            fallBack = true;
        } catch (const Crypto::AuthenticationError &) {
            lanRouter.failed(hostID);
            if (request.method != "GET")
                throw;
            fallBack = true;
        } catch (const DecodingError &) {
            lanRouter.failed(hostID);
            if (request.method != "GET")
                throw;
            fallBack = true;
        }
        Q_ASSERT(fallBack);
    }

    // 2. The relay chosen for this host and size.
    const Sealed first = sealFresh(request);
    QUrl address = request.pairingAddress;
    // Probes and warm-ups take the connections this exchange opens.
    relay->probe().useSession(transport);
    // Remembering a host the prober did not know yet starts probes of the other relay bases.
    relay->probe().remember(pairingOf(request));
    // The choice depends on the envelope size: a large payload may move to a base with better
    // measured throughput.
    address = routes.address(channel, request.pairingAddress, first.envelope.size());

    // Holds the first envelope when it may have reached the host. The alternates then carry
    // identical bytes, so a repeat shows up as a replay instead of running twice.
    std::optional<Sealed> resend;
    std::exception_ptr finalError;
    QList<QUrl> alternates;
    {
        // The first attempt's Opening and sink live only in this block.
        auto opening = std::make_shared<Opening>(channel, first.nonce);
        const relaydetail::BodySink sink = sinkFor(opening);
        std::optional<PostOutcome> outcome;
        try {
            outcome = co_await timedPost(transport, routes, address, first.envelope, request.timeout, sink,
                                         request.cancel);
        } catch (const NetworkError &error) {
            if (error.code() == NetworkError::Code::cancelled)
                throw;
            // Any network error other than a cancel drops this base's measure.
            routes.failed(address);
            // Only an error that may have reached the host keeps the first envelope for reuse.
            if (!RelayExchange::neverSent(error, request.method))
                resend = first;
            alternates = routes.alternates(channel, request.pairingAddress, address);
            // With no alternates the original error is rethrown unchanged.
            if (alternates.isEmpty())
                throw;
            finalError = std::current_exception();
        }
        if (outcome) {
            // An outcome without HTTP is malformed and is not retried.
            if (!outcome->http)
                throw RelayError(RelayError::Kind::malformed);
            if (outcome->status == 200)
                co_return finish(*outcome, *opening, true);
            const int status = outcome->status;
            // Only gateway statuses drop the base's measure; other refusals leave it.
            if (status == 502 || status == 503 || status == 504)
                routes.failed(address);
            // Built before the decision, so the same error is either thrown now or kept for after
            // the alternates.
            const RelayError failure = RelayCrypto::failure(status, outcome->body);
            // A refusal that does not say the host is elsewhere ends the exchange, for example a
            // POST answered 502.
            if (!RelayExchange::hostElsewhere(status, outcome->body, request.method))
                throw failure;
            // A non-GET refused as host-offline or host-unresponsive reuses the first envelope; a
            // GET is sealed anew for each alternate.
            if (request.method != "GET")
                resend = first;
            alternates = routes.alternates(channel, request.pairingAddress, address);
            if (alternates.isEmpty())
                throw failure;
            finalError = std::make_exception_ptr(failure);
        }
    }

    // 3. The alternates, each once.
    for (const QUrl &alternate : std::as_const(alternates)) {
        // A new envelope per alternate, unless the first delivery must be repeated.
        const Sealed sealed = resend ? *resend : sealFresh(request);
        auto opening = std::make_shared<Opening>(channel, sealed.nonce);
        const relaydetail::BodySink sink = sinkFor(opening);
        PostOutcome outcome;
        try {
            outcome = co_await timedPost(transport, routes, alternate, sealed.envelope, request.timeout, sink,
                                         request.cancel);
        } catch (const NetworkError &error) {
            // The caller gave up: no verdict on this relay, and no more tries.
            if (error.code() == NetworkError::Code::cancelled && request.cancel &&
                request.cancel->cancelled())
                throw;
            // A cancelled error whose token is absent or not cancelled counts against this relay
            // like any other error.
            routes.failed(alternate);
            continue;
        }
        // Any non-200 from an alternate moves on to the next one; the error thrown at the end is
        // always the first attempt's.
        if (!outcome.http || outcome.status != 200) {
            routes.failed(alternate);
            continue;
        }
        // If finish throws, the exchange ends there without trying the remaining alternates.
        RelayReply reply = finish(outcome, *opening, true);
        // The alternate becomes the host's stored route and clears its search pause.
        routes.found(alternate, hostID);
        // The host carried out the first delivery already; its answer is
        // lost, and the caller must not take the refusal for one.
        if (resend && isReplay(reply))
            throw NetworkError(NetworkError::Code::networkConnectionLost, QString());
        co_return reply;
    }
    // finalError is always set here, because an empty alternates list already threw. The host's
    // search is paused before the first failure is rethrown.
    routes.notFound(hostID);
    std::rethrow_exception(finalError);
}
