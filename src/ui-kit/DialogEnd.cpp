#include "ui-kit/DialogEnd.h"

#include <memory>
#include <qcoro/qcorosignal.h>

namespace {
// What the wait listens to: an object of its own, alive for as long as the
// wait, so that the resumption the coroutine library queues is never
// dropped with the dialog.
class EndSignal final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EndSignal)
public:
    EndSignal() = default;
    void end(std::optional<int> code)
    {
        if (m_ended)
            return;
        m_ended = true;
        m_code = code;
        emit ended();
    }
    bool hasEnded() const { return m_ended; }
    std::optional<int> code() const { return m_code; }

signals:
    void ended();

private:
    bool m_ended = false;
    std::optional<int> m_code;
};
} // namespace

QCoro::Task<std::optional<int>> dialogEnd(QDialog *dialog)
{
    if (!dialog)
        co_return std::nullopt;
    auto signal = std::make_unique<EndSignal>();
    EndSignal *raw = signal.get();
    // Direct connections: the code is taken while the dialog finishes, and
    // its destruction is seen even when nothing finished it.
    const QMetaObject::Connection finished =
        QObject::connect(dialog, &QDialog::finished, raw, [raw](int code) { raw->end(code); });
    const QMetaObject::Connection destroyed =
        QObject::connect(dialog, &QObject::destroyed, raw, [raw] { raw->end(std::nullopt); });
    co_await qCoro(raw, &EndSignal::ended);
    QObject::disconnect(finished);
    QObject::disconnect(destroyed);
    co_return raw->code();
}

#include "DialogEnd.moc"
