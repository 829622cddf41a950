#pragma once

#include "model/LibrarySettings.h"

#include <QObject>
#include <QSet>
#include <optional>

// The current account's library as this device shows it: the settings
// (projects, pins, marks, order), whether the host takes marks and order at
// all, the pins being saved right now and the project added last. The
// settings change only as a whole; the helpers below give the next value
// for one write, which the workspace then stores. Main thread only; every
// value notifies only when it really changes.
class LibraryState final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LibraryState)
public:
    explicit LibraryState(QObject *parent = nullptr);

    const LibrarySettings &settings() const { return m_settings; }
    bool setSettings(LibrarySettings settings);
    // The settings with a key pinned or unpinned, as the host confirmed it.
    LibrarySettings withPin(PinKind kind, const QString &key, bool pinned) const;
    // The settings with the revisions of a host's answer applied in order.
    LibrarySettings withRevisions(const QList<LibraryRevision> &revisions) const;
    LibrarySettings withProject(const QString &path) const;

    bool valuesSupported() const { return m_valuesSupported; }
    void setValuesSupported(bool supported);

    // One pin is saved at a time: a second tap while its write is under way
    // is no new write. Entries read "<kind>:<key>".
    const QSet<QString> &savingPins() const { return m_savingPins; }
    bool isSavingPin(PinKind kind, const QString &key) const;
    // False while the same pin is already being saved.
    bool beginSavingPin(PinKind kind, const QString &key);
    void endSavingPin(PinKind kind, const QString &key);

    const std::optional<QString> &recentlyAddedProject() const { return m_recentlyAddedProject; }
    void setRecentlyAddedProject(std::optional<QString> path);

signals:
    void settingsChanged();
    void valuesSupportedChanged();
    void savingPinsChanged();
    void recentlyAddedProjectChanged();

private:
    LibrarySettings m_settings;
    bool m_valuesSupported = false;
    QSet<QString> m_savingPins;
    std::optional<QString> m_recentlyAddedProject;
};
