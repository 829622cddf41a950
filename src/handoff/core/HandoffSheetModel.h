#pragma once

#include "handoff/core/HandoffPhase.h"
#include "handoff/core/HandoffRecords.h"
#include "handoff/core/HandoffRun.h"
#include "handoff/core/HandoffSheetEnvironment.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <optional>
#include <qcoro/qcorotask.h>

// The state of the handoff sheet and what it does: a locally seeded choice
// of target and brief at once, the host's checkpoint when it comes, and the
// handoff followed until the target has taken over. Main thread only.
class HandoffSheetModel final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HandoffSheetModel)
public:
    HandoffSheetModel(std::shared_ptr<HandoffSheetEnvironment> environment, Conversation session,
                      QString initialDraft, std::optional<QString> upToTurnId, QObject *parent = nullptr);
    // Ends a running wait: the host may carry on.
    ~HandoffSheetModel() override;

    const Conversation &session() const { return m_session; }
    const std::optional<QString> &upToTurnId() const { return m_upToTurnId; }
    bool loadingCheckpoint() const { return m_loadingCheckpoint; }
    bool submitting() const { return m_handoff.submitting(); }
    bool editingContext() const { return m_editingContext; }
    bool previewExpanded() const { return m_previewExpanded; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<QString> &prepId() const { return m_prepId; }
    const QList<HandoffCandidateAccount> &candidates() const { return m_candidates; }
    const QString &selectedAccountId() const { return m_selectedAccountId; }
    const QString &handoffMarkdown() const { return m_handoffMarkdown; }
    const QString &placeholderMarkdown() const { return m_placeholderMarkdown; }
    bool handoffIsLong() const { return m_handoff.isLong(); }
    const QString &nextInstruction() const { return m_nextInstruction; }
    const std::optional<QString> &sourceCwd() const { return m_sourceCwd; }
    HandoffPhase handoffPhase() const { return m_handoff.phase(); }
    const QDateTime &handoffStartedAt() const { return m_handoff.startedAt(); }
    const std::optional<RunFailure> &handoffFailure() const { return m_handoff.failure(); }
    const QHash<QString, QString> &failedTargets() const { return m_handoff.failedTargets(); }
    const QString &handoffRequestID() const { return m_handoff.requestId(); }

    std::optional<HandoffCandidateAccount> selectedCandidate() const;
    // How the progress card and the main button name the two sides.
    QString sourceName() const;
    QString targetName() const;
    bool canSubmit() const;
    QString previewText() const;
    // "完成", "收起接力上下文" or "查看接力上下文".
    QString toggleTitle() const;

    // A candidate row was tapped: a selection feedback unless it was chosen.
    void tapCandidate(const QString &accountId);
    void setSelectedAccountId(const QString &accountId);
    void setNextInstruction(const QString &text);
    void setHandoffMarkdown(const QString &text);
    void tapPreview();
    void pressToggle();
    void pressEdit();

    // Seeds from the workspace, then asks the host for its checkpoint.
    QCoro::Task<> prepare();
    // Hands the conversation over and follows it until the target took over
    // (then `opened`), it failed, or `stop` was called.
    QCoro::Task<> submit();
    // The user left while the handoff runs: stop waiting.
    void stop();

signals:
    void changed();
    // The new conversation is open: the sheet closes.
    void opened();

private:
    void seed();

    const std::shared_ptr<HandoffSheetEnvironment> m_env;
    Conversation m_session;
    QString m_initialDraft;
    std::optional<QString> m_upToTurnId;
    bool m_loadingCheckpoint = false;
    bool m_editingContext = false;
    bool m_previewExpanded = false;
    std::optional<QString> m_error;
    std::optional<QString> m_prepId;
    QList<HandoffCandidateAccount> m_candidates;
    QString m_selectedAccountId;
    QString m_handoffMarkdown;
    QString m_placeholderMarkdown;
    QString m_nextInstruction;
    std::optional<QString> m_sourceCwd;
    HandoffRun m_handoff;
};
