/*
 * Process-wide count of consecutive host connection failures: each failure adds one and any
 * success sets it back to zero, all under one mutex.
 */
#include "diagnostics/PulseFeedbackCoordinator.h"

#include <QMutexLocker>

PulseFeedbackCoordinator &PulseFeedbackCoordinator::shared()
{
    static PulseFeedbackCoordinator coordinator;
    return coordinator;
}

void PulseFeedbackCoordinator::recordConnectionSuccess()
{
    QMutexLocker lock(&m_mutex);
    m_failures = 0;
}

void PulseFeedbackCoordinator::recordConnectionFailure()
{
    QMutexLocker lock(&m_mutex);
    ++m_failures;
}

int PulseFeedbackCoordinator::consecutiveFailures() const
{
    QMutexLocker lock(&m_mutex);
    return m_failures;
}
