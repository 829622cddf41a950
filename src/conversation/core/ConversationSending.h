#pragma once

#include "conversation/core/ConversationSendRules.h"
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
class ConversationOperations;
class ConversationSync;

// Sending from the composer (plain, or into a running round), stopping a
// round and retrying the last message: the screen's composer calls it
// directly, and it hands each prompt to the sync's outbox. Main thread only;
// no widgets.
class ConversationSending final : public QObject
{
    Q_DISABLE_COPY_MOVE(ConversationSending)
public:
    // What sending reads of the world around the screen. A field left empty
    // answers as a screen outside any workspace: the sync's own guard, no
    // account, no host information, the "default" mode, no model, "wait".

    // What it reads of the account, the host and the remembered choices is
    // the sync's workspace's.
    ConversationSending(ConversationSync &sync, QObject *parent = nullptr);
    ~ConversationSending() override;

    bool canSend() const;
    bool sendsIntoRun() const;
    std::optional<conversationsend::RetryMessage> retryMessage() const;
    bool canRetry() const;
    // Sends the composer's content when `canSend` allows it (asked here
    // once per send; callers do not ask first); `delivery` ("interject" or
    // "queue") is kept only while a round runs. May open the bypass warning
    // instead.
    void send(const std::optional<QString> &delivery = std::nullopt);
    // The composer's queue and interject keys: a send only while the
    // latest round runs and takes one.
    void sendIntoRunningRound(const QString &delivery);
    void send(const QString &text, const std::optional<QString> &quote, const QList<DraftAttachment> &files,
              const QStringList &uploaded, const std::optional<QString> &delivery);
    // The bypass warning's "仍然发送".
    void sendAnyway();
    void stop(const Job &job);
    void retry();

    // Tests: the stops still on their way to the host.
    int runningOperations() const;

private:
    QCoro::Task<> runStop(Job job, std::shared_ptr<HapticOperation> feedback);

    ConversationSync &m_sync;
    const std::unique_ptr<ConversationOperations> m_operations;
};
