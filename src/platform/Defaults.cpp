/*
 * Stores preferences under dotted keys, either in an INI file through QSettings or in an in-memory
 * hash. A store has exactly one backend: each accessor tests `m_memory` first and otherwise uses
 * `m_settings`. The typed getters all go through `value` and return nullopt when a key is absent
 * or its value does not convert. `set` and `remove` emit `changed` only when they actually alter
 * the store.
 */
#include "platform/Defaults.h"

#include "platform/Paths.h"
#include "platform/SharedInstance.h"

#include <QSettings>

namespace {
Defaults &applicationDefaults()
{
    // Created on first call and lives until the program exits.
    static Defaults store(Paths::configFolder() + QStringLiteral("/defaults.ini"));
    return store;
}

// The process-wide store starts as `applicationDefaults` and can be swapped with `setShared`.
constinit SharedInstance<Defaults> g_sharedDefaults(&applicationDefaults);

// QSettings treats "/" as a group separator and some punctuation specially;
// our keys are dotted paths and are stored as one flat section.
QString settingsKey(const QString &key)
{
    QString out = key;
    // A slash would make QSettings nest the key in a subgroup; `keys()` turns the backslashes back
    // into slashes.
    out.replace(u'/', u'\\');
    return QStringLiteral("defaults/") + out;
}
} // namespace

Defaults::Defaults() = default;

Defaults::Defaults(const QString &path, QObject *parent)
    : QObject(parent), m_settings(std::make_unique<QSettings>(path, QSettings::IniFormat))
{}

std::unique_ptr<Defaults> Defaults::inMemory()
{
    std::unique_ptr<Defaults> d(new Defaults());
    d->m_memory = std::make_unique<QVariantHash>();
    return d;
}

Defaults::~Defaults()
{
    // Writes pending changes to the INI file; a store kept only in memory has nothing to write.
    if (m_settings)
        m_settings->sync();
}

Defaults &Defaults::shared()
{
    return g_sharedDefaults.get();
}

Defaults *Defaults::setShared(Defaults *defaults)
{
    return g_sharedDefaults.replace(defaults);
}

bool Defaults::contains(const QString &key) const
{
    return m_memory ? m_memory->contains(key) : m_settings->contains(settingsKey(key));
}

QStringList Defaults::keys() const
{
    if (m_memory)
        return m_memory->keys();
    QStringList keys;
    // Only keys inside the "defaults" group belong to this store, and inside the group they are
    // listed without that prefix.
    m_settings->beginGroup(QStringLiteral("defaults"));
    for (QString key : m_settings->allKeys())
        keys.append(key.replace(u'\\', u'/'));
    m_settings->endGroup();
    return keys;
}

QVariant Defaults::value(const QString &key) const
{
    return m_memory ? m_memory->value(key) : m_settings->value(settingsKey(key));
}

std::optional<QString> Defaults::string(const QString &key) const
{
    const QVariant v = value(key);
    if (!v.isValid() || !v.canConvert<QString>())
        return std::nullopt;
    return v.toString();
}

std::optional<bool> Defaults::boolean(const QString &key) const
{
    const QVariant v = value(key);
    if (!v.isValid())
        return std::nullopt;
    // Values read back from an INI file arrive as strings, so besides real booleans only "true",
    // "1", "false" and "0" are accepted; for example "yes" gives nullopt.
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    const QString s = v.toString();
    if (s == u"true" || s == u"1")
        return true;
    if (s == u"false" || s == u"0")
        return false;
    return std::nullopt;
}

std::optional<double> Defaults::number(const QString &key) const
{
    const QVariant v = value(key);
    if (!v.isValid())
        return std::nullopt;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

std::optional<qint64> Defaults::integer(const QString &key) const
{
    const QVariant v = value(key);
    if (!v.isValid())
        return std::nullopt;
    bool ok = false;
    const qint64 i = v.toLongLong(&ok);
    return ok ? std::optional<qint64>(i) : std::nullopt;
}

std::optional<QByteArray> Defaults::data(const QString &key) const
{
    const QVariant v = value(key);
    if (!v.isValid())
        return std::nullopt;
    return v.toByteArray();
}

void Defaults::set(const QString &key, const QVariant &value)
{
    // Equality alone is not enough, because an absent key reads as an invalid QVariant, which
    // equals an invalid value being stored.
    if (this->value(key) == value && contains(key))
        return;
    if (m_memory)
        m_memory->insert(key, value);
    else
        m_settings->setValue(settingsKey(key), value);
    emit changed(key);
}

void Defaults::remove(const QString &key)
{
    if (!contains(key))
        return;
    if (m_memory)
        m_memory->remove(key);
    else
        m_settings->remove(settingsKey(key));
    emit changed(key);
}

void Defaults::sync()
{
    if (m_settings)
        m_settings->sync();
}
