#include "conversation/core/ConversationActions.h"

#include "conversation/core/BatchSelection.h"
#include "conversation/core/ConversationHandoffActions.h"
#include "conversation/core/ConversationMenuActions.h"
#include "conversation/core/ConversationQueueActions.h"
#include "conversation/core/ConversationReader.h"
#include "conversation/core/ConversationScreenState.h"
#include "conversation/core/ConversationSync.h"
#include "conversation/core/ConversationTailActions.h"
#include "conversation/core/detail/ConversationOperations.h"
#include "handoff/core/HandoffTargets.h"
#include "platform/Defaults.h"
#include "runs/core/RunProgress.h"
#include "workspace/Workspace.h"

#include <QPointer>

ConversationActionContext ConversationActionContext::of(Workspace &workspace)
{
    ConversationActionContext context;
    QPointer<Workspace> held(&workspace);
    context.account = [held]() -> std::optional<Account> { return held ? held->account() : std::nullopt; };
    context.accounts = [held] { return held ? held->accounts() : QList<Account>{}; };
    context.info = [held]() -> std::optional<HostInfo> { return held ? held->info() : std::nullopt; };
    context.permissionMode = [held](const QString &engine) {
        return held ? permissionmode::rawValue(held->permissionMode(engine, std::nullopt))
                    : QStringLiteral("default");
    };
    context.accountPermissionMode = [held](const QString &account) {
        return held ? held->permissionMode(account) : QStringLiteral("default");
    };
    context.modelSelection = [held]() -> std::optional<ModelSelection> {
        return held ? held->modelSelection() : std::nullopt;
    };
    context.selection = ApprovalResponder::selectionOf(workspace);
    context.runningSend = [] {
        return Defaults::shared()
            .string(QStringLiteral("app.runningSend"))
            .value_or(QStringLiteral("wait"));
    };
    context.handoffTargets = [held](const std::optional<QString> &excluding) {
        return held ? ::handoffTargets(held->accounts(), excluding) : QList<HandoffTarget>{};
    };
    context.openHandedOff = [held](std::optional<QString> session, QString account,
                                   std::optional<QString> cwd,
                                   std::optional<QString> title) -> QCoro::Task<> {
        if (!held || !held->selected())
            co_return;
        co_await held->openHandedOffSession(session, account, cwd, title, *held->selected());
    };
    context.supportsUnionFocus = [held] { return held && held->hasFocusInbox(); };
    context.focusItems = [held] {
        return held && held->focus() ? held->focus()->items : QList<FocusInboxItem>{};
    };
    context.markFocus = [held](QString mark, bool on, Conversation session) -> QCoro::Task<> {
        if (!held)
            co_return;
        if (mark == u"follow")
            co_await held->setFocusFollowed(on, std::move(session));
        else
            co_await held->setFocusResolved(on, std::move(session));
    };
    context.supportedPermissionModes = [held](const std::optional<QString> &engine) {
        return held ? held->supportedPermissionModes(engine, std::nullopt) : QList<PermissionMode>{};
    };
    context.rememberPermissionMode = [held](PermissionMode mode) {
        if (held)
            held->rememberPermissionMode(mode);
    };
    context.organize = [held](LibraryChoice choice, SavedHost host) -> QCoro::Task<> {
        if (!held)
            co_return;
        const std::optional<QString> noTitle;
        co_await held->organize(std::move(choice), noTitle, std::move(host));
    };
    context.batchScope = [held](const QString &sessionID) {
        if (held) {
            for (const ProjectGroup &group : held->projects())
                for (const Conversation &member : group.sessions)
                    if (member.id == sessionID)
                        return BatchSessionScope::project(group);
        }
        return BatchSessionScope::all();
    };
    return context;
}

ConversationSending::Context ConversationActionContext::sending() const
{
    return ConversationSending::Context{isCurrent, account, info, permissionMode, modelSelection, runningSend};
}

ConversationActions::ConversationActions(ConversationSync &sync, ConversationActionContext context, QObject *parent)
    : QObject(parent), m_operations(std::make_unique<ConversationOperations>())
{
    ConversationActionContext &c = context;
    if (!c.isCurrent)
        c.isCurrent = [&sync] { return sync.isCurrent(); };
    if (!c.account)
        c.account = [] { return std::optional<Account>(); };
    if (!c.accounts)
        c.accounts = [] { return QList<Account>{}; };
    if (!c.info)
        c.info = [] { return std::optional<HostInfo>(); };
    if (!c.permissionMode)
        c.permissionMode = [](const QString &) { return QStringLiteral("default"); };
    if (!c.accountPermissionMode)
        c.accountPermissionMode = [](const QString &) { return QStringLiteral("default"); };
    if (!c.modelSelection)
        c.modelSelection = [] { return std::optional<ModelSelection>(); };
    if (!c.runningSend)
        c.runningSend = [] { return QStringLiteral("wait"); };
    if (!c.handoffTargets)
        c.handoffTargets = [](const std::optional<QString> &) { return QList<HandoffTarget>{}; };
    const ReaderActions::Opener opener = sync.state().inputs().openWithSystem;
    if (!c.openWithSystem)
        c.openWithSystem = [opener](const QUrl &url) { openReadingURL(url, opener); };
    if (!c.supportsUnionFocus)
        c.supportsUnionFocus = [] { return false; };
    if (!c.focusItems)
        c.focusItems = [] { return QList<FocusInboxItem>{}; };
    if (!c.markFocus)
        c.markFocus = [](QString, bool, Conversation) -> QCoro::Task<> { co_return; };
    if (!c.supportedPermissionModes)
        c.supportedPermissionModes = [](const std::optional<QString> &) { return QList<PermissionMode>{}; };
    if (!c.rememberPermissionMode)
        c.rememberPermissionMode = [](PermissionMode) {};
    if (!c.organize)
        c.organize = [](LibraryChoice, SavedHost) -> QCoro::Task<> { co_return; };
    if (!c.batchScope)
        c.batchScope = [](const QString &) { return BatchSessionScope::all(); };

    connect(m_operations.get(), &ConversationOperations::finished, this, &ConversationActions::operationFinished);
    m_queue = std::make_unique<ConversationQueueActions>(sync, ConversationQueueActions::Context{c.account, c.info},
                                                   *m_operations);
    m_tail = std::make_unique<ConversationTailActions>(
        sync,
        ConversationTailActions::Context{c.account, c.accounts, c.modelSelection, c.selection,
                                   c.supportedPermissionModes, c.rememberPermissionMode, c.organize},
        *m_operations);
    m_menu = std::make_unique<ConversationMenuActions>(sync,
                                                 ConversationMenuActions::Context{c.supportsUnionFocus,
                                                                            c.focusItems, c.markFocus,
                                                                            c.handoffTargets, c.batchScope},
                                                 *m_operations);
    m_handoff = std::make_unique<ConversationHandoffActions>(
        sync,
        ConversationHandoffActions::Context{c.account, c.handoffTargets, c.accountPermissionMode, c.openHandedOff});
    m_reader = std::make_unique<ConversationReader>(
        sync, ConversationReader::Context{c.account, c.handoffTargets, c.openWithSystem, opener}, *m_handoff);
}

ConversationActions::~ConversationActions()
{
    cancelHandoff();
}

int ConversationActions::runningOperations() const
{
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

const ReaderActions &ConversationActions::readerActions()
{
    return m_reader->readerActions();
}
