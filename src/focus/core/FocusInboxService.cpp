// The focus inbox read from the host, and its writes: card actions with
// revision conflicts, marks and their undo, notes, filing, restoring and
// opening cards.

#include "focus/core/FocusInboxService.h"

#include "feedback/FriendlyError.h"
#include "focus/core/SnoozeChoice.h"
#include "host-client/HostClientFocus.h"
#include "model/FocusDate.h"
#include "model/HostError.h"
#include "platform/JsonReader.h"
#include "text/Localization.h"
#include "workspace/Completion.h"
#include "workspace/FocusState.h"
#include "workspace/Workspace.h"

#include <QJsonArray>
#include <QLocale>
#include <QPointer>
#include <QUuid>
#include <algorithm>

namespace {
// The toast carries only a message and a warning symbol, with no action.
KitToast failureToast(const QString &message)
{
    KitToast toast;
    toast.message = message;
    toast.symbol = QStringLiteral("exclamationmark.circle");
    return toast;
}

QJsonValue trimmedNote(const std::optional<QString> &note)
{
    // A missing or whitespace-only note becomes JSON null, which clears it; "  hi " is sent as
    // "hi".
    const QString trimmed = note ? note->trimmed() : QString();
    return trimmed.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(trimmed);
}

QString isoText(const QDateTime &date)
{
    // Converting to UTC first makes the ISO text carry a UTC offset, whatever the local zone of
    // `date`.
    return date.toUTC().toString(Qt::ISODate);
}

struct OkReply
{
    bool ok = false;
    static OkReply fromJson(const JsonReader &json)
    {
        OkReply reply;
        // A reply without "ok" reads as false, so `restore` treats it as a refusal.
        reply.ok = json.defaulted<bool>("ok", false);
        return reply;
    }
};
} // namespace

FocusInboxService::FocusInboxService(Workspace &workspace, QObject *parent)
    : QObject(parent), m_workspace(workspace)
{
    // Connected first, so the description is ready before a view hears of
    // the inbox. The state rebuilds its index on every write of the inbox.
    connect(&m_state, &FocusState::indexChanged, this, [this] {
        // The description exists only while both the inbox and its index do; otherwise it is
        // cleared so no view reads a stale board.
        if (m_state.focus() && m_state.index())
            m_board = describeFocusBoard(*m_state.focus(), *m_state.index());
        else
            m_board.reset();
    });
    // Switching hosts drops the read in flight and the old host's inbox.
    connect(&workspace, &Workspace::selectedHostChanged, this, &FocusInboxService::forgetHost);
    connect(&workspace, &Workspace::foregroundSyncStarting, this, [this] { startFetch(); });
    // A host that had no inbox to give before the sync may have one now.
    connect(&workspace, &Workspace::foregroundSyncEnded, this, [this] {
        if (!state().focus())
            startFetch();
    });
}

void FocusInboxService::forgetHost()
{
    // Abandoning finishes the read's completion before dropping it, so a caller waiting in `sync`
    // or `mark` wakes rather than waiting on a read whose result will be ignored.
    abandonFetch();
    m_state.forgetInbox();
}

std::optional<QString> FocusInboxService::selectedHostId() const
{
    const auto host = m_workspace.selected();
    return host ? std::optional(host->id()) : std::nullopt;
}

std::optional<qint64> FocusInboxService::inboxVersion() const
{
    // The version is missing when the client reports an old host or the workspace has no host info
    // yet.
    if (HostClient::inboxOldHost() || !m_workspace.info())
        return std::nullopt;
    return m_workspace.info()->inboxVersion;
}

bool FocusInboxService::canWrite() const
{
    return m_workspace.hasFocusInbox() && m_workspace.selected().has_value();
}

// --- Reading the inbox ----------------------------------------------------------

std::shared_ptr<Completion> FocusInboxService::startFetch()
{
    // Only one read runs at a time: a second caller gets the completion of the read in flight.
    // Without an inbox or a selected host the result is null.
    if (m_fetch)
        return m_fetch->done;
    if (!m_workspace.hasFocusInbox())
        return nullptr;
    const auto host = m_workspace.selected();
    if (!host)
        return nullptr;
    // The random id tags this read; `runFetch` drops its result once `abandonFetch` or a later
    // read has replaced it.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto done = std::make_shared<Completion>();
    m_fetch = Fetch{id, done};
    // The stored revision goes out as the etag of the read.
    runFetch(m_workspace.clientFor(host->pairing), state().revision(), id, done);
    return done;
}

QCoro::Task<> FocusInboxService::runFetch(HostClient client, std::optional<QString> etag, QString id,
                                          std::shared_ptr<Completion> done)
{
    QPointer<FocusInboxService> self(this);
    const int freshEpoch = state().freshEpoch();
    std::optional<HostClient::FocusSnapshot> snapshot;
    try {
        snapshot = co_await client.focusInbox(etag);
    } catch (...) {
        // A normal read fails silently; the next trigger tries again.
    }
    // A read's result is applied only while it is still the current read, yet its completion is
    // finished in every case, including failure, so waiters always wake.
    if (self && m_fetch && m_fetch->id == id) {
        m_fetch.reset();
        // A forced read that succeeded meanwhile holds a fresher inbox.
        if (snapshot)
            mutableState().applyFetched(freshEpoch, std::move(snapshot->focus), std::move(snapshot->etag));
    }
    done->finish();
}

void FocusInboxService::abandonFetch()
{
    if (m_fetch)
        m_fetch->done->finish();
    m_fetch.reset();
}

QCoro::Task<> FocusInboxService::sync()
{
    QPointer<FocusInboxService> self(this);
    // Waiting for the read in flight and then starting a new one gives a read that began after
    // this call; the older read may have started before a write that the caller needs to see.
    if (m_fetch) {
        co_await waitFor(m_fetch->done);
        if (!self)
            co_return;
    }
    co_await waitFor(startFetch());
}

QCoro::Task<> FocusInboxService::syncFresh()
{
    const auto host = m_workspace.selected();
    if (!m_workspace.hasFocusInbox() || !host) {
        // The fresh-failure field doubles as a status: "no host" without a host, "reading" while
        // the read runs, and a friendly message after a failure.
        mutableState().setFreshFailure(QStringLiteral("no host"));
        co_return;
    }
    mutableState().setFreshFailure(QStringLiteral("reading"));
    QPointer<FocusInboxService> self(this);
    std::exception_ptr failure;
    std::optional<FocusInbox> fresh;
    try {
        fresh = co_await m_workspace.clientFor(host->pairing).focusInboxFresh();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (fresh) {
        mutableState().applyFresh(std::move(*fresh));
        co_return;
    }
    // A failed fresh read is recorded and then falls back to an ordinary read.
    mutableState().setFreshFailure(FriendlyError::message(failure));
    co_await sync();
}

// --- Conversation marks of a host of the older inbox ----------------------------

QCoro::Task<> FocusInboxService::mark(QString action, Conversation session, QJsonObject fields)
{
    // Without an inbox or a host nothing is sent; errors from the host call are not caught here
    // and reach the caller.
    if (!canWrite())
        co_return;
    QPointer<FocusInboxService> self(this);
    co_await m_workspace.clientFor(m_workspace.selected()->pairing).markFocus(action, session, fields);
    if (!self)
        co_return;
    // The mark is done once a read that began after the host took it has ended.
    if (m_fetch)
        co_await waitFor(m_fetch->done);
    if (self)
        co_await waitFor(startFetch());
}

QCoro::Task<> FocusInboxService::setFollowed(bool followed, Conversation session)
{
    const QJsonObject fields{{QStringLiteral("followed"), followed}};
    co_await mark(QStringLiteral("follow"), std::move(session), fields);
}

QCoro::Task<> FocusInboxService::setResolved(bool resolved, Conversation session)
{
    const QJsonObject fields{{QStringLiteral("resolved"), resolved}};
    co_await mark(QStringLiteral("resolve"), std::move(session), fields);
}

// --- Marks that only inform the host ---------------------------------------------

void FocusInboxService::inform(QString action, const Conversation &session, QJsonObject fields,
                               MarkFollowUp followUp)
{
    if (!canWrite())
        return;
    // The write is started without waiting; its result only triggers the follow-up read.
    runInform(m_workspace.clientFor(m_workspace.selected()->pairing), std::move(action), session,
              std::move(fields), followUp);
}

QCoro::Task<> FocusInboxService::runInform(HostClient client, QString action, Conversation session,
                                           QJsonObject fields, MarkFollowUp followUp)
{
    QPointer<FocusInboxService> self(this);
    try {
        co_await client.markFocus(action, session, fields);
    } catch (...) {
        // A failed mark is dropped silently and no follow-up read runs.
        co_return;
    }
    if (!self)
        co_return;
    if (followUp == MarkFollowUp::fetch)
        co_await sync();
    else if (followUp == MarkFollowUp::freshFetch)
        co_await syncFresh();
}

void FocusInboxService::markViewed(const Conversation &session)
{
    inform(QStringLiteral("view"), session, {}, MarkFollowUp::fetch);
}

// --- The window's state -----------------------------------------------------------

void FocusInboxService::setToast(std::optional<KitToast> toast)
{
    mutableState().setToast(std::move(toast));
}

void FocusInboxService::setSheetOpen(bool open)
{
    mutableState().setInboxSheetOpen(open);
}

QCoro::Task<> FocusInboxService::refresh()
{
    QPointer<FocusInboxService> self(this);
    // A fresh inbox read first, then the workspace's own sync with its argument set to true.
    co_await syncFresh();
    if (self)
        co_await m_workspace.sync(true);
}

QCoro::Task<> FocusInboxService::syncForeground()
{
    co_await m_workspace.syncForeground();
}

// --- Card actions -------------------------------------------------------------

QCoro::Task<FocusActionResult> FocusInboxService::act(QString action, FocusInboxItem item, QJsonObject fields)
{
    const auto host = m_workspace.selected();
    // Without an inbox or a host the default result is returned and the host is not called.
    if (!m_workspace.hasFocusInbox() || !host)
        co_return FocusActionResult();
    QPointer<FocusInboxService> self(this);
    FocusActionResult result =
        co_await m_workspace.clientFor(host->pairing).markFocusAction(action, item, fields);
    if (!self)
        co_return result;
    // On a conflict the card shows the host's message or a default, and the host's newer copy of
    // the item replaces the local one.
    if (result.conflict) {
        mutableState().setCardError(item.id, result.error.value_or(L("这张卡刚刚变了，已刷新")));
        if (result.item)
            mutableState().replaceItem(*result.item);
    } else if (result.ok == false) {
        // A refusal is not a success: the card shows the host's reason.
        mutableState().setCardError(item.id, result.error.value_or(L("主机未确认操作，请刷新后重试")));
    } else {
        mutableState().clearCardError(item.id);
    }
    // A fresh read follows every answer, conflict and refusal included; only an exception from the
    // host call skips it.
    co_await syncFresh();
    co_return result;
}

QCoro::Task<FocusActionResult> FocusInboxService::dismiss(FocusInboxItem item)
{
    co_return co_await act(QStringLiteral("dismiss"), std::move(item));
}

QCoro::Task<FocusActionResult> FocusInboxService::repark(FocusInboxItem item)
{
    co_return co_await act(QStringLiteral("repark"), std::move(item));
}

QCoro::Task<FocusActionResult> FocusInboxService::ack(FocusInboxItem item)
{
    // Without a job id the default result is returned and nothing is sent.
    if (!item.jobId)
        co_return FocusActionResult();
    const QJsonObject fields{{QStringLiteral("jobId"), *item.jobId}};
    co_return co_await act(QStringLiteral("ack"), std::move(item), fields);
}

QCoro::Task<FocusActionResult> FocusInboxService::endLive(FocusInboxItem item, QString queue)
{
    if (!item.jobId)
        co_return FocusActionResult();
    QJsonArray approvals;
    // Missing approval ids are sent as an empty array.
    for (const QString &approval : item.approvalIds.value_or(QStringList()))
        approvals.append(approval);
    const QJsonObject fields{{QStringLiteral("jobId"), *item.jobId},
                             {QStringLiteral("approvalIds"), approvals},
                             {QStringLiteral("queue"), queue}};
    co_return co_await act(QStringLiteral("end_live"), std::move(item), fields);
}

QCoro::Task<FocusActionResult> FocusInboxService::probe(FocusInboxItem item, bool openFailed)
{
    QJsonObject fields;
    if (openFailed)
        fields.insert(QStringLiteral("openFailed"), true);
    co_return co_await act(QStringLiteral("probe"), std::move(item), fields);
}

QCoro::Task<FocusActionResult> FocusInboxService::setMark(QString kind, std::optional<QString> until,
                                                          bool clear, FocusInboxItem item)
{
    // Clearing sends "disp" as null; otherwise an object with the kind and, when given, the until
    // time. A missing revision is sent as 0.
    QJsonValue disp(QJsonValue::Null);
    if (!clear) {
        QJsonObject object{{QStringLiteral("kind"), kind}};
        if (until)
            object.insert(QStringLiteral("until"), *until);
        disp = object;
    }
    const QJsonObject fields{{QStringLiteral("disp"), disp}, {QStringLiteral("rev"), item.rev.value_or(0)}};
    QPointer<FocusInboxService> self(this);
    const FocusActionResult result = co_await act(QStringLiteral("set"), item, fields);
    // An undo is offered only when the action succeeded and the host returned the item with a
    // revision, which the undo then sends.
    if (self && result.succeeded() && result.item && result.item->rev)
        offerUndo(undoMessage(clear ? QString() : kind, until), *result.item, *result.item->rev);
    co_return result;
}

QCoro::Task<FocusActionResult> FocusInboxService::undoMark(FocusInboxItem item, std::optional<qint64> rev)
{
    // The given revision wins, then the item's, then 0.
    const QJsonObject fields{{QStringLiteral("rev"), rev.value_or(item.rev.value_or(0))}};
    co_return co_await act(QStringLiteral("undo"), std::move(item), fields);
}

QString FocusInboxService::undoMessage(const QString &kind, const std::optional<QString> &until)
{
    if (kind == u"done")
        return L("已处理");
    if (kind == u"waiting")
        return L("已放到等别人");
    if (kind == u"todo")
        return L("已标待办");
    if (kind == u"closed")
        return L("不再提醒");
    if (kind == u"later") {
        // A parsable until time is shown in local short date and time; a missing or unparsable one
        // gives the plain "later" text. Unknown kinds, including the empty kind of a cleared mark,
        // give the final generic text.
        if (until)
            if (const auto date = parseFocusDate(*until)) {
                const QLocale locale;
                const QDateTime local = date->toLocalTime();
                const QString when = locale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                                     locale.toString(local.time(), QLocale::ShortFormat);
                return L("{0}再提醒", when);
            }
        return L("稍后");
    }
    return L("已移走");
}

namespace {
// It takes a guarded pointer because it runs from a toast action, possibly after the service is
// gone.
QCoro::Task<> runUndo(QPointer<FocusInboxService> inbox, FocusInboxItem item, qint64 rev)
{
    if (!inbox)
        co_return;
    try {
        const QJsonObject fields{{QStringLiteral("rev"), rev}};
        const FocusActionResult result = co_await inbox->act(QStringLiteral("undo"), item, fields);
        // The client's own conflict line is no text of the host's: an undo
        // the host no longer takes reads as too late.
        if (inbox && result.conflict)
            inbox->setToast(failureToast(result.error && *result.error != L("这张卡刚刚变了，已刷新")
                                             ? *result.error
                                             : L("没撤销：时间过了")));
    } catch (...) {
        if (inbox)
            inbox->setToast(failureToast(FriendlyError::message(std::current_exception())));
    }
}
} // namespace

void FocusInboxService::offerUndo(const QString &message, const FocusInboxItem &item, qint64 rev)
{
    // The symbol follows the message text, so only the done message gets the check mark.
    const QString symbol = message == L("已处理") ? QStringLiteral("checkmark.circle.fill")
                                                  : QStringLiteral("arrow.uturn.backward");
    QPointer<FocusInboxService> self(this);
    KitToast toast;
    toast.message = message;
    toast.actionTitle = L("撤销");
    toast.actionIdentifier = QStringLiteral("focusUndo");
    toast.symbol = symbol;
    // The action holds the item and revision as they were when the mark was set, so a later undo
    // sends that revision.
    toast.action = [self, item, rev] { runUndo(self, item, rev); };
    setToast(std::move(toast));
}

// --- Filing a card --------------------------------------------------------------

QCoro::Task<> FocusInboxService::setNote(FocusInboxItem item, std::optional<QString> note)
{
    // A conversation-marked item sends only the note through `mark`; a card sends the note
    // together with its revision through `act`.
    if (item.marksConversation()) {
        const QJsonObject fields{{QStringLiteral("note"), trimmedNote(note)}};
        co_await mark(QStringLiteral("note"), item.session, fields);
        co_return;
    }
    const QJsonObject fields{{QStringLiteral("note"), trimmedNote(note)},
                             {QStringLiteral("rev"), item.rev.value_or(0)}};
    co_await act(QStringLiteral("note"), std::move(item), fields);
}

QCoro::Task<> FocusInboxService::restore(FocusInboxItem item, SavedHost host)
{
    QString action;
    // A conversation is recovered when it ended as deleted, otherwise restored; a card is
    // recovered when it allows "recover".
    if (item.marksConversation())
        action = item.ended && item.ended->kind == u"deleted" ? QStringLiteral("recover")
                                                              : QStringLiteral("restore");
    else
        action =
            item.allows(QStringLiteral("recover")) ? QStringLiteral("recover") : QStringLiteral("restore");
    const QJsonObject body{{QStringLiteral("accountId"), item.accountId},
                           {QStringLiteral("key"), item.session.id},
                           {QStringLiteral("action"), action}};
    QPointer<FocusInboxService> self(this);
    const QStringList path{QStringLiteral("library")};
    const auto reply = co_await m_workspace.clientFor(host.pairing)
                           .fetch<OkReply>(path, QStringLiteral("PUT"), Query(), body);
    // A refusal is not a success: the conversation is still where it was.
    if (!reply.ok)
        throw HostError(L("主机未确认操作，请刷新后重试"));
    if (!self)
        co_return;
    // The card's error is cleared before the fresh read, so a card restored after a failed action
    // shows none.
    mutableState().clearCardError(item.id);
    co_await syncFresh();
}

QCoro::Task<> FocusInboxService::done(FocusInboxItem item)
{
    if (item.marksConversation())
        co_await setResolved(true, item.session);
    else
        co_await setMark(QStringLiteral("done"), std::nullopt, false, std::move(item));
}

QCoro::Task<> FocusInboxService::later(FocusInboxItem item, std::optional<QDateTime> until)
{
    // For a card, a missing time clears the mark instead of setting "later"; a conversation is
    // snoozed with no time.
    if (item.marksConversation())
        co_await snooze(std::move(item), until);
    else if (until) {
        const std::optional<QString> text = isoText(*until);
        co_await setMark(QStringLiteral("later"), text, false, std::move(item));
    } else
        co_await setMark(QString(), std::nullopt, true, std::move(item));
}

QCoro::Task<> FocusInboxService::todo(FocusInboxItem item, bool on)
{
    // Arguments are made before the wait: temporaries inside a co_await
    // expression are not safe with every compiler.
    std::optional<QString> state;
    if (on)
        state = QStringLiteral("todo");
    if (item.marksConversation())
        co_await setManualState(std::move(item), state);
    else
        co_await setMark(QStringLiteral("todo"), std::nullopt, !on, std::move(item));
}

QCoro::Task<> FocusInboxService::waiting(FocusInboxItem item, bool on, std::optional<QDateTime> askAt)
{
    std::optional<QString> until;
    // The ask-at time reaches only a card's mark; a conversation's manual state carries no time.
    if (askAt)
        until = isoText(*askAt);
    std::optional<QString> state;
    if (on)
        state = QStringLiteral("waiting_others");
    if (item.marksConversation())
        co_await setManualState(std::move(item), state);
    else
        co_await setMark(QStringLiteral("waiting"), until, !on, std::move(item));
}

QCoro::Task<> FocusInboxService::noMoreReminders(FocusInboxItem item)
{
    if (item.marksConversation()) {
        const QJsonObject fields{{QStringLiteral("closed"), true}};
        co_await mark(QStringLiteral("close"), item.session, fields);
    } else
        co_await setMark(QStringLiteral("closed"), std::nullopt, false, std::move(item));
}

QCoro::Task<> FocusInboxService::backToInbox(FocusInboxItem item)
{
    // A card clears its mark; a closed conversation is reopened; any other conversation is marked
    // unresolved.
    if (!item.marksConversation())
        co_await setMark(QString(), std::nullopt, true, std::move(item));
    else if (item.isClosed())
        co_await reopen(std::move(item));
    else
        co_await setResolved(false, item.session);
}

QCoro::Task<> FocusInboxService::follow(FocusInboxItem item, bool on)
{
    co_await setFollowed(on, item.session);
}

QCoro::Task<> FocusInboxService::resolve(FocusInboxItem item, bool on)
{
    co_await setResolved(on, item.session);
}

QCoro::Task<> FocusInboxService::reopen(FocusInboxItem item)
{
    const QJsonObject fields{{QStringLiteral("closed"), false}};
    co_await mark(QStringLiteral("close"), item.session, fields);
}

QCoro::Task<> FocusInboxService::setManualState(FocusInboxItem item, std::optional<QString> state)
{
    const QJsonObject fields{
        {QStringLiteral("state"), state ? QJsonValue(*state) : QJsonValue(QJsonValue::Null)}};
    co_await mark(QStringLiteral("state"), item.session, fields);
}

QCoro::Task<> FocusInboxService::snooze(FocusInboxItem item, std::optional<QDateTime> until)
{
    const QJsonObject fields{
        {QStringLiteral("until"), until ? QJsonValue(isoText(*until)) : QJsonValue(QJsonValue::Null)}};
    co_await mark(QStringLiteral("snooze"), item.session, fields);
}

QCoro::Task<> FocusInboxService::file(FocusInboxItem item, FocusDrop drop, QDateTime now, QTimeZone zone)
{
    // The morning time is worked out once from `now` and `zone` and used by both snoozing paths.
    const std::optional<QDateTime> morning = snoozechoice::date(SnoozeChoice::morning, now, zone);
    // For a card only "settled" and "parked" do anything; other drops return without a call. The
    // permission checks throw before the host is contacted.
    if (!item.marksConversation()) {
        if (drop == FocusDrop::settled) {
            if (!item.allows(QStringLiteral("done")))
                throw HostError(L("这张卡现在不能收起"));
            co_await done(std::move(item));
        } else if (drop == FocusDrop::parked) {
            if (!item.allows(QStringLiteral("later")))
                throw HostError(L("这张卡现在不能放着"));
            co_await later(std::move(item), morning);
        }
        co_return;
    }
    switch (drop) {
    case FocusDrop::parked:
    // Parking and "later" both snooze the conversation to the next morning.
    case FocusDrop::later:
        co_await snooze(std::move(item), morning);
        break;
    case FocusDrop::settled:
    case FocusDrop::done:
        if (!item.canResolve())
            throw HostError(L("这一项现在不能标记完结"));
        co_await resolve(std::move(item), true);
        break;
    case FocusDrop::todo:
        co_await setManualState(std::move(item), QStringLiteral("todo"));
        break;
    case FocusDrop::waitingOthers:
        co_await setManualState(std::move(item), QStringLiteral("waiting_others"));
        break;
    case FocusDrop::follow: {
        QPointer<FocusInboxService> self(this);
        // Following first clears any manual state, then follows only if not followed already; the
        // guard is checked between the two host calls.
        if (item.manual && item.manual->state)
            co_await setManualState(item, std::nullopt);
        if (self && !item.followed)
            co_await follow(std::move(item), true);
        break;
    }
    case FocusDrop::close:
        co_await noMoreReminders(std::move(item));
        break;
    }
}

QCoro::Task<> FocusInboxService::file(FocusInboxItem item, FocusDrop drop)
{
    // Uses the current time and time zone.
    co_await file(std::move(item), drop, snoozechoice::now(), snoozechoice::zone());
}

// --- Opening a card -------------------------------------------------------------

QCoro::Task<> FocusInboxService::ignoreProbe(FocusInboxItem item)
{
    // Failures are swallowed: the probe only tells the host the card did not open.
    try {
        co_await probe(std::move(item), true);
    } catch (...) {
    }
}

QCoro::Task<bool> FocusInboxService::open(FocusInboxItem item, SavedHost host)
{
    QPointer<FocusInboxService> self(this);
    const bool opened = co_await openOnly(item, std::move(host));
    // Only a card, and only after it opened, tells the host it was viewed from the card, followed
    // by a fresh read.
    if (self && opened && !item.marksConversation())
        inform(QStringLiteral("view"), item.session, {{QStringLiteral("from"), QStringLiteral("card")}},
               MarkFollowUp::freshFetch);
    co_return opened;
}

QCoro::Task<bool> FocusInboxService::openOnly(FocusInboxItem item, SavedHost host)
{
    QPointer<FocusInboxService> self(this);
    // A host that takes marks on the conversation is not asked about the
    // card (whether it can be opened, whether it still exists) and is not
    // synced first.
    const bool marks = item.marksConversation();
    // A card marked as not openable is reported to the host and never opened.
    if (!marks && item.openable == false) {
        co_await ignoreProbe(item);
        co_return false;
    }
    const auto current = m_workspace.selected();
    const auto chosen = m_workspace.account();
    // The quick path needs both the selected host and the chosen account to match the item; a card
    // syncs the sessions first so a new conversation can be listed.
    if (current && current->id() == host.id() && chosen && chosen->id == item.accountId) {
        if (!marks) {
            co_await m_workspace.sync(false);
            if (!self)
                co_return false;
        }
        const QList<Conversation> &sessions = m_workspace.sessions();
        const bool listed =
            std::any_of(sessions.begin(), sessions.end(), [&](const Conversation &conversation) {
                return conversation.id == item.session.id && conversation.accountId == item.accountId;
            });
        if (listed) {
            m_workspace.setRequestedSessionID(item.session.id);
            co_return true;
        }
        // A card that is not listed after the sync is reported as failed to open; a
        // conversation-marked item goes on to open through recovery.
        if (!marks) {
            co_await ignoreProbe(item);
            co_return false;
        }
    }
    if (marks) {
        co_await m_workspace.openRecoveredSession(item.session.id, item.accountId, host);
        co_return true;
    }

    std::optional<FocusActionResult> probed;
    try {
        probed = co_await probe(item, false);
    } catch (...) {
        // A failed probe never stops the opening.
    }
    if (!self)
        co_return false;
    // Only a probe that says the card no longer exists stops the opening; a failed probe or a
    // missing answer does not.
    if (probed && probed->exists == false)
        co_return false;
    std::exception_ptr failure;
    try {
        co_await m_workspace.openRecoveredSession(item.session.id, item.accountId, host);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return true;
    // A recoverable failure goes to the caller; any other failure is reported to the host as a
    // failed open and returns false.
    if (FriendlyError::isRecoverable(failure))
        std::rethrow_exception(failure);
    if (self)
        co_await ignoreProbe(item);
    co_return false;
}

void FocusInboxService::countTookQuestion(const QString &how, const QString &ask, const Conversation &session)
{
    // No read follows, since this mark only informs the host.
    inform(QStringLiteral("took"), session, {{QStringLiteral("how"), how}, {QStringLiteral("ask"), ask}},
           MarkFollowUp::none);
}

FocusInboxService &liveFocusInbox(const QPointer<FocusInboxService> &inbox)
{
    // A missing service throws a host error, so callers always get a live reference.
    if (!inbox)
        throw HostError(L("请先连接此主机"));
    return *inbox;
}
