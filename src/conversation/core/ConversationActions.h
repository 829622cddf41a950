#pragma once

#include "approvals/core/ApprovalResponder.h"
#include "conversation/core/ConversationCardRules.h"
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
#include "workspace/LibraryChoice.h"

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
class Workspace;
struct RunProgress;

// What the actions read of the world around the screen. `of(workspace)`
// answers everything from the workspace; tests give their own.
struct ConversationActionContext
{
    // The workspace's selected host is the screen's and its current
    // account the conversation's. Empty: the screen's own guard (its sync's),
    // which is what the window's screens use.
    std::function<bool()> isCurrent;
    std::function<std::optional<Account>()> account;
    // Every account of the host, so that a conversation of an account that is
    // not the selected one is still named after its own agent.
    std::function<QList<Account>()> accounts;
    std::function<std::optional<HostInfo>()> info;
    // The raw permission mode for an engine (the conversation's own).
    std::function<QString(const QString &engine)> permissionMode;
    // The raw remembered mode of one account (a handoff's target).
    std::function<QString(const QString &accountId)> accountPermissionMode;
    std::function<std::optional<ModelSelection>()> modelSelection;
    // The running-send preference: "interject" or "wait".
    std::function<QString()> runningSend;
    std::function<QList<HandoffTarget>(const std::optional<QString> &excluding)> handoffTargets;
    // What an approval's answer is guarded and signed by: the workspace's
    // selected host, current account and host information. Every answer
    // goes through the one ApprovalResponder of the screen's host; without a
    // selection it refuses them all, never answering unguarded or unsigned.
    ApprovalResponder::SelectionSource selection;
    // Opens the conversation a handoff produced.
    std::function<QCoro::Task<>(std::optional<QString> session, QString account, std::optional<QString> cwd,
                                std::optional<QString> title)>
        openHandedOff;
    // Opens a mailto: or tel: link with the system. Empty: the screen's
    // inputs' opener takes it.
    std::function<void(const QUrl &)> openWithSystem;
    // The focus inbox: whether the host offers it, its items, and a mark
    // ("follow" or "resolve", on or off) posted for one conversation.
    std::function<bool()> supportsUnionFocus;
    std::function<QList<FocusInboxItem>()> focusItems;
    std::function<QCoro::Task<>(QString mark, bool on, Conversation session)> markFocus;
    // Permission modes of an engine on this host (no account), and the one
    // remembered for the next message.
    std::function<QList<PermissionMode>(const std::optional<QString> &engine)> supportedPermissionModes;
    std::function<void(PermissionMode)> rememberPermissionMode;
    // A library action on the host (the reopen's restore).
    std::function<QCoro::Task<>(LibraryChoice choice, SavedHost host)> organize;
    // The batch scope that holds a conversation: its project, else all.
    std::function<BatchSessionScope(const QString &sessionID)> batchScope;

    static ConversationActionContext of(Workspace &workspace);
    // What the screen's sending reads of it.
    ConversationSending::Context sending() const;
};

// What the thread screen does when the user acts on the conversation beyond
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

    // Tests: the task of the last operation started from a button or menu.
    int runningOperations() const;

signals:
    // An operation started from a button or menu has ended.
    void operationFinished();

private:
    // Declared first: the parts hold it, and their operations end into it.
    std::unique_ptr<ConversationOperations> m_operations;
    std::unique_ptr<ConversationQueueActions> m_queue;
    std::unique_ptr<ConversationTailActions> m_tail;
    std::unique_ptr<ConversationMenuActions> m_menu;
    std::unique_ptr<ConversationHandoffActions> m_handoff;
    std::unique_ptr<ConversationReader> m_reader;
};
