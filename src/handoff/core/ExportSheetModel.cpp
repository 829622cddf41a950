#include "handoff/core/ExportSheetModel.h"

#include "feedback/FriendlyError.h"
#include "handoff/core/UnionTalk.h"
#include "host-client/HostClient.h"
#include "outbox/HapticOperation.h"
#include "platform/CancelToken.h"
#include "platform/CancellationError.h"
#include "platform/Clock.h"
#include "text/Localization.h"

#include <QPointer>

ExportSheetModel::ExportSheetModel(UnionSheetEnvironment environment, Conversation session,
                                   std::optional<QString> upToTurnId, QObject *parent)
    : QObject(parent), m_env(std::move(environment)), m_session(std::move(session)),
      m_upToTurnId(std::move(upToTurnId)), m_relayStartedAt(Clock::shared().now()),
      m_relayRequestID(unionsheet::newRequestId())
{}

ExportSheetModel::~ExportSheetModel()
{
    if (m_running)
        m_running->cancel();
}

QString ExportSheetModel::title() const
{
    return m_upToTurnId ? L("导出至此消息…") : L("导出对话…");
}

QList<Account> ExportSheetModel::signedInAccounts() const
{
    return exportsheet::signedInAccounts(m_env.accounts ? m_env.accounts() : QList<Account>());
}

QString ExportSheetModel::activeContent() const
{
    return exportsheet::content(m_bundle, m_format);
}

QString ExportSheetModel::targetEngineName() const
{
    return exportsheet::targetEngineName(signedInAccounts(), m_selectedTargetAccountId);
}

QString ExportSheetModel::sourceName() const
{
    const std::optional<Account> current = m_env.account ? m_env.account() : std::nullopt;
    return m_session.shortEngineName(current ? &*current : nullptr, std::nullopt);
}

void ExportSheetModel::setFormat(exportsheet::Format format)
{
    if (format == m_format)
        return;
    m_format = format;
    emit changed();
}

void ExportSheetModel::setSelectedTargetAccountId(const QString &accountId)
{
    if (accountId == m_selectedTargetAccountId)
        return;
    m_selectedTargetAccountId = accountId;
    m_relayRequestID = unionsheet::newRequestId();
    emit changed();
}

void ExportSheetModel::copy(const std::function<void(const QString &)> &copy)
{
    copy(activeContent());
    m_copied = true;
    emit changed();
}

QCoro::Task<> ExportSheetModel::load()
{
    QPointer<ExportSheetModel> self(this);
    if (m_selectedTargetAccountId.isEmpty()) {
        const QString chosen = exportsheet::defaultTarget(signedInAccounts(), m_session.accountId);
        if (!chosen.isEmpty())
            setSelectedTargetAccountId(chosen);
    }
    m_loading = true;
    emit changed();
    const HostClient client(m_env.host.pairing);
    try {
        auto exporting = UnionTalk::exportBundle(client, m_session.accountId, m_session.id, m_upToTurnId);
        UnionExportBundleResponse reply = co_await std::move(exporting);
        if (!self)
            co_return;
        m_bundle = std::move(reply);
    } catch (...) {
        if (!self)
            co_return;
        m_error = FriendlyError::message(std::current_exception());
    }
    m_loading = false;
    emit changed();
}

void ExportSheetModel::stop()
{
    if (!m_running)
        return;
    m_running->cancel();
    m_running.reset();
    m_seamlessSubmitting = false;
    emit changed();
}

QCoro::Task<> ExportSheetModel::exportAndDirectlyImport()
{
    if (m_seamlessSubmitting || m_selectedTargetAccountId.isEmpty())
        co_return;
    QPointer<ExportSheetModel> self(this);
    const HapticOperation feedback(unionsheet::newRequestId(), true);
    auto cancel = CancelToken::make();
    m_running = cancel;
    m_seamlessSubmitting = true;
    m_relayFailure.reset();
    m_importError.reset();
    m_relayPhase = HandoffPhase::exporting;
    m_relayStartedAt = Clock::shared().now();
    m_relayIsLong = unionHandoffLooksLong(m_session.userTurns);
    // The import keeps the target it started with, whatever is chosen while
    // it runs; its cards name that account.
    const QString target = m_selectedTargetAccountId;
    m_importTargetName = targetEngineName();
    const QString requestId = m_relayRequestID;
    const std::optional<QString> bundleCwd = m_bundle ? m_bundle->checkpoint.source.cwd : std::nullopt;
    const std::optional<QString> cwd = bundleCwd ? bundleCwd : m_session.cwd;
    const QString permissionMode = m_env.permissionModeFor(target);
    emit changed();
    const HostClient client(m_env.host.pairing);
    std::exception_ptr failure;
    try {
        const std::optional<QString> noInstruction;
        auto sending = UnionTalk::seamless(client, m_session.accountId, m_session.id, target, m_upToTurnId,
                                           noInstruction, cwd, permissionMode, requestId);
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
            const std::optional<QString> opened = settled.cwd ? settled.cwd : cwd;
            const std::optional<QString> title = m_session.title;
            auto opening = m_env.open(settled.targetSession(), settled.targetAccountId, opened, title);
            co_await std::move(opening);
        }
        if (!self)
            co_return;
        m_running.reset();
        m_seamlessSubmitting = false;
        emit changed();
        emit opened();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    const UnionRelayOutcome result = unionsheet::outcome(failure, feedback, m_importTargetName);
    if (result.kind == UnionRelayOutcome::Kind::cancelled)
        co_return;
    if (result.kind == UnionRelayOutcome::Kind::card) {
        m_relayFailure = result.card;
        m_relayRequestID = unionsheet::newRequestId();
    } else {
        m_importError = result.line;
    }
    if (m_running == cancel)
        m_running.reset();
    m_seamlessSubmitting = false;
    emit changed();
}
