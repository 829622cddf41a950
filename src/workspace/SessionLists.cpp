/*
 * Builds the merged lists from a session index and holds the current lists, with a revision
 * counter that every writer advances. merge is a static pure function: it reads the activity for
 * the running and waiting sets, removes duplicate conversations across lists through one shared
 * seen set, then adds placeholders for sessions that only the activity names. Every setter goes
 * through write, and applied compares the digest, account, engine and revision that markApplied
 * recorded, so any write after markApplied, even one that changes nothing, makes applied false.
 */
#include "workspace/SessionLists.h"

#include "text/Localization.h"

#include <algorithm>

SessionLists::Merged SessionLists::merge(const SessionIndex &index, const QString &accountID,
                                         const std::optional<QString> &engine)
{
    Merged merged;
    merged.attentionCount = index.attentionCount.value_or(0);
    for (const SessionIndex::Activity &activity : index.activity) {
        if (activity.status == u"running")
            merged.running.insert(activity.sessionId);
        // When several activity entries name the same session, the first one with a waiting value
        // wins and later ones are ignored.
        if (activity.waiting && !merged.waiting.contains(activity.sessionId))
            merged.waiting.insert(activity.sessionId, *activity.waiting);
    }

    // One set is shared by all three dedupe calls, so call order decides where a conversation
    // lands: a conversation that is both recently deleted and active stays only in
    // recentlyDeleted. The placeholder pass below reads the same set.
    QSet<QString> seen;
    auto dedupe = [&seen](const QList<Conversation> &list) {
        QList<Conversation> kept;
        kept.reserve(list.size());
        for (const Conversation &conversation : list)
            if (!seen.contains(conversation.id)) {
                seen.insert(conversation.id);
                kept.append(conversation);
            }
        return kept;
    };
    merged.recentlyDeleted = dedupe(index.recentlyDeleted.value_or(QList<Conversation>()));
    const QList<Conversation> active = dedupe(index.sessions);
    const QList<Conversation> archived = dedupe(index.archivedSessions.value_or(QList<Conversation>()));

    const QSet<QString> archivedIds = index.archivedIds.value_or(QSet<QString>());
    for (const SessionIndex::Activity &activity : index.activity) {
        if (seen.contains(activity.sessionId))
            continue;
        // Marking the id here limits a session that appears twice in the activity to a single
        // placeholder.
        seen.insert(activity.sessionId);
        Conversation placeholder;
        placeholder.id = activity.sessionId;
        placeholder.accountId = accountID;
        placeholder.engine = engine;
        // A session whose activity status is "error" gets a different placeholder title from every
        // other status.
        placeholder.title = activity.status == u"error" ? L("执行失败的任务") : L("新对话");
        placeholder.preview = L("查看主机执行状态");
        placeholder.projectKey = activity.cwd;
        placeholder.cwd = activity.cwd;
        placeholder.updatedAt = activity.startedAt;
        placeholder.userTurns = 0;
        (archivedIds.contains(activity.sessionId) ? merged.archived : merged.sessions).append(placeholder);
    }
    // The placeholders went in first, so they come before the listed conversations: with index
    // sessions [A] and activity [C, A], sessions becomes [C, A].
    merged.sessions.append(active);
    merged.archived.append(archived);
    merged.removedProjects = index.removedProjects.value_or(QSet<QString>());
    return merged;
}

SessionLists::SessionLists(QObject *parent) : QObject(parent) {}

bool SessionLists::lists(const QString &sessionID) const
{
    // Only the active list is searched, so an archived or recently deleted id answers false.
    return std::any_of(m_sessions.begin(), m_sessions.end(),
                       [&](const Conversation &conversation) { return conversation.id == sessionID; });
}

bool SessionLists::setSessions(QList<Conversation> sessions)
{
    return write(m_sessions, std::move(sessions), &SessionLists::sessionsChanged);
}

bool SessionLists::setArchived(QList<Conversation> archived)
{
    return write(m_archived, std::move(archived), &SessionLists::archivedChanged);
}

bool SessionLists::setRecentlyDeleted(QList<Conversation> deleted)
{
    return write(m_recentlyDeleted, std::move(deleted), &SessionLists::recentlyDeletedChanged);
}

bool SessionLists::setRemovedProjects(QSet<QString> removed)
{
    return write(m_removedProjects, std::move(removed), &SessionLists::removedProjectsChanged);
}

bool SessionLists::setRunning(QSet<QString> running)
{
    return write(m_running, std::move(running), &SessionLists::runningChanged);
}

bool SessionLists::setWaiting(QHash<QString, QString> waiting)
{
    return write(m_waiting, std::move(waiting), &SessionLists::waitingChanged);
}

bool SessionLists::setAttentionCount(qint64 count)
{
    return write(m_attentionCount, count, &SessionLists::attentionCountChanged);
}

void SessionLists::markRunning(const QString &sessionID)
{
    // Returning early skips the write, so marking an id that is already running leaves the
    // revision, and therefore applied(), untouched.
    if (m_running.contains(sessionID))
        return;
    QSet<QString> running = m_running;
    running.insert(sessionID);
    setRunning(std::move(running));
}

bool SessionLists::applied(const QByteArray &digest, const QString &accountID,
                           const std::optional<QString> &engine) const
{
    // An empty digest never counts as applied, and the stored revision must equal the current one:
    // a single write since markApplied fails the check, even a write of an equal value.
    return m_applied && !digest.isEmpty() && m_applied->digest == digest &&
           m_applied->accountID == accountID && m_applied->engine == engine &&
           m_applied->revision == m_revision;
}

void SessionLists::markApplied(const QByteArray &digest, const QString &accountID,
                               const std::optional<QString> &engine)
{
    m_applied = Applied{digest, accountID, engine, m_revision};
}
