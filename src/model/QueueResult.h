#pragma once

#include "model/Job.h"

// The reply of the queue's remove and resume actions.
struct QueueResult
{
    QList<QueuedMessage> queue;
    std::optional<Job> job;
    static QueueResult fromJson(const JsonReader &json);
};

// The reply of the queue's send-now action.
struct SendNowResult
{
    QList<QueuedMessage> queue;
    std::optional<Job> job;
    std::optional<bool> notSteerable; // true: the running round did not take it
    std::optional<QString> reason;

    bool wasNotSteerable() const { return notSteerable.value_or(false); }
    static SendNowResult fromJson(const JsonReader &json);
};
