#pragma once

#include "conversation/core/ConversationSync.h"
#include "model/HostError.h"

// A host that is never reached: every read fails at once as a temporary
// failure, the event stream breaks on its first read, and nothing is kept from
// earlier visits. It counts the job-list reads, which a refresh makes.
class OfflinePort final : public ConversationHostPort
{
public:
    class Lines final : public JobEventLines
    {
    public:
        QCoro::Task<std::optional<QByteArray>> next() override
        {
            throw HostError(QStringLiteral("offline"), true);
            co_return std::nullopt;
        }
        void cancel() override {}
    };
    int activityReads = 0;
    bool eventsUnsupported = false;

    QCoro::Task<JobsResult> activity(Conversation) override
    {
        ++activityReads;
        throw HostError(QStringLiteral("offline"), true);
        co_return JobsResult{};
    }
    QCoro::Task<std::optional<HostClient::TranscriptFetch>> transcript(Conversation, std::optional<QString>,
                                                                       std::optional<Transcript>) override
    {
        throw HostError(QStringLiteral("offline"), true);
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<HostClient::TranscriptFetch>> cachedTranscript(Conversation) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<Job>> pollJob(QString, qint64) override
    {
        throw HostError(QStringLiteral("offline"), true);
        co_return std::nullopt;
    }
    std::unique_ptr<JobEventLines> eventLines(QString, Query) override { return std::make_unique<Lines>(); }
    bool jobEventsUnsupported() const override { return eventsUnsupported; }
    void markJobEventsUnsupported() override {}
};
