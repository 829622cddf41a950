#pragma once

#include <QMutex>
#include <QObject>
#include <atomic>
#include <memory>
#include <thread>

// Watches the main thread for hangs: a watchdog thread asks the main thread
// to answer every `interval` seconds and records a breadcrumb when an answer
// is late by more than `threshold` seconds. Started once per process.
class StabilityMonitor final
{
public:
    static constexpr double interval = 2.5;
    static constexpr double threshold = 2.0;

    static StabilityMonitor &shared();
    ~StabilityMonitor();

    // Starts the watchdog; later calls do nothing.
    void start();
    bool isRunning() const { return m_running.load(); }
    // Hangs seen since start.
    int hangCount() const { return m_hangs.load(); }

private:
    StabilityMonitor() = default;
    void watch();
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_hangs{0};
    std::atomic<qint64> m_answeredAt{0};
    std::unique_ptr<QObject> m_receiver;
    std::thread m_thread;
};
