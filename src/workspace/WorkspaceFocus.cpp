// The focus inbox as the host computed it: one fetch at a time with entity
// tags, forced fetches, and the marks on a conversation that a fetch follows.

#include "feedback/FriendlyError.h"
#include "host-client/HostClientFocus.h"
#include "model/HostError.h"
#include "text/Localization.h"
#include "workspace/Workspace.h"
#include "workspace/detail/Completion.h"
#include "workspace/detail/HostCalls.h"

#include <QPointer>
#include <QUuid>

bool Workspace::focusGuard() const
{
    return hasFocusInbox() && selected().has_value();
}

std::shared_ptr<Completion> Workspace::startFocusSync()
{
    if (m_focusSync)
        return m_focusSync->done;
    if (!hasFocusInbox())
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
        snapshot = co_await client.focusInbox(etag);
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
    if (!hasFocusInbox() || !host) {
        m_focusState->setFreshFailure(QStringLiteral("no host"));
        co_return;
    }
    m_focusState->setFreshFailure(QStringLiteral("reading"));
    QPointer<Workspace> self(this);
    std::exception_ptr failure;
    std::optional<FocusInbox> fresh;
    try {
        fresh = co_await HostClient(host->pairing, m_relay).focusInboxFresh();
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

// --- Conversation marks of a host of the older inbox ----------------------------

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
