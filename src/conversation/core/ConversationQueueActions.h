#pragma once

#include "model/Account.h"
#include "model/HostInfo.h"
#include "model/Job.h"
#include "model/QueuedMessage.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class HapticOperation;
class ConversationOperations;
class ConversationScreenState;
class ConversationSync;

// The conversation's queue on the host: send a queued message now (stopping
// the round first when it takes no interjection), take one back into the
// composer, remove one, resume the queue. One queue operation at a time.
// Main thread only; no widgets.
class ConversationQueueActions final : public QObject
{
    Q_DISABLE_COPY_MOVE(ConversationQueueActions)
public:
    // What the queue reads of the world around the screen; every field set.

    ConversationQueueActions(ConversationSync &sync, ConversationOperations &operations,
                             QObject *parent = nullptr);

    bool canSendNow() const;
    void requestSendNow(const QueuedMessage &item);
    void sendNow(const QueuedMessage &item, const std::optional<Job> &stopping);
    void removeQueued(const QueuedMessage &item);
    void takeBackQueued(const QueuedMessage &item);
    void resumeQueue();

private:
    void onQueue(std::shared_ptr<HapticOperation> operation, std::function<QCoro::Task<>()> work);
    // Takes a queued message back from the host, then calls `then` with the
    // screen's state, which has taken the queue the host answered, or with
    // none when the screen has gone or shows another conversation by then.
    void withdrawQueued(const QueuedMessage &item, std::function<void(ConversationScreenState *)> then);
    QCoro::Task<> runQueue(std::shared_ptr<HapticOperation> operation, std::function<QCoro::Task<>()> work);
    QCoro::Task<> sendNowWork(QueuedMessage item, std::optional<Job> stopping,
                              std::shared_ptr<HapticOperation> operation);

    ConversationSync &m_sync;
    ConversationOperations &m_operations;
};
