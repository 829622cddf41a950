// The focus inbox: one fetch at a time with entity tags, forced fetches,
// card actions with revision conflicts, marks and their undo.

#include "feedback/FriendlyError.h"
#include "host-client/HostClientFocus.h"
#include "model/FocusDate.h"
#include "model/HostError.h"
#include "text/Localization.h"
#include "workspace/Workspace.h"
#include "workspace/detail/Completion.h"
#include "workspace/detail/HostCalls.h"

#include <QLocale>
#include <QPointer>
#include <QUuid>

bool Workspace::focusGuard() const
{
    return supportsUnionFocus() && selected().has_value();
}

std::shared_ptr<Completion> Workspace::startFocusSync()
{
    if (m_focusSync)
        return m_focusSync->done;
    if (!supportsUnionFocus())
        return nullptr;
    const auto host = selected();
    if (!host)
        return nullptr;
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto done = std::make_shared<Completion>();
    m_focusSync = FocusFetch{id, done};
    runFocusFetch(HostClient(host->pairing, m_relay), m_focusState->revision(), id, done);
    return done;
}

QCoro::Task<> Workspace::runFocusFetch(HostClient client, std::optional<QString> etag, QString id,
                                       std::shared_ptr<Completion> done)
{
    QPointer<Workspace> self(this);
    const int freshEpoch = m_focusState->freshEpoch();
    std::optional<HostClient::FocusSnapshot> snapshot;
    try {
        snapshot = co_await client.unionFocus(etag);
    } catch (...) {
        // A normal fetch fails silently; the next trigger tries again.
    }
    if (self && m_focusSync && m_focusSync->id == id) {
        m_focusSync.reset();
        // A forced fetch that succeeded meanwhile holds a fresher inbox.
        if (snapshot)
            m_focusState->applyFetched(freshEpoch, std::move(snapshot->focus), std::move(snapshot->etag));
    }
    done->finish();
}

QCoro::Task<> Workspace::syncFocus()
{
    QPointer<Workspace> self(this);
    if (m_focusSync) {
        co_await waitFor(m_focusSync->done);
        if (!self)
            co_return;
    }
    co_await waitFor(startFocusSync());
}

QCoro::Task<> Workspace::syncFocusFresh()
{
    const auto host = selected();
    if (!supportsUnionFocus() || !host) {
        m_focusState->setFreshFailure(QStringLiteral("no host"));
        co_return;
    }
    m_focusState->setFreshFailure(QStringLiteral("reading"));
    QPointer<Workspace> self(this);
    std::exception_ptr failure;
    std::optional<FocusInbox> fresh;
    try {
        fresh = co_await HostClient(host->pairing, m_relay).unionFocusFresh();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (fresh) {
        m_focusState->applyFresh(std::move(*fresh));
        co_return;
    }
    m_focusState->setFreshFailure(FriendlyError::message(failure));
    co_await syncFocus();
}

void Workspace::replaceFocusItem(const FocusInboxItem &item)
{
    m_focusState->replaceItem(item);
}

QCoro::Task<FocusActionResult> Workspace::focusAction(QString action, FocusInboxItem item, QJsonObject fields)
{
    if (!focusGuard())
        co_return FocusActionResult();
    QPointer<Workspace> self(this);
    FocusActionResult result = co_await HostClient(selected()->pairing, m_relay).markFocusAction(action, item, fields);
    if (!self)
        co_return result;
    if (result.conflict) {
        m_focusState->setCardError(item.id, result.error.value_or(L("这张卡刚刚变了，已刷新")));
        if (result.item)
            replaceFocusItem(*result.item);
    } else if (result.ok == false) {
        // A refusal is not a success: the card shows the host's reason.
        m_focusState->setCardError(item.id, result.error.value_or(L("主机未确认操作，请刷新后重试")));
    } else {
        m_focusState->clearCardError(item.id);
    }
    co_await syncFocusFresh();
    co_return result;
}

QCoro::Task<FocusActionResult> Workspace::dismissFocus(FocusInboxItem item)
{
    co_return co_await focusAction(QStringLiteral("dismiss"), std::move(item));
}

QCoro::Task<FocusActionResult> Workspace::reparkFocus(FocusInboxItem item)
{
    co_return co_await focusAction(QStringLiteral("repark"), std::move(item));
}

QCoro::Task<FocusActionResult> Workspace::ackFocus(FocusInboxItem item)
{
    if (!item.jobId)
        co_return FocusActionResult();
    const QJsonObject fields{{QStringLiteral("jobId"), *item.jobId}};
    co_return co_await focusAction(QStringLiteral("ack"), std::move(item), fields);
}

QCoro::Task<FocusActionResult> Workspace::endLive(FocusInboxItem item, QString queue)
{
    if (!item.jobId)
        co_return FocusActionResult();
    QJsonArray approvals;
    for (const QString &approval : item.approvalIds.value_or(QStringList()))
        approvals.append(approval);
    const QJsonObject fields{{QStringLiteral("jobId"), *item.jobId},
                             {QStringLiteral("approvalIds"), approvals},
                             {QStringLiteral("queue"), queue}};
    co_return co_await focusAction(QStringLiteral("end_live"), std::move(item), fields);
}

QCoro::Task<FocusActionResult> Workspace::probeFocus(FocusInboxItem item, bool openFailed)
{
    QJsonObject fields;
    if (openFailed)
        fields.insert(QStringLiteral("openFailed"), true);
    co_return co_await focusAction(QStringLiteral("probe"), std::move(item), fields);
}

QCoro::Task<FocusActionResult> Workspace::setFocusMark(QString kind, std::optional<QString> until, bool clearDisp,
                                                       FocusInboxItem item)
{
    QJsonValue disp(QJsonValue::Null);
    if (!clearDisp) {
        QJsonObject object{{QStringLiteral("kind"), kind}};
        if (until)
            object.insert(QStringLiteral("until"), *until);
        disp = object;
    }
    const QJsonObject fields{{QStringLiteral("disp"), disp}, {QStringLiteral("rev"), item.rev.value_or(0)}};
    QPointer<Workspace> self(this);
    const FocusActionResult result = co_await focusAction(QStringLiteral("set"), item, fields);
    if (self && result.succeeded() && result.item && result.item->rev)
        offerFocusUndo(undoMessage(clearDisp ? QString() : kind, until), *result.item, *result.item->rev);
    co_return result;
}

QCoro::Task<FocusActionResult> Workspace::undoFocusMark(FocusInboxItem item, std::optional<qint64> rev)
{
    const QJsonObject fields{{QStringLiteral("rev"), rev.value_or(item.rev.value_or(0))}};
    co_return co_await focusAction(QStringLiteral("undo"), std::move(item), fields);
}

QString Workspace::undoMessage(const QString &kind, const std::optional<QString> &until)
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
KitToast failureToast(const QString &message)
{
    KitToast toast;
    toast.message = message;
    toast.symbol = QStringLiteral("exclamationmark.circle");
    return toast;
}

QCoro::Task<> runUndo(QPointer<Workspace> workspace, FocusInboxItem item, qint64 rev)
{
    if (!workspace)
        co_return;
    try {
        const QJsonObject fields{{QStringLiteral("rev"), rev}};
        const FocusActionResult result = co_await workspace->focusAction(QStringLiteral("undo"), item, fields);
        // The client's own conflict line is no text of the host's: an undo
        // the host no longer takes reads as too late.
        if (workspace && result.conflict)
            workspace->setFocusToast(failureToast(result.error && *result.error != L("这张卡刚刚变了，已刷新")
                                                      ? *result.error
                                                      : L("没撤销：时间过了")));
    } catch (...) {
        if (workspace)
            workspace->setFocusToast(failureToast(FriendlyError::message(std::current_exception())));
    }
}
} // namespace

void Workspace::offerFocusUndo(const QString &message, const FocusInboxItem &item, qint64 rev)
{
    const QString symbol =
        message == L("已处理") ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("arrow.uturn.backward");
    QPointer<Workspace> self(this);
    KitToast toast;
    toast.message = message;
    toast.actionTitle = L("撤销");
    toast.actionIdentifier = QStringLiteral("focusUndo");
    toast.symbol = symbol;
    toast.action = [self, item, rev] { runUndo(self, item, rev); };
    setFocusToast(std::move(toast));
}

// --- Conversation marks (older item model) -----------------------------------

namespace {
QJsonValue trimmedNote(const std::optional<QString> &note)
{
    const QString trimmed = note ? note->trimmed() : QString();
    return trimmed.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(trimmed);
}

QString isoText(const QDateTime &date)
{
    return date.toUTC().toString(Qt::ISODate);
}
} // namespace

QCoro::Task<> Workspace::focusMark(QString action, Conversation session, QJsonObject fields)
{
    if (!focusGuard())
        co_return;
    QPointer<Workspace> self(this);
    co_await HostClient(selected()->pairing, m_relay).markFocus(action, session, fields);
    if (!self)
        co_return;
    // The mark is done once a fetch that began after the host took it has ended.
    if (m_focusSync)
        co_await waitFor(m_focusSync->done);
    if (self)
        co_await waitFor(startFocusSync());
}

QCoro::Task<> Workspace::setFocusFollowed(bool followed, Conversation session)
{
    const QJsonObject fields{{QStringLiteral("followed"), followed}};
    co_await focusMark(QStringLiteral("follow"), std::move(session), fields);
}

QCoro::Task<> Workspace::setFocusResolved(bool resolved, Conversation session)
{
    const QJsonObject fields{{QStringLiteral("resolved"), resolved}};
    co_await focusMark(QStringLiteral("resolve"), std::move(session), fields);
}

QCoro::Task<> Workspace::setFocusState(std::optional<QString> state, Conversation session)
{
    const QJsonObject fields{{QStringLiteral("state"), state ? QJsonValue(*state) : QJsonValue(QJsonValue::Null)}};
    co_await focusMark(QStringLiteral("state"), std::move(session), fields);
}

QCoro::Task<> Workspace::snoozeFocus(std::optional<QDateTime> until, Conversation session)
{
    const QJsonObject fields{{QStringLiteral("until"), until ? QJsonValue(isoText(*until)) : QJsonValue(QJsonValue::Null)}};
    co_await focusMark(QStringLiteral("snooze"), std::move(session), fields);
}

QCoro::Task<> Workspace::setFocusClosed(bool closed, Conversation session)
{
    const QJsonObject fields{{QStringLiteral("closed"), closed}};
    co_await focusMark(QStringLiteral("close"), std::move(session), fields);
}

QCoro::Task<> Workspace::setFocusNote(std::optional<QString> note, Conversation session)
{
    const QJsonObject fields{{QStringLiteral("note"), trimmedNote(note)}};
    co_await focusMark(QStringLiteral("note"), std::move(session), fields);
}

QCoro::Task<> Workspace::setFocusNote2(FocusInboxItem item, std::optional<QString> note)
{
    const QJsonObject fields{{QStringLiteral("note"), trimmedNote(note)}, {QStringLiteral("rev"), item.rev.value_or(0)}};
    co_await focusAction(QStringLiteral("note"), std::move(item), fields);
}

QCoro::Task<> Workspace::focusNote(FocusInboxItem item, std::optional<QString> note)
{
    if (item.is138())
        co_await setFocusNote2(std::move(item), std::move(note));
    else
        co_await setFocusNote(std::move(note), item.session);
}

QCoro::Task<> Workspace::focusRestore(FocusInboxItem item, SavedHost host)
{
    QString action;
    if (item.is138())
        action = item.allows(QStringLiteral("recover")) ? QStringLiteral("recover") : QStringLiteral("restore");
    else
        action = item.ended && item.ended->kind == u"deleted" ? QStringLiteral("recover") : QStringLiteral("restore");
    const QJsonObject body{{QStringLiteral("accountId"), item.accountId},
                           {QStringLiteral("key"), item.session.id},
                           {QStringLiteral("action"), action}};
    QPointer<Workspace> self(this);
    const QStringList path{QStringLiteral("library")};
    const auto reply =
        co_await HostClient(host.pairing, m_relay).fetch<hostcalls::OkReply>(path, QStringLiteral("PUT"), Query(), body);
    // A refusal is not a success: the conversation is still where it was.
    if (!reply.ok)
        throw HostError(L("主机未确认操作，请刷新后重试"));
    if (!self)
        co_return;
    m_focusState->clearCardError(item.id);
    co_await syncFocusFresh();
}

// --- Filing a card -------------------------------------------------------------

QCoro::Task<> Workspace::focusDone(FocusInboxItem item)
{
    if (item.is138())
        co_await setFocusMark(QStringLiteral("done"), std::nullopt, false, std::move(item));
    else
        co_await setFocusResolved(true, item.session);
}

QCoro::Task<> Workspace::focusLater(FocusInboxItem item, std::optional<QDateTime> until)
{
    if (!item.is138())
        co_await snoozeFocus(until, item.session);
    else if (until) {
        const std::optional<QString> text = isoText(*until);
        co_await setFocusMark(QStringLiteral("later"), text, false, std::move(item));
    }
    else
        co_await setFocusMark(QString(), std::nullopt, true, std::move(item));
}

QCoro::Task<> Workspace::focusTodo(FocusInboxItem item, bool on)
{
    // Arguments are made before the wait: temporaries inside a co_await
    // expression are not safe with every compiler.
    std::optional<QString> state;
    if (on)
        state = QStringLiteral("todo");
    if (item.is138())
        co_await setFocusMark(QStringLiteral("todo"), std::nullopt, !on, std::move(item));
    else
        co_await setFocusState(state, item.session);
}

QCoro::Task<> Workspace::focusWaiting(FocusInboxItem item, bool on, std::optional<QDateTime> askAt)
{
    std::optional<QString> until;
    if (askAt)
        until = isoText(*askAt);
    std::optional<QString> state;
    if (on)
        state = QStringLiteral("waiting_others");
    if (item.is138())
        co_await setFocusMark(QStringLiteral("waiting"), until, !on, std::move(item));
    else
        co_await setFocusState(state, item.session);
}

QCoro::Task<> Workspace::focusNoMoreReminders(FocusInboxItem item)
{
    if (item.is138())
        co_await setFocusMark(QStringLiteral("closed"), std::nullopt, false, std::move(item));
    else
        co_await setFocusClosed(true, item.session);
}

QCoro::Task<> Workspace::focusBackToInbox(FocusInboxItem item)
{
    if (item.is138())
        co_await setFocusMark(QString(), std::nullopt, true, std::move(item));
    else if (item.isClosed())
        co_await setFocusClosed(false, item.session);
    else
        co_await setFocusResolved(false, item.session);
}
