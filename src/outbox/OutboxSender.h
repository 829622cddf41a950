#pragma once

#include "host-client/HostClientJobs.h"
#include "model/PromptJob.h"
#include "outbox/HapticOperation.h"
#include "outbox/OutboxEntry.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMultiHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class NetworkPath;

// Owns every outgoing prompt from the moment the user sends it until the
// host has confirmed it, or the user withdraws or dismisses it. Each prompt
// is staged on disk first; one drain per host scope posts the staged prompts
// one attempt at a time (the prompts of one conversation in order), settles
// unclear outcomes by receipt and retries passing failures with back-off.
// While the drain owns a prompt, the entry it staged is kept here and the
// disk is only written (it is what a restart adopts); a screen hears only of
// the prompts of its own conversation. Main thread only.
class OutboxSender final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OutboxSender)
public:
    struct Phase
    {
        enum class Kind { failed, uncertain, sending, waiting, delivered };
        Kind kind = Kind::sending;
        QString text; // for failed and uncertain

        static Phase failed(QString text) { return {Kind::failed, std::move(text)}; }
        static Phase uncertain(QString text) { return {Kind::uncertain, std::move(text)}; }
        static Phase sending() { return {Kind::sending, {}}; }
        static Phase waiting() { return {Kind::waiting, {}}; }
        static Phase delivered() { return {Kind::delivered, {}}; }
        bool settled() const { return kind == Kind::failed || kind == Kind::uncertain || kind == Kind::delivered; }
        bool inFlight() const { return !settled(); }
        bool operator==(const Phase &) const = default;
    };

    struct Item
    {
        QString id; // request identifier
        QString scope;
        QString account;
        std::optional<QString> session;
        QString text;      // as it goes to the host
        QString draftText; // as typed
        std::optional<QString> quote;
        bool hasFiles = false;
        QStringList attachmentIDs; // lower case
        QList<QByteArray> localImages;
        std::optional<int> baselineUserTurns;
        std::optional<QString> baselineLastUserTurn;
        QDateTime created;
        double tappedAt = 0; // uptime
        Phase phase;
        std::optional<OutboxEntry> entry;
        std::optional<HostClient::Sent> sent;
        bool consumed = false;
        int attempts = 0;
        QDateTime nextAttempt = distantPast();
        std::optional<QDateTime> firstAttempt;
        std::optional<QDateTime> deliveredAt;
        bool editorFailed = false;
        bool startFailed = false;
        // The failure's request reached the host, which may hold it: a plain
        // retry could run the prompt twice. Set with every failure from the
        // failure itself, whatever language its text is in.
        bool reachedHost = false;
        // The last attempt's failure as it was thrown, for a caller that
        // shows it as the host client gave it.
        std::exception_ptr error;
    };

    // What a withdraw gives back to the composer.
    struct Withdrawn
    {
        QString text;
        std::optional<QString> quote;
        QList<DraftAttachment> files;
    };

    using Restore = std::function<void(const QString &)>;

    // One prompt handed over for sending: a later prompt of a conversation
    // or the first one of a new conversation (no `session`).
    struct Prompt
    {
        HostClient client; // of the host it goes to
        PromptJob job;     // as it goes to the host, with its request identifier
        QList<DraftAttachment> files;
        QString text; // as typed
        std::optional<QString> quote = std::nullopt;
        std::optional<QString> session = std::nullopt;
        // What the conversation showed when it was sent, so that the
        // prompt's own turn is recognised once the transcript holds it.
        std::optional<int> baselineUserTurns = std::nullopt;
        std::optional<QString> baselineLastUserTurn = std::nullopt;
        // Gets the draft's error text back when staging fails.
        Restore restore = {};
        // The draft's copies of `files` stay where they are: their owner
        // keeps them until the host confirmed the prompt (a sheet that waits
        // for its conversation). Otherwise they go once the staged entry
        // holds copies of its own.
        bool keepsDraftFiles = false;
    };

    // Makes the identifier of each new request.
    using RequestIds = std::function<QString()>;

    // Without `requestIds`, new requests get random UUIDs. With `path`, the
    // sender follows that network path from its next report on.
    explicit OutboxSender(RequestIds requestIds = {}, NetworkPath *path = nullptr, QObject *parent = nullptr);
    ~OutboxSender() override;

    static QDateTime distantPast();
    static constexpr double adoptionWindow = 3600;
    static constexpr double reconcileAfter = 120;

    const QList<Item> &items() const { return m_items; }

    // ---- queries (exact comparisons)
    std::optional<Item> item(const std::optional<QString> &id) const;
    // The client the outbox sends to `scope` with, once anything was sent
    // there: after a host moved (another address or token), the new one.
    std::optional<HostClient> scopeClient(const QString &scope) const
    {
        const auto found = m_clients.constFind(scope);
        return found == m_clients.constEnd() ? std::nullopt : std::optional(*found);
    }
    // Whether a prompt is on its way under `id`, its first request
    // identifier or the one it was sent again under.
    bool isHandling(const QString &id) const;
    QList<Item> pending(const QString &session, const QString &scope) const;
    bool isSending(const QString &session, const QString &scope) const;
    std::optional<Item> newConversation(const QString &scope) const;
    std::optional<QString> unconsumedDelivery(const QString &session, const QString &scope) const;

    // ---- sending
    // Records the prompt and stages it on disk at once; returns its request
    // identifier once the prompt is on disk. Refusals of staging reach the
    // prompt's `restore` from the event loop.
    QString send(Prompt prompt);
    // Waits until the prompt is delivered, failed or uncertain, and gives
    // it as it then stands; none once it is gone (its staging failed, it
    // was taken back or dismissed) or the sender went.
    QCoro::Task<std::optional<Item>> settled(QString id);
    // Sends a failed prompt again; a start the host already took whose job
    // has not ended turns delivered again, for its conversation to be
    // followed instead.
    void retry(const QString &id);
    // Makes every in-flight item of a scope due now.
    void wake(const QString &scope);
    void networkChanged(bool satisfied);
    // Follows `path` from its next report on.
    void followNetwork(NetworkPath &path);

    // ---- after sending
    QCoro::Task<std::optional<Withdrawn>> withdraw(QString id);
    void dismiss(const QString &id);
    void echo(const QString &queued, const QString &scope, const QString &account, const QString &session,
              const QString &text, const QStringList &attachmentIDs, std::optional<int> baselineUserTurns,
              std::optional<QString> baselineLastUserTurn);
    void attach(const QString &id, const QString &session);
    // A start the outbox delivered failed afterwards: `ended` when its job
    // ended, `reachedHost` when the host may hold the request.
    void markFailed(const QString &id, const QString &message, bool ended, bool reachedHost = false);
    // A delivered start whose session the host has not named within the
    // hour (adoptionWindow from its staging) leaves the outbox for the send
    // records, where it can be resumed or removed. Whether it went: it stays
    // while younger, or when its record cannot be written.
    bool expireStart(const QString &id);
    std::optional<HostClient::Sent> takeDelivery(const QString &id);
    static bool matchesDeliveredTurn(const Item &item, std::optional<int> userTurnsCount,
                                     const std::optional<QString> &lastUserTurn,
                                     const std::optional<QString> &lastUserText);
    void reconcile(const QString &session, const QString &scope, std::optional<int> userTurnsCount,
                   const std::optional<QString> &lastUserTurn, const std::optional<QString> &lastUserText,
                   const QSet<QString> &recordedRequests);
    // Adopts entries staged by an earlier run (less than an hour old) and
    // wakes the host's drain.
    void foreground(const HostClient &client);

    // ---- a host removed, or saved again with another token
    // Stops the outbox of a host removed from this computer: nothing more
    // of it is posted; its prompts not delivered yet, in memory or staged on
    // disk, are taken back, their staged records and file copies removed.
    // Gives back the texts of the prompts taken back, oldest first.
    QStringList forgetHost(const HostClient &client);
    // The host saved again under another token: its prompts, in memory and
    // staged on disk, go on under the new one; those waiting are sent with
    // it, those that failed stay failed, to be retried with it.
    void moveHost(const HostClient &before, const HostClient &after);

    // ---- state of the drains, for observers and tests
    bool isDraining(const QString &scope) const { return m_runners.contains(scope); }
    bool isSleeping(const QString &scope) const { return m_sleepers.contains(scope); }
    std::optional<bool> networkSatisfied() const { return m_networkSatisfied; }
    // The feedback operation still open for a prompt.
    bool hasFeedback(const QString &id) const { return m_feedback.contains(id); }

    // ---- one conversation's prompts
    // Calls `changed` each time a prompt of one conversation is recorded,
    // staged, attempted, settled, taken in, taken back or gone, until
    // `unwatch` or until `receiver` goes; prompts of other conversations
    // never call it. A conversation is its session identifier under the
    // host scope; one still being started is the request identifier of its
    // first prompt. Returns the watch's number.
    int watch(const QString &scope, const QString &conversation, QObject *receiver,
              std::function<void()> changed);
    void unwatch(int watch);

signals:
    // Any prompt changed, whichever conversation it belongs to (for views of
    // every prompt, such as the conversations still being started).
    void itemsChanged();
    // Prompts staged by an earlier run were taken in (`foreground`).
    void adopted();

private:
    struct Attempt;
    struct StageResult;
    struct NextChange;
    struct Watch
    {
        QString key;
        QPointer<QObject> receiver;
        std::function<void()> changed;
    };

    int indexOf(const QString &id) const;
    // Tells the watchers of the items' conversations, then every observer.
    void changed(const QList<Item> &items);
    void changed(const Item &item) { changed(QList<Item>{item}); }
    // Drops the items `gone` picks; tells their conversations when any went.
    qsizetype removeItems(const std::function<bool(const Item &)> &gone);
    // The entry as it stands: the one in memory while the drain owns the
    // prompt. A settled prompt that never reached the host is read again:
    // the recovery centre lists it and may have posted or discarded it since.
    std::optional<OutboxEntry> currentEntry(const HostClient &client, const Item &item) const;
    void staged(const QString &id, const OutboxEntry &entry, const HostClient &client);
    void kick(const HostClient &client);
    QCoro::Task<> runDrain(HostClient client);
    QCoro::Task<> drain(HostClient client);
    QCoro::Task<> sleepFor(QString scope, quint64 generation, double seconds);
    // Resumes the scope's parked drain from the event loop, once.
    void unpark(const QString &scope);
    struct Park;
    QCoro::Task<Attempt> attempt(HostClient client, QString id, OutboxEntry entry);
    void settle(const QString &id, const Attempt &attempt);
    // Settles an attempt made under `before` for a prompt that has moved
    // with its host to another scope meanwhile.
    void followMoved(const HostClient &before, const OutboxEntry &entry, const QString &id,
                     const Attempt &outcome);
    void apply(const std::exception_ptr &error, qsizetype index);
    void finishFeedback(const QString &id, HapticKind kind);
    void stageOnDisk(const QString &id, Prompt prompt);
    bool retryStart(qsizetype index, const HostClient &client);

    QList<Item> m_items;
    QHash<QString, HostClient> m_clients;
    QHash<QString, HapticOperation> m_feedback;
    QSet<QString> m_runners;
    QHash<QString, quint64> m_sleepers; // scope -> generation of its sleep
    QHash<QString, std::coroutine_handle<>> m_parked; // drains waiting for a wake
    QHash<QString, QString> m_attempting;             // prompts whose attempt is on its way -> its scope
    QSet<QString> m_forgotten;                        // scopes of hosts removed
    quint64 m_sleepGeneration = 0;
    std::optional<bool> m_networkSatisfied;
    const RequestIds m_requestIds;
    QHash<int, Watch> m_watches;
    QMultiHash<QString, int> m_watchesByKey; // scope + conversation -> watch
    int m_lastWatch = 0;
};
