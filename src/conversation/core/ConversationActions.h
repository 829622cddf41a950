#pragma once

#include "approvals/core/ApprovalResponder.h"
#include "conversation/core/ConversationCardRules.h"
#include "conversation/core/ConversationFocusPort.h"
#include "conversation/core/ConversationLibraryPort.h"
#include "conversation/core/ConversationSending.h"
#include "model/Account.h"
#include "model/DraftAttachment.h"
#include "model/HostInfo.h"
#include "model/JobApproval.h"
#include "model/ModelSelection.h"
#include "model/PermissionMode.h"
#include "model/QueuedMessage.h"
#include "model/SavedHost.h"
#include "outbox/ApprovalAnswer.h"
#include "outbox/OutboxSender.h"
#include "transcript/core/ReaderActions.h"
#include "library/core/LibraryChoice.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class CancelToken;
class HapticOperation;
struct BatchSessionScope;
class ConversationHandoffActions;
class ConversationMenuActions;
class ConversationOperations;
class ConversationQueueActions;
class ConversationReader;
class ConversationScreenState;
class ConversationSync;
class ConversationTailActions;
struct RunProgress;

// What the actions ask beyond the screen's workspace (its sync's): the
// library and the focus inbox, each that of a screen without one when left
// empty.
struct ConversationActionContext
{
    std::shared_ptr<ConversationLibraryPort> library;
    std::shared_ptr<ConversationFocusPort> focus;
    // Opens a mailto: or tel: link with the system. Empty: the screen's
    // inputs' opener takes it.
    std::function<void(const QUrl &)> openWithSystem;
};

// What the conversation screen does when the user acts on the conversation beyond
// sending (which the screen's ConversationSending does, called by the composer
// directly): the host queue (send now, take back, remove, resume),
// answering the tail cards, the seamless handoff, chain mode and the
// reader's links and resources. Each group is a part of its own over the
// one sync, given only what it reads of the context. Each operation
// reports through the screen's state (the composer's action error, busy
// flags, the queue copy) and hands every job it receives to the one job
// application. Host calls run in tasks that check after every wait that
// their part still lives. Main thread only; no widgets.
class ConversationActions final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConversationActions)
public:
    ConversationActions(ConversationSync &sync, ConversationActionContext context, QObject *parent = nullptr);
    // Ends a handoff's settle wait (the screen went away).
    ~ConversationActions() override;

    // ---- the host queue
    bool canSendNow() const;
    // The tray's send-now: asks to stop a round that takes no interjection
    // (sets the state's stop-and-send), otherwise sends at once.
    void requestSendNow(const QueuedMessage &item);
    // Sends a queued message now, stopping `stopping` first when given (the
    // stop-and-send confirmation's "停止并发送").
    void sendNow(const QueuedMessage &item, const std::optional<Job> &stopping);
    void removeQueued(const QueuedMessage &item);
    void takeBackQueued(const QueuedMessage &item);
    void resumeQueue();

    // ---- tail cards
    bool hasTailCards() const;
    std::optional<RunProgress> startingProgress() const;
    // The approval card's answer through the screen host's ApprovalResponder
    // (guard, signing of a high-risk allow, request, count): throws what the
    // card shows; applies the job the host returns.
    QCoro::Task<> respond(Job job, JobApproval approval, ApprovalReply reply);
    // The agent that asks, as the cards and the tail name it: the
    // conversation's short engine name for the current account and model.
    QString agentName() const;
    void acknowledge(const Job &job);
    // A withdrawn pending message back into the composer (or to the owner
    // for a conversation still starting).
    void
    restoreWithdrawn(const OutboxSender::Withdrawn &withdrawn,
                     const std::function<void(const OutboxSender::Withdrawn &)> &onStartingWithdrawn = {});

    // Continues an archived desktop conversation: its desktop permission mode
    // (fitted to the host's) is remembered for the next message and the
    // host restores the conversation; a failure goes to the action line.
    void performReopen();

    // ---- the options menu and the focus inbox
    // The inbox item of this conversation, if the inbox has one.
    std::optional<FocusInboxItem> focusItem() const;
    bool canResolveHere() const;
    // What the options menu is built from, as the screen stands now.
    conversationmenu::MenuInput menuInput() const;
    // Runs one focus-inbox operation with feedback: a transient failure
    // passes silently, any other shows in the action line.
    void setFocus(std::function<QCoro::Task<>()> operation);
    // "跟进" / "取消跟进", "标记完结" and "重新激活".
    void toggleFocusFollowed();
    void setFocusResolved(bool resolved);
    // The scope batch management opens with for this conversation.
    BatchSessionScope manageScope() const;

    // ---- handoff and chain mode
    // Hands the conversation to another account in one step and opens the
    // conversation that took over. Ends (without a message) when cancelled
    // or when this object goes away; after `HandoffTalk::settleDeadline` with
    // the timeout failure.
    QCoro::Task<> runSeamlessHandoff(QString targetAccountId, std::optional<QString> upToTurnId);
    void cancelHandoff();
    QCoro::Task<> toggleChainMode(bool enabled);

    // ---- reader
    void openResource(const QString &link);
    // The bytes of a file the transcript names: from this computer's disk
    // when the host is this computer and the path lies inside the working
    // folder (links followed), else from the host's `files`; none on failure.
    QCoro::Task<std::optional<QByteArray>> loadResourceData(QString path);
    // The reader callbacks wired to this screen, built once.
    const ReaderActions &readerActions();

    // The library and the focus inbox the actions go to (the context's, or
    // those of a screen without them).
    const std::shared_ptr<ConversationLibraryPort> &library() const { return m_library; }
    const std::shared_ptr<ConversationFocusPort> &focus() const { return m_focus; }

    // Tests: the task of the last operation started from a button or menu.
    int runningOperations() const;

signals:
    // An operation started from a button or menu has ended.
    void operationFinished();

private:
    // Declared first: the parts hold them, and their operations end into it.
    std::shared_ptr<ConversationLibraryPort> m_library;
    std::shared_ptr<ConversationFocusPort> m_focus;
    std::unique_ptr<ConversationOperations> m_operations;
    std::unique_ptr<ConversationQueueActions> m_queue;
    std::unique_ptr<ConversationTailActions> m_tail;
    std::unique_ptr<ConversationMenuActions> m_menu;
    std::unique_ptr<ConversationHandoffActions> m_handoff;
    std::unique_ptr<ConversationReader> m_reader;
};
