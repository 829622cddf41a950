#pragma once

#include "host-client/HostClient.h"
#include "host-client/HostClientTranscript.h"
#include "model/Conversation.h"
#include "model/Job.h"
#include "model/Transcript.h"

#include <QByteArray>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

// The lines of one job's event stream as the conversation screen reads them.
class JobEventLines
{
public:
    virtual ~JobEventLines() = default;
    // The next line; none when the host closed the stream. Throws the error
    // that ended it (HostError with the status for a refused request).
    virtual QCoro::Task<std::optional<QByteArray>> next() = 0;
    // Stops the transfer: lines already read stay to be taken, then the
    // stream throws.
    virtual void cancel() = 0;
};

// The host calls of one conversation screen. The application's is the host client
// of the screen's saved host; tests give one of their own.
class ConversationHostPort
{
public:
    virtual ~ConversationHostPort() = default;

    // The conversation's jobs (newest first), editor session and queue.
    virtual QCoro::Task<JobsResult> activity(Conversation conversation) = 0;
    // None when the host answered that `etag` is current.
    virtual QCoro::Task<std::optional<HostClient::TranscriptFetch>>
    transcript(Conversation conversation, std::optional<QString> etag, std::optional<Transcript> base) = 0;
    // The copy kept from an earlier fetch, or none.
    virtual QCoro::Task<std::optional<HostClient::TranscriptFetch>>
    cachedTranscript(Conversation conversation) = 0;
    // One read of a job newer than `revision`: the job, or none when the host
    // answered that it has nothing newer. Throws when the host did not answer.
    virtual QCoro::Task<std::optional<Job>> pollJob(QString id, qint64 revision) = 0;
    virtual std::unique_ptr<JobEventLines> eventLines(QString jobId, Query resume) = 0;
    // Hosts that answered the event stream with 404 are polled instead, for
    // the life of the process.
    virtual bool jobEventsUnsupported() const = 0;
    virtual void markJobEventsUnsupported() = 0;
};

// The port of a real host, through its client. With `keepsTranscripts`,
// every transcript it reads is kept for the next opening (TranscriptCache),
// where `cachedTranscript` finds it.
class HostClientConversationPort final : public ConversationHostPort
{
public:
    explicit HostClientConversationPort(HostClient client, bool keepsTranscripts = false)
        : m_client(std::move(client)), m_keepsTranscripts(keepsTranscripts)
    {}

    QCoro::Task<JobsResult> activity(Conversation conversation) override;
    QCoro::Task<std::optional<HostClient::TranscriptFetch>>
    transcript(Conversation conversation, std::optional<QString> etag,
               std::optional<Transcript> base) override;
    QCoro::Task<std::optional<HostClient::TranscriptFetch>>
    cachedTranscript(Conversation conversation) override;
    QCoro::Task<std::optional<Job>> pollJob(QString id, qint64 revision) override;
    std::unique_ptr<JobEventLines> eventLines(QString jobId, Query resume) override;
    bool jobEventsUnsupported() const override { return m_client.jobEventsUnsupported(); }
    void markJobEventsUnsupported() override { m_client.markJobEventsUnsupported(); }

    // A job read's reply: the job bare or inside {"job": ...}; "null" when
    // the host had nothing newer to say before its wait ran out.
    static std::optional<Job> decodePolledJob(const QByteArray &body);

private:
    HostClient m_client;
    bool m_keepsTranscripts = false;
};
