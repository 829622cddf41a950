/*
 * Runs one host sign-in attempt as a coroutine, and lets the sheet reopen or stop the host's login
 * through one-at-a-time actions. Each attempt takes its number from m_attempt; start, end and the
 * destructor bump that number. run compares it with current after its awaits, so a replaced or
 * ended attempt stops writing state. A QPointer to the object tells each resumption whether the
 * object still exists. After the job ends, run reads the host's accounts and, when this host is
 * the selected one, refreshes the workspace before choosing done or failed.
 */
#include "accounts/core/HostSignInRun.h"
#include "workspace/Workspace.h"

#include "feedback/FriendlyError.h"
#include "host-client/HostClient.h"
#include "model/HostInfo.h"
#include "platform/CancellationError.h"
#include "platform/Clock.h"
#include "platform/Haptics.h"
#include "text/Localization.h"

namespace {
// Seconds between two reads of the job, passed to the shared clock's sleep.
constexpr double hostSignInPoll = 2;
} // namespace

HostSignInRun::HostSignInRun(Workspace &workspace, SavedHost host, Account account, QObject *parent)
    : QObject(parent), m_workspace(workspace), m_host(std::move(host)), m_account(std::move(account))
{}

HostSignInRun::~HostSignInRun()
{
    // Bumping the number makes a pending run that checks current stop; the QPointer check stops it
    // first when the object is gone.
    ++m_attempt;
}

QString HostSignInRun::identity() const
{
    // An e-mail that is blank or only whitespace counts as none, so the label is shown.
    const QString email = m_account.email.value_or(QString()).trimmed();
    return email.isEmpty() ? m_account.label : email;
}

void HostSignInRun::start()
{
    run(QPointer<HostSignInRun>(this), ++m_attempt);
}

void HostSignInRun::end()
{
    ++m_attempt;
}

bool HostSignInRun::signedIn(const Job &job, const QString &accountId,
                            const std::optional<QList<Account>> &listed)
{
    // The host's list decides when it contains the account; the job's own failure decides only
    // when the list is absent or lacks the account.
    if (listed) {
        for (const Account &account : *listed)
            if (account.id == accountId)
                return account.signedIn;
    }
    return !job.failed();
}

QCoro::Task<> HostSignInRun::run(QPointer<HostSignInRun> self, quint64 attempt)
{
    // Runs synchronously until the first await, so the reset and the changed signal happen inside
    // start().
    self->m_phase = Phase::starting;
    self->m_error.reset();
    self->m_notice.reset();
    emit self->changed();
    const HostClient client(self->m_host.pairing, self->m_workspace.relay());
    const QString accountId = self->m_account.id;
    Job job;
    try {
        job = co_await client.startHostSignIn(accountId);
    } catch (const CancellationError &) {
        co_return;
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        // A replaced attempt drops its error, so it cannot overwrite the state of a newer attempt.
        if (!self || !self->current(attempt))
            co_return;
        self->m_phase = Phase::failed;
        self->m_error = FriendlyError::message(failure);
        emit self->changed();
        co_return;
    }
    if (!self || !self->current(attempt))
        co_return;
    self->m_job = job;
    self->m_phase = Phase::waiting;
    Haptics::play(HapticKind::action);
    emit self->changed();

    // The first check uses the job that the start returned; after that each read replaces it.
    while (self->m_job->running()) {
        co_await Clock::shared().sleep(hostSignInPoll);
        if (!self || !self->current(attempt))
            co_return;
        try {
            Job read = co_await client.job(self->m_job->id);
            if (!self || !self->current(attempt))
                co_return;
            self->m_job = std::move(read);
            emit self->changed();
        } catch (const CancellationError &) {
            co_return;
        } catch (...) {
            const std::exception_ptr failure = std::current_exception();
            if (!self || !self->current(attempt))
                co_return;
            // A passing failure keeps the last job, which still runs.
            if (FriendlyError::isRecoverable(failure))
                continue;
            self->m_phase = Phase::failed;
            self->m_error = FriendlyError::message(failure);
            emit self->changed();
            co_return;
        }
    }
    // A copy, so the outcome is decided from the job as it ended, whatever m_job holds during the
    // reads below.
    const Job ended = *self->m_job;
    // A stopped job, as after cancel, fails with the cancellation text and no account read.
    if (ended.status == u"stopped") {
        self->m_phase = Phase::failed;
        self->m_error = L("登录已取消。");
        emit self->changed();
        co_return;
    }
    // Failures of the reads below only leave the outcome to the job.
    std::optional<QList<Account>> listed;
    try {
        const HostInfo info = co_await client.bootstrap(false);
        // listed stays none when the read fails, so signedIn then falls back to the job.
        listed = info.accounts;
    } catch (...) {
    }
    if (!self)
        co_return;
    const auto selected = self->m_workspace.selected();
    // The shared info is refreshed only when this host is the workspace's selected one, compared
    // by pairing address.
    if (selected && selected->pairing.address == self->m_host.pairing.address) {
        try {
            co_await self->m_workspace.refreshInfo();
        } catch (...) {
        }
    }
    if (!self)
        co_return;
    // Example: a job that did not fail but whose account the host lists as signed out ends as
    // failed, with the generic text when the job carries no error.
    if (ended.failed() || !signedIn(ended, accountId, listed)) {
        self->m_phase = Phase::failed;
        self->m_error = ended.error ? *ended.error : L("主机上的授权没有完成，可以再试一次。");
        Haptics::play(HapticKind::error);
    } else {
        self->m_phase = Phase::done;
        Haptics::play(HapticKind::success);
    }
    emit self->changed();
}

QCoro::Task<> HostSignInRun::act(QPointer<HostSignInRun> self,
                                std::function<QCoro::Task<>(HostSignInRun &)> operation)
{
    // A second action while one is running is ignored, and so is an action once the object is
    // gone.
    if (!self || self->m_busy)
        co_return;
    self->m_busy = true;
    emit self->changed();
    std::optional<QString> failure;
    try {
        co_await operation(*self);
    } catch (...) {
        failure = FriendlyError::message(std::current_exception());
    }
    if (!self)
        co_return;
    // On success failure stays none, so a finished action also clears an earlier error.
    self->m_error = failure;
    self->m_busy = false;
    emit self->changed();
}

void HostSignInRun::reopen()
{
    act(QPointer<HostSignInRun>(this), [](HostSignInRun &self) -> QCoro::Task<> {
        if (!self.m_job)
            co_return;
        // The object may be gone when the await resumes, so the notice is written through a
        // QPointer rather than the reference.
        QPointer<HostSignInRun> alive(&self);
        co_await HostClient(self.m_host.pairing, self.m_workspace.relay()).reopenHostSignIn(*self.m_job);
        if (alive)
            alive->m_notice = L("已在主机上重新打开授权页。");
    });
}

void HostSignInRun::cancel()
{
    act(QPointer<HostSignInRun>(this), [](HostSignInRun &self) -> QCoro::Task<> {
        if (!self.m_job)
            co_return;
        // Only asks the host to stop; the polling run then sees the stopped status and fails the
        // attempt with the cancellation text.
        co_await HostClient(self.m_host.pairing, self.m_workspace.relay()).stop(*self.m_job);
    });
}
