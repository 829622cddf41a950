#include "host-client/HostClientTranscript.h"

#include "model/Conversation.h"

#include <QJsonDocument>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>


// Texts made outside the coroutines (GCC cannot take string literals
// into a coroutine frame here).
namespace texts {
QString syncing()
{
    return L("数据正在同步，请稍候再试");
}
} // namespace texts

namespace {
constexpr qsizetype kMinimumDeltaBase = 6;
constexpr qsizetype kUnsharedTail = 3;

struct Decoded
{
    std::optional<Transcript> transcript; // none: the body is not a transcript
    std::optional<Transcript> merged;     // set when a delta was merged onto the base
    bool unmergeable = false;             // a delta that does not fit the base
    QByteArray mergedJson;
};

// Decoding and merging of a long transcript happen off the main thread.
Decoded decodeAndMerge(const QByteArray &body, const std::optional<Transcript> &base)
{
    Decoded out;
    try {
        out.transcript = decodeJson<Transcript>(body);
    } catch (const std::exception &) {
        return out;
    }
    if (!out.transcript->delta || !base)
        return out;
    out.merged = out.transcript->mergingDelta(*base);
    if (!out.merged) {
        out.unmergeable = true;
        return out;
    }
    out.mergedJson = QJsonDocument(out.merged->toJson()).toJson(QJsonDocument::Compact);
    return out;
}
} // namespace

QString HostClient::cacheKey(const Conversation &conversation) const
{
    QString key = localScope() + u':' + conversation.accountId + u':' + conversation.id;
    if (conversation.recoverUntil)
        key += QString::fromUtf8(":deleted");
    return key;
}

namespace {
QCoro::Task<HostReply> transcriptRequest(const HostClient &client, const Conversation &conversation,
                                         const std::optional<QString> &etag, const std::optional<Transcript> &base)
{
    HostClient::Options options;
    if (conversation.recoverUntil) {
        options.query = {{QStringLiteral("view"), QStringLiteral("recentlyDeleted")}};
    } else if (base && !base->truncated && base->turns.size() >= kMinimumDeltaBase) {
        const qsizetype k = base->turns.size() - kUnsharedTail;
        options.query = {{QStringLiteral("afterIndex"), QString::number(k)},
                         {QStringLiteral("afterId"), base->turns.at(k - 1).id},
                         {QStringLiteral("afterSig"), Transcript::prefixSignature(base->turns, k)}};
    }
    if (etag)
        options.etag = etag->toUtf8();
    return client.request({QStringLiteral("sessions"), conversation.accountId, conversation.id}, options);
}
} // namespace

QCoro::Task<std::optional<HostClient::TranscriptFetch>>
HostClient::transcript(Conversation conversation, std::optional<QString> etag, std::optional<Transcript> base) const
{
    const HostClient client = *this;
    const HostReply reply = co_await transcriptRequest(client, conversation, etag, base);
    if (reply.status == 304)
        co_return std::nullopt;

    Decoded decoded = co_await QtConcurrent::run(decodeAndMerge, reply.body, base);
    if (!decoded.transcript)
        throw HostError(texts::syncing(), true);
    if (decoded.unmergeable) {
        // The host answered from a point the held transcript does not reach:
        // that tail alone is no transcript to show or keep. Ask for all of it.
        co_return co_await client.transcript(conversation, std::nullopt, std::nullopt);
    }
    std::optional<QString> tag;
    if (const auto header = reply.header("ETag"))
        tag = QString::fromUtf8(*header);
    if (decoded.merged)
        co_return TranscriptFetch{std::move(*decoded.merged), tag, decoded.mergedJson};
    co_return TranscriptFetch{std::move(*decoded.transcript), tag, reply.body};
}
