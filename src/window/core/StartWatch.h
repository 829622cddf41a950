#pragma once

#include "model/Conversation.h"
#include "model/SavedHost.h"
#include "outbox/OutboxSender.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class Workspace;

// Follows the start of a new conversation on one host and account, from its
// first message in the outbox to the conversation the host names. The main
// window holds one for as long as it shows the host: the one place that
// finishes a start, whether the start's placeholder, the welcome screen or
// another conversation is on screen meanwhile. Main thread only; the
// workspace and the outbox outlive it.
class StartWatch final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StartWatch)
public:
    // `directory` gives the working folder the window offers now, for a
    // start whose staged record names none.
    StartWatch(Workspace &workspace, OutboxSender &outbox, SavedHost host, std::function<QString()> directory,
               QObject *parent = nullptr);

    void setHost(SavedHost host) { m_host = std::move(host); }
    // Follows the start of `id` from now on; none follows nothing.
    void follow(std::optional<QString> id);
    // Follows the start under way on the host for the account shown there
    // (one begun on a screen since gone, or adopted from an earlier run),
    // unless one is followed already.
    void adopt();
    const std::optional<QString> &id() const { return m_id; }
    // The start followed, while it has no conversation yet.
    std::optional<OutboxSender::Item> item() const;

signals:
    // The start followed changed, came or went.
    void changed();
    // The host named the conversation of the start `id`; the watch follows
    // nothing any more.
    void landed(const Conversation &conversation, const QString &id);

private:
    void itemsChanged();
    static QCoro::Task<> finish(QPointer<StartWatch> self, QString id);

    Workspace &m_workspace;
    OutboxSender &m_outbox;
    SavedHost m_host;
    std::function<QString()> m_directory;
    std::optional<QString> m_id;
    std::optional<OutboxSender::Phase::Kind> m_phase;
    bool m_awaitsAccount = false;
};
