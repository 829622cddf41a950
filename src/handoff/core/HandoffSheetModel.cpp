#include "handoff/core/HandoffSheetModel.h"

#include "diagnostics/DiagnosticBreadcrumbs.h"
#include "diagnostics/FeatureLedger.h"
#include "handoff/core/UnionSheetRules.h"
#include "handoff/core/UnionTalk.h"
#include "host-client/HostClient.h"
#include "outbox/HapticOperation.h"
#include "platform/CancelToken.h"
#include "platform/CancellationError.h"
#include "platform/Clock.h"
#include "platform/Haptics.h"
#include "text/Localization.h"

#include <QPointer>

HandoffSheetModel::HandoffSheetModel(UnionSheetEnvironment environment, Conversation session,
                                     QString initialDraft, std::optional<QString> upToTurnId, QObject *parent)
    : QObject(parent), m_env(std::move(environment)), m_session(std::move(session)),
      m_initialDraft(std::move(initialDraft)), m_upToTurnId(std::move(upToTurnId)),
      m_relayPhase(HandoffPhase::exporting), m_relayStartedAt(Clock::shared().now()),
      m_relayRequestID(unionsheet::newRequestId())
{}

HandoffSheetModel::~HandoffSheetModel()
{
    if (m_running)
        m_running->cancel();
}

std::optional<UnionCandidateAccount> HandoffSheetModel::selectedCandidate() const
{
    for (const UnionCandidateAccount &candidate : m_candidates)
        if (candidate.accountId == m_selectedAccountId)
            return candidate;
    return std::nullopt;
}

QString HandoffSheetModel::sourceName() const
{
    const std::optional<Account> current = m_env.account ? m_env.account() : std::nullopt;
    return m_session.shortEngineName(current ? &*current : nullptr, std::nullopt);
}

QString HandoffSheetModel::targetName() const
{
    const std::optional<UnionCandidateAccount> candidate = selectedCandidate();
    return candidate ? unionParticipant(candidate->label, candidate->engine) : QStringLiteral("CLI");
}

bool HandoffSheetModel::canSubmit() const
{
    return !m_submitting && !m_selectedAccountId.isEmpty() && !m_handoffMarkdown.trimmed().isEmpty();
}

QString HandoffSheetModel::previewText() const
{
    return handoffsheet::preview(m_handoffMarkdown, m_previewExpanded);
}

QString HandoffSheetModel::toggleTitle() const
{
    if (m_editingContext)
        return L("完成");
    return m_previewExpanded ? L("收起接力上下文") : L("查看接力上下文");
}

void HandoffSheetModel::renewRequestId()
{
    m_relayRequestID = unionsheet::newRequestId();
}

void HandoffSheetModel::setSelectedAccountId(const QString &accountId)
{
    if (accountId == m_selectedAccountId)
        return;
    m_selectedAccountId = accountId;
    renewRequestId();
    emit changed();
}

void HandoffSheetModel::tapCandidate(const QString &accountId)
{
    if (m_submitting)
        return;
    if (accountId != m_selectedAccountId)
        Haptics::play(HapticKind::selection);
    setSelectedAccountId(accountId);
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
    if (m_editingContext)
        m_editingContext = false;
    else
        m_previewExpanded = !m_previewExpanded;
    emit changed();
}

void HandoffSheetModel::pressEdit()
{
    m_previewExpanded = true;
    m_editingContext = true;
    emit changed();
}

void HandoffSheetModel::seed()
{
    m_sourceCwd = m_session.cwd;
    m_nextInstruction = m_initialDraft.trimmed();
    if (m_candidates.isEmpty() && m_env.accounts)
        m_candidates = handoffsheet::seededCandidates(m_env.accounts(), m_session.accountId);
    if (m_selectedAccountId.isEmpty()) {
        const QString chosen = handoffsheet::defaultSelection(m_candidates, m_session.accountId);
        if (!chosen.isEmpty()) {
            m_selectedAccountId = chosen;
            renewRequestId();
        }
    }
    if (m_handoffMarkdown.isEmpty()) {
        m_handoffMarkdown = handoffsheet::localBrief(m_session);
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
    const HostClient client(m_env.host.pairing);
    try {
        const std::optional<QString> instruction = m_nextInstruction;
        auto asking =
            UnionTalk::prepare(client, m_session.accountId, m_session.id, instruction, m_upToTurnId);
        const UnionPrepareResponse reply = co_await std::move(asking);
        if (!self)
            co_return;
        m_prepId = reply.preparation.prepId;
        if (!m_editingContext) {
            m_handoffMarkdown = reply.preparation.checkpoint.handoffMarkdown;
            m_placeholderMarkdown.clear();
        }
        m_sourceCwd =
            reply.preparation.checkpoint.source.cwd ? reply.preparation.checkpoint.source.cwd : m_session.cwd;
        if (!reply.candidates.isEmpty())
            m_candidates = reply.candidates;
        if (m_selectedAccountId.isEmpty()) {
            const QString chosen = handoffsheet::preparedSelection(reply);
            if (!chosen.isEmpty()) {
                m_selectedAccountId = chosen;
                renewRequestId();
            }
        }
    } catch (...) {
        // The local brief and choice stand: a missing checkpoint is no error.
    }
    if (!self)
        co_return;
    m_loadingCheckpoint = false;
    emit changed();
}

void HandoffSheetModel::setSubmitting(bool submitting)
{
    m_submitting = submitting;
    emit changed();
}

void HandoffSheetModel::stop()
{
    if (!m_running)
        return;
    m_running->cancel();
    m_running.reset();
    setSubmitting(false);
}

QCoro::Task<> HandoffSheetModel::submit()
{
    if (m_submitting || m_selectedAccountId.isEmpty())
        co_return;
    QPointer<HandoffSheetModel> self(this);
    const HapticOperation feedback(unionsheet::newRequestId(), true);
    auto cancel = CancelToken::make();
    m_running = cancel;
    m_error.reset();
    m_relayFailure.reset();
    m_relayPhase = HandoffPhase::exporting;
    m_relayStartedAt = Clock::shared().now();
    m_relayIsLong = unionHandoffLooksLong(m_session.userTurns);
    setSubmitting(true);
    const QString target = m_selectedAccountId;
    const QString agent = [this] {
        const std::optional<UnionCandidateAccount> candidate = selectedCandidate();
        return candidate ? AgentNames::product(candidate->engine) : QStringLiteral("CLI");
    }();
    handoffsheet::BodyInput input;
    input.session = m_session;
    input.targetAccountId = target;
    input.brief = m_handoffMarkdown;
    input.placeholder = m_placeholderMarkdown;
    input.nextInstruction = m_nextInstruction;
    input.sourceCwd = m_sourceCwd;
    input.prepId = m_prepId;
    input.upToTurnId = m_upToTurnId;
    input.permissionMode = m_env.permissionModeFor(target);
    input.requestId = m_relayRequestID;
    const QJsonObject body = handoffsheet::body(input);
    DiagnosticBreadcrumbs::shared().record(QStringLiteral("union"), QStringLiteral("union_handoff_submitted"),
                                           {}, QStringLiteral("union"));
    FeatureLedger::shared().increment(QStringLiteral("union_handoff_sent"), 1);
    const HostClient client(m_env.host.pairing);
    std::exception_ptr failure;
    try {
        const QStringList path{QStringLiteral("union-talk")};
        const QString post = QStringLiteral("POST");
        auto sending = client.fetch<UnionSubmitResponse>(path, post, {}, body);
        const UnionSubmitResponse reply = co_await std::move(sending);
        if (!self || cancel->cancelled())
            throw CancellationError();
        m_relayPhase = HandoffPhase::waiting;
        if (reply.longConversation.value_or(false))
            m_relayIsLong = true;
        emit changed();
        auto settling = UnionTalk::settle(client, reply, cancel);
        const UnionSubmitResponse settled = co_await std::move(settling);
        if (!self || cancel->cancelled())
            throw CancellationError();
        relayReady(feedback, settled, m_env.host);
        if (m_env.open) {
            const std::optional<QString> cwd = settled.cwd   ? settled.cwd
                                               : m_sourceCwd ? m_sourceCwd
                                                             : m_session.cwd;
            const std::optional<QString> title = m_session.title;
            auto opening = m_env.open(settled.targetSession(), settled.targetAccountId, cwd, title);
            co_await std::move(opening);
        }
        if (!self)
            co_return;
        m_running.reset();
        setSubmitting(false);
        emit opened();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    const UnionRelayOutcome result = unionsheet::outcome(failure, feedback, agent);
    if (result.kind == UnionRelayOutcome::Kind::cancelled)
        co_return; // stop() already put the sheet back
    if (result.kind == UnionRelayOutcome::Kind::card) {
        m_relayFailure = result.card;
        m_failedTargets.insert(target, result.card->title);
        renewRequestId();
    } else {
        m_error = result.line;
    }
    if (m_running == cancel)
        m_running.reset();
    setSubmitting(false);
}
