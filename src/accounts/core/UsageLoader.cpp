/*
 * Keeps one host's usage numbers for the current account up to date for the usage sheet.
 * `setActive(true)` starts a loop that first shows numbers kept in RecentUsage, then reads the
 * host every 60 seconds on the shared clock. `setActive(false)` bumps the generation, so the loop
 * and the read it is waiting on end. `refreshNow` reads once outside the loop. Every reply is
 * stored in RecentUsage, but it is shown only while the workspace still has the same host and
 * account selected.
 */
#include "accounts/core/UsageLoader.h"
#include "workspace/Workspace.h"

#include "accounts/core/UsageRules.h"
#include "feedback/FriendlyError.h"
#include "host-client/HostClient.h"
#include "platform/Clock.h"
#include "text/Localization.h"

namespace {
// Seconds between reads, passed to `Clock::shared().sleep`.
constexpr double usageLoaderPeriod = 60;
} // namespace

UsageLoader::UsageLoader(Workspace &workspace, usagerules::RecentUsage &recent, SavedHost host,
                         std::optional<QString> initialPlan, QObject *parent)
    : QObject(parent), m_workspace(workspace), m_recent(recent), m_host(std::move(host)),
      m_initialPlan(std::move(initialPlan))
{}

UsageLoader::~UsageLoader()
{
    ++m_generation;
}

QString UsageLoader::plan() const
{
    // The plan of the read usage, falling back to the plan given at construction.
    return usagerules::planText(m_usage, m_initialPlan);
}

QString UsageLoader::engineName() const
{
    if (const auto account = m_workspace.account())
        return account->engineName();
    return QStringLiteral("CLI");
}

void UsageLoader::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    // The new generation ends the previous loop, so switching on and off quickly never leaves two
    // loops running.
    const quint64 generation = ++m_generation;
    if (!active) {
        // A read of the ended loop is dropped when it comes back.
        setLoading(false);
        return;
    }
    // Started without being awaited; `refresh` sets the loading flag itself.
    loop(QPointer<UsageLoader>(this), generation);
}

void UsageLoader::refreshNow()
{
    // Without a generation this read can't be cancelled by `setActive`; its reply shows as long as
    // the host and account still match.
    refresh(QPointer<UsageLoader>(this), std::nullopt);
}

void UsageLoader::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    emit changed();
}

QCoro::Task<> UsageLoader::loop(QPointer<UsageLoader> self, quint64 generation)
{
    if (!self || self->m_generation != generation)
        co_return;
    // Kept numbers are shown at once only when nothing was read yet, so the sheet isn't empty
    // during the first read.
    if (!self->m_usage) {
        if (const auto account = self->m_workspace.account()) {
            self->m_usage = self->m_recent.value(self->m_host, account->id);
            if (self->m_usage)
                emit self->changed();
        }
    }
    for (;;) {
        if (!self || self->m_generation != generation)
            co_return;
        co_await refresh(self, generation);
        if (!self || self->m_generation != generation)
            co_return;
        co_await Clock::shared().sleep(usageLoaderPeriod);
    }
}

QCoro::Task<> UsageLoader::refresh(QPointer<UsageLoader> self, std::optional<quint64> generation)
{
    if (!self)
        co_return;
    self->m_loading = true;
    emit self->changed();
    const auto selected = self->m_workspace.selected();
    const auto account = self->m_workspace.account();
    // Compares context IDs, so another selected host or no account ends the read with an error
    // before any request is sent.
    if (!selected || selected->contextID() != self->m_host.contextID() || !account) {
        self->m_error = L("请选择有效的主机账号");
        self->m_loading = false;
        emit self->changed();
        co_return;
    }
    const SavedHost host = self->m_host;
    const std::shared_ptr<RelayTransport> relay = self->m_workspace.relay();
    // The account ID is fixed now; the reply is stored under it even if the selection changes
    // during the await.
    const QString asked = account->id;
    std::optional<AccountUsage> reply;
    std::exception_ptr failure;
    try {
        reply = co_await HostClient(host.pairing, relay).usage(asked);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // A loop read whose generation moved on is discarded entirely, not even stored in RecentUsage.
    const bool cancelled = generation && self->m_generation != *generation;
    if (cancelled) {
        self->setLoading(false);
        co_return;
    }
    if (reply) {
        // Stored before the selection check, so the numbers are kept for a later opening even when
        // they aren't shown now.
        self->m_recent.store(host, asked, *reply);
        // Numbers count only for the account they were asked for, while it
        // is still the current one of the sheet's host.
        const auto stillSelected = self->m_workspace.selected();
        const auto stillCurrent = self->m_workspace.account();
        if (stillSelected && stillSelected->contextID() == host.contextID() && stillCurrent &&
            stillCurrent->id == asked) {
            self->m_usage = std::move(reply);
            self->m_error.reset();
        }
    } else if (!self->m_usage && !FriendlyError::isRecoverable(failure)) {
        self->m_error = FriendlyError::message(failure);
    }
    self->m_loading = false;
    emit self->changed();
}
