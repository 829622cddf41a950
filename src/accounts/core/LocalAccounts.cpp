/*
 * Holds the sheet's state for this computer's CLI accounts and runs its host calls. runLoad
 * connects to the local gateway, reads host info, then reads the login jobs every 2 seconds until
 * its generation is no longer current. load, stop and the destructor bump m_generation, so an
 * older loop ends at its next check. Actions go through act, which runs one at a time and needs
 * the pairing a successful load stored. After each action it re-reads host info and login jobs,
 * and refreshes the workspace when the local host is the selected one. The setters emit changed
 * only on a real change.
 */
#include "accounts/core/LocalAccounts.h"
#include "workspace/Workspace.h"

#include "accounts/core/LocalAccountRules.h"
#include "host-client/HostClient.h"
#include "host-service/HostRuntime.h"
#include "host-service/RemoteConnection.h"
#include "model/Account.h"
#include "model/ErrorDescription.h"
#include "model/HostError.h"
#include "platform/CancellationError.h"
#include "platform/Clock.h"
#include "text/Localization.h"

namespace {
// Seconds between two reads of the login jobs.
constexpr double localAccountsPoll = 2;

// What the sheet shows of the login jobs; a read that changes none of it
// redraws nothing.
QStringList localLoginLook(const QList<Job> &logins)
{
    // Each job adds six entries in a fixed order, with absent values written as empty text or -1,
    // so two lists are equal only when every shown field matches in the same order.
    QStringList look;
    for (const Job &job : logins)
        look << job.id << job.accountId << job.status << job.urls.value_or(QStringList()).join(u' ')
             << QString::number(job.exitCode.value_or(-1)) << job.error.value_or(QString());
    return look;
}

bool sameLocalAddress(const Workspace &workspace, const Pairing &pairing)
{
    const auto selected = workspace.selected();
    // Matches by pairing address only; no selected host means no match.
    return selected && selected->pairing.address == pairing.address;
}
} // namespace

LocalAccounts::LocalAccounts(RemoteConnection &remote, Workspace &workspace, QObject *parent)
    : QObject(parent), m_remote(&remote), m_workspace(workspace),
      m_newAccountBrowser(authorizationbrowser::newAccountBrowser())
{}

LocalAccounts::~LocalAccounts()
{
    ++m_generation;
}

std::optional<Pairing> LocalAccounts::localPair() const
{
    return m_remote ? m_remote->localPair() : std::nullopt;
}

void LocalAccounts::setLabel(const QString &label)
{
    if (label == m_label)
        return;
    m_label = label;
    emit changed();
}

void LocalAccounts::setEngine(const QString &engine)
{
    if (engine == m_engine)
        return;
    m_engine = engine;
    emit changed();
}

void LocalAccounts::setNewAccountBrowser(AuthorizationBrowser browser)
{
    // The shared default is written even when the choice is unchanged; only the signal depends on
    // a change.
    authorizationbrowser::setNewAccountBrowser(browser);
    if (browser == m_newAccountBrowser)
        return;
    m_newAccountBrowser = browser;
    emit changed();
}

void LocalAccounts::setError(std::optional<QString> error)
{
    if (error == m_error)
        return;
    m_error = std::move(error);
    emit changed();
}

void LocalAccounts::load()
{
    runLoad(QPointer<LocalAccounts>(this), ++m_generation);
}

void LocalAccounts::stop()
{
    ++m_generation;
}

void LocalAccounts::closed()
{
    stop();
    // The refresh starts at once and is awaited in a coroutine whose task is not kept; it swallows
    // any failure, so closing neither waits nor throws.
    [](QCoro::Task<> refresh) -> QCoro::Task<> {
        try {
            co_await std::move(refresh);
        } catch (...) {
            // The next sync brings the accounts in.
        }
    }(m_workspace.refreshInfo());
}

void LocalAccounts::refreshHostInfo(const Pairing &pairing)
{
    // Refreshes only when the pairing is the selected host's; any other address does nothing.
    if (!sameLocalAddress(m_workspace, pairing))
        return;
    [](QCoro::Task<> refresh) -> QCoro::Task<> {
        try {
            co_await std::move(refresh);
        } catch (...) {
        }
    }(m_workspace.refreshInfo());
}

QCoro::Task<> LocalAccounts::runLoad(QPointer<LocalAccounts> self, quint64 generation)
{
    std::optional<QString> failure;
    try {
        // Errors thrown in this block land in the catch below and become the sheet's error for
        // this generation.
        if (!self->m_remote)
            throw HostError(L("未连接本机网关"));
        // Without a local pairing it connects first; the generation check after the await drops a
        // load that was replaced in the meantime.
        if (!self->m_remote->localPair()) {
            co_await self->m_remote->connectLocal(&self->m_workspace, false);
            if (!self || !self->loading(generation))
                co_return;
        }
        const std::optional<Pairing> pairing = self->m_remote ? self->m_remote->localPair() : std::nullopt;
        // The pairing must point at the local host address; any other pairing counts as not
        // connected.
        if (!pairing || pairing->address != HostRuntime::local())
            throw HostError(L("未连接本机网关"));
        const HostClient client(*pairing);
        HostInfo info = co_await client.bootstrap(true);
        if (!self || !self->loading(generation))
            co_return;
        // An absent accountGateway flag counts as false and ends the load with the update message.
        if (!info.accountGateway.value_or(false))
            throw HostError(L("请先更新并重启本机网关，以管理多个 CLI 账号。"));
        // m_client is set only here, so act does nothing until a load has reached this point.
        self->m_client = *pairing;
        self->m_info = std::move(info);
        self->m_error.reset();
        emit self->changed();

        for (;;) {
            // Taken from the jobs held before this read, so comparing with the new read shows
            // whether a login started or ended.
            const QStringList before = localaccountrules::runningLogins(self->m_logins);
            QList<Job> logins = co_await client.loginJobs();
            if (!self || !self->loading(generation))
                co_return;
            // Only a change in the shown fields emits changed, so an unchanged poll redraws
            // nothing.
            const bool differs = localLoginLook(logins) != localLoginLook(self->m_logins);
            self->m_logins = std::move(logins);
            if (differs)
                emit self->changed();
            // The ids are compared in order, so a reordering of running jobs also triggers the
            // reread.
            if (localaccountrules::runningLogins(self->m_logins) != before) {
                // A login started, ended or went away: the accounts changed.
                HostInfo again = co_await client.bootstrap(true);
                if (!self || !self->loading(generation))
                    co_return;
                self->m_info = std::move(again);
                emit self->changed();
                if (sameLocalAddress(self->m_workspace, *pairing)) {
                    co_await self->m_workspace.refreshInfo();
                    if (!self || !self->loading(generation))
                        co_return;
                }
            }
            co_await Clock::shared().sleep(localAccountsPoll);
            if (!self || !self->loading(generation))
                co_return;
        }
    } catch (const CancellationError &) {
        // A cancellation leaves the sheet's error as it was.
        co_return;
    } catch (...) {
        failure = errorDescription(std::current_exception());
    }
    // Only the current generation records the failure; any error ends the loop.
    if (!self || !self->loading(generation))
        co_return;
    self->m_error = failure;
    emit self->changed();
}

void LocalAccounts::act(Work work)
{
    // An action while another one runs, or before a load stored m_client, is dropped without a
    // signal.
    if (m_busy || !m_client)
        return;
    m_busy = true;
    m_error.reset();
    emit changed();
    // The pairing is passed by value, so the action keeps its host even if a later load replaces
    // m_client.
    runAct(QPointer<LocalAccounts>(this), *m_client, std::move(work));
}

QCoro::Task<> LocalAccounts::runAct(QPointer<LocalAccounts> self, Pairing pairing, Work work)
{
    const HostClient client(pairing);
    // Guarded on its own, so the workspace refresh below can still run after this object is
    // destroyed.
    const QPointer<Workspace> workspace(&self->m_workspace);
    std::optional<QString> failure;
    try {
        co_await work(client, *self);
    } catch (...) {
        failure = errorDescription(std::current_exception());
    }
    if (!self) {
        // The sheet went away while the operation ran, after its own read of
        // the host: the rest of the application still sees what it did.
        if (workspace && sameLocalAddress(*workspace, pairing)) {
            try {
                co_await workspace->refreshInfo();
            } catch (...) {
            }
        }
        co_return;
    }
    if (failure) {
        // The error is shown at once, before the refreshes; m_busy stays true until they finish.
        self->m_error = failure;
        emit self->changed();
    }
    // The refreshes run after a failure too: a half-done add shows its account.
    try {
        // The refreshes are independent of one another; a failed read keeps the previous value.
        HostInfo info = co_await client.bootstrap(true);
        if (!self)
            co_return;
        self->m_info = std::move(info);
    } catch (...) {
    }
    if (!self)
        co_return;
    try {
        QList<Job> logins = co_await client.loginJobs();
        if (!self)
            co_return;
        self->m_logins = std::move(logins);
    } catch (...) {
    }
    if (!self)
        co_return;
    if (sameLocalAddress(self->m_workspace, pairing)) {
        try {
            co_await self->m_workspace.refreshInfo();
        } catch (...) {
        }
    }
    if (!self)
        co_return;
    // Cleared only when the object survives every step; for a destroyed object nothing is left to
    // clear.
    self->m_busy = false;
    emit self->changed();
}

QCoro::Task<> LocalAccounts::startLogin(QPointer<LocalAccounts> self, HostClient client, QString accountId,
                                        AuthorizationBrowser browser, std::optional<HostInfo> info)
{
    // Refused before any host call, so a refused browser starts no job.
    if (const auto refusal = localaccountrules::browserRefusal(browser, info))
        throw HostError(*refusal);
    Job job = co_await client.start(localaccountrules::loginBody(accountId, browser, info));
    // Remembered once the host accepted the job, even when the sheet has closed by then.
    authorizationbrowser::remember(browser, accountId);
    if (!self)
        co_return;
    // Prepended so that loginJob, which takes the first match, finds this job ahead of older ones
    // for the account until the next read replaces the list.
    self->m_logins.prepend(std::move(job));
    emit self->changed();
}

void LocalAccounts::add()
{
    const QString label = m_label.trimmed();
    // Label and browser are captured now, so later edits of the form do not change this add.
    const AuthorizationBrowser browser = m_newAccountBrowser;
    act([label, browser](HostClient client, LocalAccounts &self) -> QCoro::Task<> {
        QPointer<LocalAccounts> alive(&self);
        const std::optional<HostInfo> info = self.m_info;
        // Checked before adding, so a refused browser adds no account; startLogin checks again
        // with the info as it is then.
        if (const auto refusal = localaccountrules::browserRefusal(browser, info))
            throw HostError(*refusal);
        const Account added = co_await client.addAccount(label, self.m_engine);
        if (alive) {
            alive->m_label.clear();
            emit alive->changed();
        }
        authorizationbrowser::remember(browser, added.id);
        // The account was added to be signed in: its sign-in starts even
        // when the sheet closed while the host added it.
        co_await startLogin(alive, client, added.id, browser, alive ? alive->m_info : info);
    });
}

void LocalAccounts::login(const QString &accountId, AuthorizationBrowser browser)
{
    act([accountId, browser](HostClient client, LocalAccounts &self) -> QCoro::Task<> {
        co_await startLogin(QPointer<LocalAccounts>(&self), client, accountId, browser, self.m_info);
    });
}

void LocalAccounts::cancelLogin(const QString &accountId)
{
    // Stops the first job listed for the account; without one nothing happens and no busy state is
    // set.
    const auto job = localaccountrules::loginJob(m_logins, accountId);
    if (!job)
        return;
    act([job = *job](HostClient client, LocalAccounts &) -> QCoro::Task<> { co_await client.stop(job); });
}

void LocalAccounts::setEnabled(const QString &accountId, bool enabled)
{
    act([accountId, enabled](HostClient client, LocalAccounts &) -> QCoro::Task<> {
        // The switch's on state is the inverse of the host's disabled flag.
        co_await client.setAccountDisabled(accountId, !enabled);
    });
}
