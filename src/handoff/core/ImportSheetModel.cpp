/*
 * Keeps the import sheet's lists, search text, selection and step, and hands the handoff itself to
 * m_handoff. loadSources() fills the lists from the workspace, picks a default, then merges the
 * host's reply and selects again so the target and request id follow the new lists. Selection
 * changes go through selectSource(), which renews the request id when the item or the target
 * changes. continueHandoff() turns the current selection into send and opening steps and awaits
 * the run, whose callbacks report back through changed() and opened().
 */
#include "handoff/core/ImportSheetModel.h"

#include "diagnostics/DiagnosticBreadcrumbs.h"
#include "diagnostics/FeatureLedger.h"
#include "handoff/core/HandoffTalk.h"
#include "host-client/HostClient.h"
#include "model/EngineStyle.h"
#include "platform/Haptics.h"

#include <QPointer>

ImportSheetModel::ImportSheetModel(std::shared_ptr<HandoffSheetEnvironment> environment, QObject *parent)
    : QObject(parent), m_env(std::move(environment))
{}

ImportSheetModel::~ImportSheetModel() = default;

QList<HandoffSourceSession> ImportSheetModel::filteredSessions() const
{
    return importsheet::filterSessions(m_sessions, m_searchText);
}

QList<HandoffSourceSession> ImportSheetModel::visibleSessions() const
{
    // mid() clips to the list, so fewer matches than sessionRowLimit are returned whole.
    return filteredSessions().mid(0, importsheet::sessionRowLimit);
}

QList<HandoffEmptyProject> ImportSheetModel::filteredEmptyProjects() const
{
    return importsheet::filterEmptyProjects(m_emptyProjects, m_searchText);
}

bool ImportSheetModel::showsNoMatch() const
{
    // Nothing counts as no match while the host's lists are still loading, even when both filtered
    // lists are empty.
    return !m_loading && filteredSessions().isEmpty() && filteredEmptyProjects().isEmpty();
}

std::optional<HandoffCandidateAccount> ImportSheetModel::selectedCandidate() const
{
    for (const HandoffCandidateAccount &candidate : m_candidates)
        if (candidate.accountId == m_selectedTargetAccountId)
            return candidate;
    return std::nullopt;
}

bool ImportSheetModel::isSelected(const HandoffItemSelection &item) const
{
    return m_selectedItem && *m_selectedItem == item;
}

QString ImportSheetModel::sourceName() const
{
    return m_selectedItem ? EngineStyle(importsheet::engineOf(*m_selectedItem)).name : QStringLiteral("CLI");
}

QString ImportSheetModel::targetName() const
{
    const std::optional<HandoffCandidateAccount> candidate = selectedCandidate();
    return candidate ? handoffParticipant(candidate->label, candidate->engine) : QStringLiteral("CLI");
}

QString ImportSheetModel::targetProductName() const
{
    const std::optional<HandoffCandidateAccount> candidate = selectedCandidate();
    return candidate ? AgentNames::product(candidate->engine) : QStringLiteral("CLI");
}

bool ImportSheetModel::canContinue() const
{
    return m_selectedItem && !m_selectedTargetAccountId.isEmpty() && !m_handoff.submitting();
}

void ImportSheetModel::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    emit changed();
}

void ImportSheetModel::tapSource(const HandoffItemSelection &item)
{
    if (!isSelected(item))
        Haptics::play(HapticKind::selection);
    selectSource(item, importsheet::accountIdOf(item));
}

void ImportSheetModel::selectSource(const HandoffItemSelection &item, const QString &sourceAccountId)
{
    // The request id stays the same only while both the item and the target stay the same;
    // changing both renews it twice, which still ends with a fresh id.
    const bool itemChanged = !isSelected(item);
    m_selectedItem = item;
    if (itemChanged)
        m_handoff.renewRequestId();
    // The target is worked out again on every selection, even of the same item, because the
    // candidate list may have changed since.
    const QString target = importsheet::targetFor(m_candidates, m_selectedTargetAccountId, sourceAccountId);
    if (target != m_selectedTargetAccountId) {
        m_selectedTargetAccountId = target;
        m_handoff.renewRequestId();
    }
    emit changed();
}

void ImportSheetModel::autoSelectDefault()
{
    // An existing selection, whether the user's or an earlier default, is never replaced.
    if (m_selectedItem)
        return;
    const std::optional<QString> requested = m_env->requestedSessionID();
    // The requested session wins only if it is in the current list; otherwise the first
    // conversation, then the first empty project, and nothing when both are empty.
    if (requested)
        for (const HandoffSourceSession &session : m_sessions)
            if (session.id == *requested) {
                selectSource(session, session.accountId);
                return;
            }
    if (!m_sessions.isEmpty())
        selectSource(m_sessions.first(), m_sessions.first().accountId);
    else if (!m_emptyProjects.isEmpty())
        selectSource(m_emptyProjects.first(), m_emptyProjects.first().accountId);
}

void ImportSheetModel::setSelectedTargetAccountId(const QString &accountId)
{
    // Emits only when choose() reports a change; tapCandidate() below goes through tap() instead,
    // the path for user taps.
    if (m_handoff.choose(m_selectedTargetAccountId, accountId))
        emit changed();
}

void ImportSheetModel::tapCandidate(const QString &accountId)
{
    if (m_handoff.tap(m_selectedTargetAccountId, accountId))
        emit changed();
}

void ImportSheetModel::setStep(Step step)
{
    if (step == m_step)
        return;
    m_step = step;
    emit stepChanged();
    emit changed();
}

void ImportSheetModel::showStepOne()
{
    if (!m_handoff.submitting())
        setStep(Step::selectConversation);
}

void ImportSheetModel::showStepTwo()
{
    if (m_selectedItem && !m_handoff.submitting())
        setStep(Step::selectCLI);
}

void ImportSheetModel::next()
{
    // Unlike showStepTwo(), this does not check for a running handoff.
    if (m_selectedItem)
        setStep(Step::selectCLI);
}

QCoro::Task<> ImportSheetModel::loadSources()
{
    // The model may be destroyed while the host request is pending, so self is checked after the
    // await.
    QPointer<ImportSheetModel> self(this);
    const std::optional<Account> current = m_env->account();
    const QList<Account> accounts = m_env->accounts();
    // The local lists only fill empty members, so a later reload does not replace lists the host
    // already supplied.
    if (m_sessions.isEmpty())
        m_sessions = importsheet::localSessions(m_env->sessions(), accounts, current);
    if (m_emptyProjects.isEmpty())
        m_emptyProjects = importsheet::localEmptyProjects(m_env->projects(), accounts, current);
    if (m_candidates.isEmpty())
        m_candidates = importsheet::localCandidates(accounts, current);
    // Selecting before the request gives step one a choice at once.
    autoSelectDefault();
    m_loading = true;
    emit changed();
    const HostClient client(m_env->host().pairing, m_env->relay());
    const std::optional<QString> accountId = current ? std::optional<QString>(current->id) : std::nullopt;
    try {
        auto asking = HandoffTalk::handoffSources(client, accountId);
        const HandoffSourcesResponse reply = co_await std::move(asking);
        if (!self)
            co_return;
        // Without a current account every owner is kept; with one, only that account's items are
        // kept.
        const auto ours = [&](const QString &owner) { return !current || owner == current->id; };
        // An absent or empty candidate list keeps the previous candidates.
        if (reply.candidates && !reply.candidates->isEmpty())
            m_candidates = *reply.candidates;
        if (reply.sessions) {
            QList<HandoffSourceSession> kept;
            for (const HandoffSourceSession &session : *reply.sessions)
                if (ours(session.accountId))
                    kept.append(session);
            // A host list with none of ours keeps the local sessions; otherwise the selected
            // conversation is swapped for its counterpart in the new list when refreshedSelection
            // finds one.
            if (!kept.isEmpty()) {
                m_sessions = kept;
                if (m_selectedItem)
                    if (const auto *chosen = std::get_if<HandoffSourceSession>(&*m_selectedItem))
                        if (const auto fresh = importsheet::refreshedSelection(kept, *chosen))
                            m_selectedItem = *fresh;
            }
        }
        if (reply.emptyProjects) {
            QList<HandoffEmptyProject> kept;
            for (const HandoffEmptyProject &project : *reply.emptyProjects)
                if (ours(project.accountId))
                    kept.append(project);
            // Projects are replaced only by a non-empty list or when there were none: 2 local and
            // 0 from the host keeps the 2, while 0 local and 0 from the host stays empty.
            if (!kept.isEmpty() || m_emptyProjects.isEmpty())
                m_emptyProjects = kept;
        }
        // Picks a default if the first pass had nothing, then selects the current item again so
        // its target is worked out against the host's candidates.
        autoSelectDefault();
        if (m_selectedItem) {
            const HandoffItemSelection chosen = *m_selectedItem;
            selectSource(chosen, importsheet::accountIdOf(chosen));
        }
    } catch (...) {
        // The local lists stand: a host that cannot list its sources is no
        // reason to interrupt the choice.
        if (!self)
            co_return;
    }
    // Reached after a success and after a failed request alike, so loading ends whenever the model
    // still exists.
    m_loading = false;
    emit changed();
}

void ImportSheetModel::stop()
{
    if (m_handoff.stop())
        emit changed();
}

QCoro::Task<> ImportSheetModel::continueHandoff()
{
    if (m_handoff.submitting() || !m_selectedItem || m_selectedTargetAccountId.isEmpty())
        co_return;
    m_error.reset();
    const HandoffItemSelection source = *m_selectedItem;
    const auto *conversation = std::get_if<HandoffSourceSession>(&source);
    const QString target = m_selectedTargetAccountId;
    const std::optional<QString> sourceCwd = importsheet::cwdOf(source);
    // Counted once per attempt, before anything is sent.
    FeatureLedger::shared().increment(QStringLiteral("union_relay_talk"), 1);
    DiagnosticBreadcrumbs::shared().record(QStringLiteral("union"), QStringLiteral("union_relay_talk"), {},
                                           QStringLiteral("union"));
    HandoffRun::Steps steps;
    if (conversation) {
        // The permission mode and request id are read now; the whole conversation is sent, with no
        // turn limit and no next instruction.
        steps.send = [chosen = *conversation, target, permissionMode = m_env->permissionModeFor(target),
                      requestId = m_handoff.requestId()](const HostClient &client) {
            return HandoffTalk::seamless(client, chosen.accountId, chosen.id, target, std::nullopt,
                                         std::nullopt, chosen.cwd, permissionMode, requestId);
        };
    } else {
        // An empty project has nothing to hand over: the host answers with
        // the project already opened for the target.
        steps.send = [target, cwd = sourceCwd.value_or(QString())](const HostClient &client) {
            return HandoffTalk::handoffProject(client, target, cwd);
        };
        // The project reply is final, so no settle wait is asked for.
        steps.sendSettles = true;
    }
    steps.opening = [isConversation = conversation != nullptr, sourceCwd,
                     title = importsheet::titleOf(source)](const HandoffSubmitResponse &settled) {
        // A project opens no session; the reply's cwd is preferred, else the source's.
        return HandoffRunOpening{isConversation ? settled.targetSession() : std::nullopt,
                                 settled.targetAccountId, settled.cwd ? settled.cwd : sourceCwd, title};
    };
    steps.target = target;
    steps.agent = targetProductName();
    steps.changed = [this] { emit changed(); };
    steps.showLine = [this](const QString &line) { m_error = line; };
    steps.opened = [this] { emit opened(); };
    // Only a conversation can look long; an empty project never does.
    const bool looksLong = conversation && handoffLooksLong(conversation->userTurns);
    auto handingOff = m_handoff.run(this, m_env, looksLong, std::move(steps));
    co_await std::move(handingOff);
}
