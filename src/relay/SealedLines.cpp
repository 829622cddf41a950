#include "relay/SealedLines.h"

#include "model/HostError.h"
#include "relay/LanRouter.h"
#include "relay/NetworkError.h"
#include "relay/RelayCrypto.h"
#include "relay/RelayRoutes.h"
#include "relay/RelayTransport.h"
#include "relay/detail/Transport.h"
#include "text/Localization.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <memory>

namespace {
// An error body is read for its message only.
constexpr qsizetype kErrorBodyCap = 64 * 1024;

struct LineState
{
    LineState(const RelayChannel &channel, const QByteArray &nonce) : reader(channel, nonce) {}
    RelayRecordReader reader;
    QByteArray plain;
    bool awaitingHead = true;
    int status = 0;
    qsizetype bodyStart = 0;
    qsizetype consumed = 0;
    std::function<void(const QByteArray &)> onLine;

    void take(const QByteArray &chunk)
    {
        reader.feed(chunk, plain);
        if (awaitingHead) {
            qsizetype end = 0;
            const std::optional<RelayCrypto::Reply> head = RelayCrypto::replyHead(plain, &end);
            if (!head) {
                if (plain.size() > SealedLines::maxLineLength)
                    throw RelayError(RelayError::Kind::malformed);
                return;
            }
            awaitingHead = false;
            status = head->status;
            bodyStart = consumed = end;
        }
        if (status != 200) {
            if (plain.size() - bodyStart > kErrorBodyCap)
                plain.truncate(bodyStart + kErrorBodyCap);
            return;
        }
        for (;;) {
            const qsizetype feed = plain.indexOf('\n', consumed);
            if (feed < 0)
                break;
            if (feed - consumed > SealedLines::maxLineLength)
                throw RelayError(RelayError::Kind::malformed);
            onLine(plain.mid(consumed, feed - consumed));
            consumed = feed + 1;
        }
        if (plain.size() - consumed > SealedLines::maxLineLength)
            throw RelayError(RelayError::Kind::malformed);
        if (consumed == plain.size()) {
            plain.resize(0);
            consumed = 0;
        } else if (consumed >= 16384 || 2 * consumed >= plain.size()) {
            plain.remove(0, consumed);
            consumed = 0;
        }
    }
};

bool isTransient(int status)
{
    return status == 500 || status == 502 || status == 503 || status == 504 || status == 408 || status == 429;
}
} // namespace

namespace SealedLines {
QCoro::Task<> relayLines(std::shared_ptr<RelayTransport> relay, Pairing pairing, QUrl url,
                         std::function<void(const QByteArray &line)> onLine,
                         std::shared_ptr<CancelToken> cancel, double timeout)
{
    if (!pairing.relay)
        throw RelayError(RelayError::Kind::rejected);
    if (!relay)
        throw RelayTransport::missing();
    const RelayChannel channel = *pairing.relay;
    HeaderList headers{{QByteArray("Accept"), QByteArray("application/x-ndjson")}};
    if (!pairing.token.isEmpty())
        headers.append({QByteArray("x-vantoro-token"), pairing.token.toUtf8()});

    const std::optional<QUrl> lan = co_await relay->lan().route(channel.hostID);
    const QUrl base = lan ? *lan : relay->routes().address(channel, pairing.address, 0);
    const RelayCrypto::Envelope envelope =
        RelayCrypto::sealRequest(channel, "GET", relaydetail::relativePath(url, pairing.address), headers, {});

    auto state = std::make_shared<LineState>(channel, envelope.nonce);
    state->onLine = std::move(onLine);
    // A session of its own: a stream holds its connection for as long as the
    // job runs and must not take one from the short requests.
    std::unique_ptr<QNetworkAccessManager, void (*)(QNetworkAccessManager *)> session(
        new QNetworkAccessManager(), [](QNetworkAccessManager *nam) { nam->deleteLater(); });
    session->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    session->setCache(nullptr);

    // Named, not a temporary of the co_await expression below: this
    // compiler destroys such temporaries once too often.
    relaydetail::BodySink sink = [state](const QByteArray &chunk) { state->take(chunk); };
    const QUrl target = relaydetail::routeTarget(base);
    // Only a failure on the way to the address says the address is wrong;
    // once the answer's head is in, a broken or silent stream says nothing
    // about it.
    auto headIn = std::make_shared<bool>(false);
    std::function<void()> onHead = [headIn] { *headIn = true; };
    relaydetail::PostOutcome outcome;
    try {
        outcome = co_await relaydetail::post(session.get(), target, envelope.bytes, timeout, true, sink,
                                             cancel, onHead);
    } catch (const NetworkError &error) {
        if (lan && !*headIn && error.code() != NetworkError::Code::cancelled)
            relay->lan().failed(channel.hostID);
        throw;
    }
    if (!outcome.http)
        throw HostError(L("数据正在同步，请稍候再试"), true);
    if (outcome.status != 200)
        throw RelayCrypto::failure(outcome.status, outcome.body);
    if (!outcome.anyBody)
        throw RelayError(RelayError::Kind::rejected);
    if (!state->reader.finished()) {
        // A sealed answer that began (its head opened) and stopped before
        // its last record was cut on the way, as when the host stops: the
        // connection's failure, whether or not the network said so. A record
        // that does not open is what tampering shows, and before any record
        // opened nothing says the bytes were an answer at all.
        if (!state->awaitingHead)
            throw NetworkError(NetworkError::Code::networkConnectionLost,
                               QStringLiteral("the stream ended before its last record"));
        throw RelayError(RelayError::Kind::malformed);
    }
    if (state->awaitingHead || state->status == 200)
        co_return;
    throw HostError(refusalMessage(state->plain.mid(state->bodyStart)), isTransient(state->status),
                    state->status);
}

QString refusalMessage(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return L("服务正在响应，请稍候再试");
    const QJsonObject object = document.object();
    // Read as a table of texts: one value of another kind and the body is
    // not such a table.
    for (auto it = object.begin(); it != object.end(); ++it)
        if (!it.value().isString())
            return L("服务正在响应，请稍候再试");
    const QJsonValue error = object.value(QLatin1String("error"));
    return error.isString() ? error.toString() : L("服务正在响应，请稍候再试");
}
} // namespace SealedLines
