/*
 * Gathers the conversation screen's non-sending actions behind one object that forwards each call
 * to a part: queue, tail cards, options menu, handoff or reader. The constructor fills in missing
 * library and focus ports with default-constructed ones and picks the system opener. It creates
 * one ConversationOperations shared by the queue, tail and menu parts, and relays its finished
 * signal as operationFinished. The reader is built last because it holds a reference to the
 * handoff part. Destruction cancels any handoff before the parts go away.
 */
#include "conversation/core/ConversationActions.h"

#include "conversation/core/ConversationHandoffActions.h"
#include "conversation/core/ConversationMenuActions.h"
#include "conversation/core/ConversationQueueActions.h"
#include "conversation/core/ConversationReader.h"
#include "conversation/core/ConversationScreenState.h"
#include "conversation/core/ConversationSync.h"
#include "conversation/core/ConversationTailActions.h"
#include "conversation/core/detail/ConversationOperations.h"
#include "library/core/BatchSelection.h"
#include "runs/core/RunProgress.h"

#include <QPointer>

// Members initialise in declaration order, so both ports and the operations object exist before
// the body hands them to the parts; an empty port in the context is replaced by a fresh
// default-constructed one.
ConversationActions::ConversationActions(ConversationSync &sync, ConversationActionContext context,
                                         QObject *parent)
    : QObject(parent),
      m_library(context.library ? std::move(context.library) : std::make_shared<ConversationLibraryPort>()),
      m_focus(context.focus ? std::move(context.focus) : std::make_shared<ConversationFocusPort>()),
      m_operations(std::make_unique<ConversationOperations>())
{
    // The opener is copied once from the sync's state inputs. The fallback lambda captures that
    // copy by value, so it keeps using the opener as it was at construction.
    const ReaderActions::Opener opener = sync.state().inputs().openWithSystem;
    std::function<void(const QUrl &)> openWithSystem = context.openWithSystem;
    if (!openWithSystem)
        openWithSystem = [opener](const QUrl &url) { openReadingURL(url, opener); };

    // Connected with this object as context before any part can start an operation, so no finished
    // signal is missed, and the relay ends when this object is destroyed.
    connect(m_operations.get(), &ConversationOperations::finished, this, &ConversationActions::operationFinished);
    // The queue, tail and menu parts take the operations object by reference. They are declared
    // after it, so they are destroyed first and the reference stays valid while they tear down.
    m_queue = std::make_unique<ConversationQueueActions>(sync, *m_operations);
    m_tail = std::make_unique<ConversationTailActions>(sync, m_library, *m_operations);
    m_menu = std::make_unique<ConversationMenuActions>(sync, m_focus, m_library, *m_operations);
    m_handoff = std::make_unique<ConversationHandoffActions>(sync);
    // The reader keeps a reference to the handoff part, which must already exist; m_handoff is
    // declared before m_reader, so it also outlives the reader.
    m_reader = std::make_unique<ConversationReader>(sync, std::move(openWithSystem), opener, *m_handoff);
}

ConversationActions::~ConversationActions()
{
    // Runs in the destructor body, before any member is destroyed, so the handoff part is still
    // alive when told to cancel.
    cancelHandoff();
}

int ConversationActions::runningOperations() const
{
    // Counted on the shared operations object, so it covers operations started by the queue, tail
    // and menu parts alike.
    return m_operations->running();
}

// ---- the host queue

bool ConversationActions::canSendNow() const
{
    return m_queue->canSendNow();
}

void ConversationActions::requestSendNow(const QueuedMessage &item)
{
    m_queue->requestSendNow(item);
}

void ConversationActions::sendNow(const QueuedMessage &item, const std::optional<Job> &stopping)
{
    m_queue->sendNow(item, stopping);
}

void ConversationActions::removeQueued(const QueuedMessage &item)
{
    m_queue->removeQueued(item);
}

void ConversationActions::takeBackQueued(const QueuedMessage &item)
{
    m_queue->takeBackQueued(item);
}

void ConversationActions::resumeQueue()
{
    m_queue->resumeQueue();
}

// ---- tail cards

bool ConversationActions::hasTailCards() const
{
    return m_tail->hasTailCards();
}

std::optional<RunProgress> ConversationActions::startingProgress() const
{
    return m_tail->startingProgress();
}

QCoro::Task<> ConversationActions::respond(Job job, JobApproval approval, ApprovalReply reply)
{
    // The tail part's task is returned unawaited; the caller drives it, and the by-value arguments
    // are moved into it.
    return m_tail->respond(std::move(job), std::move(approval), std::move(reply));
}

QString ConversationActions::agentName() const
{
    return m_tail->agentName();
}

void ConversationActions::acknowledge(const Job &job)
{
    m_tail->acknowledge(job);
}

void ConversationActions::restoreWithdrawn(
    const OutboxSender::Withdrawn &withdrawn,
    const std::function<void(const OutboxSender::Withdrawn &)> &onStartingWithdrawn)
{
    m_tail->restoreWithdrawn(withdrawn, onStartingWithdrawn);
}

void ConversationActions::performReopen()
{
    m_tail->performReopen();
}

// ---- the options menu and the focus inbox

std::optional<FocusInboxItem> ConversationActions::focusItem() const
{
    return m_menu->focusItem();
}

bool ConversationActions::canResolveHere() const
{
    return m_menu->canResolveHere();
}

conversationmenu::MenuInput ConversationActions::menuInput() const
{
    return m_menu->menuInput();
}

void ConversationActions::setFocus(std::function<QCoro::Task<>()> operation)
{
    m_menu->setFocus(std::move(operation));
}

void ConversationActions::toggleFocusFollowed()
{
    m_menu->toggleFocusFollowed();
}

void ConversationActions::setFocusResolved(bool resolved)
{
    m_menu->setFocusResolved(resolved);
}

BatchSessionScope ConversationActions::manageScope() const
{
    return m_menu->manageScope();
}

// ---- handoff and chain mode

QCoro::Task<> ConversationActions::runSeamlessHandoff(QString targetAccountId, std::optional<QString> upToTurnId)
{
    // The handoff part's task is returned as is; cancelHandoff or this object's destruction ends
    // it.
    return m_handoff->runSeamlessHandoff(std::move(targetAccountId), std::move(upToTurnId));
}

void ConversationActions::cancelHandoff()
{
    m_handoff->cancelHandoff();
}

QCoro::Task<> ConversationActions::toggleChainMode(bool enabled)
{
    return m_handoff->toggleChainMode(enabled);
}

// ---- reader

void ConversationActions::openResource(const QString &link)
{
    m_reader->openResource(link);
}

QCoro::Task<std::optional<QByteArray>> ConversationActions::loadResourceData(QString path)
{
    return m_reader->loadResourceData(std::move(path));
}

// The reference points into the reader part and stays valid only while this object lives.
const ReaderActions &ConversationActions::readerActions()
{
    return m_reader->readerActions();
}
