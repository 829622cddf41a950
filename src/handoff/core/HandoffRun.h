#pragma once

#include "handoff/core/HandoffPhase.h"
#include "handoff/core/HandoffRecords.h"
#include "handoff/core/HandoffSheetEnvironment.h"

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

// Where the conversation a handoff produced opens once the target took over.
struct HandoffRunOpening
{
    std::optional<QString> session; // none for an empty project
    QString accountId;
    std::optional<QString> cwd;
    std::optional<QString> title;
};

// What every handoff sheet (handoff, export, import) knows of its handoff, and
// the one way they all run it: sent, followed until the target took over,
// then opened; or ended by a failure card that renews the request id, an
// error line that keeps it for a retry, or the user's stop. Held by the
// sheet's model; main thread only.
class HandoffRun final
{
    Q_DISABLE_COPY_MOVE(HandoffRun)
public:
    // What differs between the sheets' handoffs.
    struct Steps
    {
        // Starts the handoff on the host.
        std::function<QCoro::Task<HandoffSubmitResponse>(const HostClient &client)> send;
        // The reply of `send` is already the settled one: nothing to wait for
        // (an empty project's handoff).
        bool sendSettles = false;
        // Where the new conversation opens, from the settled reply.
        std::function<HandoffRunOpening(const HandoffSubmitResponse &settled)> opening;
        // The target account, remembered with the title of its failure card.
        QString target;
        // The target's product as the failure cards name it.
        QString agent;
        // Every change the sheet shows while the handoff runs.
        std::function<void()> changed;
        // A failure that is no card: the sheet's error line.
        std::function<void(const QString &line)> showLine;
        // The new conversation is open: the sheet closes.
        std::function<void()> opened;
    };

    HandoffRun();
    // Ends a running wait: the host may carry on.
    ~HandoffRun();

    bool submitting() const { return m_submitting; }
    bool isLong() const { return m_isLong; }
    HandoffPhase phase() const { return m_phase; }
    const QDateTime &startedAt() const { return m_startedAt; }
    const std::optional<RunFailure> &failure() const { return m_failure; }
    // Each target whose handoff the host reported failed, with its card's title.
    const QHash<QString, QString> &failedTargets() const { return m_failedTargets; }
    const QString &requestId() const { return m_requestId; }

    void renewRequestId();
    // Chooses `accountId` as the sheet's target (`selected`): another
    // target is another handoff, with a new request id. False when it was
    // already the target.
    bool choose(QString &selected, const QString &accountId);
    // A candidate row was tapped: a selection feedback and the choice,
    // unless a handoff runs or it was chosen. False when nothing changed.
    bool tap(QString &selected, const QString &accountId);
    // The user left while the handoff runs: stop waiting. False when none ran.
    bool stop();

    // Runs one handoff on `environment`'s host, telling the sheet through
    // `steps` how it goes and ends. `owner` holds this handoff: once it is
    // gone the run ends without touching either.
    QCoro::Task<> run(QObject *owner, std::shared_ptr<HandoffSheetEnvironment> environment, bool looksLong,
                      Steps steps);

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
