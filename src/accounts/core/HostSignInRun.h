#pragma once

#include "model/Account.h"
#include "model/Job.h"
#include "model/SavedHost.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class Workspace;

// Signs one CLI account of a saved host in on that host's own computer: the
// host starts a login job that opens the CLI's sign-in page in its browser,
// this follows the job every 2 seconds on the shared clock until it ends,
// then reads the host's accounts to tell whether the account is signed in.
// Ending the run (closing the sheet) stops the polling but never the login
// on the host.
class HostSignInRun final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HostSignInRun)
public:
    enum class Phase
    {
        starting,
        waiting,
        done,
        failed
    };

    HostSignInRun(Workspace &workspace, SavedHost host, Account account, QObject *parent = nullptr);
    ~HostSignInRun() override;

    Phase phase() const { return m_phase; }
    const std::optional<Job> &job() const { return m_job; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<QString> &notice() const { return m_notice; }
    bool busy() const { return m_busy; }
    const Account &account() const { return m_account; }
    const SavedHost &host() const { return m_host; }
    // The account's trimmed e-mail, else its label.
    QString identity() const;

    // A new attempt with a new login job (also the retry after a failure).
    void start();
    // Ends the running attempt's polling; the host's job runs on.
    void end();
    // Asks the host to open the sign-in page again; one action at a time.
    void reopen();
    // Asks the host to stop the login; the next poll ends the attempt.
    void cancel();

    // The outcome once the job ended: signed in when the host lists the
    // account signed in, or, when it does not list it (or could not be
    // read), when the job did not fail.
    static bool signedIn(const Job &job, const QString &accountId,
                         const std::optional<QList<Account>> &listed);

signals:
    void changed();

private:
    static QCoro::Task<> run(QPointer<HostSignInRun> self, quint64 attempt);
    static QCoro::Task<> act(QPointer<HostSignInRun> self,
                             std::function<QCoro::Task<>(HostSignInRun &)> operation);
    bool current(quint64 attempt) const { return m_attempt == attempt; }

    Workspace &m_workspace;
    SavedHost m_host;
    Account m_account;
    Phase m_phase = Phase::starting;
    std::optional<Job> m_job;
    std::optional<QString> m_error;
    std::optional<QString> m_notice;
    bool m_busy = false;
    quint64 m_attempt = 0;
};
