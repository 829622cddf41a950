#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// A child's way to read and write a value its parent owns.
template <class T> struct Binding
{
    std::function<T()> get;
    std::function<void(T)> set;
};

// One row of a picker panel.
struct PickerItem
{
    QString id;
    QString title;
    QString detail;
    bool operator==(const PickerItem &) const = default;
};

namespace pickerpanel {
// The items whose title or detail contains the query (spaces and tabs
// trimmed, case-insensitive), in the caller's order; all items for an empty query.
QList<PickerItem> matches(const QList<PickerItem> &items, const QString &query);
// The text shown when nothing matches.
QString emptyText(const QList<PickerItem> &items);
} // namespace pickerpanel

// Counts how often named menus rebuild their items, while enabled.
class MenuBuilds final
{
public:
    explicit MenuBuilds(bool enabled) : m_enabled(enabled) {}
    // The process's counter: enabled when it was started with "-menu-builds".
    static MenuBuilds &shared();

    bool enabled() const { return m_enabled; }
    // Counts one build and returns the new count; 0 when off or unnamed.
    int note(const QString &name);

private:
    const bool m_enabled;
    QHash<QString, int> m_counts;
};

// The signed difference a live number shows for 1.6 seconds after it changes.
// Changes while the number is not loaded, and the change into or out of the
// unloaded state, show nothing.
class LiveCountChange final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LiveCountChange)
public:
    explicit LiveCountChange(std::optional<qint64> observed, QObject *parent = nullptr);
    ~LiveCountChange() override;

    void observe(std::optional<qint64> observed);
    std::optional<qint64> amount() const { return m_amount; }

    static constexpr double kVisibleSeconds = 1.6;

signals:
    void changed();

private:
    void expireAfterWait(quint64 generation);
    std::optional<qint64> m_observed;
    std::optional<qint64> m_amount;
    quint64 m_generation = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
