#pragma once

#include "host-client/HostClient.h"
#include "model/Job.h"
#include "model/QueueResult.h"
#include "model/QueuedMessage.h"
#include "platform/UserError.h"

// The host's answer to a posted prompt: the job it started or joined, the
// delivery into a live desktop conversation, the queue entry, or that it is
// still processing the request.
struct HostClient::Sent
{
    struct Delivery
    {
        QString id;
        QString status; // "failed": the desktop conversation did not take the text
        static Delivery fromJson(const JsonReader &json);
    };
    struct Queued
    {
        QString id;
        static Queued fromJson(const JsonReader &json);
    };

    std::optional<Job> job;
    std::optional<Delivery> delivery;
    std::optional<bool> processing;
    std::optional<bool> interjected;
    std::optional<Queued> queued;
    std::optional<QList<QueuedMessage>> queue;

    // The host took the message: a job, a delivery or a queue entry.
    bool accepted() const { return job || delivery || queued; }

    static Sent fromJson(const JsonReader &json);
};

// A new conversation's job ended without naming its session.
class HostClient::StartFailed : public UserError
{
public:
    using UserError::UserError;
    // `reachedHost`: the job ended without a failure of its own, having
    // taken the prompt; the message then only says so, translated.
    StartFailed(QString message, bool reachedHost) : UserError(std::move(message)), m_reachedHost(reachedHost)
    {}
    // The host no longer knows the job (it lost its record): the start can
    // only be sent again or withdrawn.
    static StartFailed jobUnknown();
    bool reachedHost() const noexcept { return m_reachedHost; }

private:
    bool m_reachedHost = false;
};
