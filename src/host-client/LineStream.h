#pragma once

#include <QByteArray>
#include <QObject>
#include <QQueue>
#include <QUrl>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class CancelToken;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
class RelayTransport;
struct Pairing;

// The lines of a host endpoint whose body goes on while something runs
// (newline-delimited JSON such as a job's event stream), delivered as they
// arrive. Made by `HostClient::lines`; its owner pulls lines with `next()`
// and drops the stream to stop it, which cancels the transfer.
//
// Lines come without their line feed; on the direct route a final carriage
// return is removed and empty lines are skipped, on the sealed route (a
// relayed pairing: one sealed GET whose reply records are opened as they
// arrive) lines come exactly as the host wrote them, and bytes after the last
// line feed are dropped. Lines wait in an unbounded queue until pulled, but
// one line may not exceed `maxLineBytes`: a body that runs longer without a
// line feed ends the stream with RelayError::malformed instead of buffering
// without limit.
//
// Lives on the thread that made it (the main thread); not for sharing.
class LineStream final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LineStream)
public:
    static constexpr qsizetype maxLineBytes = 8 * 1024 * 1024;

    ~LineStream() override;

    // The next line; none when the stream ended normally. Throws the error
    // that ended the stream (HostError for a status other than 200 or a
    // reply that is not HTTP, NetworkError, RelayError, ...), once the lines
    // before it have been taken.
    QCoro::Task<std::optional<QByteArray>> next();
    // Stops the transfer. Lines already queued stay to be taken; afterwards
    // the stream ends with a cancelled NetworkError.
    void cancel();
    bool ended() const { return m_ended; }

    // Called once with the error that ends the stream, before `next()`
    // reports it (the job-event stream marks hosts without one here).
    void setFailureHook(std::function<void(const std::exception_ptr &)> hook) { m_failureHook = std::move(hook); }

    // ---- for the route that fills the stream
    void deliverLine(QByteArray line);
    // Ends the stream: normally for a null error.
    void deliverEnd(std::exception_ptr error = nullptr);

signals:
    // Something for the reader: a line, the end or an error.
    void changed();
    // The owner cancelled or dropped the stream.
    void cancelRequested();

private:
    friend class HostClient;
    LineStream();
    // Opens the direct route: GET `url` with the token, 25 s of silence allowed.
    void startDirect(const QUrl &url, const QString &token, double silenceSeconds);
    // Opens the sealed route of a relayed pairing: LAN address or relay,
    // as `relay` routes it.
    void startSealed(const std::shared_ptr<RelayTransport> &relay, const Pairing &pairing, const QUrl &url,
                     double silenceSeconds);
    void onHead();
    void onData();
    void onFinished();
    void fail(std::exception_ptr error);
    void notify();

    QQueue<QByteArray> m_lines;
    std::exception_ptr m_error;
    bool m_ended = false;
    bool m_headChecked = false;
    bool m_notifyPending = false;
    QByteArray m_buffer;
    qsizetype m_consumed = 0;
    std::unique_ptr<QNetworkAccessManager> m_network;
    QNetworkReply *m_reply = nullptr;
    QTimer *m_silence = nullptr;
    std::function<void(const std::exception_ptr &)> m_failureHook;
    std::shared_ptr<CancelToken> m_sealedCancel;
};
