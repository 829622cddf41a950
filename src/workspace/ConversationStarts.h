#pragma once

#include "model/Account.h"
#include "model/Conversation.h"
#include "model/DraftAttachment.h"
#include "model/SavedHost.h"
#include "outbox/OutboxSender.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class OutboxSender;
class Workspace;

// Starting a conversation on the workspace's selected host and account. The
// first prompt goes the road of every later one: a prompt job handed to the
// outbox, which shows it as pending, stages it, uploads its files, posts it
// and retries it; once the outbox has delivered it, the start follows the
// job until the host names the session. A start is bound to the host and
// account it was begun for. Holds the two it works on; copy it freely, and
// keep both alive while a start runs.
class ConversationStarts final
{
public:
    ConversationStarts(Workspace &workspace, OutboxSender &outbox);

    OutboxSender &outbox() const { return *m_outbox; }

    // Hands the first prompt to the outbox; its request identifier, which
    // names the conversation until the host does. None when the start is
    // refused (another host or account is selected now): `restore` then
    // gets the refusal, as it gets the error when staging fails.
    std::optional<QString> beginConversation(const SavedHost &host, const QString &directory,
                                             const QString &message, const QList<DraftAttachment> &files,
                                             std::function<void(const QString &)> restore);
    // Once the outbox has delivered a begun start: follows the job until the
    // host names the session and binds the outbox item to it. None before the
    // delivery, once bound, or when the job ended without a session (the item
    // then shows the failure).
    // A delivered start whose session the host has not named yet is followed
    // for as long as it takes, through a network that comes and goes.
    QCoro::Task<std::optional<Conversation>> finishStarting(QString requestID, SavedHost host,
                                                            QString directory);
    // The start under way on `host` for the account the workspace shows there
    // now: the newest outbox item of the host's scope and that account with
    // no conversation yet, unless it is delivered and already taken. None
    // while another host or account is selected. Another account's start on
    // the same host is that account's.
    std::optional<OutboxSender::Item> pendingStart(const SavedHost &host) const;
    // The starts of `host` staged more than an hour ago: no run takes them
    // in any more, so they are the records' to resume or remove.
    static qint64 leftToRecords(const HostClient &client);
    // Both in one, for a caller that waits for the conversation (the new
    // conversation sheet), which keeps its draft's files until then. Throws
    // what the start failed with, as the host client threw it; the outbox
    // then drops the item (its staged copy stays, so that sending the same
    // request again asks the host before it posts anything).
    QCoro::Task<Conversation> startConversation(SavedHost host, QString directory, QString message,
                                                QList<DraftAttachment> files, QUuid request);

private:
    std::optional<Account> startingAccount(const SavedHost &host) const;

    Workspace *m_workspace;
    OutboxSender *m_outbox;
};
