#pragma once

#include "model/ModelSelection.h"
#include "model/PermissionMode.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <optional>

// What the composer remembers between conversations: the last model
// selection and permission mode of each account profile, and the engines
// whose permission notice the user has already seen. Read once from the
// preferences store and written back whole on every change, so a profile's
// choice survives a restart. A stored value that cannot be read leaves that
// whole memory empty rather than half of it. Main thread only; each change
// signal fires only when the memory really changed.
class ComposerMemory final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ComposerMemory)
public:
    static inline const QString modelSelectionsKey = QStringLiteral("composer.modelSelections");
    static inline const QString permissionModesKey = QStringLiteral("composer.permissionModes");
    static inline const QString modeNoticesKey = QStringLiteral("composer.modeNotices");

    // Reads and writes the shared preferences.
    explicit ComposerMemory(QObject *parent = nullptr);

    std::optional<ModelSelection> model(const QString &profile) const;
    // False, and nothing written, when `selection` is the one already kept.
    bool rememberModel(const QString &profile, const ModelSelection &selection);

    // Whether the profile has chosen a mode at all, even one that is no
    // longer offered or not known here.
    bool hasPermissionMode(const QString &profile) const;
    // The profile's mode while it is one of `offered`; none otherwise, so
    // the caller falls back without losing the stored choice.
    std::optional<PermissionMode> permissionMode(const QString &profile,
                                                 const QList<PermissionMode> &offered) const;
    bool rememberPermissionMode(const QString &profile, PermissionMode mode);

    bool noticed(const QString &engine) const { return m_noticedModes.contains(engine); }
    bool markNoticed(const QString &engine);

signals:
    void modelSelectionsChanged();
    void permissionModesChanged();
    void noticedModesChanged();

private:
    QHash<QString, ModelSelection> m_modelSelections;
    QHash<QString, QString> m_permissionModes; // raw values, kept as stored
    QSet<QString> m_noticedModes;
};
