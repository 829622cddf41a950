#pragma once

#include "model/HostBook.h"
#include "model/HostInfo.h"

#include <QList>
#include <QString>
#include <optional>

// The rules of the saved hosts and of the chosen host and account, over the
// book and what the current host last told about itself. It decides only:
// each change comes back as the next book, or as the HostError the user
// reads, and the workspace saves, backs up, forgets and announces it. It
// holds references to the two values and lives no longer than they do.
class HostChoice final
{
public:
    HostChoice(const HostBook &book, const std::optional<HostInfo> &info);

    // The current host's accounts the user may choose: never a demo or a
    // disabled one, and only the host's current account unless the host
    // switches accounts through its gateway.
    QList<Account> accounts() const;
    // The current entry's bound CLI account, else the host's current one;
    // none when that account is not among `accounts`.
    std::optional<Account> account() const;

    // Whether `host` is already the current entry, so choosing it does nothing.
    bool isCurrent(const SavedHost &host) const;
    // Refuses a host that is no longer in the book as it was shown.
    void checkSelectable(const SavedHost &host) const;
    // The book with `host` selected.
    HostBook selecting(const SavedHost &host) const;

    // The book with `accountID` bound to `host`, or none when it is the
    // chosen account already. Refuses when nothing is known of the host,
    // `host` is not the current entry, the account is not listed or the
    // entry has left the book. The host's own current account binds nothing.
    std::optional<HostBook> choosingAccount(const QString &accountID, const SavedHost &host) const;

    // The book without `hosts`, the current entry selected. The current host
    // cannot be removed this way, nor anything while there is none.
    HostBook without(const QList<SavedHost> &hosts) const;
    // The book without the current entry, the first one left selected.
    HostBook withoutCurrent() const;

    // Refuses an address already in the book, unless it is the entry being
    // edited.
    void checkPairable(const Pairing &pairing, const std::optional<SavedHost> &editing) const;
    // The book with the newly paired host, replacing the edited entry or
    // added last, and selected. `fetched` is what the host answered; it must
    // name a current CLI account that is no demo. An edited entry keeps its
    // bound account while the host still lists it behind a gateway.
    HostBook paired(const Pairing &pairing, const QString &alias, const std::optional<SavedHost> &editing,
                    const HostInfo &fetched) const;

private:
    const HostBook &m_book;
    const std::optional<HostInfo> &m_info;
};
