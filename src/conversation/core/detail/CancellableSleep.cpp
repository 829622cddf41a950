#include "conversation/core/detail/CancellableSleep.h"

#include "platform/CancelToken.h"
#include "platform/Clock.h"

#include <QTimer>
#include <qcoro/qcorosignal.h>

namespace conversationdetail {
namespace {
QCoro::Task<> sleepThenWake(double seconds, std::shared_ptr<WakeUp> wake)
{
    co_await Clock::shared().sleep(seconds);
    wake->wake();
}
} // namespace

QCoro::Task<> sleepUnlessCancelled(double seconds, std::shared_ptr<CancelToken> token)
{
    if (token && token->cancelled())
        co_return;
    auto wake = std::make_shared<WakeUp>();
    // Detached: a clock sleep cannot be withdrawn; it only wakes a waiter
    // that may be gone.
    sleepThenWake(seconds, wake);
    if (wake->woken())
        co_return;
    if (token)
        QObject::connect(token.get(), &CancelToken::cancelRequested, wake.get(), [target = wake.get()] {
            QTimer::singleShot(0, target, [target] { target->wake(); });
        });
    co_await qCoro(wake.get(), &WakeUp::woke);
}
} // namespace conversationdetail
