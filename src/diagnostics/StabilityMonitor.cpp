#include "diagnostics/StabilityMonitor.h"

#include "diagnostics/DiagnosticBreadcrumbs.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMetaObject>
#include <chrono>

StabilityMonitor &StabilityMonitor::shared()
{
    // The watchdog may record into the breadcrumbs until the monitor joins
    // its thread, when it is destroyed at exit; made first, the breadcrumbs
    // are destroyed after it.
    DiagnosticBreadcrumbs::shared();
    static StabilityMonitor monitor;
    return monitor;
}

StabilityMonitor::~StabilityMonitor()
{
    m_stopping = true;
    if (m_thread.joinable())
        m_thread.join();
}

void StabilityMonitor::start()
{
    if (m_running.exchange(true))
        return;
    // The receiver lives on the thread that starts the monitor (the main
    // thread); queued calls to it run only when that thread's loop is free.
    m_receiver = std::make_unique<QObject>();
    m_answeredAt = QDateTime::currentMSecsSinceEpoch();
    DiagnosticBreadcrumbs::shared().record(QStringLiteral("stability"), QStringLiteral("monitorStarted"));
    m_thread = std::thread([this] { watch(); });
}

void StabilityMonitor::watch()
{
    using namespace std::chrono;
    const auto step = milliseconds(100);
    auto next = steady_clock::now();
    bool reported = false;
    qint64 askedAt = 0;
    while (!m_stopping) {
        std::this_thread::sleep_for(step);
        const auto now = steady_clock::now();
        const qint64 wall = QDateTime::currentMSecsSinceEpoch();
        if (askedAt != 0 && m_answeredAt.load() < askedAt && wall - askedAt > qint64(threshold * 1000)) {
            if (!reported) {
                reported = true;
                ++m_hangs;
                DiagnosticBreadcrumbs::shared().record(
                    QStringLiteral("stability"), QStringLiteral("mainThreadHang"),
                    {{QStringLiteral("ms"), QString::number(wall - askedAt)}});
            }
            continue;
        }
        if (now < next)
            continue;
        next = now + milliseconds(qint64(interval * 1000));
        reported = false;
        askedAt = wall;
        if (QCoreApplication::instance() && m_receiver)
            QMetaObject::invokeMethod(
                m_receiver.get(), [this] { m_answeredAt = QDateTime::currentMSecsSinceEpoch(); },
                Qt::QueuedConnection);
    }
}
