/*
 * Accepts haptic feedback for the process's coordinator, dropping repeated operation ids and
 * tagging each accepted one with the scope that is currently visible.
 */
#include "platform/Haptics.h"

#include "platform/SharedInstance.h"

#include <QUuid>

namespace {
Haptics &processHaptics()
{
    static Haptics *instance = new Haptics;
    return *instance;
}

constinit SharedInstance<Haptics> g_shared(&processHaptics);
} // namespace

Haptics::Haptics(QObject *parent) : QObject(parent) {}

Haptics::~Haptics()
{
    // Lets the shared holder drop this instance if it is the installed one.
    g_shared.forget(this);
}

Haptics &Haptics::shared()
{
    return g_shared.get();
}

Haptics *Haptics::setShared(Haptics *haptics)
{
    return g_shared.replace(haptics);
}

void Haptics::play(HapticKind kind, const QString &id)
{
    // An empty id gets a fresh UUID, so calls that pass no id are never treated as duplicates of
    // each other.
    shared().take(kind, id.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : id);
}

void Haptics::take(HapticKind kind, const QString &id)
{
    if (m_seenIds.contains(id))
        return;
    m_seenIds.append(id);
    // Only the last 64 ids are remembered, so an id repeated after 64 other operations is taken
    // again.
    if (m_seenIds.size() > 64)
        m_seenIds.removeFirst();
    m_played.append({kind, id, visibleScope()});
    emit feedback(kind, visibleScope());
}

void Haptics::enterScope(const QString &name)
{
    // Removing the name first moves a scope that is shown again to the end, where it becomes the
    // visible one.
    m_scopes.removeAll(name);
    m_scopes.append(name);
}

void Haptics::leaveScope(const QString &name)
{
    m_scopes.removeAll(name);
}
