#pragma once

#include "relay/RelayPairingOffer.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

// A pasted pairing link, "virurevor://pair?relay=…&id=…&key=…#<invite>", as
// the offer it carries: the relay base, the host's identifier and public key
// and a one-time invite. Only a link that passes every rule becomes one; the
// parser says nothing about why a link failed.
struct RelayInvite
{
    RelayPairingOffer relay;

    bool operator==(const RelayInvite &) const = default;
    // The relay address of the offer: `<relay base>/h/<host id>`.
    QUrl host() const { return relay.address(); }

    // Parses the text of a link. Scheme in any case, host exactly "pair", no
    // path; the first `relay`, `id` and `key` items count; the fragment is
    // the invite.
    static std::optional<RelayInvite> parse(const QString &link);
};

namespace pairinglink {
// What host servers put in front of the invites they issue.
inline const QString invitePrefix = QStringLiteral("vpi_");
// The rules a link's parts must follow, each on its own.
bool relayAccepted(const QString &relay);
bool hostIDAccepted(const QString &id);
std::optional<QByteArray> publicKey(const QString &key);
bool inviteAccepted(const QString &invite);
} // namespace pairinglink

// The name under which this computer introduces itself to a host: its pretty
// name, else its host name, else "Linux". Read afresh at every call.
QString pairedDeviceName();
// The same choice from given names.
QString pairedDeviceName(const QString &prettyName, const QString &hostName);
