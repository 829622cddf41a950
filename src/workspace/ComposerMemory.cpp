/*
 * Keeps each profile's model selection and permission mode, and the set of noticed engines, in
 * memory. Each is loaded from the shared preferences once in the constructor. Every remember or
 * mark call first compares with what is held; if nothing changed it returns false with no signal
 * and no write. Otherwise it updates memory, emits the change signal, then rewrites that whole
 * entry. Selections are stored as one compact JSON object, modes as a variant map of raw strings,
 * and noticed engines as a sorted string list.
 */
#include "workspace/ComposerMemory.h"

#include "platform/Defaults.h"
#include "platform/JsonReader.h"

#include <QJsonDocument>
#include <QStringList>
#include <algorithm>

namespace {
QHash<QString, ModelSelection> loadModelSelections(const Defaults &defaults)
{
    QHash<QString, ModelSelection> selections;
    const auto data = defaults.data(ComposerMemory::modelSelectionsKey);
    // Missing data, or data that is not a JSON object, gives an empty memory.
    if (!data)
        return selections;
    const QJsonDocument document = QJsonDocument::fromJson(*data);
    if (!document.isObject())
        return selections;
    const QJsonObject object = document.object();
    try {
        for (auto it = object.begin(); it != object.end(); ++it) {
            // A single non-object entry, or one that fails to decode, discards every selection,
            // not only that entry.
            if (!it->isObject())
                return {};
            selections.insert(it.key(), ModelSelection::fromJson(JsonReader(it->toObject())));
        }
    } catch (const DecodingError &) {
        return {};
    }
    return selections;
}

QHash<QString, QString> loadPermissionModes(const Defaults &defaults)
{
    const QVariant stored = defaults.value(ComposerMemory::permissionModesKey);
    QHash<QString, QString> modes;
    if (!stored.isValid())
        return modes;
    const QVariantMap map = stored.toMap();
    // toMap gives an empty map both for a stored empty map and for a value that is not a map at
    // all; both end empty here.
    if (map.isEmpty() && !stored.canConvert<QVariantMap>())
        return modes;
    for (auto it = map.begin(); it != map.end(); ++it) {
        // Any value that is not a string empties the whole map.
        if (it->typeId() != QMetaType::QString)
            return {};
        modes.insert(it.key(), it->toString());
    }
    return modes;
}

QSet<QString> loadNoticedModes(const Defaults &defaults)
{
    const QVariant stored = defaults.value(ComposerMemory::modeNoticesKey);
    QSet<QString> noticed;
    for (const QVariant &item : stored.toList())
        if (item.typeId() == QMetaType::QString)
            noticed.insert(item.toString());
    // If the list form yields no strings, the value is read again as a string list.
    if (noticed.isEmpty())
        for (const QString &item : stored.toStringList())
            noticed.insert(item);
    return noticed;
}
} // namespace

ComposerMemory::ComposerMemory(QObject *parent)
    : QObject(parent), m_modelSelections(loadModelSelections(Defaults::shared())),
      m_permissionModes(loadPermissionModes(Defaults::shared())),
      m_noticedModes(loadNoticedModes(Defaults::shared()))
{}

std::optional<ModelSelection> ComposerMemory::model(const QString &profile) const
{
    const auto found = m_modelSelections.constFind(profile);
    if (found == m_modelSelections.constEnd())
        return std::nullopt;
    return *found;
}

bool ComposerMemory::rememberModel(const QString &profile, const ModelSelection &selection)
{
    const auto held = m_modelSelections.constFind(profile);
    if (held != m_modelSelections.constEnd() && *held == selection)
        return false;
    m_modelSelections.insert(profile, selection);
    emit modelSelectionsChanged();
    QJsonObject all;
    for (auto it = m_modelSelections.constBegin(); it != m_modelSelections.constEnd(); ++it)
        all.insert(it.key(), it->toJson());
    Defaults::shared().set(modelSelectionsKey, QJsonDocument(all).toJson(QJsonDocument::Compact));
    return true;
}

bool ComposerMemory::hasPermissionMode(const QString &profile) const
{
    return m_permissionModes.contains(profile);
}

std::optional<PermissionMode> ComposerMemory::permissionMode(const QString &profile,
                                                             const QList<PermissionMode> &offered) const
{
    const auto stored = m_permissionModes.constFind(profile);
    if (stored == m_permissionModes.constEnd())
        return std::nullopt;
    // A stored value that no longer parses, or is not offered, gives none but stays stored, so
    // hasPermissionMode still reports true.
    if (const auto mode = permissionmode::fromRawValue(*stored); mode && offered.contains(*mode))
        return mode;
    return std::nullopt;
}

bool ComposerMemory::rememberPermissionMode(const QString &profile, PermissionMode mode)
{
    const QString raw = permissionmode::rawValue(mode);
    // value() returns an empty string for a missing profile too, so contains() keeps a first
    // choice whose raw value is empty from being skipped.
    if (m_permissionModes.value(profile) == raw && m_permissionModes.contains(profile))
        return false;
    m_permissionModes.insert(profile, raw);
    emit permissionModesChanged();
    QVariantMap stored;
    for (auto it = m_permissionModes.constBegin(); it != m_permissionModes.constEnd(); ++it)
        stored.insert(it.key(), *it);
    Defaults::shared().set(permissionModesKey, stored);
    return true;
}

bool ComposerMemory::markNoticed(const QString &engine)
{
    if (m_noticedModes.contains(engine))
        return false;
    m_noticedModes.insert(engine);
    emit noticedModesChanged();
    // Sorting gives the stored list a fixed order whatever order the set iterates in.
    QStringList sorted(m_noticedModes.begin(), m_noticedModes.end());
    std::sort(sorted.begin(), sorted.end());
    Defaults::shared().set(modeNoticesKey, sorted);
    return true;
}
