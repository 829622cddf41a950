#pragma once

#include "handoff/core/HandoffPhase.h"
#include "handoff/core/UnionRecords.h"
#include "handoff/core/UnionSheetEnvironment.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class CancelToken;
class HostClient;
class QObject;

// Where the conversation a relay produced opens once the target took over.
struct UnionRelayOpening
{
    std::optional<QString> session; // none for an empty project
    QString accountId;
    std::optional<QString> cwd;
    std::optional<QString> title;
};

// What every relay sheet (handoff, export, import) knows of its relay, and
// the one way they all run it: sent, followed until the target took over,
// then opened; or ended by a failure card that renews the request id, an
// error line that keeps it for a retry, or the user's stop. Held by the
// sheet's model; main thread only.
class UnionRelay final
{
    Q_DISABLE_COPY_MOVE(UnionRelay)
public:
    // What differs between the sheets' relays.
    struct Steps
    {
        // Starts the relay on the host.
        std::function<QCoro::Task<UnionSubmitResponse>(const HostClient &client)> send;
        // The reply of `send` is already the settled one: nothing to wait for
        // (an empty project's relay).
        bool sendSettles = false;
        // Where the new conversation opens, from the settled reply.
        std::function<UnionRelayOpening(const UnionSubmitResponse &settled)> opening;
        // The target account, remembered with the title of its failure card.
        QString target;
        // The target's product as the failure cards name it.
        QString agent;
        // Every change the sheet shows while the relay runs.
        std::function<void()> changed;
        // A failure that is no card: the sheet's error line.
        std::function<void(const QString &line)> showLine;
        // The new conversation is open: the sheet closes.
        std::function<void()> opened;
    };

    UnionRelay();
    // Ends a running wait: the host may carry on.
    ~UnionRelay();

    bool submitting() const { return m_submitting; }
    bool isLong() const { return m_isLong; }
    HandoffPhase phase() const { return m_phase; }
    const QDateTime &startedAt() const { return m_startedAt; }
    const std::optional<RunFailure> &failure() const { return m_failure; }
    // Each target whose relay the host reported failed, with its card's title.
    const QHash<QString, QString> &failedTargets() const { return m_failedTargets; }
    const QString &requestId() const { return m_requestId; }

    void renewRequestId();
    // Chooses `accountId` as the sheet's target (`selected`): another
    // target is another relay, with a new request id. False when it was
    // already the target.
    bool choose(QString &selected, const QString &accountId);
    // A candidate row was tapped: a selection feedback and the choice,
    // unless a relay runs or it was chosen. False when nothing changed.
    bool tap(QString &selected, const QString &accountId);
    // The user left while the relay runs: stop waiting. False when none ran.
    bool stop();

    // Runs one relay on `environment`'s host, telling the sheet through
    // `steps` how it goes and ends. `owner` holds this relay: once it is
    // gone the run ends without touching either.
    QCoro::Task<> run(QObject *owner, const UnionSheetEnvironment &environment, bool looksLong, Steps steps);

private:
    bool m_submitting = false;
    bool m_isLong = false;
    HandoffPhase m_phase = HandoffPhase::exporting;
    QDateTime m_startedAt;
    std::optional<RunFailure> m_failure;
    QHash<QString, QString> m_failedTargets;
    QString m_requestId;
    std::shared_ptr<CancelToken> m_running;
};
