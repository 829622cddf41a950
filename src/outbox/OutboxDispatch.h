#pragma once

#include "host-client/HostClientJobs.h"
#include "host-client/ReceiptSupport.h"
#include "outbox/OutboxEntry.h"
#include "platform/UserError.h"

#include <QMutex>
#include <QSet>
#include <exception>
#include <functional>
#include <qcoro/qcorotask.h>

// The host is still working on this request identifier: look again shortly.
class StillProcessing final : public UserError
{
public:
    StillProcessing();
};

// The host may have taken the request but did not confirm it. Never posted
// again by itself.
class DispatchUncertain final : public UserError
{
public:
    DispatchUncertain();
};

// The host refused the receipt lookup (a 4xx other than 409).
class ReceiptLookupFailed final : public UserError
{
public:
    explicit ReceiptLookupFailed(HostError underlying);
    const HostError &underlying() const { return m_underlying; }

private:
    HostError m_underlying;
};

// Turning a staged entry into a job on the host, at most once.
namespace OutboxDispatch {
// Delivers a staged entry: asks for the receipt whenever the entry may
// already have reached the host, uploads its attachments and posts it.
// Throws StillProcessing, DispatchUncertain, ReceiptLookupFailed, HostError
// or a transport error; the entry stays on disk after every failure. Gives
// up with CancellationError, writing, uploading and posting nothing more,
// once the entry's record is no longer staged under the client's scope.
// `marked` gets the entry as rewritten when it is marked attempted, so a
// holder of the entry in memory stays in step with the disk. `accepted`
// gets the host's answer once the host took the entry, before its staged
// record goes: the record stays when it answers false (what had to be on
// disk in its place could not be written).
QCoro::Task<HostClient::Sent> resume(HostClient client, OutboxEntry entry,
                                     std::function<void(const OutboxEntry &)> marked = {},
                                     std::function<bool(const HostClient::Sent &)> accepted = {});
// The receipt state of a request, or none when the host holds no receipt.
QCoro::Task<std::optional<QString>> receiptState(HostClient client, QString account, QString request);
// Removes an entry's record and its copy folder; failures are ignored.
void clearSent(const QString &recordId);
// clearSent of the entry when it belongs to this client's host scope.
void discardLocalCopy(const HostClient &client, const OutboxEntry &entry);
} // namespace OutboxDispatch
