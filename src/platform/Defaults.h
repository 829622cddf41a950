#pragma once

#include <QStringList>

#include <QObject>
#include <QVariant>
#include <memory>

class QSettings;

// Typed preferences by dotted key ("app.language", "desktop.columns.sidebarShare").
// Backed by an INI file in the configuration folder; tests build one over a
// temporary file or in memory.
class Defaults final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Defaults)
public:
    // Over an INI file at `path`.
    explicit Defaults(const QString &path, QObject *parent = nullptr);
    // Only in memory: nothing is written to disk.
    static std::unique_ptr<Defaults> inMemory();
    ~Defaults() override;

    // The store of the running application (the configuration folder's
    // "VirureVOR/defaults.ini"), created on first use.
    static Defaults &shared();
    // Replaces the store that `shared()` returns (tests, benchmarks). The
    // caller keeps ownership and restores the previous one.
    static Defaults *setShared(Defaults *defaults);

    bool contains(const QString &key) const;
    // Every stored key, in no particular order.
    QStringList keys() const;
    QVariant value(const QString &key) const;
    std::optional<QString> string(const QString &key) const;
    std::optional<bool> boolean(const QString &key) const;
    std::optional<double> number(const QString &key) const;
    std::optional<qint64> integer(const QString &key) const;
    std::optional<QByteArray> data(const QString &key) const;

    void set(const QString &key, const QVariant &value);
    void remove(const QString &key);
    void sync();

signals:
    void changed(const QString &key);

private:
    Defaults();
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<QVariantHash> m_memory;
};
