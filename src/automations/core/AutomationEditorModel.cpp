/*
 * Drives one automation editor. prepare builds the starting draft once and loads the models of the
 * chosen account. The setters replace the draft and emit changed. save validates the draft, asks
 * for full-access consent when needed and sends the body to the host. Model loads and saves are
 * coroutines guarded by a QPointer, so they stop quietly if the editor is destroyed mid-request.
 * m_modelGeneration is bumped by each new load, by finish and by the destructor, so only the
 * latest load of a live editor writes m_models.
 */
#include "automations/core/AutomationEditorModel.h"

#include "automations/core/AutomationListModel.h"
#include "feedback/FriendlyError.h"
#include "host-client/HostClient.h"
#include "library/core/ConversationLibrary.h"
#include "outbox/HapticOperation.h"
#include "workspace/Workspace.h"

AutomationEditorModel::AutomationEditorModel(Workspace &workspace, ConversationLibrary &library,
                                             SavedHost host, std::optional<ScheduledTask> task,
                                             QList<AutomationAccount> hostAccounts,
                                             std::optional<QString> hostTimeZone, Presenter presenter,
                                             QObject *parent)
    : QObject(parent), m_workspace(workspace), m_library(library), m_host(std::move(host)),
      m_task(std::move(task)), m_hostAccounts(std::move(hostAccounts)),
      m_hostTimeZone(std::move(hostTimeZone)), m_presenter(std::move(presenter))
{}

AutomationEditorModel::~AutomationEditorModel()
{
    // Makes any model load still in flight stale, so it cannot write into a dying editor.
    ++m_modelGeneration;
}

std::shared_ptr<RelayTransport> AutomationEditorModel::relay() const
{
    return m_workspace.relay();
}

AutomationEditorContext AutomationEditorModel::context() const
{
    AutomationEditorContext context;
    // Built afresh on each call, with the CLI accounts first, then the API services. Every rule
    // therefore sees the workspace's current accounts.
    context.pool = m_workspace.cliAccounts() + m_workspace.apiServices();
    context.hostAccounts = m_hostAccounts;
    context.info = m_workspace.info();
    context.task = m_task;
    context.experimental = AutomationListModel::experimental();
    return context;
}

QList<PermissionMode> AutomationEditorModel::offeredModes() const
{
    const AutomationEditorContext rules = context();
    const auto chosen = rules.account(m_draft.accountId);
    // Empty when the draft's account is not in the pool, for example before one is chosen.
    return chosen ? rules.offeredModes(*chosen) : QList<PermissionMode>{};
}

QStringList AutomationEditorModel::recentFolders() const
{
    QStringList out;
    for (const ProjectGroup &group : m_library.projects())
        if (group.location.startsWith(u'/'))
            out.append(group.location);
    return out;
}

void AutomationEditorModel::prepare()
{
    if (m_prepared)
        return;
    m_prepared = true;
    const AutomationDraft before = m_draft;
    // `before` is a default draft, so for a new task the account, folder and mode comparisons
    // below detect what prepared() filled in. For a stored task, fromTask's account differs from
    // the empty default, so its mode is also fitted to what the account now offers.
    AutomationDraft next = automationeditor::prepared(context(), m_hostTimeZone, m_workspace.account());
    // The change handlers run for what preparation changed, as for any edit.
    if (next.accountId != before.accountId)
        automationeditor::fitToAccount(next, context(), m_models);
    // Any change of folder or mode drops a consent given for the old values, as setCwd and
    // setPermissionMode do.
    if (next.cwd != before.cwd || next.permissionMode != before.permissionMode)
        next.consented = false;
    m_draft = std::move(next);
    emit changed();
    // Runs only after m_draft holds the prepared account, because loadModels reads the account id
    // from the draft.
    loadModels();
}

void AutomationEditorModel::setDraft(AutomationDraft draft)
{
    // Equal drafts emit nothing, so repeated writes of the same value do not cause redundant
    // redraws.
    if (draft == m_draft)
        return;
    m_draft = std::move(draft);
    emit changed();
}

void AutomationEditorModel::setTitle(const QString &title)
{
    AutomationDraft next = m_draft;
    next.title = title;
    setDraft(std::move(next));
}

void AutomationEditorModel::setPrompt(const QString &prompt)
{
    AutomationDraft next = m_draft;
    next.prompt = prompt;
    setDraft(std::move(next));
}

void AutomationEditorModel::setAccountId(const QString &id)
{
    if (id == m_draft.accountId)
        return;
    AutomationDraft next = m_draft;
    next.accountId = id;
    // This setter does not use setDraft because a new account must always refit the mode, reset
    // consent, drop unlisted models and start a new model load.
    automationeditor::fitToAccount(next, context(), m_models);
    m_draft = std::move(next);
    emit changed();
    loadModels();
}

void AutomationEditorModel::setCwd(const QString &cwd)
{
    if (cwd == m_draft.cwd)
        return;
    AutomationDraft next = m_draft;
    next.cwd = cwd;
    next.consented = false;
    setDraft(std::move(next));
}

void AutomationEditorModel::setModel(const std::optional<QString> &model)
{
    AutomationDraft next = m_draft;
    // An empty name is stored as no model, so the draft's equality and body() see one form of
    // "none".
    next.model = model && !model->isEmpty() ? model : std::nullopt;
    setDraft(std::move(next));
}

void AutomationEditorModel::setPermissionMode(PermissionMode mode)
{
    if (mode == m_draft.permissionMode)
        return;
    AutomationDraft next = m_draft;
    next.permissionMode = mode;
    // A consent covers one mode, so changing mode requires confirming again.
    next.consented = false;
    setDraft(std::move(next));
}

void AutomationEditorModel::setKind(AutomationKind kind)
{
    AutomationDraft next = m_draft;
    next.kind = kind;
    setDraft(std::move(next));
}

void AutomationEditorModel::setTime(const QString &time)
{
    AutomationDraft next = m_draft;
    next.time = time;
    setDraft(std::move(next));
}

void AutomationEditorModel::setDate(const QString &date)
{
    AutomationDraft next = m_draft;
    next.date = date;
    setDraft(std::move(next));
}

void AutomationEditorModel::setMaxRuntimeMinutes(int minutes)
{
    AutomationDraft next = m_draft;
    next.maxRuntimeMinutes = minutes;
    setDraft(std::move(next));
}

void AutomationEditorModel::setDailyRunCap(int cap)
{
    AutomationDraft next = m_draft;
    next.dailyRunCap = cap;
    setDraft(std::move(next));
}

QCoro::Task<> AutomationEditorModel::loadModels()
{
    QPointer<AutomationEditorModel> self(this);
    // A newer load, or the editor's end, makes this one stale.
    const int generation = ++m_modelGeneration;
    const QString account = m_draft.accountId;
    // With no account there is nothing to ask the host for. The list is cleared at once and still
    // counts as a finished load.
    if (account.isEmpty()) {
        m_models.clear();
        ++m_finishedModelLoads;
        emit changed();
        co_return;
    }
    QList<ModelChoice> loaded;
    try {
        HostClient::Options options;
        options.query.append(QueryItem{QStringLiteral("account"), account});
        QStringList path;
        path.append(QStringLiteral("models"));
        const HostReply reply =
            co_await HostClient(m_host.pairing, m_workspace.relay()).request(path, options);
        // A null body is no catalogue at all.
        if (reply.body.trimmed() != "null")
            loaded = HostClient::decodeReply<ModelCatalog>(reply.body).models;
    } catch (...) {
        // A list that cannot be read hides the picker; nothing is said.
    }
    // A stale or orphaned load changes nothing, not even the finished-load count.
    if (!self || generation != m_modelGeneration)
        co_return;
    // When the request failed, `loaded` is still empty, so a failure clears the previous account's
    // models.
    m_models = std::move(loaded);
    ++m_finishedModelLoads;
    emit changed();
}

void AutomationEditorModel::save()
{
    if (const auto problem = m_draft.problem()) {
        m_error = problem;
        emit changed();
        return;
    }
    // The save stops here until the consent dialog calls confirmConsent, which sets `consented`
    // and comes back through this method.
    if (m_draft.needsConsent(m_task)) {
        emit consentRequested();
        return;
    }
    m_saving = true;
    m_error.reset();
    emit changed();
    const QJsonObject body = m_draft.body(isAPI(), m_task);
    // An edited task sends its id and reports created as false. A new task sends no id and reports
    // true.
    saveTask(body, m_task ? std::optional(m_task->id) : std::nullopt, !m_task);
}

void AutomationEditorModel::confirmConsent()
{
    AutomationDraft next = m_draft;
    next.consented = true;
    // Written directly rather than through setDraft, so no changed signal fires before save()
    // emits its own.
    m_draft = std::move(next);
    save();
}

QCoro::Task<> AutomationEditorModel::saveTask(QJsonObject body, std::optional<QString> id, bool creating)
{
    QPointer<AutomationEditorModel> self(this);
    const HapticOperation feedback;
    // The request runs to its end even when the editor is gone; the
    // presenter then only reloads.
    const Presenter presenter = m_presenter;
    try {
        co_await HostClient(m_host.pairing, m_workspace.relay())
            .saveAutomation(std::move(body), std::move(id));
    } catch (...) {
        const auto error = std::current_exception();
        feedback.fail(error);
        // If the editor is gone, only the haptic failure is reported.
        if (!self)
            co_return;
        m_error = FriendlyError::message(error);
        m_saving = false;
        emit changed();
        co_return;
    }
    feedback.finish(HapticKind::selection);
    // When the editor is gone or already finished, for example by Cancel, the presenter only
    // reloads and done is not called a second time.
    if (!self || m_finished) {
        if (presenter.reload)
            presenter.reload();
        if (self) {
            m_saving = false;
            emit changed();
        }
        co_return;
    }
    // finish may run the presenter's done, which can destroy this editor, so `self` is checked
    // again before any member is touched.
    finish(creating);
    if (!self)
        co_return;
    m_saving = false;
    emit changed();
}

void AutomationEditorModel::cancel()
{
    finish(false);
}

void AutomationEditorModel::finish(bool created)
{
    // Guarantees at most one done call, whether Cancel or a finished save comes first.
    if (m_finished)
        return;
    m_finished = true;
    // Drops any model load still running once the editor has finished.
    ++m_modelGeneration;
    if (m_presenter.done)
        m_presenter.done(created);
}
