/*
 * Tracks a deadline set by the first begin and a count of failures, and turns them into the
 * message line through setMessage, which signals only on change. finish and reset clear both;
 * failed counts each non-cancellation error and chooses between showing the error, the waiting
 * line or nothing.
 */
#include "workspace/HostSyncFeedback.h"

#include "diagnostics/PulseFeedbackCoordinator.h"
#include "feedback/FriendlyError.h"
#include "platform/Clock.h"
#include "text/Localization.h"
#include "workspace/ErrorText.h"

HostSyncFeedback::HostSyncFeedback(QObject *parent) : QObject(parent) {}

void HostSyncFeedback::begin()
{
    begin(Clock::shared().uptime());
}

void HostSyncFeedback::begin(double now)
{
    if (!m_deadline)
        m_deadline = now + gracePeriod;
}

void HostSyncFeedback::finish(const std::optional<QString> &text)
{
    m_deadline.reset();
    m_failureCount = 0;
    if (text) {
        setMessage(FriendlyError::sanitize(*text));
        return;
    }
    setMessage(std::nullopt);
    PulseFeedbackCoordinator::shared().recordConnectionSuccess();
}

void HostSyncFeedback::failed(const std::exception_ptr &error)
{
    failed(error, Clock::shared().uptime());
}

void HostSyncFeedback::failed(const std::exception_ptr &error, double now)
{
    if (errortext::isCancellation(error))
        return;
    ++m_failureCount;
    // Example: a 401 that is at least the second failure since the last reset shows the friendly
    // error at once and restarts the count, even when no begin set a deadline.
    if (errortext::statusCode(error) == 401 && m_failureCount >= 2) {
        PulseFeedbackCoordinator::shared().recordConnectionFailure();
        m_deadline.reset();
        m_failureCount = 0;
        setMessage(FriendlyError::sanitize(FriendlyError::message(error)));
        return;
    }
    if (!m_deadline)
        return;
    // Example: begun at 10, the deadline is 85; a failure at 90 with a count of 4 shows the
    // waiting line, while a count of 3 clears the line.
    if (now >= *m_deadline && m_failureCount >= failuresBeforeWaiting) {
        PulseFeedbackCoordinator::shared().recordConnectionFailure();
        setMessage(L("正在等待主机响应，请稍候"));
        return;
    }
    setMessage(std::nullopt);
}

void HostSyncFeedback::reset()
{
    m_deadline.reset();
    m_failureCount = 0;
    setMessage(std::nullopt);
}

void HostSyncFeedback::setMessage(std::optional<QString> message)
{
    if (message == m_message)
        return;
    m_message = std::move(message);
    emit messageChanged();
}
