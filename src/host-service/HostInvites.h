#pragma once

#include "host-service/RemoteRecords.h"
#include "model/Pairing.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class RelayTransport;

// Phones and the local host server: the one-time invites that pair a phone
// through the relay, and the devices paired so far.
namespace HostInvites {

struct Invite
{
    QUrl link;
    QDateTime expiresAt;
};

// The pairing link of an invite; none for an empty invite or a link that
// does not parse.
std::optional<QUrl> inviteLink(const QString &relay, const QString &hostId, const QString &key,
                               const QString &invite);

// Asks the host server for a one-time invite reached through the relay at
// `relay` (the host's id and public key there). Throws what the request
// throws, and HostError when the reply makes no usable link: an empty QR
// code must not look as if phones could pair.
QCoro::Task<Invite> issue(Pairing pairing, QString relay, QString hostId, QString key);

// Removes one paired device on the host. The host answers with Booleans;
// any false one means the device is still paired, which throws HostError.
QCoro::Task<> revoke(Pairing pairing, QString deviceId);

// The devices paired with the host; none when it answers null. A host
// paired through a relay is asked through `relay`, the application's relay
// transport. Throws.
QCoro::Task<std::optional<QList<PairedDevice>>>
pairedDevices(Pairing pairing, std::shared_ptr<RelayTransport> relay = nullptr);

} // namespace HostInvites
