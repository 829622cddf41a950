#pragma once

#include <QMutex>

// Counts consecutive failures to reach a host; from the second one on the
// application offers help with the connection.
class PulseFeedbackCoordinator final
{
public:
    static constexpr int helpThreshold = 2;

    static PulseFeedbackCoordinator &shared();

    void recordConnectionSuccess();
    void recordConnectionFailure();
    int consecutiveFailures() const;
    bool offersHelp() const { return consecutiveFailures() >= helpThreshold; }

private:
    mutable QMutex m_mutex;
    int m_failures = 0;
};
