#pragma once

#include "conversation/core/ThreadSendRules.h"
#include "model/Account.h"
#include "model/DraftAttachment.h"
#include "model/HostInfo.h"
#include "model/ModelSelection.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class HapticOperation;
class ThreadOperations;
class ThreadSync;

// Sending from the composer (plain, or into a running round), stopping a
// round and retrying the last message. Main thread only; no widgets.
class ThreadSending final : public QObject
{
    Q_DISABLE_COPY_MOVE(ThreadSending)
public:
    // What sending reads of the world around the screen; every field set.
    struct Context
    {
        std::function<bool()> isCurrent;
        std::function<std::optional<Account>()> account;
        std::function<std::optional<HostInfo>()> info;
        // The raw permission mode for an engine (the conversation's own).
        std::function<QString(const QString &engine)> permissionMode;
        std::function<std::optional<ModelSelection>()> modelSelection;
        // The running-send preference: "interject" or "wait".
        std::function<QString()> runningSend;
    };

    ThreadSending(ThreadSync &sync, Context context, ThreadOperations &operations, QObject *parent = nullptr);

    bool canSend() const;
    bool sendsIntoRun() const;
    std::optional<threadsend::RetryMessage> retryMessage() const;
    bool canRetry() const;
    void send(const std::optional<QString> &delivery);
    void sendIntoRunningRound(const QString &delivery);
    void send(const QString &text, const std::optional<QString> &quote, const QList<DraftAttachment> &files,
              const QStringList &uploaded, const std::optional<QString> &delivery);
    void sendAnyway();
    void stop(const Job &job);
    void retry();

private:
    QCoro::Task<> runStop(Job job, std::shared_ptr<HapticOperation> feedback);

    ThreadSync &m_sync;
    Context m_context;
    ThreadOperations &m_operations;
};
