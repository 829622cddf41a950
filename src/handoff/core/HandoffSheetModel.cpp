/*
 * Drives the handoff sheet in three stages. `seed` fills the target, brief and instruction from
 * local data. `prepare` swaps in the host's checkpoint brief, candidates and working folder when
 * they arrive, but keeps a brief the user is editing. `submit` turns the current state into a
 * request body and gives it to the `HandoffRun`, which owns the submitting, phase and failure
 * state. Setters emit `changed` only on a real change.
 */
#include "handoff/core/HandoffSheetModel.h"

#include "diagnostics/DiagnosticBreadcrumbs.h"
#include "diagnostics/FeatureLedger.h"
#include "handoff/core/HandoffSheetRules.h"
#include "handoff/core/HandoffTalk.h"
#include "host-client/HostClient.h"
#include "text/Localization.h"

#include <QPointer>

HandoffSheetModel::HandoffSheetModel(std::shared_ptr<HandoffSheetEnvironment> environment,
                                     Conversation session, QString initialDraft,
                                     std::optional<QString> upToTurnId, QObject *parent)
    : QObject(parent), m_env(std::move(environment)), m_session(std::move(session)),
      m_initialDraft(std::move(initialDraft)), m_upToTurnId(std::move(upToTurnId))
{}

HandoffSheetModel::~HandoffSheetModel() = default;

std::optional<HandoffCandidateAccount> HandoffSheetModel::selectedCandidate() const
{
    // The search is linear. It returns nullopt when nothing is selected or when the selected id is
    // not among the current candidates, for example after `prepare` replaced the list.
    for (const HandoffCandidateAccount &candidate : m_candidates)
        if (candidate.accountId == m_selectedAccountId)
            return candidate;
    return std::nullopt;
}

QString HandoffSheetModel::sourceName() const
{
    const std::optional<Account> current = m_env->account();
    return m_session.shortEngineName(current ? &*current : nullptr, std::nullopt);
}

QString HandoffSheetModel::targetName() const
{
    const std::optional<HandoffCandidateAccount> candidate = selectedCandidate();
    // With no matching candidate, the target is called "CLI".
    return candidate ? handoffParticipant(candidate->label, candidate->engine) : QStringLiteral("CLI");
}

bool HandoffSheetModel::canSubmit() const
{
    // A brief that is only whitespace blocks submitting, as does an active run or no target.
    return !m_handoff.submitting() && !m_selectedAccountId.isEmpty() &&
           !m_handoffMarkdown.trimmed().isEmpty();
}

QString HandoffSheetModel::previewText() const
{
    return handoffsheet::preview(m_handoffMarkdown, m_previewExpanded);
}

QString HandoffSheetModel::toggleTitle() const
{
    // While editing, the title is the finish label whatever the preview state.
    if (m_editingContext)
        return L("完成");
    return m_previewExpanded ? L("收起接力上下文") : L("查看接力上下文");
}

void HandoffSheetModel::setSelectedAccountId(const QString &accountId)
{
    // `choose` renews the request id when the target changes.
    if (m_handoff.choose(m_selectedAccountId, accountId))
        emit changed();
}

void HandoffSheetModel::tapCandidate(const QString &accountId)
{
    if (m_handoff.tap(m_selectedAccountId, accountId))
        emit changed();
}

void HandoffSheetModel::setNextInstruction(const QString &text)
{
    if (text == m_nextInstruction)
        return;
    m_nextInstruction = text;
    emit changed();
}

void HandoffSheetModel::setHandoffMarkdown(const QString &text)
{
    if (text == m_handoffMarkdown)
        return;
    m_handoffMarkdown = text;
    emit changed();
}

void HandoffSheetModel::tapPreview()
{
    m_previewExpanded = !m_previewExpanded;
    emit changed();
}

void HandoffSheetModel::pressToggle()
{
    // Pressing the toggle while editing only ends editing; the preview stays expanded.
    if (m_editingContext)
        m_editingContext = false;
    else
        m_previewExpanded = !m_previewExpanded;
    emit changed();
}

void HandoffSheetModel::pressEdit()
{
    // Editing forces the preview open so the whole brief is visible.
    m_previewExpanded = true;
    m_editingContext = true;
    emit changed();
}

void HandoffSheetModel::seed()
{
    m_sourceCwd = m_session.cwd;
    // The instruction is reset to the trimmed draft on every seed.
    m_nextInstruction = m_initialDraft.trimmed();
    // Candidates and the selection are seeded only when empty, so a second seed keeps the host's
    // list and the user's choice.
    if (m_candidates.isEmpty())
        m_candidates = handoffsheet::seededCandidates(m_env->accounts(), m_session.accountId);
    if (m_selectedAccountId.isEmpty()) {
        const QString chosen = handoffsheet::defaultSelection(m_candidates, m_session.accountId);
        if (!chosen.isEmpty()) {
            m_selectedAccountId = chosen;
            m_handoff.renewRequestId();
        }
    }
    if (m_handoffMarkdown.isEmpty()) {
        m_handoffMarkdown = handoffsheet::localBrief(m_session);
        // The brief is remembered as the placeholder, so the body can tell a brief that is still
        // local; `prepare` clears it once the host's brief replaces it.
        m_placeholderMarkdown = m_handoffMarkdown;
    }
}

QCoro::Task<> HandoffSheetModel::prepare()
{
    QPointer<HandoffSheetModel> self(this);
    seed();
    m_loadingCheckpoint = true;
    m_error.reset();
    emit changed();
    const HostClient client(m_env->host().pairing, m_env->relay());
    try {
        // The instruction is copied before the wait, so later typing does not change this request.
        const std::optional<QString> instruction = m_nextInstruction;
        auto asking =
            HandoffTalk::prepare(client, m_session.accountId, m_session.id, instruction, m_upToTurnId);
        const HandoffPrepareResponse reply = co_await std::move(asking);
        if (!self)
            co_return;
        m_prepId = reply.preparation.prepId;
        // While the user edits, their brief and the placeholder stay as they are.
        if (!m_editingContext) {
            m_handoffMarkdown = reply.preparation.checkpoint.handoffMarkdown;
            m_placeholderMarkdown.clear();
        }
        // The checkpoint's folder wins; without one, the session's folder is used.
        m_sourceCwd =
            reply.preparation.checkpoint.source.cwd ? reply.preparation.checkpoint.source.cwd : m_session.cwd;
        // An empty candidate list from the host keeps the seeded one.
        if (!reply.candidates.isEmpty())
            m_candidates = reply.candidates;
        if (m_selectedAccountId.isEmpty()) {
            // The host's pick applies only when seeding chose nothing, and it also gets a new
            // request id.
            const QString chosen = handoffsheet::preparedSelection(reply);
            if (!chosen.isEmpty()) {
                m_selectedAccountId = chosen;
                m_handoff.renewRequestId();
            }
        }
    } catch (...) {
        // The local brief and choice stand: a missing checkpoint is no error.
    }
    if (!self)
        co_return;
    // The loading flag is cleared on success and after a swallowed failure alike.
    m_loadingCheckpoint = false;
    emit changed();
}

void HandoffSheetModel::stop()
{
    if (m_handoff.stop())
        emit changed();
}

QCoro::Task<> HandoffSheetModel::submit()
{
    // Calls during a run or without a target are ignored.
    if (m_handoff.submitting() || m_selectedAccountId.isEmpty())
        co_return;
    m_error.reset();
    // The target is copied, so choosing another row during the run does not change this handoff's
    // target or failure entry.
    const QString target = m_selectedAccountId;
    handoffsheet::BodyInput input;
    input.session = m_session;
    input.targetAccountId = target;
    input.brief = m_handoffMarkdown;
    input.placeholder = m_placeholderMarkdown;
    input.nextInstruction = m_nextInstruction;
    input.sourceCwd = m_sourceCwd;
    input.prepId = m_prepId;
    input.upToTurnId = m_upToTurnId;
    input.permissionMode = m_env->permissionModeFor(target);
    // The current request id goes into the body. After an error line it is unchanged, so a retry
    // joins the same handoff.
    input.requestId = m_handoff.requestId();
    DiagnosticBreadcrumbs::shared().record(QStringLiteral("union"), QStringLiteral("union_handoff_submitted"),
                                           {}, QStringLiteral("union"));
    FeatureLedger::shared().increment(QStringLiteral("union_handoff_sent"), 1);
    HandoffRun::Steps steps;
    // The body is built once here and captured by value, so `send` uses this snapshot even if
    // fields change while the request runs.
    steps.send = [body = handoffsheet::body(input)](const HostClient &client) {
        return client.fetch<HandoffSubmitResponse>({QStringLiteral("union-talk")}, QStringLiteral("POST"), {},
                                                   body);
    };
    // The folder falls back in order. For example, a reply with no cwd, a prepared source cwd "/a"
    // and a session cwd "/b" opens in "/a".
    steps.opening = [cwd = m_sourceCwd ? m_sourceCwd : m_session.cwd,
                     title = m_session.title](const HandoffSubmitResponse &settled) {
        return HandoffRunOpening{settled.targetSession(), settled.targetAccountId,
                                 settled.cwd ? settled.cwd : cwd, title};
    };
    steps.target = target;
    const std::optional<HandoffCandidateAccount> candidate = selectedCandidate();
    steps.agent = candidate ? AgentNames::product(candidate->engine) : QStringLiteral("CLI");
    steps.changed = [this] { emit changed(); };
    // This sets the line without emitting anything; the run emits `changed` right after calling
    // `showLine`.
    steps.showLine = [this](const QString &line) { m_error = line; };
    steps.opened = [this] { emit opened(); };
    // `this` is the owner, so deleting the model ends the run quietly at its next wait.
    auto handingOff = m_handoff.run(this, m_env, handoffLooksLong(m_session.userTurns), std::move(steps));
    co_await std::move(handingOff);
}
