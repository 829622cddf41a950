#pragma once

#include <QObject>
#include <memory>
#include <qcoro/qcorotask.h>

class CancelToken;

namespace conversationdetail {
// The end of one wait: the clock's deadline or the owner's cancellation,
// whichever comes first.
class WakeUp final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WakeUp)
public:
    WakeUp() = default;
    bool woken() const { return m_woken; }
    void wake()
    {
        if (m_woken)
            return;
        m_woken = true;
        emit woke();
    }

signals:
    void woke();

private:
    bool m_woken = false;
};

// Sleeps `seconds` on the shared clock, or less when `token` is cancelled meanwhile
// (then it resumes from the event loop, never inside the canceller).
QCoro::Task<> sleepUnlessCancelled(double seconds, std::shared_ptr<CancelToken> token);
} // namespace conversationdetail
