#pragma once

#include "approvals/core/ApprovalResponder.h"
#include "model/Account.h"
#include "model/JobApproval.h"
#include "model/ModelSelection.h"
#include "model/PermissionMode.h"
#include "model/SavedHost.h"
#include "outbox/ApprovalAnswer.h"
#include "outbox/OutboxSender.h"
#include "library/core/LibraryChoice.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class HapticOperation;
class ConversationOperations;
class ConversationLibraryPort;
class ConversationSync;
struct RunProgress;

// What the cards at the conversation's tail do: the approval card's answer,
// acknowledging a finished round, a withdrawn pending message back into the
// composer, and continuing an archived desktop conversation. Main thread
// only; no widgets.
class ConversationTailActions final : public QObject
{
    Q_DISABLE_COPY_MOVE(ConversationTailActions)
public:
    // What the tail reads of the world around the screen; every field set.

    // The reopen's restore goes through `library`.
    ConversationTailActions(ConversationSync &sync, std::shared_ptr<ConversationLibraryPort> library,
                            ConversationOperations &operations, QObject *parent = nullptr);

    bool hasTailCards() const;
    std::optional<RunProgress> startingProgress() const;
    QCoro::Task<> respond(Job job, JobApproval approval, ApprovalReply reply);
    QString agentName() const;
    void acknowledge(const Job &job);
    void restoreWithdrawn(const OutboxSender::Withdrawn &withdrawn,
                          const std::function<void(const OutboxSender::Withdrawn &)> &onStartingWithdrawn);
    void performReopen();

private:
    QCoro::Task<> runAcknowledge(Job job, std::shared_ptr<HapticOperation> operation);
    QCoro::Task<> runReopen(LibraryChoice choice, SavedHost host);

    ConversationSync &m_sync;
    std::shared_ptr<ConversationLibraryPort> m_library;
    ConversationOperations &m_operations;
};
