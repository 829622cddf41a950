#pragma once

#include <QObject>
#include <QString>
#include <exception>
#include <optional>

// Decides when repeated failures to reach the host become a visible
// waiting-for-the-host line. Single failures stay silent: the line appears only
// after a grace period and several failed attempts, or at once for a repeated
// 401 rejection. Instants are seconds of the monotonic clock (Clock::uptime).
class HostSyncFeedback final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HostSyncFeedback)
public:
    static constexpr double gracePeriod = 75;
    static constexpr int failuresBeforeWaiting = 4;

    explicit HostSyncFeedback(QObject *parent = nullptr);

    const std::optional<QString> &message() const { return m_message; }

    // The start of an attempt; the grace period runs from the first attempt
    // after the last reset.
    void begin();
    void begin(double now);
    // Ends a run of attempts: successfully without a text, else with that text
    // as the final line.
    void finish(const std::optional<QString> &text = std::nullopt);
    void failed(const std::exception_ptr &error);
    void failed(const std::exception_ptr &error, double now);
    // Back to the initial state without telling the feedback coordinator.
    void reset();

signals:
    void messageChanged();

private:
    void setMessage(std::optional<QString> message);
    std::optional<QString> m_message;
    std::optional<double> m_deadline;
    int m_failureCount = 0;
};
