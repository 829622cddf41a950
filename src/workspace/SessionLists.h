#pragma once

#include "model/Conversation.h"
#include "model/SessionIndex.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <optional>

// The current account's conversation lists as the host last gave them: the
// active, archived and recently deleted conversations, the removed projects,
// and the activity (running, waiting for the user, the attention count).
// Holds the rule that turns a session index into these lists, and a revision
// that moves with every write, so that a pass can tell whether the lists
// still are what it last applied. Main thread only; each change signal fires
// only when its list really changed.
class SessionLists final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SessionLists)
public:
    // The lists one session index stands for.
    struct Merged
    {
        QList<Conversation> sessions;
        QList<Conversation> archived;
        QList<Conversation> recentlyDeleted;
        QSet<QString> removedProjects;
        QSet<QString> running;
        QHash<QString, QString> waiting;
        qint64 attentionCount = 0;
    };

    // A conversation appears once, in the first of recently deleted, active
    // and archived that lists it. A conversation the activity names but no
    // list holds yet gets a placeholder of `accountID` and `engine`, shown
    // before the listed ones, archived when the index says so.
    static Merged merge(const SessionIndex &index, const QString &accountID,
                        const std::optional<QString> &engine);

    explicit SessionLists(QObject *parent = nullptr);

    const QList<Conversation> &sessions() const { return m_sessions; }
    const QList<Conversation> &archived() const { return m_archived; }
    const QList<Conversation> &recentlyDeleted() const { return m_recentlyDeleted; }
    const QSet<QString> &removedProjects() const { return m_removedProjects; }
    const QSet<QString> &running() const { return m_running; }
    const QHash<QString, QString> &waiting() const { return m_waiting; }
    qint64 attentionCount() const { return m_attentionCount; }
    bool lists(const QString &sessionID) const;

    // Each writer moves the revision, changed value or not, and notifies
    // only on a change, which it returns.
    bool setSessions(QList<Conversation> sessions);
    bool setArchived(QList<Conversation> archived);
    bool setRecentlyDeleted(QList<Conversation> deleted);
    bool setRemovedProjects(QSet<QString> removed);
    bool setRunning(QSet<QString> running);
    bool setWaiting(QHash<QString, QString> waiting);
    bool setAttentionCount(qint64 count);
    // Shows a conversation as running until the next pass says otherwise.
    void markRunning(const QString &sessionID);

    // Whether the lists are still those that the reply with `digest` gave for
    // this account and engine: no write since, and a digest to compare.
    bool applied(const QByteArray &digest, const QString &accountID,
                 const std::optional<QString> &engine) const;
    void markApplied(const QByteArray &digest, const QString &accountID,
                     const std::optional<QString> &engine);
    // Another account's or host's lists take their place: nothing is applied.
    void forgetApplied() { m_applied.reset(); }

signals:
    void sessionsChanged();
    void archivedChanged();
    void recentlyDeletedChanged();
    void removedProjectsChanged();
    void runningChanged();
    void waitingChanged();
    void attentionCountChanged();

private:
    template <class T, class Signal> bool write(T &member, T value, Signal signal)
    {
        ++m_revision;
        if (member == value)
            return false;
        member = std::move(value);
        emit(this->*signal)();
        return true;
    }

    QList<Conversation> m_sessions;
    QList<Conversation> m_archived;
    QList<Conversation> m_recentlyDeleted;
    QSet<QString> m_removedProjects;
    QSet<QString> m_running;
    QHash<QString, QString> m_waiting;
    qint64 m_attentionCount = 0;
    int m_revision = 0;
    struct Applied
    {
        QByteArray digest;
        QString accountID;
        std::optional<QString> engine;
        int revision = 0;
    };
    std::optional<Applied> m_applied;
};
