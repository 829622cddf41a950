/*
 * Runs the relay transport's HTTP exchanges through Qt's network manager from coroutines. post and
 * get build a request that follows no redirects and uses no cache or HTTP/2, then hand the reply
 * to run. run waits on Activity for each readyRead or finish, streams a 200 body to a sink or
 * keeps a capped body, and turns cancellation, time-outs and connection errors into NetworkError.
 * One timer bounds silence and an optional second bounds the whole exchange; the head's arrival
 * time becomes firstByte.
 */
#include "relay/detail/Transport.h"

#include "platform/CancelToken.h"
#include "relay/NetworkErrors.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <coroutine>
#include <memory>

namespace relaydetail {
namespace {
// Resumes when the reply has bytes to read or has finished. The connections
// live on a context object of their own, removed once one has fired.
struct Activity
{
    QNetworkReply *reply;

    // Ready at once when bytes are buffered or the reply is done, so a signal that already fired
    // is not waited for.
    bool await_ready() const { return reply->bytesAvailable() > 0 || reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> handle)
    {
        auto *context = new QObject(reply);
        // deleteLater leaves both connections live until the event loop runs, so both signals may
        // fire; the flag lets only the first resume the coroutine.
        auto fired = std::make_shared<bool>(false);
        auto resume = [context, handle, fired] {
            if (*fired)
                return;
            *fired = true;
            context->deleteLater();
            handle.resume();
        };
        QObject::connect(reply, &QNetworkReply::readyRead, context, resume);
        QObject::connect(reply, &QNetworkReply::finished, context, resume);
    }
    void await_resume() const {}
};

QCoro::Task<PostOutcome> run(QNetworkReply *raw, double timeout, BodySink sink, qsizetype refusalCap,
                             std::shared_ptr<CancelToken> cancel, std::optional<double> limit = std::nullopt,
                             std::function<void()> onHead = {})
{
    // Runs on every exit, a throwing sink included: all connections are dropped first, so the
    // abort's own signals reach no handler, then an unfinished transfer is aborted.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(raw, [](QNetworkReply *r) {
        r->disconnect();
        if (!r->isFinished())
            r->abort();
        r->deleteLater();
    });
    QElapsedTimer clock;
    clock.start();
    PostOutcome outcome;
    std::optional<double> head;
    // The head counts once, and only after a status code is present. Example: 350,000,000 ns
    // elapsed gives 0.35 seconds.
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [&head, &clock, &onHead, raw] {
        if (head || !raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            return;
        head = double(clock.nsecsElapsed()) / 1e9;
        if (onHead)
            onHead();
    });
    bool timedOut = false;
    QTimer timer;
    timer.setSingleShot(true);
    // A 25 second timeout gives 25000 ms; anything below 1 ms is raised to 1.
    timer.setInterval(int(std::max(1.0, timeout * 1000)));
    QObject::connect(&timer, &QTimer::timeout, raw, [&timedOut, raw] {
        timedOut = true;
        raw->abort();
    });
    // Any progress restarts the silence timer, so a slow but steady stream never trips it.
    QObject::connect(raw, &QNetworkReply::downloadProgress, &timer, qOverload<>(&QTimer::start));
    QObject::connect(raw, &QNetworkReply::uploadProgress, &timer, qOverload<>(&QTimer::start));
    // The whole exchange, which progress does not re-arm.
    QTimer whole;
    whole.setSingleShot(true);
    QObject::connect(&whole, &QTimer::timeout, raw, [&timedOut, raw] {
        timedOut = true;
        raw->abort();
    });
    if (limit)
        whole.start(int(std::max(1.0, *limit * 1000)));
    // Queued: whoever cancels is never re-entered by this transfer's end.
    auto cancelled = std::make_shared<bool>(false);
    QMetaObject::Connection cancelConnection;
    if (cancel) {
        cancelConnection = QObject::connect(
            cancel.get(), &CancelToken::cancelRequested, raw,
            [cancelled, raw] {
                *cancelled = true;
                raw->abort();
            },
            Qt::QueuedConnection);
        // Checked after connecting, so a cancel in between is not lost; a token already cancelled
        // aborts the reply at once.
        if (cancel->cancelled()) {
            *cancelled = true;
            raw->abort();
        }
    }
    const auto dropCancel = qScopeGuard([&cancelConnection] { QObject::disconnect(cancelConnection); });
    timer.start();

    std::optional<int> status;
    for (;;) {
        co_await Activity{raw};
        // The status is read once, from the first activity that carries it; it decides where later
        // chunks go.
        if (!status) {
            const QVariant code = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (code.isValid())
                status = code.toInt();
        }
        if (raw->bytesAvailable() > 0) {
            const QByteArray chunk = raw->readAll();
            outcome.anyBody = true;
            if (status == 200 && sink) {
                sink(chunk); // may throw: the transfer ends with the reply's deletion
            } else if (outcome.body.size() <= refusalCap) {
                outcome.body += chunk;
                if (outcome.body.size() > refusalCap && status != 200)
                    break; // enough of a refusal
            }
        }
        // A finished reply with bytes still buffered loops once more, and Activity is ready at
        // once.
        if (raw->isFinished() && raw->bytesAvailable() == 0)
            break;
    }
    timer.stop();
    whole.stop();
    // Cancellation and time-out are checked before the reply's error, since each aborted the reply
    // and the abort's error would hide the cause.
    if (*cancelled)
        throw NetworkError(NetworkError::Code::cancelled, QStringLiteral("request cancelled"));
    if (timedOut)
        throw NetworkError(NetworkError::Code::timedOut, QStringLiteral("request timed out"));
    if (raw->isFinished() && NetworkErrors::isConnectionLevel(raw->error()))
        throw NetworkError(NetworkErrors::code(raw->error()), raw->errorString());
    // A status may come only with the finish; none at all means the answer was not HTTP, returned
    // rather than thrown.
    if (!status) {
        const QVariant code = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!code.isValid()) {
            outcome.http = false;
            co_return outcome;
        }
        status = code.toInt();
    }
    outcome.status = *status;
    outcome.headers = raw->rawHeaderPairs();
    outcome.firstByte = head;
    co_return outcome;
}

QNetworkRequest plainRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    return request;
}
} // namespace

QCoro::Task<PostOutcome> post(QNetworkAccessManager *transport, QUrl url, QByteArray body, double timeout,
                              bool octetStream, BodySink sink, std::shared_ptr<CancelToken> cancel,
                              std::function<void()> onHead)
{
    QNetworkRequest request = plainRequest(url);
    QNetworkReply *reply = nullptr;
    if (octetStream) {
        request.setRawHeader("Content-Type", "application/octet-stream");
        reply = transport->post(request, body);
    } else {
        // Qt gives a plain POST without a type a form type of its own; sent
        // as a verb of our choosing, the request goes out with none.
        reply = transport->sendCustomRequest(request, "POST", body);
    }
    // Named arguments only in a co_await: this compiler destroys temporaries
    // there once too often.
    const std::optional<double> noLimit;
    PostOutcome outcome = co_await run(reply, timeout, sink, refusalBodyCap, cancel, noLimit, onHead);
    co_return outcome;
}

QCoro::Task<PostOutcome> get(QNetworkAccessManager *transport, QUrl url, double timeout, qsizetype bodyCap,
                             std::optional<double> limit, std::shared_ptr<CancelToken> cancel)
{
    QNetworkReply *reply = transport->get(plainRequest(url));
    // With no sink, even a 200 body is kept, up to bodyCap.
    const BodySink none;
    PostOutcome outcome = co_await run(reply, timeout, none, bodyCap, cancel, limit);
    co_return outcome;
}

QNetworkAccessManager *newSession()
{
    auto *session = new QNetworkAccessManager();
    session->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    session->setCache(nullptr);
    return session;
}

QString relativePath(const QUrl &url, const QUrl &pairingAddress)
{
    const QString path = url.path(QUrl::FullyEncoded);
    const QString base = pairingAddress.path(QUrl::FullyEncoded);
    // Drops as many characters as the pairing path has. Example: /base/api/jobs with query x=1,
    // paired at /base, gives /api/jobs?x=1.
    QString out = path.mid(std::min(base.size(), path.size()));
    if (url.hasQuery())
        out += u'?' + url.query(QUrl::FullyEncoded);
    return out;
}

QUrl routeTarget(const QUrl &base)
{
    QUrl url = base;
    QString path = url.path(QUrl::FullyEncoded);
    // A base path of /x/ or /x both give /x/r.
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + QStringLiteral("/r"), QUrl::StrictMode);
    return url;
}
} // namespace relaydetail
