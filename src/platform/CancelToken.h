#pragma once

#include <QObject>
#include <memory>

// Shared flag that an owner sets to tell its running task to stop. Tasks check
// `cancelled()` after every wait and connect to `cancelRequested` to abort
// what is in flight.
class CancelToken final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CancelToken)
public:
    static std::shared_ptr<CancelToken> make() { return std::make_shared<CancelToken>(); }
    CancelToken() = default;
    bool cancelled() const noexcept { return m_cancelled; }
    void cancel()
    {
        if (m_cancelled)
            return;
        m_cancelled = true;
        emit cancelRequested();
    }

signals:
    void cancelRequested();

private:
    bool m_cancelled = false;
};
