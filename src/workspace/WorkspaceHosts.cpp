// Selecting, removing and pairing hosts, and choosing the account.

#include "model/HostError.h"
#include "platform/CancellationError.h"
#include "platform/Clock.h"
#include "workspace/HostChoice.h"
#include "workspace/Workspace.h"
#include "workspace/detail/HostCalls.h"
#include "workspace/detail/OfflineIndex.h"

#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace {
// The host may be gone for good; it is removed here all the same, and the
// workspace, while there, tells that the host was not reached: this computer
// may still be let in there.
QCoro::Task<> revokeDevice(Pairing pairing, std::shared_ptr<RelayTransport> relay,
                           QPointer<Workspace> workspace, QString name)
{
    bool reached = true;
    try {
        HostRequestOptions options;
        options.method = QStringLiteral("DELETE");
        const QStringList path{QStringLiteral("pair")};
        co_await HostClient(std::move(pairing), std::move(relay)).request(path, options);
    } catch (const HostError &error) {
        // An answer of the host with a status reached it.
        reached = error.statusCode().has_value() && !error.temporarilyUnreachable();
    } catch (...) {
        reached = false;
    }
    if (!reached && workspace)
        emit workspace->revocationUnreached(name);
}
} // namespace

QCoro::Task<> Workspace::select(SavedHost host)
{
    if (HostChoice(m_book, m_info).isCurrent(host))
        co_return;
    const int version = m_hostVersion;
    HostChoice(m_book, m_info).checkSelectable(host);
    QPointer<Workspace> self(this);
    HostInfo fetched = co_await hostcalls::bootstrap(HostClient(host.pairing, m_relay));
    if (!self || m_hostVersion != version)
        throw CancellationError();
    activate(HostChoice(m_book, m_info).selecting(host), std::move(fetched), false);
    assign(m_reachableAt, std::optional(Clock::shared().now()), &Workspace::reachableAtChanged);
}

void Workspace::selectAccount(const QString &accountID, const SavedHost &host)
{
    if (const auto book = HostChoice(m_book, m_info).choosingAccount(accountID, host))
        activate(*book, m_info, false);
}

void Workspace::remove(const QList<SavedHost> &hosts)
{
    const HostBook book = HostChoice(m_book, m_info).without(hosts);
    if (book == m_book)
        return;
    book.save();
    if (m_backup->isAvailable()) {
        try {
            m_backup->recordBook(m_book, book, false);
        } catch (...) {
        }
    }
    m_backup->flush();
    // Every entry of a removed host goes, so what the new book lacks is
    // exactly what was asked to go.
    for (const SavedHost &saved : m_book.hosts)
        if (!book.hosts.contains(saved))
            forget(saved);
    assign(m_book, book, &Workspace::bookChanged);
}

void Workspace::removeCurrent()
{
    if (const auto current = selected())
        forget(*current);
    activate(HostChoice(m_book, m_info).withoutCurrent(), std::nullopt, false);
}

void Workspace::forget(const SavedHost &host)
{
    if (host.pairing.token.startsWith(deviceTokenPrefix))
        revokeDevice(host.pairing, m_relay, QPointer<Workspace>(this), host.hostLabel());
    (void)QtConcurrent::run(m_indexFiles.get(), offlineindex::remove,
                            HostClient(host.pairing).localScope() + QLatin1Char(':') + host.contextID());
}

QCoro::Task<> Workspace::pair(Pairing pairing, QString alias, std::optional<SavedHost> editing)
{
    const int version = m_hostVersion;
    HostChoice(m_book, m_info).checkPairable(pairing, editing);
    QPointer<Workspace> self(this);
    HostInfo fetched = co_await hostcalls::bootstrap(HostClient(pairing, m_relay));
    if (!self || m_hostVersion != version)
        throw CancellationError();
    const HostBook book = HostChoice(m_book, m_info).paired(pairing, alias, editing, fetched);
    // The edited entry is replaced where it stood: the same host, whatever
    // address and token it has now.
    std::optional<std::pair<SavedHost, SavedHost>> edited;
    if (editing)
        for (qsizetype i = 0; i < m_book.hosts.size() && i < book.hosts.size() && !edited; ++i)
            if (m_book.hosts.at(i).id() == editing->id())
                edited = std::pair(m_book.hosts.at(i), book.hosts.at(i));
    activate(book, std::move(fetched), false, edited);
}
