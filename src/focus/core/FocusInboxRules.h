#pragma once

#include "focus/core/FocusColumns.h"
#include "model/FocusInbox.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

// The header above the list and the board.
namespace focusheader {
bool hintVisible(std::optional<qint64> inboxVersion, std::optional<bool> manual, bool hintSeen);
QString hintText(std::optional<qint64> inboxVersion, bool board);
inline const QString hintSeenKey = QStringLiteral("focus.workbenchHintSeen");

// One scheduled task as the count needs it.
struct ScheduledPause
{
    bool enabled = true;
    std::optional<QString> pauseText;
};
// The tasks the host paused on its own: disabled and with a reason.
int pausedCount(const QList<ScheduledPause> &tasks);
// The host's warnings, each message once, in order.
QStringList distinctWarnings(const QList<FocusInbox::Warning> &warnings);
} // namespace focusheader

// The count of automatically paused scheduled tasks of the selected host.
// A count asked for one host is applied only while that host is still the
// selected one: a late reply never shows another host's count.
class PausedAutomations final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PausedAutomations)
public:
    using Fetch = std::function<QCoro::Task<QList<focusheader::ScheduledPause>>()>;
    // `selectedHost` names the host selected now (none: no host).
    explicit PausedAutomations(std::function<std::optional<QString>()> selectedHost,
                               QObject *parent = nullptr);
    int paused() const { return m_paused; }
    // Counts again for the host selected now; `fetch` is none when the host
    // has no scheduled tasks.
    void recount(Fetch fetch);

signals:
    void pausedChanged();

private:
    void setPaused(int paused);
    QCoro::Task<> run(Fetch fetch, std::optional<QString> host, quint64 generation);

    std::function<std::optional<QString>()> m_selectedHost;
    int m_paused = 0;
    quint64 m_generation = 0;
};

// The list's filter chips, sections and empty state.
namespace focuslist {
inline const QString all = QStringLiteral("all");
inline const QString resolvedKey = QStringLiteral("focus.resolvedExpanded");
inline const QString closedKey = QStringLiteral("focus.closedExpanded");

struct FilterChip
{
    QString id;
    QString title;
    std::optional<qint64> count;
    bool filled = false;
    bool operator==(const FilterChip &) const = default;
};

// The columns to show: those with items.
QList<FocusColumn> columnsWithItems(const QList<FocusColumn> &columns);
QString picked(const QString &filter, const QString &search, const QList<FocusColumn> &columns);
QList<FocusColumn> shown(const QList<FocusColumn> &columns, const QString &picked);
// `everyColumn`: a chip for each given column as it is, "all" without a
// count (FocusBoardRules::chipsCoverEveryColumn).
QList<FilterChip> chips(const QList<FocusColumn> &given, const FocusInbox::Inbox &inbox, bool everyColumn);
// "focusFilter-" and the chip's id without "lane-".
QString chipObjectName(const QString &id);
QString chipAccessibleName(const FilterChip &chip);
// Whether tapping a chip changes the filter.
bool chipTakesTap(const FilterChip &chip, const QString &picked);
// `handled`: the empty inbox says everything is handled
// (FocusBoardRules::emptySaysHandled).
QString emptyText(const QString &search, bool handled);

QString sectionPreferenceKey(const QString &columnId);
bool sectionOpen(const FocusColumn &column, bool picked, bool preference, const QString &search);
QString sectionObjectName(const QString &columnId);
bool drawerOpen(bool resolvedExpanded, const QString &search);
} // namespace focuslist

// The board's columns, drops and scrolling.
namespace focusboard {
inline const QString drawerKey = QStringLiteral("focus.drawerOpen");
inline constexpr int boardWidth = 860;
inline constexpr int columnWidth = 292;
inline const QString settledTarget = QStringLiteral("settled");

bool showsBoard(int width);
// The width of a column that keeps its natural width: columnWidth at the
// standard text size, growing and shrinking with the system's text scale as
// body text does.
int columnWidthAt(double textScale);
QString columnKey(const QString &columnId);
// The item a drop of `text` on the column files, or none when refused.
std::optional<FocusInboxItem> columnDrop(const FocusColumn &column, const FocusInbox &focus,
                                         const std::optional<QString> &text);
std::optional<FocusInboxItem> drawerDrop(const FocusInbox &focus, const std::optional<QString> &text);
// The target after a drag enters or leaves a column.
std::optional<QString> entered(const std::optional<QString> &target, const FocusColumn &column);
std::optional<QString> left(const std::optional<QString> &target, const QString &columnId);
// Item id to the first column that holds it.
QHash<QString, QString> columnMap(const QList<FocusColumn> &columns);
// The column to scroll to after a render: that of an item that moved from
// another column; none at first display or without a move.
std::optional<QString> movedColumn(const QHash<QString, QString> &before,
                                   const QHash<QString, QString> &after);
bool drawerExpanded(bool drawerOpen, const QString &search);
} // namespace focusboard
