#include "platform/Haptics.h"

#include <QUuid>

Haptics &Haptics::shared()
{
    static Haptics *instance = new Haptics;
    return *instance;
}

void Haptics::play(HapticKind kind, const QString &id)
{
    shared().take(kind, id.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : id);
}

void Haptics::take(HapticKind kind, const QString &id)
{
    if (m_seenIds.contains(id))
        return;
    m_seenIds.append(id);
    if (m_seenIds.size() > 64)
        m_seenIds.removeFirst();
    m_played.append({kind, id, visibleScope()});
    emit feedback(kind, visibleScope());
}

void Haptics::enterScope(const QString &name)
{
    m_scopes.removeAll(name);
    m_scopes.append(name);
}

void Haptics::leaveScope(const QString &name)
{
    m_scopes.removeAll(name);
}

void Haptics::clearForTesting()
{
    m_scopes.clear();
    m_seenIds.clear();
    m_played.clear();
}
