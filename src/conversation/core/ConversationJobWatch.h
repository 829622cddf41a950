#pragma once

#include "conversation/core/ConversationHostPort.h"
#include "model/Job.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class CancelToken;
class ConversationScreenState;

// The live watch of a conversation screen's running job: its event stream, with a
// watchdog that gives up a silent stream, back-off and resume after a
// failure, and polling where the host has no stream or while it is down. It
// reads the screen's state and writes what it learns through the screen's
// sync, which owns it and reads nothing of it. Main thread only.
class ConversationJobWatch final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConversationJobWatch)
public:
    // How one stream attempt ended.
    enum class StreamEnd
    {
        ended,      // the host closed the stream, or the watch moved on
        failed,     // the stream broke (or was cancelled while reading)
        unsupported // the host has no event stream (404)
    };
    Q_ENUM(StreamEnd)

    static constexpr double watchdogInterval = 2;
    static constexpr double silenceLimit = 15;
    static constexpr double reopenDelay = 0.12;
    static constexpr double activitySpacing = 1.5;
    static constexpr double replySpacing = 6;
    static constexpr double pollSpacingFast = 0.16;
    static constexpr double pollSpacingSlow = 0.1;

    // What the watch reads of the screen and asks of its sync. The state
    // outlives the watch.
    struct Screen
    {
        ConversationScreenState *state = nullptr;
        // The host port of the conversation shown now.
        std::function<std::shared_ptr<ConversationHostPort>()> host;
        std::function<std::optional<QString>()> watchID;
        std::function<bool()> isCurrent;
        // The one writer of the screen's latest job.
        std::function<void(std::optional<Job>)> apply;
        std::function<QCoro::Task<>()> refreshTranscript;
    };

    explicit ConversationJobWatch(Screen screen, QObject *parent = nullptr);

    // Follows the watched job until `token` is cancelled, the job ends or
    // another job is watched.
    QCoro::Task<> loop(std::shared_ptr<CancelToken> token);
    // One stream attempt of the job `id`.
    QCoro::Task<StreamEnd> stream(QString id, std::shared_ptr<CancelToken> token);
    // One poll of the job `id` past `revision`; false when the host did not
    // answer.
    QCoro::Task<bool> pollOnce(QString id, qint64 revision, std::shared_ptr<CancelToken> token);

signals:
    // A stream attempt ended.
    void streamEnded(ConversationJobWatch::StreamEnd end);

private:
    // Applies one decoded line of the stream; returns whether to refresh
    // the transcript now.
    bool applyEvent(const QByteArray &line);
    double uptime() const;

    const Screen m_screen;
};
