/*
 * Holds the export sheet's state and runs its two jobs: load fetches one export bundle from the
 * host, and activeContent derives the text for the current format from it; exportAndDirectlyImport
 * hands the conversation to the selected account through HandoffRun. Setters, copy, loading and
 * the run's callbacks report through the changed signal, and the run's opened callback emits
 * opened.
 */
#include "handoff/core/ExportSheetModel.h"

#include "feedback/FriendlyError.h"
#include "handoff/core/HandoffTalk.h"
#include "host-client/HostClient.h"
#include "text/Localization.h"

#include <QPointer>

ExportSheetModel::ExportSheetModel(std::shared_ptr<HandoffSheetEnvironment> environment, Conversation session,
                                   std::optional<QString> upToTurnId, QObject *parent)
    : QObject(parent), m_env(std::move(environment)), m_session(std::move(session)),
      m_upToTurnId(std::move(upToTurnId))
{}

ExportSheetModel::~ExportSheetModel() = default;

QString ExportSheetModel::title() const
{
    // Any upToTurnId that is present, even an empty one, selects the up-to-this-message title.
    return m_upToTurnId ? L("导出至此消息…") : L("导出对话…");
}

QList<Account> ExportSheetModel::signedInAccounts() const
{
    return exportsheet::signedInAccounts(m_env->accounts());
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
    const std::optional<Account> current = m_env->account();
    // Passes the current account by pointer, or null when the environment reports none.
    return m_session.shortEngineName(current ? &*current : nullptr, std::nullopt);
}

void ExportSheetModel::setFormat(exportsheet::Format format)
{
    // Setting the same format again emits nothing.
    if (format == m_format)
        return;
    m_format = format;
    emit changed();
}

void ExportSheetModel::setSelectedTargetAccountId(const QString &accountId)
{
    // changed is emitted only when m_handoff.choose returns true.
    if (m_handoff.choose(m_selectedTargetAccountId, accountId))
        emit changed();
}

void ExportSheetModel::copy(const std::function<void(const QString &)> &copy)
{
    // The sheet is marked copied even for an empty preview; nothing in this file clears the mark.
    copy(activeContent());
    m_copied = true;
    emit changed();
}

QCoro::Task<> ExportSheetModel::load()
{
    // If the model is destroyed while the export is awaited, each resume path checks this pointer
    // and ends without touching members.
    QPointer<ExportSheetModel> self(this);
    // A default target is chosen only when none is selected, so a reload keeps the user's choice;
    // an empty default leaves it empty.
    if (m_selectedTargetAccountId.isEmpty()) {
        const QString chosen = exportsheet::defaultTarget(signedInAccounts(), m_session.accountId);
        if (!chosen.isEmpty())
            setSelectedTargetAccountId(chosen);
    }
    m_loading = true;
    emit changed();
    const HostClient client(m_env->host().pairing, m_env->relay());
    try {
        auto exporting = HandoffTalk::exportBundle(client, m_session.accountId, m_session.id, m_upToTurnId);
        HandoffExportBundleResponse reply = co_await std::move(exporting);
        if (!self)
            co_return;
        m_bundle = std::move(reply);
    } catch (...) {
        if (!self)
            co_return;
        m_error = FriendlyError::message(std::current_exception());
    }
    // Success and failure both end loading with one more changed, unless the model is gone.
    m_loading = false;
    emit changed();
}

void ExportSheetModel::stop()
{
    if (m_handoff.stop())
        emit changed();
}

QCoro::Task<> ExportSheetModel::exportAndDirectlyImport()
{
    // A second start while submitting, or with no target, does nothing.
    if (m_handoff.submitting() || m_selectedTargetAccountId.isEmpty())
        co_return;
    m_importError.reset();
    // The import keeps the target it started with, whatever is chosen while
    // it runs; its cards name that account.
    const QString target = m_selectedTargetAccountId;
    m_importTargetName = targetEngineName();
    // The directory comes from the loaded bundle's source when it has one, else from the
    // conversation; before load finishes there is no bundle, so the conversation's is used.
    const std::optional<QString> bundleCwd = m_bundle ? m_bundle->checkpoint.source.cwd : std::nullopt;
    const std::optional<QString> cwd = bundleCwd ? bundleCwd : m_session.cwd;
    HandoffRun::Steps steps;
    // send captures the session, target, directory, permission mode and request id by value now,
    // so later changes to the model do not alter the request.
    steps.send = [session = m_session, upToTurnId = m_upToTurnId, target, cwd,
                  permissionMode = m_env->permissionModeFor(target),
                  requestId = m_handoff.requestId()](const HostClient &client) {
        return HandoffTalk::seamless(client, session.accountId, session.id, target, upToTurnId, std::nullopt,
                                     cwd, permissionMode, requestId);
    };
    // opening prefers the directory the host settled on over the one sent.
    steps.opening = [cwd, title = m_session.title](const HandoffSubmitResponse &settled) {
        return HandoffRunOpening{settled.targetSession(), settled.targetAccountId,
                                 settled.cwd ? settled.cwd : cwd, title};
    };
    steps.target = target;
    steps.agent = m_importTargetName;
    steps.changed = [this] { emit changed(); };
    steps.showLine = [this](const QString &line) { m_importError = line; };
    steps.opened = [this] { emit opened(); };
    // The run is treated as long when the conversation has 20 or more user turns.
    auto handingOff = m_handoff.run(this, m_env, handoffLooksLong(m_session.userTurns), std::move(steps));
    co_await std::move(handingOff);
}
