#pragma once

#include "relay/NetworkError.h"
#include "relay/RelayCrypto.h"

#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class CancelToken;
class QNetworkAccessManager;

namespace relaydetail {
struct PostOutcome
{
    int status = 0;
    HeaderList headers;
    QByteArray body;                 // a refusal's body (capped), or a 200 body when no sink takes it
    std::optional<double> firstByte; // seconds from sending to the response head
    bool anyBody = false;            // whether any body byte arrived
    bool http = true;                // false: the answer was not HTTP
};

// The most of a refusal's body that is read: relays answer refusals with a
// short JSON object, and nothing unauthenticated is buffered without bound.
inline constexpr qsizetype refusalBodyCap = 4096;

using BodySink = std::function<void(const QByteArray &chunk)>;

// POSTs `body` to `url` and reads the answer. The time-out is the longest
// silence allowed (any progress re-arms it). With a sink, the body of a 200
// answer is handed to it as it arrives; when the sink throws, the transfer is
// aborted and the error passed on. Throws NetworkError for failures of the
// connection (`cancelled` once `cancel` is set, also while the body streams);
// an answer that is not HTTP comes back with `http` false.
// `onHead` hears the moment the response head is in, before any body byte:
// a failure after it is a failure of the answer, not of the way there.
QCoro::Task<PostOutcome> post(QNetworkAccessManager *transport, QUrl url, QByteArray body, double timeout,
                              bool octetStream, BodySink sink, std::shared_ptr<CancelToken> cancel = nullptr,
                              std::function<void()> onHead = {});

// A GET whose answer is ignored beyond its status and (capped) body. Besides
// the longest silence, `limit` bounds the whole exchange however slowly bytes
// trickle in; `cancel` ends it early (NetworkError `cancelled`).
QCoro::Task<PostOutcome> get(QNetworkAccessManager *transport, QUrl url, double timeout, qsizetype bodyCap,
                             std::optional<double> limit = std::nullopt,
                             std::shared_ptr<CancelToken> cancel = nullptr);

// A session of the transport's own: no cache, redirects never followed.
// Lives on the thread that made it until the process ends.
QNetworkAccessManager *newSession();

// The path of `url` relative to the pairing address, with "?query".
QString relativePath(const QUrl &url, const QUrl &pairingAddress);
// `<base>/r`.
QUrl routeTarget(const QUrl &base);
} // namespace relaydetail
