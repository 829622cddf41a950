/*
 * Reads the host book and the current host's info through references and returns each change as a
 * new book, leaving both untouched. account() picks the wanted id from the current entry or the
 * host, then looks it up in the filtered accounts list. The change builders throw the stale-book
 * HostError when the user's choice no longer matches the book.
 */
#include "workspace/HostChoice.h"

#include "model/HostError.h"
#include "text/Localization.h"

#include <QSet>
#include <algorithm>

namespace {
// The book changed under the user's choice: what they picked from is stale.
HostError staleBook()
{
    return HostError(L("账号列表已更新，请重试"));
}
} // namespace

HostChoice::HostChoice(const HostBook &book, const std::optional<HostInfo> &info) : m_book(book), m_info(info)
{}

QList<Account> HostChoice::accounts() const
{
    QList<Account> listed;
    // No info or no account list yields an empty list, which in turn makes account() return none.
    if (!m_info || !m_info->accounts)
        return listed;
    const bool gateway = m_info->accountGateway.value_or(false);
    for (const Account &account : *m_info->accounts) {
        if (account.demo || account.isDisabled())
            continue;
        if (gateway || account.id == m_info->currentAccountId)
            listed.append(account);
    }
    return listed;
}

std::optional<Account> HostChoice::account() const
{
    std::optional<QString> wanted;
    const auto host = m_book.current();
    // The entry's bound account wins; the host's current account is used only when the entry binds
    // none or there is no current entry.
    if (host && host->cliAccountID)
        wanted = host->cliAccountID;
    else if (m_info)
        wanted = m_info->currentAccountId;
    if (!wanted)
        return std::nullopt;
    for (const Account &account : accounts())
        if (account.id == *wanted)
            return account;
    return std::nullopt;
}

bool HostChoice::isCurrent(const SavedHost &host) const
{
    const auto current = m_book.current();
    return current && current->id() == host.id();
}

void HostChoice::checkSelectable(const SavedHost &host) const
{
    if (!m_book.hosts.contains(host))
        throw staleBook();
}

HostBook HostChoice::selecting(const SavedHost &host) const
{
    HostBook book;
    book.hosts = m_book.hosts;
    book.selected = host.id();
    return book;
}

std::optional<HostBook> HostChoice::choosingAccount(const QString &accountID, const SavedHost &host) const
{
    if (!m_info)
        throw staleBook();
    const auto current = m_book.current();
    if (!current || current->contextID() != host.contextID())
        throw staleBook();
    const QList<Account> listed = accounts();
    const auto chosen = std::find_if(listed.begin(), listed.end(),
                                     [&](const Account &account) { return account.id == accountID; });
    if (chosen == listed.end())
        throw staleBook();
    // The entry is found by id, the first match; a host that left the book since it was shown is
    // refused.
    qsizetype entry = -1;
    for (qsizetype i = 0; i < m_book.hosts.size() && entry < 0; ++i)
        if (m_book.hosts.at(i).id() == host.id())
            entry = i;
    if (entry < 0)
        throw staleBook();
    // Choosing the account already in effect changes nothing, and the caller gets none rather than
    // an equal book.
    if (const auto now = account(); now && now->id == accountID)
        return std::nullopt;
    HostBook book = m_book;
    SavedHost &changed = book.hosts[entry];
    // Example: choosing the host's own current account clears the binding, so the entry follows
    // the host later; any other id is stored.
    changed.cliAccountID = accountID == m_info->currentAccountId ? std::nullopt : std::optional(accountID);
    changed.identity = chosen->email ? *chosen->email : chosen->label;
    return book;
}

HostBook HostChoice::without(const QList<SavedHost> &hosts) const
{
    QSet<QString> ids;
    for (const SavedHost &host : hosts)
        ids.insert(host.id());
    const auto current = m_book.current();
    // The selection stays on the current entry, so it must survive the removal; ids not in the
    // book are simply ignored.
    if (!current || ids.contains(current->id()))
        throw staleBook();
    HostBook book;
    for (const SavedHost &saved : m_book.hosts)
        if (!ids.contains(saved.id()))
            book.hosts.append(saved);
    book.selected = current->id();
    return book;
}

HostBook HostChoice::withoutCurrent() const
{
    const auto current = m_book.current();
    HostBook book;
    for (const SavedHost &saved : m_book.hosts)
        if (!current || saved.id() != current->id())
            book.hosts.append(saved);
    // An emptied book keeps no selection; otherwise the first remaining entry is selected, e.g.
    // removing the first of three selects the old second.
    if (!book.hosts.isEmpty())
        book.selected = book.hosts.first().id();
    return book;
}

void HostChoice::checkPairable(const Pairing &pairing, const std::optional<SavedHost> &editing) const
{
    // A saved host's id is compared with the pairing's address text, so an address already saved
    // is a duplicate unless it is the very entry being edited.
    const QString address = pairing.address.toString();
    for (const SavedHost &saved : m_book.hosts)
        if (saved.id() == address) {
            if (!editing || editing->id() != saved.id())
                throw HostError(L("这个主机已在账号列表中"));
            return;
        }
}

HostBook HostChoice::paired(const Pairing &pairing, const QString &alias,
                            const std::optional<SavedHost> &editing, const HostInfo &fetched) const
{
    const QString address = pairing.address.toString();
    std::optional<Account> current;
    if (fetched.accounts && fetched.currentAccountId)
        for (const Account &listed : *fetched.accounts)
            if (listed.id == *fetched.currentAccountId && !listed.demo) {
                current = listed;
                break;
            }
    if (!current)
        throw HostError(L("主机没有返回当前 CLI 账号"));

    SavedHost host;
    host.pairing = pairing;
    host.alias = alias.trimmed();
    host.identity = current->email ? current->email : fetched.hostName;
    host.computerName = fetched.hostName;
    // The binding is kept only when the address is unchanged, the host routes accounts through a
    // gateway and still lists that account; otherwise the new entry binds none.
    if (editing && editing->id() == address && editing->cliAccountID &&
        fetched.accountGateway.value_or(false)) {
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
    // The edited entry is replaced in place, keeping its position; a new host, or an edit whose
    // entry has gone, is appended.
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
    return book;
}
