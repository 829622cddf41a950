#pragma once

#include "model/Conversation.h"
#include "model/SavedHost.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class Workspace;

// The road of a conversation started from the welcome screen: its first
// message, the item that tracks it until the host has named the conversation,
// and the last step that finds that conversation. Until the reliable outbox
// carries these messages, the first message goes straight to the host's jobs
// endpoint: one attempt, a failure hands the draft back. Main thread only.
class DesktopStarts final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DesktopStarts)
public:
    enum class Phase { sending, delivered, failed };
    struct Item
    {
        QString id; // the request identifier
        QString scope;
        QString account;
        QString text;
        QString directory;
        std::optional<QString> session;
        Phase phase = Phase::sending;
        QString failure;
        std::optional<QString> jobID;
        std::optional<QString> hostSession; // the conversation the host named in its reply
        bool operator==(const Item &) const = default;
    };
    using Restore = std::function<void(const QString &)>;

    explicit DesktopStarts(QObject *parent = nullptr);
    static DesktopStarts &shared();
    static DesktopStarts *setShared(DesktopStarts *starts);

    // Starts a conversation on `host` in `directory` with `message`; returns
    // the request identifier, or none when the workspace refused (after
    // calling `restore` with the reason).
    std::optional<QString> begin(Workspace &workspace, const SavedHost &host, const QString &directory,
                                 const QString &message, Restore restore);
    std::optional<Item> item(const std::optional<QString> &id) const;
    // The newest item of a host that has no conversation yet.
    std::optional<Item> newConversation(const QString &scope) const;
    // After delivery: the conversation the start became, or none.
    QCoro::Task<std::optional<Conversation>> finish(Workspace *workspace, QString id, SavedHost host,
                                                    QString directory);
    const QList<Item> &items() const { return m_items; }

signals:
    void itemsChanged();

private:
    static QCoro::Task<> post(QPointer<DesktopStarts> self, QString id, SavedHost host, QJsonObject input,
                              Restore restore);
    void update(const QString &id, const std::function<void(Item &)> &edit);
    void delivered(const QString &id, const QJsonObject &job);
    void remove(const QString &id);
    void failed(const QString &id);
    QList<Item> m_items;
};
