#pragma once

#include "focus/core/FocusBoardDescription.h"
#include "focus/core/FocusColumns.h"
#include "model/FocusInbox.h"
#include "model/KitToast.h"
#include "model/SavedHost.h"
#include "workspace/FocusState.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class Completion;
struct Conversation;
class HostClient;
class Workspace;

// The focus inbox read from the selected host and what the person does with
// it: one read at a time with entity tags beside the workspace's foreground
// sync, forced reads, the card actions with their revision conflicts and the
// undo toast, the marks, the note, filing a card, restoring it, opening its
// conversation, and whether the inbox sheet is open. It keeps the inbox in
// its focus state, and beside it the description of what the views draw of
// it, and forgets both when the workspace selects another host. Main thread
// only. It must not outlive the workspace it is made on.
//
// Every write takes the card as the host gave it. Which request the host
// understands (a card of the newer inbox, or a mark on the conversation for
// a host of the older inbox) is chosen once, in the write itself.
class FocusInboxService final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FocusInboxService)
public:
    explicit FocusInboxService(Workspace &workspace, QObject *parent = nullptr);

    Workspace &workspace() const { return m_workspace; }
    const FocusState &state() const { return m_state; }
    // What the views draw of the stored inbox without a search, described
    // again whenever the inbox is stored; none without an inbox.
    const std::optional<FocusBoardDescription> &board() const { return m_board; }
    // The id of the saved host selected now.
    std::optional<QString> selectedHostId() const;
    // The version of the inbox the selected host speaks.
    std::optional<qint64> inboxVersion() const;

    void setToast(std::optional<KitToast> toast);
    void setSheetOpen(bool open);

    // The inbox read again from the host, then everything else.
    QCoro::Task<> refresh();
    // A read of the inbox with its entity tag, after the one running ends.
    QCoro::Task<> sync();
    // A forced read of the inbox; a failure is kept as the fresh failure and
    // a normal read follows it.
    QCoro::Task<> syncFresh();
    // Only for tests: whether a normal read is running.
    bool fetchRunning() const { return m_fetch.has_value(); }

    // Marks on a conversation of a host of the older inbox, done once a
    // read of the inbox begun after the host took them has ended.
    QCoro::Task<> mark(QString action, Conversation session, QJsonObject fields);
    QCoro::Task<> setFollowed(bool followed, Conversation session);
    QCoro::Task<> setResolved(bool resolved, Conversation session);
    // The marks that only inform the host, and what follows them.
    enum class MarkFollowUp { none, fetch, freshFetch };
    void inform(QString action, const Conversation &session, QJsonObject fields, MarkFollowUp followUp);
    void markViewed(const Conversation &session);
    // The host's state as the window comes to the foreground.
    QCoro::Task<> syncForeground();

    // Opens the card's conversation on `host`; false where nothing opened.
    QCoro::Task<bool> open(FocusInboxItem item, SavedHost host);
    // Counts how a card's question was taken ("copied", "remote").
    void countTookQuestion(const QString &how, const QString &ask, const Conversation &session);

    // One action on a card; a conflict or a refusal is written as the
    // card's error line, and the inbox is read again.
    QCoro::Task<FocusActionResult> act(QString action, FocusInboxItem item, QJsonObject fields = {});
    QCoro::Task<FocusActionResult> dismiss(FocusInboxItem item);
    QCoro::Task<FocusActionResult> repark(FocusInboxItem item);
    QCoro::Task<FocusActionResult> ack(FocusInboxItem item);
    QCoro::Task<FocusActionResult> endLive(FocusInboxItem item, QString queue = QStringLiteral("clear"));
    QCoro::Task<FocusActionResult> probe(FocusInboxItem item, bool openFailed);
    // Files the card under `kind` until `until`, or clears what it was filed
    // under; a success offers its undo.
    QCoro::Task<FocusActionResult> setMark(QString kind, std::optional<QString> until, bool clear,
                                           FocusInboxItem item);
    QCoro::Task<FocusActionResult> undoMark(FocusInboxItem item, std::optional<qint64> rev);
    void offerUndo(const QString &message, const FocusInboxItem &item, qint64 rev);
    static QString undoMessage(const QString &kind, const std::optional<QString> &until);

    // Filing a card. A refusal is thrown as a HostError.
    QCoro::Task<> setNote(FocusInboxItem item, std::optional<QString> note);
    QCoro::Task<> restore(FocusInboxItem item, SavedHost host);
    QCoro::Task<> done(FocusInboxItem item);
    QCoro::Task<> later(FocusInboxItem item, std::optional<QDateTime> until);
    QCoro::Task<> todo(FocusInboxItem item, bool on);
    QCoro::Task<> waiting(FocusInboxItem item, bool on, std::optional<QDateTime> askAt);
    QCoro::Task<> noMoreReminders(FocusInboxItem item);
    QCoro::Task<> backToInbox(FocusInboxItem item);
    QCoro::Task<> follow(FocusInboxItem item, bool on);
    QCoro::Task<> resolve(FocusInboxItem item, bool on);
    QCoro::Task<> reopen(FocusInboxItem item);
    // The manual state of a card of a host of the older inbox: "todo",
    // "waiting_others" or none.
    QCoro::Task<> setManualState(FocusInboxItem item, std::optional<QString> state);
    QCoro::Task<> snooze(FocusInboxItem item, std::optional<QDateTime> until);
    // Drops a card on a column or the drawer. `now` and `zone` give the
    // morning for "put away".
    QCoro::Task<> file(FocusInboxItem item, FocusDrop drop, QDateTime now, QTimeZone zone);
    QCoro::Task<> file(FocusInboxItem item, FocusDrop drop);

private:
    FocusState &mutableState() { return m_state; }
    bool canWrite() const;
    // Starts a normal read unless one runs; its end, or none where there is
    // no inbox to read.
    std::shared_ptr<Completion> startFetch();
    QCoro::Task<> runFetch(HostClient client, std::optional<QString> etag, QString id,
                           std::shared_ptr<Completion> done);
    void abandonFetch();
    // Another host was selected: its read stops and its inbox goes.
    void forgetHost();
    QCoro::Task<> runInform(HostClient client, QString action, Conversation session, QJsonObject fields,
                            MarkFollowUp followUp);
    QCoro::Task<bool> openOnly(FocusInboxItem item, SavedHost host);
    QCoro::Task<> ignoreProbe(FocusInboxItem item);

    Workspace &m_workspace;
    FocusState m_state;
    std::optional<FocusBoardDescription> m_board;
    struct Fetch
    {
        QString id;
        std::shared_ptr<Completion> done;
    };
    std::optional<Fetch> m_fetch;

    friend class FocusInboxTestAccess;
};

// The service still there, or a refusal asking to connect the host.
FocusInboxService &liveFocusInbox(const QPointer<FocusInboxService> &inbox);
