#pragma once

#include "approvals/core/ApprovalResponder.h"
#include "approvals/core/RecoveryModel.h"
#include "model/Account.h"
#include "model/Job.h"
#include "model/SavedHost.h"
#include "outbox/OutboxEntry.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <qcoro/qcorotask.h>

class ApprovalCard;
class QVBoxLayout;
class RelayTransport;
class SessionLists;
class Workspace;

// "待处理与发送记录" of one saved host: staged copies of prompts still on
// this computer, jobs whose outcome the host could not confirm, and
// approvals that wait, of every account of the host, answered here through
// the same responder as in the conversation (each under its job's own
// account). It reloads every 3 seconds while its window is active.
class RecoveryCenter final : public QDialog
{
    Q_OBJECT
public:
    static constexpr double reloadSeconds = 3;

    // What the centre reads and asks for beyond the session lists.
    struct Operations
    {
        // The workspace, held weakly: its host's accounts name each job's
        // account and agent, an answer must still find its selection (the
        // host's, any account), and it opens a conversation a resumed
        // prompt went to. Once it is gone no account is named, no answer is
        // admitted and opening fails as cancelled.
        QPointer<Workspace> workspace;
        // Whether the application's outbox still sends a request: its staged
        // copy is then no record to list. Empty: none is sent.
        std::function<bool(const QString &request)> handling;
    };

    RecoveryCenter(const SessionLists &sessions, Operations operations, SavedHost host,
                   QWidget *parent = nullptr);
    ~RecoveryCenter() override;

    const QList<Job> &jobs() const { return m_jobs; }
    const QList<OutboxEntry> &entries() const { return m_entries; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<QString> &actionError() const { return m_actionError; }
    ApprovalCard *card(const QString &approvalKey) const;

    // Reloads the staged copies and the host's jobs that need the user.
    QCoro::Task<> refresh();

signals:
    void refreshed();

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void restartReloads();
    void rebuild();
    QWidget *entryRow(const OutboxEntry &entry, QWidget *parent);
    QWidget *jobRow(const Job &job, QWidget *parent);
    void resume(const OutboxEntry &entry);
    void discard(const OutboxEntry &entry);
    void acknowledge(const Job &job);
    static QCoro::Task<> reloads(QPointer<RecoveryCenter> self, quint64 generation);
    static QCoro::Task<> runResume(QPointer<RecoveryCenter> self, OutboxEntry entry, QString operation);
    static QCoro::Task<> runAcknowledge(QPointer<RecoveryCenter> self, Job job, QString operation);
    static QCoro::Task<> answer(QPointer<RecoveryCenter> self, QString key, ApprovalReply reply);

    const SessionLists &m_sessions;
    const Operations m_operations;
    // The workspace's relay transport, which a relayed host is reached
    // through.
    const std::shared_ptr<RelayTransport> m_relay;
    SavedHost m_host;
    QList<Job> m_jobs;
    QList<OutboxEntry> m_entries;
    std::optional<QString> m_error;
    std::optional<QString> m_actionError;
    bool m_busy = false;
    recovery::Seen m_seen;
    quint64 m_reloads = 0;
    QHash<QString, QPointer<ApprovalCard>> m_cards;
    // The job each card answers for, as the last reload listed it.
    QHash<QString, Job> m_cardJobs;
    QVBoxLayout *m_rows;
};
