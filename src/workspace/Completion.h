#pragma once

#include <QObject>
#include <memory>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

// The end of a running task that others may wait for, any number of times
// and also after it has ended (a QCoro task can be awaited only once).
class Completion final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Completion)
public:
    Completion() = default;
    bool done() const { return m_done; }
    void finish()
    {
        if (m_done)
            return;
        m_done = true;
        emit finished();
    }

signals:
    void finished();

private:
    bool m_done = false;
};

inline QCoro::Task<> waitFor(std::shared_ptr<Completion> completion)
{
    if (completion && !completion->done())
        co_await qCoro(completion.get(), &Completion::finished);
}
