/*
 * Delivers a host's reply to one reader line by line, over either a direct HTTP GET or the sealed
 * relay route. HostClient::lines creates the stream and starts one of the two routes. The direct
 * route splits the body in onData; the relay route hands over lines through deliverLine. Both end
 * the stream through deliverEnd or fail. next hands out queued lines in order and waits on the
 * changed signal when the queue is empty. Once m_ended is set, later lines and ends are ignored. A
 * stored error reaches the reader only after the queued lines are drained.
 */
#include "host-client/LineStream.h"

#include "host-client/HostClient.h"
#include "platform/CancelToken.h"
#include "relay/NetworkErrors.h"
#include "relay/RelayError.h"
#include "relay/SealedLines.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <qcoro/qcorosignal.h>

namespace {
// Fills `stream` from the sealed route until the host ends the reply, an
// error ends it, or the stream is cancelled or gone.
QCoro::Task<> runSealed(QPointer<LineStream> stream, std::shared_ptr<RelayTransport> relay, Pairing pairing, QUrl url,
                        std::shared_ptr<CancelToken> cancel, double silenceSeconds)
{
    // Named, not a temporary of the co_await expression: this compiler
    // destroys such temporaries once too often.
    const std::function<void(const QByteArray &)> onLine = [stream](const QByteArray &line) {
        // The stream may be destroyed while the relay is still running; the QPointer is then null
        // and further lines are dropped.
        if (stream)
            stream->deliverLine(line);
    };
    // Any exception, including one caused by cancellation, ends the stream with that error. If the
    // stream has already ended, fail ignores it.
    try {
        co_await SealedLines::relayLines(relay, pairing, url, onLine, cancel, silenceSeconds);
        if (stream)
            stream->deliverEnd();
    } catch (...) {
        if (stream)
            stream->deliverEnd(std::current_exception());
    }
}
} // namespace

LineStream::LineStream() = default;

// cancel also stops the relay route and runs fail, so a failure hook sees the cancellation. The
// notify timer is bound to this object, so it never fires after destruction.
LineStream::~LineStream()
{
    cancel();
}

// Queued lines come first, then the stored error, and a clean end returns no value.
QCoro::Task<std::optional<QByteArray>> LineStream::next()
{
    // A loop rather than a single wait: changed may fire while the queue is still empty and the
    // stream has not ended.
    while (m_lines.isEmpty() && !m_ended)
        co_await qCoro(this, &LineStream::changed);
    if (!m_lines.isEmpty())
        co_return m_lines.dequeue();
    if (m_error)
        std::rethrow_exception(m_error);
    co_return std::nullopt;
}

void LineStream::cancel()
{
    // The relay token is set before the m_ended check, so the relay route stops even on a stream
    // that has already ended.
    if (m_sealedCancel)
        m_sealedCancel->cancel();
    if (m_ended)
        return;
    emit cancelRequested();
    if (m_reply) {
        QNetworkReply *reply = m_reply;
        m_reply = nullptr;
        // Disconnected before abort, so the reply's signals from the abort never reach onData or
        // onFinished.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    // After any queued lines, the reader sees a cancelled NetworkError, unless the stream had
    // already ended.
    fail(std::make_exception_ptr(NetworkError(NetworkError::Code::cancelled, QStringLiteral("stream cancelled"))));
}

void LineStream::notify()
{
    // The reader resumes from the event loop, never from inside this
    // object's own calls: it may drop the stream as soon as it resumes.
    if (m_notifyPending)
        return;
    // Coalesces a burst: many lines delivered before the event loop runs produce a single changed
    // signal.
    m_notifyPending = true;
    QTimer::singleShot(0, this, [this] {
        m_notifyPending = false;
        emit changed();
    });
}

void LineStream::deliverLine(QByteArray line)
{
    // Lines arriving after the end are dropped, which keeps the queue final once the reader may
    // have seen the end.
    if (m_ended)
        return;
    m_lines.enqueue(std::move(line));
    notify();
}

void LineStream::deliverEnd(std::exception_ptr error)
{
    if (m_ended)
        return;
    // An ending with an error takes the fail path, which stores the error, stops the timer, the
    // relay and the reply, and calls the hook.
    if (error) {
        fail(error);
        return;
    }
    m_ended = true;
    if (m_silence)
        m_silence->stop();
    notify();
}

void LineStream::fail(std::exception_ptr error)
{
    if (m_ended)
        return;
    // Only the first failure or end counts; every later call returns early.
    m_ended = true;
    m_error = error;
    if (m_sealedCancel)
        m_sealedCancel->cancel();
    if (m_silence)
        m_silence->stop();
    if (m_reply) {
        QNetworkReply *reply = m_reply;
        m_reply = nullptr;
        reply->disconnect(this);
        // A reply that has already finished is only scheduled for deletion, not aborted.
        if (!reply->isFinished())
            reply->abort();
        reply->deleteLater();
    }
    // The hook runs before the reader is notified, and only for failures; a clean end does not
    // call it.
    if (m_failureHook)
        m_failureHook(error);
    notify();
}

// Requests are sent straight to the network every time. The cache is neither read nor written, and
// redirects are not followed.
void LineStream::startDirect(const QUrl &url, const QString &token, double silenceSeconds)
{
    // A private manager per stream: a long-lived stream never holds one of
    // the connections that short requests share.
    m_network = std::make_unique<QNetworkAccessManager>();
    // Redirects are left unfollowed, so a 3xx answer reaches onHead as a status other than 200 and
    // fails the stream.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_network->setCache(nullptr);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    if (!token.isEmpty())
        request.setRawHeader("x-vantoro-token", token.toUtf8());
    m_reply = m_network->get(request);
    // The time-out is the longest silence: every piece of data re-arms it.
    m_silence = new QTimer(this);
    m_silence->setSingleShot(true);
    // The value is in milliseconds: a 30-second silence becomes 30000.
    m_silence->setInterval(int(silenceSeconds * 1000));
    connect(m_silence, &QTimer::timeout, this, [this] {
        fail(std::make_exception_ptr(NetworkError(NetworkError::Code::timedOut, QStringLiteral("stream timed out"))));
    });
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &LineStream::onHead);
    connect(m_reply, &QNetworkReply::readyRead, this, &LineStream::onData);
    connect(m_reply, &QNetworkReply::finished, this, &LineStream::onFinished);
    m_silence->start();
}

void LineStream::startSealed(const std::shared_ptr<RelayTransport> &relay, const Pairing &pairing, const QUrl &url,
                             double silenceSeconds)
{
    // A fresh token for each start; cancel, fail and the destructor set it.
    m_sealedCancel = CancelToken::make();
    // Runs on its own; it holds the stream only weakly and stops when the
    // token is set, which `cancel` and the destructor do.
    runSealed(QPointer<LineStream>(this), relay, pairing, url, m_sealedCancel, silenceSeconds);
}

// Checks the status once. Any status other than 200 fails the stream with a HostError that carries
// the code and whether isTransientStatus counts it as transient.
void LineStream::onHead()
{
    if (m_headChecked || !m_reply)
        return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return; // not yet: finished() decides when nothing HTTP ever came
    m_headChecked = true;
    const int code = status.toInt();
    if (code != 200)
        fail(std::make_exception_ptr(
            HostError(L("服务正在响应，请稍候再试"), HostClient::isTransientStatus(code), code)));
}

void LineStream::onData()
{
    // Runs first, so a reply with a status other than 200 fails before its body is split into
    // lines.
    onHead();
    if (!m_reply || m_ended)
        return;
    // Each chunk of data re-arms the silence timer, including a chunk that does not complete a
    // line.
    m_silence->start();
    m_buffer += m_reply->readAll();
    bool delivered = false;
    for (;;) {
        // m_consumed marks where the unsplit bytes start, so already split lines are never scanned
        // again.
        const qsizetype feed = m_buffer.indexOf('\n', m_consumed);
        if (feed < 0)
            break;
        QByteArray line = m_buffer.mid(m_consumed, feed - m_consumed);
        if (line.endsWith('\r'))
            line.chop(1);
        // Blank lines, including a bare "\r\n", never reach the reader.
        if (!line.isEmpty()) {
            m_lines.enqueue(std::move(line));
            delivered = true;
        }
        m_consumed = feed + 1;
    }
    // Compact without moving bytes after every line.
    if (m_consumed == m_buffer.size()) {
        m_buffer.clear();
        m_consumed = 0;
    } else if (m_consumed >= 16384 || 2 * m_consumed >= m_buffer.size()) {
        m_buffer.remove(0, m_consumed);
        m_consumed = 0;
    }
    // An unfinished line longer than maxLineBytes fails the stream as malformed instead of growing
    // the buffer without bound.
    if (m_buffer.size() - m_consumed > maxLineBytes) {
        fail(std::make_exception_ptr(RelayError(RelayError::Kind::malformed)));
        return;
    }
    if (delivered)
        notify();
}

void LineStream::onFinished()
{
    if (!m_reply || m_ended)
        return;
    // Takes any bytes still unread. This can fail the stream, for example through a status other
    // than 200 or an overlong line.
    onData();
    if (m_ended)
        return;
    QNetworkReply *reply = m_reply;
    const QNetworkReply::NetworkError error = reply->error();
    // Records whether any HTTP status ever arrived before the reply is released.
    const bool http = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    m_reply = nullptr;
    reply->deleteLater();
    if (NetworkErrors::isConnectionLevel(error)) {
        // Bytes not yet ending in a line feed are dropped with the failure.
        fail(std::make_exception_ptr(NetworkError(NetworkErrors::code(error), reply->errorString())));
        return;
    }
    // The connection ended without an HTTP answer; this is reported as a transient host error.
    if (!http) {
        fail(std::make_exception_ptr(HostError(L("数据正在同步，请稍候再试"), true)));
        return;
    }
    // A final line without a line feed is still delivered, and unlike the other lines it keeps any
    // trailing carriage return.
    const QByteArray rest = m_buffer.mid(m_consumed);
    m_buffer.clear();
    m_consumed = 0;
    if (!rest.isEmpty())
        m_lines.enqueue(rest);
    deliverEnd();
}

// The relay route is chosen when the pairing names a relay. Both routes get the stream time-out
// scaled by timeoutScale.
std::unique_ptr<LineStream> HostClient::lines(const QStringList &path, const Query &query) const
{
    std::unique_ptr<LineStream> stream(new LineStream());
    QUrl url;
    try {
        url = endpoint(path, query);
    } catch (...) {
        // Delivered after the caller has had a chance to connect.
        const std::exception_ptr error = std::current_exception();
        // The error is delivered from the event loop, so the caller can connect to the returned
        // stream first.
        QTimer::singleShot(0, stream.get(), [target = stream.get(), error] { target->deliverEnd(error); });
        return stream;
    }
    if (m_pairing.relay) {
        stream->startSealed(m_relay, m_pairing, url, streamTimeout * timeoutScale());
        return stream;
    }
    stream->startDirect(url, m_pairing.token, streamTimeout * timeoutScale());
    return stream;
}

// A 404 on the events stream calls markJobEventsUnsupported. This runs on a HostClient built from
// a copy of the pairing, so the hook does not hold this client.
std::unique_ptr<LineStream> HostClient::jobEventLines(const QString &jobId, const Query &resume) const
{
    std::unique_ptr<LineStream> stream = lines({QStringLiteral("jobs"), jobId, QStringLiteral("events")}, resume);
    const Pairing pairing = m_pairing;
    stream->setFailureHook([pairing](const std::exception_ptr &error) {
        try {
            std::rethrow_exception(error);
        } catch (const HostError &e) {
            if (e.statusCode() == 404)
                HostClient(pairing).markJobEventsUnsupported();
        } catch (...) {
        }
    });
    return stream;
}
