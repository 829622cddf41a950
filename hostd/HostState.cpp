/*
 * Keeps conversations, jobs, send receipts and attachments in memory under one mutex and mirrors
 * each to files under the data folder, named by SHA-256 digests of their keys. The constructor
 * creates the folders and load() reads everything back, turning jobs left running into uncertain
 * ones. Methods without the Locked suffix take the lock themselves; the *Locked ones expect the
 * caller to hold it, and saves raise revision counters and wake waiters on m_changed. Job threads
 * are started under the lock, reaped when the next one starts, and joined by stop() after it sets
 * m_stopping and wakes their pauses. Attachments arrive whole or as ordered parts in a ".part"
 * file that is renamed to ".bin" once the declared total is reached.
 */
#include "HostState.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QUuid>
#include <algorithm>

namespace {
// Reply steps between two writes of a running job's file.
constexpr qint64 kRevisionSaveStride = 64;
} // namespace

namespace {
// Owner-only read and write, applied to JSON files, receipts and attachment parts as they are
// written.
constexpr QFile::Permissions kPrivateFile = QFile::ReadOwner | QFile::WriteOwner;
// Folders also need the owner's execute bit, or their entries could not be opened or listed.
constexpr QFile::Permissions kPrivateFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// Lower-case hex of SHA-256 over the UTF-8 key: 64 characters from 0-9 and a-f, whatever the key
// holds.
QString digestName(const QString &key)
{
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Gives an empty object when the file cannot be opened, does not parse, or holds something other
// than an object; load() then finds no ids and skips the file.
QJsonObject readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// QSaveFile writes beside the target and replaces it only on commit(); any early return leaves the
// previous file in place.
bool writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(kPrivateFile);
    // A short write counts as a failure, so no partly written file is committed.
    if (file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}
} // namespace

// mkpath does nothing for folders that exist; permissions are tightened again on every start, then
// the files are read.
HostState::HostState(QString dataDir) : m_dataDir(std::move(dataDir))
{
    for (const char *folder : {"conversations", "jobs", "attachments"}) {
        const QString path = m_dataDir + u'/' + QLatin1String(folder);
        QDir().mkpath(path);
        QFile::setPermissions(path, kPrivateFolder);
    }
    load();
}

// Joining the job threads here keeps any of them from reading members after they are destroyed.
HostState::~HostState()
{
    stop();
}

QString HostState::homeDir() const
{
    return QDir::homePath();
}

// Lower-case UUID text without braces, used as the id of new conversations and jobs.
QString HostState::newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

// Same-width UTC text, so comparing two of these strings compares their times; load() and
// sessions() sort on that.
QString HostState::nowText()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// Account and id joined by a newline, e.g. "acct\nc1"; the digest of this key names the
// conversation file.
QString HostState::conversationKey(const QString &account, const QString &id)
{
    return account + u'\n' + id;
}

// For example fileFor("jobs", id) gives "<dataDir>/jobs/<64 hex characters>.json".
QString HostState::fileFor(const QString &folder, const QString &key) const
{
    return m_dataDir + u'/' + folder + u'/' + digestName(key) + QStringLiteral(".json");
}

void HostState::writeJson(const QString &folder, const QString &key, const QJsonObject &object)
{
    // A failed write keeps the previous file; the state in memory stays
    // right for this run.
    writeFileAtomically(fileFor(folder, key), QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Runs only from the constructor, before any job thread exists, so it reads and writes the members
// without the lock.
void HostState::load()
{
    QDir conversations(m_dataDir + QStringLiteral("/conversations"));
    for (const QString &name : conversations.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        const QJsonObject stored = readJson(conversations.filePath(name));
        const QJsonObject record = stored.value(QStringLiteral("conversation")).toObject();
        const QString account = record.value(QStringLiteral("accountId")).toString();
        const QString id = record.value(QStringLiteral("id")).toString();
        // Unreadable files and records without an account or id are skipped.
        if (account.isEmpty() || id.isEmpty())
            continue;
        Conversation conversation;
        conversation.record = record;
        conversation.turns = stored.value(QStringLiteral("turns")).toArray();
        conversation.queue = stored.value(QStringLiteral("queue")).toArray();
        conversation.queuePaused = stored.value(QStringLiteral("queuePaused")).toBool();
        // A missing revision reads as 1, the same as a new Conversation.
        conversation.revision = stored.value(QStringLiteral("revision")).toInteger(1);
        m_conversations.insert(conversationKey(account, id), conversation);
    }
    QDir jobs(m_dataDir + QStringLiteral("/jobs"));
    QList<QPair<QString, QString>> order; // started at, id
    QList<QString> ended;                 // running when the previous process stopped
    for (const QString &name : jobs.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        const QJsonObject stored = readJson(jobs.filePath(name));
        Job job;
        job.record = stored.value(QStringLiteral("job")).toObject();
        job.body = stored.value(QStringLiteral("body")).toObject();
        const QString id = job.record.value(QStringLiteral("id")).toString();
        // A job file with no id in its record is skipped and never enters m_jobs or the order.
        if (id.isEmpty())
            continue;
        if (job.record.value(QStringLiteral("status")).toString() == u"running") {
            // Whatever ran it ended with the previous process: what it did
            // is unknown, and it is never run again by itself.
            job.record.insert(QStringLiteral("status"), QStringLiteral("uncertain"));
            job.record.insert(QStringLiteral("endedAt"), nowText());
            job.record.remove(QStringLiteral("liveReply"));
            // appendReplyLocked writes the file only when the revision is a multiple of the
            // stride, so clients may have seen up to 63 more. Example: saved at 128, served up to
            // 191; adding 64 gives 192, above all of them.
            job.record.insert(QStringLiteral("revision"),
                              job.record.value(QStringLiteral("revision")).toInteger() + kRevisionSaveStride);
            ended.append(id);
        }
        m_jobs.insert(id, job);
        // Pairs of start text and id; sorting them below gives start order, with the id deciding
        // ties.
        order.append({job.record.value(QStringLiteral("startedAt")).toString(), id});
    }
    // Each entry carries its map key in "key"; take() removes it so the stored receipt matches
    // what addReceiptLocked was given.
    for (const QJsonValue &value :
         readJson(m_dataDir + QStringLiteral("/receipts.json")).value(QStringLiteral("receipts")).toArray()) {
        QJsonObject entry = value.toObject();
        const QString key = entry.take(QStringLiteral("key")).toString();
        if (!key.isEmpty())
            m_receipts.insert(key, entry);
    }
    // Jobs without a startedAt have empty text and sort first.
    std::sort(order.begin(), order.end());
    for (const auto &entry : order)
        m_jobOrder.append(entry.second);
    // Writing the uncertain status now means a later restart reads it as it is, instead of raising
    // the revision again.
    for (const QString &id : std::as_const(ended))
        saveJobLocked(id);
}

// ---- conversations

std::optional<HostState::Conversation> HostState::conversation(const QString &account, const QString &id)
{
    QMutexLocker lock(&m_mutex);
    // Returns a copy, usable after the lock is released.
    if (Conversation *found = conversationLocked(account, id))
        return *found;
    return std::nullopt;
}

// The pointer stays valid only while the lock is held and until the hash is next changed.
HostState::Conversation *HostState::conversationLocked(const QString &account, const QString &id)
{
    auto it = m_conversations.find(conversationKey(account, id));
    return it == m_conversations.end() ? nullptr : &it.value();
}

// The account's conversation records, most recently updated first.
QJsonArray HostState::sessions(const QString &account)
{
    QMutexLocker lock(&m_mutex);
    QList<QJsonObject> list;
    for (const Conversation &conversation : std::as_const(m_conversations))
        if (conversation.record.value(QStringLiteral("accountId")).toString() == account)
            list.append(conversation.record);
    // Text comparison of nowText() values orders them by time, newest first here.
    std::sort(list.begin(), list.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return a.value(QStringLiteral("updatedAt")).toString() > b.value(QStringLiteral("updatedAt")).toString();
    });
    QJsonArray out;
    for (const QJsonObject &record : list)
        out.append(record);
    return out;
}

// Running jobs bound to a session, in start order.
QJsonArray HostState::activity(const QString &account)
{
    QMutexLocker lock(&m_mutex);
    QJsonArray out;
    for (const QString &id : std::as_const(m_jobOrder)) {
        // Every id in m_jobOrder is also a key of m_jobs, since both are filled together, so
        // operator[] inserts nothing here.
        const QJsonObject &record = m_jobs[id].record;
        if (record.value(QStringLiteral("accountId")).toString() != account ||
            record.value(QStringLiteral("status")).toString() != u"running" ||
            !record.contains(QStringLiteral("sessionId")))
            continue;
        QJsonObject entry{
            {QStringLiteral("sessionId"), record.value(QStringLiteral("sessionId"))},
            {QStringLiteral("status"), QStringLiteral("running")},
            {QStringLiteral("cwd"), m_jobs[id].body.value(QStringLiteral("cwd")).toString()},
            {QStringLiteral("startedAt"), record.value(QStringLiteral("startedAt"))},
        };
        // With several pending approvals each overwrites "waiting", so the last one's title is
        // shown.
        for (const QJsonValue &approval : record.value(QStringLiteral("approvals")).toArray())
            if (approval.toObject().value(QStringLiteral("status")).toString() == u"pending")
                entry.insert(QStringLiteral("waiting"), approval.toObject().value(QStringLiteral("title")));
        out.append(entry);
    }
    return out;
}

qint64 HostState::listRevision()
{
    QMutexLocker lock(&m_mutex);
    return m_listRevision;
}

// projectKey and cwd both start as the given folder; saving raises the revision from 1 to 2 and
// the list revision by one.
QString HostState::createConversationLocked(const QString &account, const QString &cwd, const QString &title)
{
    const QString id = newId();
    Conversation conversation;
    const QString now = nowText();
    conversation.record = QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("accountId"), account},
        {QStringLiteral("title"), title},
        {QStringLiteral("preview"), QString()},
        {QStringLiteral("projectKey"), cwd},
        {QStringLiteral("cwd"), cwd},
        {QStringLiteral("engine"), QStringLiteral("claude")},
        {QStringLiteral("startedAt"), now},
        {QStringLiteral("updatedAt"), now},
        {QStringLiteral("userTurns"), 0},
    };
    // Inserted before saving because saveConversationLocked looks the conversation up by its key.
    m_conversations.insert(conversationKey(account, id), conversation);
    saveConversationLocked(account, id);
    return id;
}

// An unknown conversation is ignored without any write or wake.
void HostState::appendTurnLocked(const QString &account, const QString &id, const QJsonObject &turn)
{
    Conversation *conversation = conversationLocked(account, id);
    if (!conversation)
        return;
    conversation->turns.append(turn);
    const QString now = nowText();
    conversation->record.insert(QStringLiteral("updatedAt"), now);
    // Only user turns raise userTurns and set lastPromptAt; every turn updates updatedAt and the
    // preview.
    if (turn.value(QStringLiteral("role")).toString() == u"user") {
        conversation->record.insert(QStringLiteral("userTurns"),
                                    conversation->record.value(QStringLiteral("userTurns")).toInteger() + 1);
        conversation->record.insert(QStringLiteral("lastPromptAt"), now);
    }
    // First 120 characters of the turn's text, empty when it has none.
    conversation->record.insert(QStringLiteral("preview"), turn.value(QStringLiteral("text")).toString().left(120));
    saveConversationLocked(account, id);
}

// The revisions rise in memory even when the file write fails.
void HostState::saveConversationLocked(const QString &account, const QString &id)
{
    Conversation *conversation = conversationLocked(account, id);
    if (!conversation)
        return;
    conversation->revision += 1;
    m_listRevision += 1;
    writeJson(QStringLiteral("conversations"), conversationKey(account, id),
              QJsonObject{
                  {QStringLiteral("conversation"), conversation->record},
                  {QStringLiteral("turns"), conversation->turns},
                  {QStringLiteral("queue"), conversation->queue},
                  {QStringLiteral("queuePaused"), conversation->queuePaused},
                  {QStringLiteral("revision"), conversation->revision},
              });
    // Wakes routes waiting on changed() so they see the new revision.
    m_changed.wakeAll();
}

// ---- jobs

HostState::Job *HostState::jobLocked(const QString &id)
{
    auto it = m_jobs.find(id);
    return it == m_jobs.end() ? nullptr : &it.value();
}

// A copy of the whole job, events included.
std::optional<HostState::Job> HostState::job(const QString &id)
{
    QMutexLocker lock(&m_mutex);
    if (Job *found = jobLocked(id))
        return *found;
    return std::nullopt;
}

// No session means every job of the account; an empty session string matches jobs without a
// sessionId.
QJsonArray HostState::jobsOf(const QString &account, const std::optional<QString> &session)
{
    QMutexLocker lock(&m_mutex);
    QJsonArray out;
    for (const QString &id : std::as_const(m_jobOrder)) {
        const QJsonObject &record = m_jobs[id].record;
        if (record.value(QStringLiteral("accountId")).toString() != account)
            continue;
        if (session && record.value(QStringLiteral("sessionId")).toString() != *session)
            continue;
        out.append(record);
    }
    return out;
}

QJsonArray HostState::allJobs()
{
    QMutexLocker lock(&m_mutex);
    QJsonArray out;
    for (const QString &id : std::as_const(m_jobOrder))
        out.append(m_jobs[id].record);
    return out;
}

// A job is listed when any approval is pending, or when it is uncertain and has no reconciledAt
// yet.
QJsonArray HostState::jobsNeedingAttention()
{
    QMutexLocker lock(&m_mutex);
    QJsonArray out;
    for (const QString &id : std::as_const(m_jobOrder)) {
        const QJsonObject &record = m_jobs[id].record;
        bool waiting = false;
        for (const QJsonValue &approval : record.value(QStringLiteral("approvals")).toArray())
            waiting = waiting || approval.toObject().value(QStringLiteral("status")).toString() == u"pending";
        const bool unconfirmed = record.value(QStringLiteral("status")).toString() == u"uncertain" &&
                                 !record.contains(QStringLiteral("reconciledAt"));
        if (waiting || unconfirmed)
            out.append(record);
    }
    return out;
}

std::optional<QJsonObject> HostState::receiptLocked(const QString &account, const QString &requestId)
{
    auto it = m_receipts.constFind(account + u'\n' + requestId);
    if (it == m_receipts.constEnd())
        return std::nullopt;
    return *it;
}

// Inserting overwrites an earlier receipt for the same key; the whole receipts file is rewritten
// each time, so its cost grows with the number of receipts.
void HostState::addReceiptLocked(const QString &account, const QString &requestId, const QJsonObject &receipt)
{
    m_receipts.insert(account + u'\n' + requestId, receipt);
    QJsonArray all;
    for (auto it = m_receipts.constBegin(); it != m_receipts.constEnd(); ++it) {
        QJsonObject entry = it.value();
        entry.insert(QStringLiteral("key"), it.key());
        all.append(entry);
    }
    writeFileAtomically(m_dataDir + QStringLiteral("/receipts.json"),
                        QJsonDocument(QJsonObject{{QStringLiteral("receipts"), all}}).toJson(QJsonDocument::Compact));
}

// Each item loses its body and sendNext and gets a state that follows the conversation's pause
// flag; an unknown conversation gives an empty array.
QJsonArray HostState::publicQueueLocked(const QString &account, const QString &session)
{
    QJsonArray out;
    const Conversation *conversation = conversationLocked(account, session);
    if (!conversation)
        return out;
    for (const QJsonValue &value : conversation->queue) {
        QJsonObject item = value.toObject();
        item.remove(QStringLiteral("body"));
        item.remove(QStringLiteral("sendNext"));
        item.insert(QStringLiteral("state"), conversation->queuePaused ? QStringLiteral("paused")
                                                                       : QStringLiteral("queued"));
        out.append(item);
    }
    return out;
}

// The caller's id, revision and startedAt are replaced; log is set empty only when absent.
QString HostState::createJobLocked(QJsonObject record, QJsonObject body)
{
    const QString id = newId();
    record.insert(QStringLiteral("id"), id);
    record.insert(QStringLiteral("revision"), 1);
    record.insert(QStringLiteral("startedAt"), nowText());
    if (!record.contains(QStringLiteral("log")))
        record.insert(QStringLiteral("log"), QString());
    Job job;
    job.record = record;
    job.body = std::move(body);
    m_jobs.insert(id, job);
    m_jobOrder.append(id);
    m_listRevision += 1;
    // The new job is written and waiters woken, but no event is logged for it.
    saveJobLocked(id);
    m_changed.wakeAll();
    return id;
}

// Only record and body go to the file; the event lines live in memory and are gone after a
// restart.
void HostState::saveJobLocked(const QString &id)
{
    Job *job = jobLocked(id);
    if (!job)
        return;
    writeJson(QStringLiteral("jobs"), id,
              QJsonObject{{QStringLiteral("job"), job->record}, {QStringLiteral("body"), job->body}});
}

// seq counts from 1: the first event of a job gets 1, the tenth gets 10.
void HostState::logEventLocked(const QString &id, const QJsonObject &event)
{
    Job *job = jobLocked(id);
    if (!job)
        return;
    QJsonObject line = event;
    line.insert(QStringLiteral("seq"), job->events.size() + 1);
    // Each event is one compact JSON line ending in a newline, ready for the event stream.
    job->events.append(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    m_changed.wakeAll();
}

// `change` runs with the lock held, so calling a method that takes the lock from it would block on
// the non-recursive mutex.
void HostState::updateJobLocked(const QString &id, const std::function<void(QJsonObject &)> &change)
{
    Job *job = jobLocked(id);
    if (!job)
        return;
    change(job->record);
    job->record.insert(QStringLiteral("revision"), job->record.value(QStringLiteral("revision")).toInteger() + 1);
    m_listRevision += 1;
    saveJobLocked(id);
    // The event carries the whole record after the change.
    logEventLocked(id, QJsonObject{{QStringLiteral("type"), QStringLiteral("job")},
                                   {QStringLiteral("job"), job->record}});
}

// A different replyId starts a fresh live reply; the same one concatenates. Example: "He" then
// "llo" under one id gives "Hello".
void HostState::appendReplyLocked(const QString &id, const QString &replyId, const QString &text)
{
    Job *job = jobLocked(id);
    if (!job)
        return;
    QJsonObject live = job->record.value(QStringLiteral("liveReply")).toObject();
    if (live.value(QStringLiteral("id")).toString() != replyId)
        live = QJsonObject{{QStringLiteral("id"), replyId}, {QStringLiteral("text"), QString()}};
    live.insert(QStringLiteral("text"), live.value(QStringLiteral("text")).toString() + text);
    job->record.insert(QStringLiteral("liveReply"), live);
    const qint64 revision = job->record.value(QStringLiteral("revision")).toInteger() + 1;
    job->record.insert(QStringLiteral("revision"), revision);
    // The reply grows in many small steps; the job file is written when the
    // job changes otherwise and every `kRevisionSaveStride` steps, so the
    // revision a restart gives the ended job is above every one served.
    if (revision % kRevisionSaveStride == 0)
        saveJobLocked(id);
    // The event holds only the added text; the list revision is left alone, so session lists do
    // not change.
    logEventLocked(id, QJsonObject{{QStringLiteral("type"), QStringLiteral("reply")},
                                   {QStringLiteral("id"), replyId},
                                   {QStringLiteral("append"), text},
                                   {QStringLiteral("revision"), revision}});
}

// The first running prompt job of the conversation, in start order.
std::optional<QString> HostState::runningJobLocked(const QString &account, const QString &session)
{
    for (const QString &id : std::as_const(m_jobOrder)) {
        const QJsonObject &record = m_jobs[id].record;
        if (record.value(QStringLiteral("accountId")).toString() == account &&
            record.value(QStringLiteral("sessionId")).toString() == session &&
            record.value(QStringLiteral("kind")).toString() == u"prompt" &&
            record.value(QStringLiteral("status")).toString() == u"running")
            return id;
    }
    return std::nullopt;
}

// ---- the threads that run jobs

void HostState::startJobThreadLocked(std::function<void()> work)
{
    // Once stopping, `work` is dropped without running.
    if (m_stopping)
        return;
    // Threads that have ended are joined here, so the list stays as long as
    // the jobs that run. Each one noted its end under the lock as its last
    // step, so none of them waits for anything any more.
    for (const std::thread::id &ended : std::as_const(m_endedJobThreads)) {
        const auto it =
            std::find_if(m_jobThreads.begin(), m_jobThreads.end(),
                         [&ended](const std::thread &thread) { return thread.get_id() == ended; });
        if (it != m_jobThreads.end()) {
            it->join();
            m_jobThreads.erase(it);
        }
    }
    m_endedJobThreads.clear();
    // std::list keeps the other threads in place while entries are erased or added.
    m_jobThreads.emplace_back([this, work = std::move(work)] {
        work();
        QMutexLocker lock(&m_mutex);
        // After this the thread only releases the lock and returns, so joining it later does not
        // wait on any work.
        m_endedJobThreads.append(std::this_thread::get_id());
    });
}

bool HostState::pauseLocked(std::chrono::milliseconds duration)
{
    if (duration.count() <= 0) {
        // Steps of no time still let the routes in between two of them.
        m_mutex.unlock();
        std::this_thread::yield();
        m_mutex.lock();
        return !m_stopping;
    }
    // One deadline for the whole pause, so waking early does not extend the total wait.
    const QDeadlineTimer until(duration);
    while (!m_stopping && !until.hasExpired())
        m_stopWake.wait(&m_mutex, until);
    return !m_stopping;
}

// Threads are taken out under the lock but joined after it is released, since each takes the lock
// as its last step.
void HostState::stop()
{
    std::list<std::thread> threads;
    {
        QMutexLocker lock(&m_mutex);
        m_stopping = true;
        threads.swap(m_jobThreads);
        // Woken under the lock: a thread that has just seen the host running
        // is already waiting when the wake comes.
        m_stopWake.wakeAll();
        m_changed.wakeAll();
    }
    for (std::thread &thread : threads)
        thread.join();
}

// ---- attachments

namespace {
// The two names an attachment can have: ".part" while parts arrive, ".bin" once complete.
struct AttachmentFiles
{
    QString partial;
    QString complete;
};
} // namespace

// Both names share the digest of account and id joined by a newline.
static AttachmentFiles attachmentFiles(const QString &dataDir, const QString &account, const QString &id)
{
    const QString base = dataDir + QStringLiteral("/attachments/") + digestName(account + u'\n' + id);
    return {base + QStringLiteral(".part"), base + QStringLiteral(".bin")};
}

// Empty when the file cannot be opened.
static QByteArray fileDigest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

// A complete file takes precedence over a partial one; its digest is computed by reading the whole
// file on each call.
HostState::Attachment HostState::attachment(const QString &account, const QString &id)
{
    QMutexLocker lock(&m_mutex);
    const AttachmentFiles files = attachmentFiles(m_dataDir, account, id);
    Attachment state;
    if (QFile::exists(files.complete)) {
        state.complete = true;
        state.received = QFileInfo(files.complete).size();
        state.digest = fileDigest(files.complete);
    } else if (QFile::exists(files.partial)) {
        state.received = QFileInfo(files.partial).size();
    }
    return state;
}

bool HostState::attachmentComplete(const QString &account, const QString &id)
{
    QMutexLocker lock(&m_mutex);
    return QFile::exists(attachmentFiles(m_dataDir, account, id).complete);
}

// Replaces any complete file in one step and discards a partial one left by earlier parts.
bool HostState::storeAttachment(const QString &account, const QString &id, const QByteArray &bytes)
{
    QMutexLocker lock(&m_mutex);
    const AttachmentFiles files = attachmentFiles(m_dataDir, account, id);
    if (!writeFileAtomically(files.complete, bytes))
        return false;
    QFile::remove(files.partial);
    return true;
}

// Example with total 1000: held 0, offset 0 and 400 bytes gives received 400; the next part must
// start at 400, and 700 more bytes there exceed the total and give none.
std::optional<HostState::Attachment> HostState::appendAttachmentPart(const QString &account, const QString &id,
                                                                     qint64 offset, qint64 total,
                                                                     const QByteArray &bytes)
{
    QMutexLocker lock(&m_mutex);
    const AttachmentFiles files = attachmentFiles(m_dataDir, account, id);
    // A finished attachment takes no more parts.
    if (QFile::exists(files.complete))
        return std::nullopt;
    const qint64 held = QFile::exists(files.partial) ? QFileInfo(files.partial).size() : 0;
    if (offset != held || offset + bytes.size() > total)
        return std::nullopt;
    QFile partial(files.partial);
    if (!partial.open(QIODevice::WriteOnly | QIODevice::Append))
        return std::nullopt;
    partial.setPermissions(kPrivateFile);
    if (partial.write(bytes) != bytes.size())
        return std::nullopt;
    partial.close();
    Attachment state;
    state.received = held + bytes.size();
    // A total of 0 with an empty part at offset 0 completes at once as an empty file.
    if (state.received == total) {
        // QFile::rename does not overwrite an existing file, so any complete file is removed
        // first.
        QFile::remove(files.complete);
        if (!QFile::rename(files.partial, files.complete))
            return std::nullopt;
        state.complete = true;
        state.digest = fileDigest(files.complete);
    }
    return state;
}
