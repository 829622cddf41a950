#pragma once

#include "model/Job.h"
#include "rounds/core/StreamingTextPacer.h"

#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <optional>

class NetworkPath;

// The live reply of one open conversation: the reply as last applied, the
// health of the event stream that carries it, the back-off between
// reconnections, the point to resume the reply from, and network changes
// that call for a new stream. Owns and alone feeds the conversation's pacer.
// Main thread only; times are the shared clock's uptime.
class ConversationStreamingState final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConversationStreamingState)
public:
    enum class Health
    {
        idle,
        live,
        jittery,
        reconnecting,
        stalled
    };
    Q_ENUM(Health)

    struct ResumePoint
    {
        QString replyID;
        qsizetype offset = 0; // UTF-16 units
        bool operator==(const ResumePoint &) const = default;
    };

    // A uniformly random number in [0, 1]; tests give a fixed one.
    using RandomUnit = std::function<double()>;

    // `path` is the network path the monitor watches (none: no network
    // changes).
    explicit ConversationStreamingState(RandomUnit random = {}, NetworkPath *path = nullptr,
                                  QObject *parent = nullptr);
    ~ConversationStreamingState() override;

    StreamingTextPacer &pacer() { return m_pacer; }
    const std::optional<Job::LiveReply> &rawReply() const { return m_rawReply; }
    bool isRunning() const { return m_isRunning; }
    Health health() const { return m_health; }
    int networkEpoch() const { return m_networkEpoch; }
    int consecutiveFailures() const { return m_consecutiveFailures; }
    bool isMonitoringNetwork() const { return m_monitoring; }

    // What the timeline shows: the paced text while there is some, else the
    // reply as received.
    std::optional<Job::LiveReply> displayedReply() const;
    // The pacer's lineage of displayedReply()'s text when the pacer shows
    // it; nothing when the reply shown is the raw one.
    std::optional<quint64> displayedLineage() const;
    std::optional<ResumePoint> resumePoint() const;
    bool shouldFallbackPollNow() const { return m_consecutiveFailures > 1; }

    void update(const std::optional<Job::LiveReply> &rawReply, bool running, bool reduceMotion);
    void noteStreamAttempt(std::optional<double> now = std::nullopt);
    void noteEventReceived(std::optional<double> now = std::nullopt);
    void markReconnecting();
    void markStalled();
    std::chrono::milliseconds nextReconnectDelay() const;
    double secondsSinceLastEvent(std::optional<double> now = std::nullopt) const;
    void flushOnDisappear();
    void reset();

    // Watches the network path it was given (the machine's, which the relay
    // layer acts on as well) while the conversation is shown; the path as
    // it stands is the first report.
    void startNetworkMonitor();
    void stopNetworkMonitor();
    // One report of the path: a changed path that is usable starts a new
    // epoch. The signature of a usable path differs from that of the same
    // network unusable, so coming back to it starts one too.
    void pathUpdated(const QString &signature, bool satisfied);

signals:
    void rawReplyChanged();
    void isRunningChanged();
    void healthChanged();
    void networkEpochChanged();

private:
    void setRawReply(const std::optional<Job::LiveReply> &reply);
    void setRunning(bool running);
    void setHealth(Health health);
    void pathReported(bool satisfied, const QString &signature);

    StreamingTextPacer m_pacer;
    RandomUnit m_random;
    QPointer<NetworkPath> m_path;
    std::optional<Job::LiveReply> m_rawReply;
    bool m_isRunning = false;
    Health m_health = Health::idle;
    int m_networkEpoch = 0;
    int m_consecutiveFailures = 0;
    double m_lastEventUptime = 0;
    bool m_monitoring = false;
    // Alive while monitoring: the network path tells its listener only for
    // as long as this lives.
    QObject *m_pathListener = nullptr;
    std::optional<QString> m_lastInterfaceSignature;
};
