#include "outbox/OutboxSender.h"

#include "diagnostics/DiagnosticBreadcrumbs.h"
#include "feedback/FriendlyError.h"
#include "outbox/DeliveredStarts.h"
#include "outbox/OutboxBackoff.h"
#include "outbox/OutboxDispatch.h"
#include "outbox/OutboxStaging.h"
#include "platform/Clock.h"
#include "relay/NetworkPath.h"
#include "storage/AttachmentPhotoCache.h"
#include "storage/DraftAttachmentFiles.h"
#include "text/Localization.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTimeZone>
#include <QTimer>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

struct OutboxSender::Attempt
{
    enum class Kind { sent, failed, vanished };
    Kind kind = Kind::vanished;
    std::optional<HostClient::Sent> reply;
    std::exception_ptr error;
};

struct OutboxSender::StageResult
{
    std::optional<OutboxEntry> entry;
    QString error;
    double seconds = 0;
};

namespace {
QString randomRequestId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString lowerId(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toLower();
}

QString sendKey(const OutboxSender::Item &item)
{
    return QStringLiteral("send:") + item.scope + u':' + item.account + u':' + item.id;
}

void sendBreadcrumb(const QString &event, std::optional<double> seconds = std::nullopt)
{
    QMap<QString, QString> details;
    if (seconds)
        details.insert(QStringLiteral("latencyMs"), QString::number(qint64(*seconds * 1000)));
    DiagnosticBreadcrumbs::shared().record(QStringLiteral("send"), event, details);
}

// The bytes of the photos among `files`, stored for the bubbles' thumbnails.
QList<QByteArray> readPhotos(const QList<DraftAttachment> &files)
{
    QList<QByteArray> images;
    for (const DraftAttachment &file : files) {
        if (!file.isPhoto)
            continue;
        QFile handle(file.file);
        if (!handle.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = handle.readAll();
        if (bytes.isEmpty())
            continue;
        SentPhotoBytes::store(lowerId(file.id), bytes);
        images.append(bytes);
    }
    return images;
}

double secondsBetween(const QDateTime &from, const QDateTime &to)
{
    return double(from.msecsTo(to)) / 1000.0;
}

QString watchKey(const QString &scope, const QString &conversation)
{
    return scope + u'\n' + conversation;
}

// What is kept of a start the host took as `entry` under the item `id`.
// The entry keeps no files: their copies go with the staged record, and the
// host holds them.
DeliveredStart deliveredStart(const QString &scope, const QString &id, OutboxEntry entry, const QString &job)
{
    entry.files.clear();
    DeliveredStart start{scope, entry.account, id, job, entry.prompt(), std::nullopt};
    start.entry = std::move(entry);
    return start;
}
} // namespace

OutboxSender::OutboxSender(RequestIds requestIds, NetworkPath *path, QObject *parent)
    : QObject(parent), m_requestIds(requestIds ? std::move(requestIds) : RequestIds(&randomRequestId))
{
    if (path)
        followNetwork(*path);
}

OutboxSender::~OutboxSender() = default;

void OutboxSender::followNetwork(NetworkPath &path)
{
    // Every report of the path counts, a new interface while online too:
    // a change of reachability alone would miss a move from one network to
    // another, after which the waiting prompts should go at once.
    connect(&path, &NetworkPath::reported, this, [this](bool satisfied) { networkChanged(satisfied); });
}

QDateTime OutboxSender::distantPast()
{
    static const QDateTime past = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    return past;
}

// ---------------------------------------------------------------- queries

int OutboxSender::indexOf(const QString &id) const
{
    for (qsizetype i = 0; i < m_items.size(); ++i)
        if (m_items.at(i).id == id)
            return int(i);
    return -1;
}

std::optional<OutboxSender::Item> OutboxSender::item(const std::optional<QString> &id) const
{
    if (!id)
        return std::nullopt;
    const int index = indexOf(*id);
    if (index < 0)
        return std::nullopt;
    return m_items.at(index);
}

bool OutboxSender::isHandling(const QString &id) const
{
    // A start sent again goes under a new request identifier while its item
    // keeps the first one: either names it.
    return std::any_of(m_items.cbegin(), m_items.cend(), [&](const Item &item) {
        return (item.id == id || (item.entry && item.entry->id == id)) && item.phase.inFlight();
    });
}

QList<OutboxSender::Item> OutboxSender::pending(const QString &session, const QString &scope) const
{
    QList<Item> out;
    for (const Item &item : m_items)
        if (item.session == session && item.scope == scope)
            out.append(item);
    return out;
}

bool OutboxSender::isSending(const QString &session, const QString &scope) const
{
    const QList<Item> list = pending(session, scope);
    return std::any_of(list.cbegin(), list.cend(), [](const Item &item) { return item.phase.inFlight(); });
}

std::optional<OutboxSender::Item> OutboxSender::newConversation(const QString &scope) const
{
    for (auto it = m_items.crbegin(); it != m_items.crend(); ++it) {
        if (it->scope != scope || it->session)
            continue;
        if (it->phase.kind == Phase::Kind::delivered && it->consumed)
            continue;
        return *it;
    }
    return std::nullopt;
}

std::optional<QString> OutboxSender::unconsumedDelivery(const QString &session, const QString &scope) const
{
    for (const Item &item : m_items)
        if (item.session == session && item.scope == scope && item.phase.kind == Phase::Kind::delivered &&
            !item.consumed)
            return item.id;
    return std::nullopt;
}

// ---------------------------------------------------------------- sending

QString OutboxSender::send(Prompt prompt)
{
    Clock &clock = Clock::shared();
    // A prompt without its own request identifier is still recorded (and
    // refused by staging, which gives the draft back).
    const QString id = prompt.job.requestId.isEmpty() ? m_requestIds() : prompt.job.requestId;

    Item item;
    item.id = id;
    item.scope = prompt.client.localScope();
    item.account = prompt.job.accountId;
    item.session = prompt.session;
    item.text = prompt.job.prompt;
    item.draftText = prompt.text;
    item.quote = prompt.quote;
    item.hasFiles = !prompt.files.isEmpty();
    for (const DraftAttachment &file : std::as_const(prompt.files))
        item.attachmentIDs.append(lowerId(file.id));
    item.localImages = readPhotos(prompt.files);
    item.baselineUserTurns = prompt.baselineUserTurns;
    item.baselineLastUserTurn = prompt.baselineLastUserTurn;
    item.created = clock.now();
    item.tappedAt = clock.uptime();
    m_items.append(item);
    m_clients.insert(item.scope, prompt.client);
    m_feedback.insert(id, HapticOperation(sendKey(item), true));
    sendBreadcrumb(QStringLiteral("send_tapped"));
    changed(item);

    stageOnDisk(id, std::move(prompt));
    return id;
}

// Resumes its coroutine from the event loop after the next change of any
// prompt, never inside the change itself; never once the sender is gone.
struct OutboxSender::NextChange
{
    QPointer<OutboxSender> sender;
    QMetaObject::Connection connection;

    bool await_ready() const noexcept { return !sender; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        OutboxSender *on = sender.data();
        connection = QObject::connect(on, &OutboxSender::itemsChanged, on, [this, on, handle] {
            QObject::disconnect(connection);
            QTimer::singleShot(0, on, [handle] { handle.resume(); });
        });
    }
    void await_resume() const noexcept {}
};

QCoro::Task<std::optional<OutboxSender::Item>> OutboxSender::settled(QString id)
{
    QPointer<OutboxSender> self(this);
    for (;;) {
        if (!self)
            co_return std::nullopt;
        std::optional<Item> current = self->item(id);
        if (!current || current->phase.settled())
            co_return current;
        // Named, not a temporary of the co_await: GCC 12 destroys such
        // temporaries twice.
        NextChange next{self, {}};
        co_await next;
    }
}

void OutboxSender::stageOnDisk(const QString &id, Prompt prompt)
{
    // Written here, before the window empties its field: a process killed
    // right after that finds the prompt on disk in its next run, which
    // adopts and sends it. Staging links the composer's copies of the files
    // instead of copying them, so it takes no time whatever their size.
    // What follows staging (the drain, the draft's copies, a refusal given
    // back to the draft) happens from the event loop, after the caller has
    // taken the prompt, as it always has.
    const HostClient client = prompt.client;
    StageResult result;
    Clock &clock = Clock::shared();
    const double before = clock.uptime();
    try {
        result.entry = OutboxStaging::stage(client, prompt.job, prompt.files, prompt.text, prompt.quote);
    } catch (...) {
        result.error = failureDescription(std::current_exception());
    }
    result.seconds = clock.uptime() - before;
    // Known at once, so that a withdraw before the drain hears of it
    // discards what is on disk.
    if (const int index = indexOf(id); index >= 0 && result.entry)
        m_items[index].entry = result.entry;
    QTimer::singleShot(0, this, [this, id, prompt = std::move(prompt), result, client] {
        if (result.entry) {
            if (!prompt.keepsDraftFiles)
                for (const DraftAttachment &file : std::as_const(prompt.files))
                    DraftAttachmentFiles::remove(file);
            sendBreadcrumb(QStringLiteral("send_staged"), result.seconds);
            staged(id, *result.entry, client);
            return;
        }
        removeItems([&id](const Item &item) { return item.id == id; });
        if (prompt.restore)
            prompt.restore(result.error);
        finishFeedback(id, HapticKind::error);
    });
}

void OutboxSender::changed(const QList<Item> &items)
{
    QList<int> told;
    for (const Item &item : items) {
        QStringList keys{watchKey(item.scope, item.id)};
        if (item.session)
            keys.append(watchKey(item.scope, *item.session));
        for (const QString &key : std::as_const(keys))
            for (const int watch : m_watchesByKey.values(key))
                if (!told.contains(watch))
                    told.append(watch);
    }
    for (const int watch : std::as_const(told)) {
        // A watcher may end its own or another watch when told.
        const auto it = m_watches.constFind(watch);
        if (it == m_watches.constEnd())
            continue;
        if (!it->receiver) {
            unwatch(watch);
            continue;
        }
        const std::function<void()> call = it->changed;
        call();
    }
    emit itemsChanged();
}

qsizetype OutboxSender::removeItems(const std::function<bool(const Item &)> &gone)
{
    QList<Item> kept;
    QList<Item> removed;
    for (const Item &item : std::as_const(m_items))
        (gone(item) ? removed : kept).append(item);
    // A start taken back or dismissed is followed by no later run either.
    for (const Item &item : std::as_const(removed))
        if (!item.session)
            DeliveredStarts::forget(item.scope, item.account, item.id);
    if (removed.isEmpty())
        return 0;
    m_items = std::move(kept);
    changed(removed);
    return removed.size();
}

int OutboxSender::watch(const QString &scope, const QString &conversation, QObject *receiver,
                        std::function<void()> changed)
{
    const int watch = ++m_lastWatch;
    const QString key = watchKey(scope, conversation);
    m_watches.insert(watch, Watch{key, receiver, std::move(changed)});
    m_watchesByKey.insert(key, watch);
    return watch;
}

void OutboxSender::unwatch(int watch)
{
    const auto it = m_watches.constFind(watch);
    if (it == m_watches.constEnd())
        return;
    m_watchesByKey.remove(it->key, watch);
    m_watches.erase(it);
}

std::optional<OutboxEntry> OutboxSender::currentEntry(const HostClient &client, const Item &item) const
{
    if (!item.entry || item.phase.inFlight() || item.sent)
        return item.entry;
    return OutboxStaging::saved(client, *item.entry);
}

void OutboxSender::finishFeedback(const QString &id, HapticKind kind)
{
    const auto it = m_feedback.constFind(id);
    if (it == m_feedback.constEnd())
        return;
    const HapticOperation operation = *it;
    m_feedback.remove(id);
    operation.finish(kind);
}

void OutboxSender::staged(const QString &id, const OutboxEntry &entry, const HostClient &client)
{
    const int index = indexOf(id);
    if (index < 0)
        return;
    // Saved under another address or token before this turn ended: the
    // prompt went with the host, its entry staged again there, and that
    // scope's drain was woken. The entry staged here is no longer its own.
    if (m_items.at(index).scope != client.localScope())
        return;
    m_items[index].entry = entry;
    changed(m_items.at(index));
    kick(client);
}

void OutboxSender::kick(const HostClient &client)
{
    const QString scope = client.localScope();
    m_clients.insert(scope, client);
    m_forgotten.remove(scope);
    if (m_sleepers.contains(scope))
        unpark(scope);
    if (m_runners.contains(scope))
        return;
    m_runners.insert(scope);
    runDrain(client);
}

QCoro::Task<> OutboxSender::runDrain(HostClient client)
{
    QPointer<OutboxSender> self(this);
    const QString scope = client.localScope();
    co_await drain(std::move(client));
    if (self)
        self->m_runners.remove(scope);
}

// A drain parks here while it sleeps; a kick or the end of its sleep
// resumes it.
struct OutboxSender::Park
{
    OutboxSender *sender;
    const QString *scope;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) { sender->m_parked.insert(*scope, handle); }
    void await_resume() const noexcept {}
};

void OutboxSender::unpark(const QString &scope)
{
    const auto it = m_parked.find(scope);
    if (it == m_parked.end())
        return;
    const std::coroutine_handle<> handle = *it;
    m_parked.erase(it);
    // From the event loop, never inside the caller.
    QTimer::singleShot(0, this, [handle] { handle.resume(); });
}

QCoro::Task<> OutboxSender::sleepFor(QString scope, quint64 generation, double seconds)
{
    QPointer<OutboxSender> self(this);
    co_await Clock::shared().sleep(seconds);
    if (self && self->m_sleepers.value(scope) == generation)
        self->unpark(scope);
}

QCoro::Task<> OutboxSender::drain(HostClient client)
{
    QPointer<OutboxSender> self(this);
    const QString scope = client.localScope();
    Clock &clock = Clock::shared();
    for (;;) {
        // The oldest in-flight staged item of each conversation may go.
        QSet<QString> claimed;
        QList<qsizetype> candidates;
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            const Item &item = m_items.at(i);
            if (item.scope != scope || !item.phase.inFlight() || !item.entry)
                continue;
            const QString key = item.session.value_or(item.id);
            if (claimed.contains(key))
                continue;
            claimed.insert(key);
            // Its attempt under the host's former token is still on its way.
            if (m_attempting.contains(item.id))
                continue;
            candidates.append(i);
        }
        const QDateTime now = clock.now();
        qsizetype picked = -1;
        for (const qsizetype i : std::as_const(candidates))
            if (m_items.at(i).nextAttempt <= now) {
                picked = i;
                break;
            }
        if (picked >= 0) {
            Item &item = m_items[picked];
            const QString id = item.id;
            const OutboxEntry entry = *item.entry;
            if (!item.firstAttempt) {
                item.firstAttempt = now;
                sendBreadcrumb(QStringLiteral("send_posted"), clock.uptime() - item.tappedAt);
            }
            item.attempts += 1;
            changed(item);
            m_attempting.insert(id, scope);
            const Attempt outcome = co_await attempt(client, id, entry);
            if (!self) {
                // The outbox went meanwhile (the application quit). Copies
                // whose record moved away with its host are nobody's now.
                if (!OutboxStaging::isStaged(client, entry))
                    OutboxDispatch::discardLocalCopy(client, entry);
                co_return;
            }
            m_attempting.remove(id);
            if (m_forgotten.contains(scope)) {
                // The host was removed while the attempt was on its way:
                // what the attempt wrote back to disk goes too.
                OutboxDispatch::discardLocalCopy(client, entry);
                co_return;
            }
            if (const int index = indexOf(id); index >= 0 && m_items.at(index).scope != scope) {
                followMoved(client, entry, id, outcome);
                continue;
            }
            settle(id, outcome);
            continue;
        }
        if (candidates.isEmpty())
            co_return;
        QDateTime wake = m_items.at(candidates.first()).nextAttempt;
        for (const qsizetype i : std::as_const(candidates))
            wake = std::min(wake, m_items.at(i).nextAttempt);
        const double seconds = std::max(OutboxBackoff::shortestSleep, secondsBetween(now, wake));
        const quint64 generation = ++m_sleepGeneration;
        m_sleepers.insert(scope, generation);
        sleepFor(scope, generation, seconds);
        Park park{this, &scope};
        co_await park;
        if (!self)
            co_return;
        m_sleepers.remove(scope);
    }
}

void OutboxSender::followMoved(const HostClient &before, const OutboxEntry &entry, const QString &id,
                               const Attempt &outcome)
{
    // The host was saved under another address or token while the attempt
    // was on its way under the former ones: what the attempt kept there
    // (the copies of the files it may have been uploading) goes now.
    OutboxDispatch::discardLocalCopy(before, entry);
    const int index = indexOf(id);
    const auto after = m_clients.constFind(m_items.at(index).scope);
    if (outcome.kind == Attempt::Kind::sent) {
        // The host took it: the copy staged under the new scope is not
        // needed.
        settle(id, outcome);
        const int now = indexOf(id);
        if (after != m_clients.constEnd() && now >= 0 && m_items.at(now).entry &&
            m_items.at(now).entry->scope == m_items.at(now).scope)
            OutboxDispatch::discardLocalCopy(*after, *m_items.at(now).entry);
        return;
    }
    // Whatever the attempt under the former scope met (given up, refused
    // there, or unreached), it is no failure of the prompt: the new scope's
    // drain takes it on at once, asking the host's receipt first, since the
    // attempt may have posted it.
    if (after == m_clients.constEnd())
        return;
    m_items[index].nextAttempt = distantPast();
    kick(*after);
}

QCoro::Task<OutboxSender::Attempt> OutboxSender::attempt(HostClient client, QString id, OutboxEntry entry)
{
    Attempt outcome;
    // The entry is the one kept in memory; only whether its record is still
    // there is asked of the disk, so that a prompt discarded elsewhere (the
    // recovery centre) is never posted.
    if (!OutboxStaging::isStaged(client, entry)) {
        outcome.kind = Attempt::Kind::vanished;
        co_return outcome;
    }
    QPointer<OutboxSender> self(this);
    const auto marked = [self, id](const OutboxEntry &written) {
        if (!self)
            return;
        const int index = self->indexOf(id);
        if (index >= 0 && self->m_items.at(index).entry && self->m_items.at(index).entry->id == written.id &&
            self->m_items.at(index).entry->scope == written.scope)
            self->m_items[index].entry = written;
    };
    // A start's delivered record is written before its staged record goes:
    // a run that ends between the two leaves the next one both, never
    // neither. Should it not be written, the staged record stays.
    const auto accepted = [self, id, entry](const HostClient::Sent &sent) {
        if (entry.context() || !sent.job)
            return true;
        const int index = self ? self->indexOf(id) : -1;
        const QString scope = index >= 0 ? self->m_items.at(index).scope : entry.scope;
        return DeliveredStarts::remember(deliveredStart(scope, id, entry, sent.job->id));
    };
    try {
        outcome.reply = co_await OutboxDispatch::resume(client, std::move(entry), marked, accepted);
        outcome.kind = Attempt::Kind::sent;
    } catch (...) {
        outcome.kind = Attempt::Kind::failed;
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

void OutboxSender::settle(const QString &id, const Attempt &outcome)
{
    const int index = indexOf(id);
    if (index < 0)
        return;
    Clock &clock = Clock::shared();
    switch (outcome.kind) {
    case Attempt::Kind::sent: {
        Item &item = m_items[index];
        item.sent = outcome.reply;
        sendBreadcrumb(QStringLiteral("send_acked"), clock.uptime() - item.tappedAt);
        if (outcome.reply->delivery && outcome.reply->delivery->status == u"failed") {
            item.editorFailed = true;
            item.reachedHost = false;
            item.phase = Phase::failed(L("原窗口消息通道未连接，请撤回后重新发送"));
            changed(item);
            finishFeedback(id, HapticKind::error);
        } else {
            // A start's staged record made way for its delivered record:
            // until the host names its session, that is what the next run
            // follows.
            item.phase = Phase::delivered();
            item.deliveredAt = clock.now();
            changed(item);
        }
        return;
    }
    case Attempt::Kind::failed:
        apply(outcome.error, index);
        return;
    case Attempt::Kind::vanished:
        removeItems([&id](const Item &item) { return item.id == id; });
        return;
    }
}

void OutboxSender::apply(const std::exception_ptr &error, qsizetype index)
{
    Item &item = m_items[index];
    const QDateTime now = Clock::shared().now();
    bool still = false;
    bool uncertain = false;
    std::exception_ptr shown = error;
    try {
        std::rethrow_exception(error);
    } catch (const StillProcessing &) {
        still = true;
    } catch (const DispatchUncertain &) {
        uncertain = true;
    } catch (const ReceiptLookupFailed &failure) {
        shown = std::make_exception_ptr(failure.underlying());
    } catch (...) {
    }
    if (still) {
        item.phase = Phase::waiting();
        item.nextAttempt = now.addMSecs(qint64(OutboxBackoff::processingWait * 1000));
    } else if (uncertain) {
        item.phase = Phase::uncertain(failureDescription(error));
    } else if (FriendlyError::isRecoverable(error)) {
        const double elapsed = item.firstAttempt ? secondsBetween(*item.firstAttempt, now) : 0;
        if (elapsed > OutboxBackoff::giveUpAfter) {
            item.reachedHost = false;
            item.phase = Phase::failed(L("网络一直不可用，消息已保留，可以重试。"));
        } else {
            item.phase = Phase::waiting();
            const double delay = OutboxBackoff::base(std::max(item.attempts, 1)) * OutboxBackoff::jitter();
            item.nextAttempt = now.addMSecs(qint64(delay * 1000));
        }
    } else {
        item.reachedHost = FriendlyError::reachedHost(shown);
        item.phase = Phase::failed(FriendlyError::message(shown));
    }
    item.error = shown;
    const Phase phase = item.phase;
    const QString id = item.id;
    changed(item);
    if (phase.kind == Phase::Kind::uncertain)
        finishFeedback(id, HapticKind::attention);
    else if (phase.kind == Phase::Kind::failed)
        finishFeedback(id, HapticKind::error);
}

void OutboxSender::retry(const QString &id)
{
    const int index = indexOf(id);
    if (index < 0)
        return;
    const auto client = m_clients.constFind(m_items.at(index).scope);
    if (client == m_clients.constEnd())
        return;
    const HostClient host = *client;
    if (const Item &start = m_items.at(index); !start.session && start.sent && !start.startFailed) {
        // The host took this start and its job has not ended: following it
        // again finds the conversation; posting it again would find its
        // staged record gone with the acceptance.
        Item &item = m_items[index];
        item.phase = Phase::delivered();
        item.consumed = false;
        item.error = nullptr;
        changed(item);
        return;
    }
    if (m_items.at(index).startFailed) {
        if (!retryStart(index, host))
            return;
    } else if (m_items.at(index).entry) {
        const std::optional<OutboxEntry> current = currentEntry(host, m_items.at(index));
        if (!current) {
            // Discarded meanwhile: nothing is left to send.
            removeItems([&id](const Item &item) { return item.id == id; });
            return;
        }
        m_items[index].entry = current;
    }
    Item &item = m_items[index];
    item.phase = Phase::sending();
    item.error = nullptr;
    m_feedback.insert(id, HapticOperation(QUuid::createUuid().toString(QUuid::WithoutBraces), true));
    item.attempts = 0;
    item.firstAttempt.reset();
    item.nextAttempt = distantPast();
    changed(item);
    kick(host);
}

// A conversation start that failed after the host took it goes again under
// a new request identifier. The new entry is on disk before the old one is
// discarded, so a failing stage never loses the only copy of the prompt.
bool OutboxSender::retryStart(qsizetype index, const HostClient &client)
{
    Item &item = m_items[index];
    const auto fail = [&] {
        item.reachedHost = false;
        item.phase = Phase::failed(L("请撤回后重新发送"));
        changed(item);
        return false;
    };
    if (!item.entry)
        return fail();
    const QJsonDocument document = QJsonDocument::fromJson(item.entry->payload);
    if (!document.isObject())
        return fail();
    QJsonObject payload = document.object();
    payload.insert(QStringLiteral("requestId"), m_requestIds());
    const OutboxEntry old = *item.entry;
    QList<DraftAttachment> restored;
    try {
        if (!old.files.isEmpty() && !item.sent) {
            for (const DraftAttachment &file : old.files)
                restored.append(DraftAttachmentFiles::restored(file));
            item.entry = OutboxStaging::stage(client, payload, restored, old.text, old.quote, false);
        } else {
            // The host already holds the files it answered for: the payload
            // keeps naming them, and staging without files leaves it so.
            item.entry = OutboxStaging::stage(client, payload, {}, old.text, old.quote, false);
        }
    } catch (...) {
        for (const DraftAttachment &file : std::as_const(restored))
            DraftAttachmentFiles::remove(file);
        return fail();
    }
    OutboxDispatch::discardLocalCopy(client, old);
    for (const DraftAttachment &file : std::as_const(restored))
        DraftAttachmentFiles::remove(file);
    item.startFailed = false;
    item.sent.reset();
    item.consumed = false;
    item.deliveredAt.reset();
    return true;
}

void OutboxSender::wake(const QString &scope)
{
    const auto client = m_clients.constFind(scope);
    if (client == m_clients.constEnd())
        return;
    QList<Item> touched;
    for (Item &item : m_items)
        if (item.scope == scope && item.phase.inFlight()) {
            item.nextAttempt = distantPast();
            touched.append(item);
        }
    if (touched.isEmpty())
        return;
    changed(touched);
    kick(*client);
}

void OutboxSender::networkChanged(bool satisfied)
{
    const bool reportedBefore = m_networkSatisfied.has_value();
    m_networkSatisfied = satisfied;
    if (!satisfied || !reportedBefore)
        return;
    const QStringList scopes = m_clients.keys();
    for (const QString &scope : scopes)
        wake(scope);
}

// ---------------------------------------------------------------- after sending

QCoro::Task<std::optional<OutboxSender::Withdrawn>> OutboxSender::withdraw(QString id)
{
    QPointer<OutboxSender> self(this);
    const int index = indexOf(id);
    if (index < 0)
        co_return std::nullopt;
    const Item item = m_items.at(index);
    const auto found = m_clients.constFind(item.scope);
    if (found == m_clients.constEnd())
        co_return std::nullopt;
    const HostClient client = *found;

    bool ask = true;
    if (item.editorFailed || item.startFailed) {
        ask = false;
    } else if (item.entry) {
        const std::optional<OutboxEntry> current = currentEntry(client, item);
        if (current && current->attempted)
            ask = *current->attempted;
    }
    if (ask) {
        const QString request = item.entry ? item.entry->id : item.id;
        const std::optional<QString> state = co_await OutboxDispatch::receiptState(client, item.account, request);
        if (!self)
            co_return std::nullopt;
        if (state) {
            const int now = self->indexOf(id);
            if (now >= 0) {
                self->m_items[now].phase = Phase::uncertain(L("主机已接收此请求，执行结果待确认；请勿重复发送"));
                self->changed(self->m_items.at(now));
            }
            co_return std::nullopt;
        }
    }

    Withdrawn withdrawn;
    withdrawn.text = item.draftText;
    withdrawn.quote = item.quote;
    if (item.entry) {
        for (const DraftAttachment &file : item.entry->files) {
            try {
                withdrawn.files.append(DraftAttachmentFiles::restored(file));
            } catch (...) {
            }
        }
        OutboxDispatch::discardLocalCopy(client, *item.entry);
    }
    self->removeItems([&id](const Item &other) { return other.id == id; });
    co_return withdrawn;
}

void OutboxSender::dismiss(const QString &id)
{
    m_feedback.remove(id);
    removeItems([&id](const Item &item) { return item.id == id; });
}

void OutboxSender::echo(const QString &queued, const QString &scope, const QString &account, const QString &session,
                        const QString &text, const QStringList &attachmentIDs, std::optional<int> baselineUserTurns,
                        std::optional<QString> baselineLastUserTurn)
{
    if (indexOf(queued) >= 0)
        return;
    Clock &clock = Clock::shared();
    Item item;
    item.id = queued;
    item.scope = scope;
    item.account = account;
    item.session = session;
    item.text = text;
    item.draftText = text;
    item.hasFiles = !attachmentIDs.isEmpty();
    for (const QString &attachment : attachmentIDs)
        item.attachmentIDs.append(attachment.toLower());
    item.baselineUserTurns = baselineUserTurns;
    item.baselineLastUserTurn = std::move(baselineLastUserTurn);
    item.created = clock.now();
    item.tappedAt = clock.uptime();
    item.phase = Phase::delivered();
    item.consumed = true;
    item.deliveredAt = item.created;
    m_items.append(item);
    changed(item);
}

void OutboxSender::attach(const QString &id, const QString &session)
{
    const int index = indexOf(id);
    if (index < 0)
        return;
    // Both conversations hear of it: the one that was starting and the one
    // it became.
    const Item before = m_items.at(index);
    m_items[index].session = session;
    DeliveredStarts::forget(before.scope, before.account, before.id);
    // The staged record stayed if its delivered record could not be
    // written; the conversation is known now, so nothing of it is left to
    // send.
    if (const auto client = m_clients.constFind(before.scope);
        client != m_clients.constEnd() && before.sent && before.entry)
        OutboxDispatch::discardLocalCopy(*client, *before.entry);
    changed(QList<Item>{before, m_items.at(index)});
}

bool OutboxSender::expireStart(const QString &id)
{
    const int index = indexOf(id);
    if (index < 0)
        return false;
    const Item &item = m_items.at(index);
    if (item.session || !item.sent || !item.sent->job || !item.entry ||
        secondsBetween(item.entry->created, Clock::shared().now()) < adoptionWindow)
        return false;
    if (!DeliveredStarts::toRecords(deliveredStart(item.scope, item.id, *item.entry, item.sent->job->id)))
        return false;
    m_feedback.remove(id);
    removeItems([&id](const Item &other) { return other.id == id; });
    return true;
}

void OutboxSender::markFailed(const QString &id, const QString &message, bool ended, bool reachedHost)
{
    const int index = indexOf(id);
    if (index < 0)
        return;
    m_items[index].startFailed = ended;
    m_items[index].reachedHost = reachedHost;
    // A job that ended names no session any more: nothing is left to follow.
    if (ended)
        DeliveredStarts::forget(m_items.at(index).scope, m_items.at(index).account, id);
    m_items[index].phase = Phase::failed(message);
    changed(m_items.at(index));
    finishFeedback(id, HapticKind::error);
}

std::optional<HostClient::Sent> OutboxSender::takeDelivery(const QString &id)
{
    const int index = indexOf(id);
    // Nothing is taken of a prompt the host has not answered: a retry may
    // still deliver it.
    if (index < 0 || m_items.at(index).consumed || !m_items.at(index).sent)
        return std::nullopt;
    m_items[index].consumed = true;
    const std::optional<HostClient::Sent> sent = m_items.at(index).sent;
    changed(m_items.at(index));
    return sent;
}

bool OutboxSender::matchesDeliveredTurn(const Item &item, std::optional<int> userTurnsCount,
                                        const std::optional<QString> &lastUserTurn,
                                        const std::optional<QString> &lastUserText)
{
    if (lastUserText && !item.attachmentIDs.isEmpty()) {
        const QString lower = lastUserText->toLower();
        if (std::all_of(item.attachmentIDs.cbegin(), item.attachmentIDs.cend(),
                        [&](const QString &id) { return lower.contains(id); }))
            return true;
    }
    if (lastUserText && !item.baselineUserTurns) {
        if (*lastUserText == item.text)
            return true;
        if (!item.draftText.isEmpty() && lastUserText->startsWith(item.draftText))
            return true;
        if (!item.hasFiles || !item.attachmentIDs.isEmpty())
            return false;
        if (lastUserText->contains(QStringLiteral("📎 [")) || lastUserText->contains(QStringLiteral("[手机附件：")))
            return item.draftText.isEmpty() || lastUserText->contains(item.draftText);
        return false;
    }
    if (!item.baselineUserTurns)
        return false;
    if (userTurnsCount && *item.baselineUserTurns < *userTurnsCount)
        return true;
    return item.baselineLastUserTurn && !item.baselineLastUserTurn->startsWith(QStringLiteral("pending-job-")) &&
           lastUserTurn && *lastUserTurn != *item.baselineLastUserTurn;
}

void OutboxSender::reconcile(const QString &session, const QString &scope, std::optional<int> userTurnsCount,
                             const std::optional<QString> &lastUserTurn, const std::optional<QString> &lastUserText,
                             const QSet<QString> &recordedRequests)
{
    const QDateTime now = Clock::shared().now();
    const auto removable = [&](const Item &item) {
        if (item.session != session || item.scope != scope || item.phase.kind != Phase::Kind::delivered ||
            !item.consumed)
            return false;
        if (recordedRequests.contains(item.id.toLower()))
            return true;
        if (matchesDeliveredTurn(item, userTurnsCount, lastUserTurn, lastUserText))
            return true;
        return secondsBetween(item.deliveredAt.value_or(item.created), now) > reconcileAfter;
    };
    removeItems([&](const Item &item) {
        if (!removable(item))
            return false;
        m_feedback.remove(item.id);
        return true;
    });
}

void OutboxSender::foreground(const HostClient &client)
{
    const QString scope = client.localScope();
    m_clients.insert(scope, client);
    QSet<QString> known;
    for (const Item &item : std::as_const(m_items)) {
        known.insert(item.id);
        if (item.entry)
            known.insert(item.entry->id);
    }
    Clock &clock = Clock::shared();
    const QDateTime now = clock.now();
    QList<Item> adopted;
    const QList<DeliveredStart> starts = DeliveredStarts::of(client);
    QList<OutboxEntry> entries = OutboxStaging::entries(client);
    // A run that ended while a start's acceptance was handed over left both
    // of its records. The delivered one, written first, is where the
    // hand-over was going: it ends here as it would have, and the staged
    // record, which the host took, is never posted again.
    entries.removeIf([&](const OutboxEntry &entry) {
        if (known.contains(entry.id))
            return false;
        for (const DeliveredStart &start : starts)
            if (!known.contains(start.request) && start.isOf(entry)) {
                OutboxDispatch::discardLocalCopy(client, entry);
                return true;
            }
        return false;
    });
    for (const OutboxEntry &entry : std::as_const(entries)) {
        if (known.contains(entry.id))
            continue;
        if (!(secondsBetween(entry.created, now) < adoptionWindow))
            continue;
        Item item;
        item.id = entry.id;
        item.scope = scope;
        item.account = entry.account;
        item.session = entry.context();
        item.text = entry.prompt();
        item.draftText = entry.text.value_or(entry.prompt());
        item.quote = entry.quote;
        item.hasFiles = !entry.files.isEmpty();
        item.localImages = readPhotos(entry.files);
        item.created = entry.created;
        item.tappedAt = clock.uptime();
        item.phase = Phase::waiting();
        item.entry = entry;
        m_items.append(item);
        known.insert(entry.id);
        adopted.append(item);
    }
    // Starts the host took whose session an earlier run did not learn: they
    // are delivered, and followed again from their job. One that has not
    // landed within the hour goes to the send records instead, as a staged
    // prompt of that age does.
    for (const DeliveredStart &start : starts) {
        if (known.contains(start.request) || (start.entry && known.contains(start.entry->id)))
            continue;
        if (start.entry && !(secondsBetween(start.entry->created, now) < adoptionWindow) &&
            DeliveredStarts::toRecords(start))
            continue;
        Item item;
        item.id = start.request;
        item.scope = scope;
        item.account = start.account;
        item.text = start.text;
        item.draftText = start.text;
        item.created = now;
        if (start.entry) {
            // What sends it again, should its job end without it.
            item.entry = start.entry;
            item.entry->scope = scope;
            item.draftText = start.entry->text.value_or(start.text);
            item.quote = start.entry->quote;
            item.created = start.entry->created;
        }
        item.tappedAt = clock.uptime();
        item.phase = Phase::delivered();
        item.deliveredAt = now;
        Job job;
        job.id = start.job;
        job.accountId = start.account;
        job.kind = QStringLiteral("prompt");
        job.status = QStringLiteral("running");
        item.sent = HostClient::Sent{.job = job};
        m_items.append(item);
        known.insert(start.request);
        adopted.append(item);
    }
    if (!adopted.isEmpty()) {
        changed(adopted);
        emit this->adopted();
    }
    wake(scope);
}
