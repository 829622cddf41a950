/*
 * Adapts HostClient to the conversation screen's host port: activity, transcripts, job polls and
 * job event streams. When m_keepsTranscripts is set, each fetched transcript is also saved to
 * TranscriptCache, which cachedTranscript reads back. Polls go through polled, which decodes the
 * reply body with decodePolledJob, and event streams are wrapped in StreamLines, which forwards
 * reads and cancellation to the client's LineStream.
 */
#include "conversation/core/ConversationHostPort.h"

#include "host-client/LineStream.h"
#include "host-client/TranscriptCache.h"
#include "platform/JsonReader.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {
// Owns the client's stream, so it lives as long as the JobEventLines handed to the screen.
class StreamLines final : public JobEventLines
{
public:
    explicit StreamLines(std::unique_ptr<LineStream> stream) : m_stream(std::move(stream)) {}
    QCoro::Task<std::optional<QByteArray>> next() override { return m_stream->next(); }
    void cancel() override { m_stream->cancel(); }

private:
    std::unique_ptr<LineStream> m_stream;
};

// Turns a cache hit into a TranscriptFetch; no hit gives none.
QCoro::Task<std::optional<HostClient::TranscriptFetch>> keptCopy(HostClient client, Conversation conversation)
{
    const std::optional<TranscriptCache::Hit> hit = co_await TranscriptCache::cached(client, conversation);
    if (!hit)
        co_return std::nullopt;
    co_return HostClient::TranscriptFetch{hit->transcript, hit->revision};
}

QCoro::Task<std::optional<HostClient::TranscriptFetch>> fetchedAndKept(HostClient client,
                                                                       Conversation conversation,
                                                                       std::optional<QString> etag,
                                                                       std::optional<Transcript> base)
{
    std::optional<HostClient::TranscriptFetch> fetched =
        co_await client.transcript(conversation, std::move(etag), std::move(base));
    // A none result (the etag is still current) saves nothing; only a freshly read transcript is
    // cached.
    if (fetched)
        TranscriptCache::save(client, fetched->json, fetched->transcript, fetched->etag, conversation);
    co_return fetched;
}

QCoro::Task<std::optional<Job>> polled(QCoro::Task<HostReply> pending)
{
    // The pending request is taken by value, so it lives in this coroutine's frame until its reply
    // arrives.
    const HostReply reply = co_await std::move(pending);
    co_return HostClientConversationPort::decodePolledJob(reply.body);
}
} // namespace

QCoro::Task<JobsResult> HostClientConversationPort::activity(Conversation conversation)
{
    return m_client.activity(std::move(conversation));
}

QCoro::Task<std::optional<HostClient::TranscriptFetch>>
HostClientConversationPort::transcript(Conversation conversation, std::optional<QString> etag,
                                 std::optional<Transcript> base)
{
    if (m_keepsTranscripts)
        return fetchedAndKept(m_client, std::move(conversation), std::move(etag), std::move(base));
    return m_client.transcript(std::move(conversation), std::move(etag), std::move(base));
}

QCoro::Task<std::optional<HostClient::TranscriptFetch>>
HostClientConversationPort::cachedTranscript(Conversation conversation)
{
    return keptCopy(m_client, std::move(conversation));
}

QCoro::Task<std::optional<Job>> HostClientConversationPort::pollJob(QString id, qint64 revision)
{
    HostClient::Options options;
    // The after query asks only for a job newer than the given revision; revision 12 sends
    // after=12.
    options.query = {{QStringLiteral("after"), QString::number(revision)}};
    return polled(m_client.request({QStringLiteral("jobs"), id}, std::move(options)));
}

std::optional<Job> HostClientConversationPort::decodePolledJob(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    // Only a literal "null" body means nothing newer; other unparsable bodies go on to the decode
    // below and fail there.
    if (document.isNull() && body.trimmed() == "null")
        return std::nullopt;
    try {
        const QJsonObject object = document.object();
        // An object holding a job object and no top-level id is the wrapped form; anything else is
        // decoded as a bare job.
        if (document.isObject() && object.value(QStringLiteral("job")).isObject() &&
            !object.contains(QStringLiteral("id")))
            return decodeJson<JobResult>(body).job;
        return decodeJson<Job>(body);
    } catch (const DecodingError &) {
        // A body that fails to decode is reported as a HostError, not a DecodingError.
        throw HostError(L("数据正在同步，请稍候再试"), true);
    }
}

std::unique_ptr<JobEventLines> HostClientConversationPort::eventLines(QString jobId, Query resume)
{
    return std::make_unique<StreamLines>(m_client.jobEventLines(jobId, resume));
}
