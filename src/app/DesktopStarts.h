#pragma once

#include "model/Conversation.h"
#include "model/SavedHost.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class Workspace;

// The road of a conversation started from the welcome screen: the first
// message goes to the reliable outbox, which stages, posts and confirms it;
// once the outbox reports it delivered, the job is followed until the host
// names the conversation, and the outbox item is attached to it. This is the
// start and finish of a conversation as the workspace offers them; the
// workspace does not carry these two operations yet. Main thread only.
class DesktopStarts final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DesktopStarts)
public:
    enum class Phase { sending, delivered, failed };
    struct Item
    {
        QString id; // the request identifier of the outbox item
        QString account;
        QString text;
        std::optional<QString> directory; // the folder of the staged entry
        std::optional<QString> session;
        Phase phase = Phase::sending;
        bool operator==(const Item &) const = default;
    };
    using Restore = std::function<void(const QString &)>;

    static DesktopStarts &shared();

    // Starts a conversation on `host` in `directory` with `message`; returns
    // the request identifier, or none when the workspace refused (after
    // calling `restore` with the reason). A message the outbox cannot stage
    // comes back through `restore` later.
    std::optional<QString> begin(Workspace &workspace, const SavedHost &host, const QString &directory,
                                 const QString &message, Restore restore);
    std::optional<Item> item(const std::optional<QString> &id) const;
    // The newest start of a host that has no conversation yet.
    std::optional<Item> newConversation(const QString &scope) const;
    // After delivery: the conversation the start became, or none.
    QCoro::Task<std::optional<Conversation>> finish(Workspace *workspace, QString id, SavedHost host,
                                                    QString directory);

signals:
    void itemsChanged();

private:
    DesktopStarts();
};
