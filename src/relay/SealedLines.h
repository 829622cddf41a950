#pragma once

#include "model/Pairing.h"

#include <QByteArray>
#include <QUrl>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

class CancelToken;
class RelayTransport;

// A streaming endpoint of a relayed host (newline-delimited JSON) as lines:
// one sealed GET to the host's confirmed LAN address or its relay route,
// whose reply records are opened as they arrive; each body line goes to
// `onLine` as soon as its line feed has been opened. Returns when the host
// ended the reply properly. Throws the transport's NetworkError, RelayError
// (a relay refusal; malformed framing, a reply cut off before its final
// record, a line longer than `maxLineLength`), Crypto::AuthenticationError,
// and HostError for a host status other than 200 (its "error" text when it
// sent one). Setting `cancel` ends the transfer with a cancelled NetworkError.
// The LAN router and the routes are `relay`'s; without one the stream fails at
// once with RelayTransport::missing().
namespace SealedLines {
// Longer lines end the stream as malformed: a line is held whole until its
// line feed arrives, and nothing may make us hold without bound.
inline constexpr qsizetype maxLineLength = 8 * 1024 * 1024;

// The message of a host's refusal body: its "error" text when the body is
// an object whose values are all texts, else the calm default.
QString refusalMessage(const QByteArray &body);

QCoro::Task<> relayLines(std::shared_ptr<RelayTransport> relay, Pairing pairing, QUrl url,
                         std::function<void(const QByteArray &line)> onLine,
                         std::shared_ptr<CancelToken> cancel = nullptr, double timeout = 25);
} // namespace SealedLines
