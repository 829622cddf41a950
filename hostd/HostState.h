#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QString>
#include <QWaitCondition>
#include <chrono>
#include <functional>
#include <list>
#include <optional>
#include <thread>

// Everything the stand-in host knows: conversations with their turns and
// queues, jobs with their event logs, send receipts and attachments. One
// mutex guards it all; `changed` is signalled after every change so that
// long polls and event streams can wait for the next one.
//
// Files live under the data folder in "conversations", "jobs" and
// "attachments". Their names are digests of the identifiers, never the
// identifiers themselves, so nothing a client sends can name a file outside
// those folders. Every file is written atomically with mode 0600.
//
// The threads that run jobs belong to the state: stop() ends and joins them,
// and the state is never gone while one of them still reads it.
class HostState final
{
public:
    explicit HostState(QString dataDir);
    ~HostState();
    HostState(const HostState &) = delete;
    HostState &operator=(const HostState &) = delete;

    const QString &dataDir() const { return m_dataDir; }
    QString homeDir() const;

    // The lock and the signal of changes, for routes that wait.
    QMutex &mutex() { return m_mutex; }
    QWaitCondition &changed() { return m_changed; }

    struct Conversation
    {
        QJsonObject record; // the conversation as the session list shows it
        QJsonArray turns;
        QJsonArray queue;
        bool queuePaused = false;
        qint64 revision = 1;
    };

    struct Job
    {
        QJsonObject record;
        QJsonObject body;        // what the client posted
        QList<QByteArray> events; // lines of the event stream, in order
        bool stopAsked = false;
    };

    // All of the following take the lock themselves unless named *Locked;
    // those expect the caller to hold it.

    // ---- conversations
    std::optional<Conversation> conversation(const QString &account, const QString &id);
    QJsonArray sessions(const QString &account);
    // Running or waiting sessions of an account, as the session list shows them.
    QJsonArray activity(const QString &account);
    // A number that changes whenever anything in the session lists does.
    qint64 listRevision();
    Conversation *conversationLocked(const QString &account, const QString &id);
    QString createConversationLocked(const QString &account, const QString &cwd, const QString &title);
    void appendTurnLocked(const QString &account, const QString &id, const QJsonObject &turn);
    void saveConversationLocked(const QString &account, const QString &id);

    // ---- jobs
    Job *jobLocked(const QString &id);
    std::optional<Job> job(const QString &id);
    QJsonArray jobsOf(const QString &account, const std::optional<QString> &session);
    // Jobs of every account that need the user: a waiting approval, or an
    // outcome the host could not confirm that nobody has acknowledged yet.
    QJsonArray jobsNeedingAttention();
    // Every job on the host, of every account.
    QJsonArray allJobs();
    // What the host did with a request identifier: {"job": id},
    // {"queued": item id, "session": id} or {"interjected": job id}.
    std::optional<QJsonObject> receiptLocked(const QString &account, const QString &requestId);
    void addReceiptLocked(const QString &account, const QString &requestId, const QJsonObject &receipt);
    // A conversation's queue as clients see it.
    QJsonArray publicQueueLocked(const QString &account, const QString &session);
    QString createJobLocked(QJsonObject record, QJsonObject body);
    // Changes a job: raises its revision, saves it, logs a "job" event and
    // wakes the waiters.
    void updateJobLocked(const QString &id, const std::function<void(QJsonObject &)> &change);
    // Appends to the live reply of a running job and logs a "reply" event.
    void appendReplyLocked(const QString &id, const QString &replyId, const QString &text);
    void logEventLocked(const QString &id, const QJsonObject &event);
    // The running prompt job of a conversation, if any.
    std::optional<QString> runningJobLocked(const QString &account, const QString &session);

    // ---- the threads that run jobs
    // Runs `work` on a thread that the state keeps until it ends. The caller
    // holds the lock. Once the host is stopping nothing starts: the job stays
    // as it was recorded, running, and the next start reads it as uncertain.
    void startJobThreadLocked(std::function<void()> work);
    // Whether the host is stopping. A job thread then returns at once and
    // leaves its job as recorded, and a route that waits answers as if its
    // wait had ended. The caller holds the lock.
    bool stoppingLocked() const { return m_stopping; }
    // Waits for `duration` with the lock released meanwhile, or less when the
    // host stops; false when it stops. The caller holds the lock.
    bool pauseLocked(std::chrono::milliseconds duration);
    // Stops every job thread and waits until each has ended; wakes every
    // route that waits for a change. Nothing is written for the jobs that
    // ran: their files hold what the restart expects of a running job.
    void stop();

    // ---- attachments
    struct Attachment
    {
        qint64 received = 0;
        bool complete = false;
        QByteArray digest; // lower-case hex SHA-256 of a complete file
    };
    Attachment attachment(const QString &account, const QString &id);
    // Stores a whole file. Returns false when it cannot be written.
    bool storeAttachment(const QString &account, const QString &id, const QByteArray &bytes);
    // Appends one part at `offset`. Returns the state afterwards, or none
    // when the offset does not continue what is held (a conflict).
    std::optional<Attachment> appendAttachmentPart(const QString &account, const QString &id, qint64 offset,
                                                   qint64 total, const QByteArray &bytes);
    bool attachmentComplete(const QString &account, const QString &id);

    static QString newId();
    static QString nowText();

private:
    void load();
    QString fileFor(const QString &folder, const QString &key) const;
    void writeJson(const QString &folder, const QString &key, const QJsonObject &object);
    void saveJobLocked(const QString &id);
    static QString conversationKey(const QString &account, const QString &id);

    QString m_dataDir;
    QMutex m_mutex;
    QWaitCondition m_changed;
    QHash<QString, Conversation> m_conversations; // by conversationKey
    QHash<QString, Job> m_jobs;
    QList<QString> m_jobOrder;
    QHash<QString, QJsonObject> m_receipts; // account + "\n" + request id
    qint64 m_listRevision = 1;
    bool m_stopping = false;
    QWaitCondition m_stopWake; // pauses of job threads; woken only by stop()
    std::list<std::thread> m_jobThreads;
    QList<std::thread::id> m_endedJobThreads; // ended, not yet joined
};
