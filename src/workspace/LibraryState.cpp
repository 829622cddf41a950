/*
 * Stores the library settings and three small side values, each setter emitting its signal only
 * when the value differs. The with* helpers copy the current settings and return them changed,
 * leaving stored state alone until the caller passes the result to setSettings. Pins being saved
 * are kept as kind-prefixed strings in one set.
 */
#include "workspace/LibraryState.h"

namespace {
QString pinEntry(PinKind kind, const QString &key)
{
    // The kind prefix keeps a project and a session with the same key from sharing an entry.
    return pinkind::rawValue(kind) + QLatin1Char(':') + key;
}
} // namespace

LibraryState::LibraryState(QObject *parent) : QObject(parent) {}

bool LibraryState::setSettings(LibrarySettings settings)
{
    // The return value tells the caller whether anything was stored and announced.
    if (m_settings == settings)
        return false;
    m_settings = std::move(settings);
    emit settingsChanged();
    return true;
}

LibrarySettings LibraryState::withPin(PinKind kind, const QString &key, bool pinned) const
{
    LibrarySettings next = m_settings;
    // Project pins go to pinnedProjects; every other kind goes to pinnedSessions.
    QSet<QString> &set = kind == PinKind::project ? next.pinnedProjects : next.pinnedSessions;
    if (pinned)
        set.insert(key);
    else
        set.remove(key);
    return next;
}

LibrarySettings LibraryState::withRevisions(const QList<LibraryRevision> &revisions) const
{
    LibrarySettings next = m_settings;
    for (const LibraryRevision &revision : revisions)
        next.apply(revision);
    return next;
}

LibrarySettings LibraryState::withProject(const QString &path) const
{
    LibrarySettings next = m_settings;
    next.projects.insert(path);
    return next;
}

void LibraryState::setValuesSupported(bool supported)
{
    if (m_valuesSupported == supported)
        return;
    m_valuesSupported = supported;
    emit valuesSupportedChanged();
}

bool LibraryState::isSavingPin(PinKind kind, const QString &key) const
{
    return m_savingPins.contains(pinEntry(kind, key));
}

bool LibraryState::beginSavingPin(PinKind kind, const QString &key)
{
    const QString entry = pinEntry(kind, key);
    if (m_savingPins.contains(entry))
        return false;
    m_savingPins.insert(entry);
    emit savingPinsChanged();
    return true;
}

void LibraryState::endSavingPin(PinKind kind, const QString &key)
{
    if (m_savingPins.remove(pinEntry(kind, key)))
        emit savingPinsChanged();
}

void LibraryState::setRecentlyAddedProject(std::optional<QString> path)
{
    if (m_recentlyAddedProject == path)
        return;
    m_recentlyAddedProject = std::move(path);
    emit recentlyAddedProjectChanged();
}
