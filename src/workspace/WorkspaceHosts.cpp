// Selecting, removing and pairing hosts, and choosing the account.

#include "model/HostError.h"
#include "platform/Clock.h"
#include "text/Localization.h"
#include "platform/CancellationError.h"
#include "workspace/Workspace.h"
#include "workspace/detail/HostCalls.h"
#include "workspace/detail/OfflineIndex.h"

#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace {
HostError refusal(const char *text)
{
    return HostError(L(text));
}

QCoro::Task<> revokeDevice(Pairing pairing)
{
    try {
        HostRequestOptions options;
        options.method = QStringLiteral("DELETE");
        const QStringList path{QStringLiteral("pair")};
        co_await HostClient(std::move(pairing)).request(path, options);
    } catch (...) {
        // The host may be gone for good; it is removed here all the same.
    }
}
} // namespace

QCoro::Task<> Workspace::select(SavedHost host)
{
    if (const auto current = selected(); current && current->id() == host.id())
        co_return;
    const int version = m_hostVersion;
    if (!m_book.hosts.contains(host))
        throw refusal("账号列表已更新，请重试");
    QPointer<Workspace> self(this);
    HostInfo fetched = co_await hostcalls::bootstrap(HostClient(host.pairing));
    if (!self || m_hostVersion != version)
        throw CancellationError();
    HostBook book;
    book.hosts = m_book.hosts;
    book.selected = host.id();
    activate(book, std::move(fetched), false);
    assign(m_reachableAt, std::optional(Clock::shared().now()), &Workspace::reachableAtChanged);
}

void Workspace::selectAccount(const QString &accountID, const SavedHost &host)
{
    if (!m_info)
        throw refusal("账号列表已更新，请重试");
    const auto current = selected();
    if (!current || current->contextID() != host.contextID())
        throw refusal("账号列表已更新，请重试");
    const QList<Account> listed = accounts();
    const auto chosen = std::find_if(listed.begin(), listed.end(),
                                     [&](const Account &account) { return account.id == accountID; });
    if (chosen == listed.end())
        throw refusal("账号列表已更新，请重试");
    qsizetype entry = -1;
    for (qsizetype i = 0; i < m_book.hosts.size() && entry < 0; ++i)
        if (m_book.hosts.at(i).id() == host.id())
            entry = i;
    if (entry < 0)
        throw refusal("账号列表已更新，请重试");
    if (const auto now = account(); now && now->id == accountID)
        return;
    HostBook book = m_book;
    SavedHost &changed = book.hosts[entry];
    changed.cliAccountID = accountID == m_info->currentAccountId ? std::nullopt : std::optional(accountID);
    changed.identity = chosen->email ? *chosen->email : chosen->label;
    activate(book, m_info, false);
}

void Workspace::remove(const QList<SavedHost> &hosts)
{
    QSet<QString> ids;
    for (const SavedHost &host : hosts)
        ids.insert(host.id());
    const auto current = selected();
    if (!current || ids.contains(current->id()))
        throw refusal("账号列表已更新，请重试");
    HostBook book;
    for (const SavedHost &saved : m_book.hosts)
        if (!ids.contains(saved.id()))
            book.hosts.append(saved);
    book.selected = current->id();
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
    for (const SavedHost &saved : m_book.hosts)
        if (ids.contains(saved.id()))
            forget(saved);
    assign(m_book, book, &Workspace::bookChanged);
}

void Workspace::removeCurrent()
{
    const auto current = selected();
    if (current)
        forget(*current);
    HostBook book;
    for (const SavedHost &saved : m_book.hosts)
        if (!current || saved.id() != current->id())
            book.hosts.append(saved);
    if (!book.hosts.isEmpty())
        book.selected = book.hosts.first().id();
    activate(book, std::nullopt, false);
}

void Workspace::forget(const SavedHost &host)
{
    if (host.pairing.token.startsWith(deviceTokenPrefix))
        revokeDevice(host.pairing);
    (void)QtConcurrent::run(m_indexFiles.get(), offlineindex::remove,
                            HostClient(host.pairing).localScope() + QLatin1Char(':') + host.contextID());
}

QCoro::Task<> Workspace::pair(Pairing pairing, QString alias, std::optional<SavedHost> editing)
{
    const int version = m_hostVersion;
    const QString address = pairing.address.toString();
    for (const SavedHost &saved : std::as_const(m_book.hosts))
        if (saved.id() == address) {
            if (!editing || editing->id() != saved.id())
                throw refusal("这个主机已在账号列表中");
            break;
        }
    QPointer<Workspace> self(this);
    HostInfo fetched = co_await hostcalls::bootstrap(HostClient(pairing));
    if (!self || m_hostVersion != version)
        throw CancellationError();
    std::optional<Account> current;
    if (fetched.accounts && fetched.currentAccountId)
        for (const Account &listed : *fetched.accounts)
            if (listed.id == *fetched.currentAccountId && !listed.demo) {
                current = listed;
                break;
            }
    if (!current)
        throw refusal("主机没有返回当前 CLI 账号");

    SavedHost host;
    host.pairing = pairing;
    host.alias = alias.trimmed();
    host.identity = current->email ? current->email : fetched.hostName;
    host.computerName = fetched.hostName;
    if (editing && editing->id() == address && editing->cliAccountID && fetched.accountGateway.value_or(false)) {
        for (const Account &listed : *fetched.accounts)
            if (listed.id == *editing->cliAccountID) {
                host.cliAccountID = editing->cliAccountID;
                host.identity = listed.email ? *listed.email : listed.label;
                break;
            }
    }

    HostBook book;
    book.hosts = m_book.hosts;
    bool replaced = false;
    if (editing)
        for (SavedHost &saved : book.hosts)
            if (saved.id() == editing->id()) {
                saved = host;
                replaced = true;
                break;
            }
    if (!replaced)
        book.hosts.append(host);
    book.selected = host.id();
    activate(book, std::move(fetched), false);
}
