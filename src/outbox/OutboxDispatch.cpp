/*
 * Delivers a staged outbox entry to the host at most once. `resume` checks that the entry is still
 * staged, looks up a receipt whenever it may have reached the host, uploads the attachments and
 * posts the payload. The staged record is removed only through `handOver` once the host has
 * accepted the entry. The staging check is repeated after each wait, so a record that was dropped
 * meanwhile stops the attempt. ReceiptReply decodes the lookup's answer, and the exception classes
 * tell callers whether to retry soon, to stop sending, or that the lookup was refused.
 */
#include "outbox/OutboxDispatch.h"

#include "diagnostics/DiagnosticBreadcrumbs.h"
#include "model/UnconfirmedHostError.h"
#include "outbox/OutboxStaging.h"
#include "platform/CancellationError.h"
#include "platform/JsonReader.h"
#include "storage/LocalRecords.h"
#include "text/Localization.h"

#include <QDir>
#include <QJsonDocument>

// An empty message; callers tell this case by its type.
StillProcessing::StillProcessing() : UserError(QString()) {}

DispatchUncertain::DispatchUncertain() : UserError(L("主机已接收此请求，执行结果待确认；请勿重复发送")) {}

ReceiptLookupFailed::ReceiptLookupFailed(HostError underlying)
    : UserError(underlying.message()), m_underlying(std::move(underlying))
{
}

namespace {
const QString kDispatchGroup = QStringLiteral("outbox");

// The answer of the receipt lookup; every member optional.
struct ReceiptReply
{
    struct Receipt
    {
        QString state;
        static Receipt fromJson(const JsonReader &json) { return {json.required<QString>("state")}; }
    };
    std::optional<bool> supported;
    std::optional<Receipt> receipt;
    // Only the job, delivery and queue members count from a lookup; the processing and interjected
    // flags are cleared whatever the host sends.
    HostClient::Sent sent; // job, delivery, queued and queue

    static ReceiptReply fromJson(const JsonReader &json)
    {
        ReceiptReply reply;
        reply.supported = json.optional<bool>("supported");
        reply.receipt = json.optional<Receipt>("receipt");
        reply.sent = HostClient::Sent::fromJson(json);
        reply.sent.processing.reset();
        reply.sent.interjected.reset();
        return reply;
    }
};

void breadcrumb(const char *event)
{
    DiagnosticBreadcrumbs::shared().record(QStringLiteral("outbox"), QString::fromLatin1(event));
}

HostRequestOptions lookupOptions(const QString &account, const QString &request)
{
    HostRequestOptions options;
    options.query = {{QStringLiteral("account"), account}, {QStringLiteral("request"), request}};
    return options;
}

QStringList jobsPath()
{
    return {QStringLiteral("jobs")};
}

QCoro::Task<ReceiptReply> lookup(const HostClient &client, const OutboxEntry &entry)
{
    const HostReply reply = co_await client.request(jobsPath(), lookupOptions(entry.account, entry.id));
    co_return HostClient::decodeReply<ReceiptReply>(reply.body);
}

// Takes the entry by value and saves it as attempted under the same record id before anything is
// uploaded or posted, so a later run knows to ask for a receipt first. A failed save throws before
// `marked` runs.
void markAttempted(OutboxEntry entry, const QString &recordId,
                   const std::function<void(const OutboxEntry &)> &marked)
{
    entry.attempted = true;
    LocalRecords::save(entry, kDispatchGroup, recordId);
    if (marked)
        marked(entry);
}

QJsonObject parsePayload(const QByteArray &payload)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError)
        throw DecodingError(QStringLiteral("payload"), error.errorString());
    if (!document.isObject())
        throw HostError(L("请求不是 JSON"));
    return document.object();
}

// The host took the entry: its staged record goes, once whatever takes its
// place is on disk.
void handOver(const QString &recordId, const HostClient::Sent &sent,
              const std::function<bool(const HostClient::Sent &)> &accepted)
{
    // With no callback the record is always cleared; with one, only when it returns true.
    if (!accepted || accepted(sent))
        OutboxDispatch::clearSent(recordId);
}

bool isUncertainMessage(const HostError &error)
{
    // Compares the host's message with the literal that DispatchUncertain's constructor passes to
    // L.
    return error.message() == QStringLiteral("主机已接收此请求，执行结果待确认；请勿重复发送");
}

// The entry's record went while the attempt waited (the host was saved
// under another address or token, or removed, or the record discarded):
// the attempt writes nothing back, uploads nothing and posts nothing more.
void giveUpWhenGone(const HostClient &client, const OutboxEntry &entry)
{
    if (!OutboxStaging::isStaged(client, entry)) {
        breadcrumb("dispatch_abandoned");
        throw CancellationError();
    }
}
} // namespace

namespace OutboxDispatch {
QCoro::Task<HostClient::Sent> resume(HostClient client, OutboxEntry entry,
                                     std::function<void(const OutboxEntry &)> marked,
                                     std::function<bool(const HostClient::Sent &)> accepted)
{
    const QString scope = client.localScope();
    // An entry staged under another scope is refused before any request is made.
    if (entry.scope != scope)
        throw HostError(L("账号已切换，请在原会话处理"));
    const QString recordId = entry.recordId();
    giveUpWhenGone(client, entry);

    bool checkExisting = false;
    // Only an explicit false counts as fresh; an entry with no attempted flag, as in older
    // records, may already have been sent.
    const bool fresh = entry.attempted.has_value() && !*entry.attempted;
    // A fresh entry whose scope already has known receipt support skips the lookup and is only
    // marked attempted.
    if (fresh && ReceiptSupport::isKnown(scope)) {
        markAttempted(entry, recordId, marked);
    } else {
        breadcrumb("receipt_lookup");
        std::optional<ReceiptReply> reply;
        try {
            reply = co_await lookup(client, entry);
        } catch (const HostError &error) {
            const auto status = error.statusCode();
            // A 409 means the outcome cannot be settled. Another 4xx that is not a passing outage
            // becomes ReceiptLookupFailed. Every other error is thrown as it came.
            if (status == 409) {
                breadcrumb("dispatch_uncertain");
                throw DispatchUncertain();
            }
            if (status && *status >= 400 && *status <= 499 && !error.temporarilyUnreachable())
                throw ReceiptLookupFailed(error);
            throw;
        }
        // A missing "supported" counts as no support, and nothing is sent.
        if (!reply->supported.value_or(false))
            throw HostError(L("请先更新主机以使用可靠发送"));
        if (reply->receipt) {
            const QString &state = reply->receipt->state;
            // A "processing" receipt asks for another look, and "accepted" is handed over only
            // when its answer shows the job as accepted. Any other state is uncertain.
            if (state == u"processing")
                throw StillProcessing();
            if (state == u"accepted") {
                if (!reply->sent.accepted())
                    throw UnconfirmedHostError::notConfirmed();
                handOver(recordId, reply->sent, accepted);
                breadcrumb("dispatch_accepted");
                co_return reply->sent;
            }
            breadcrumb("dispatch_uncertain");
            throw DispatchUncertain();
        }
        // With no receipt the host has not taken the request, so delivery goes on: a fresh entry
        // is marked attempted, and one attempted before has checkExisting passed to the upload.
        giveUpWhenGone(client, entry);
        if (fresh)
            markAttempted(entry, recordId, marked);
        else
            checkExisting = true;
    }

    co_await client.upload(entry.files, entry.account, checkExisting);
    giveUpWhenGone(client, entry);
    // The payload is parsed only after the upload, so a bad payload fails with the entry still on
    // disk.
    const QJsonObject body = parsePayload(entry.payload);
    HostClient::Sent sent;
    try {
        sent = co_await client.sendInline(body);
    } catch (const HostError &error) {
        if (isUncertainMessage(error))
            throw DispatchUncertain();
        throw;
    }
    // The post can also report the request as still processing, or come back without confirming
    // the job; neither removes the staged record.
    if (sent.processing.value_or(false))
        throw StillProcessing();
    if (!sent.accepted())
        throw UnconfirmedHostError::notConfirmed();
    handOver(recordId, sent, accepted);
    breadcrumb("dispatch_accepted");
    co_return sent;
}

QCoro::Task<std::optional<QString>> receiptState(HostClient client, QString account, QString request)
{
    // The same lookup as `resume` makes, but the supported flag is not checked.
    const HostReply reply = co_await client.request(jobsPath(), lookupOptions(account, request));
    const ReceiptReply decoded = HostClient::decodeReply<ReceiptReply>(reply.body);
    if (!decoded.receipt)
        co_return std::nullopt;
    co_return decoded.receipt->state;
}

void clearSent(const QString &recordId)
{
    // The record goes first, then its copy folder.
    LocalRecords::remove(kDispatchGroup, recordId);
    QDir(OutboxStaging::copyFolder(recordId)).removeRecursively();
}

void discardLocalCopy(const HostClient &client, const OutboxEntry &entry)
{
    // Entries of another scope are left alone.
    if (entry.scope == client.localScope())
        clearSent(entry.recordId());
}
} // namespace OutboxDispatch
