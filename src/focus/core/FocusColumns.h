#pragma once

#include "model/FocusInbox.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

// What filing a card into a column means.
enum class FocusDrop
{
    parked,
    settled,
    todo,
    waitingOthers,
    later,
    follow,
    done,
    close
};

// A named group inside a column.
struct FocusSubsection
{
    QString id;
    QString title;
    QList<FocusInboxItem> items;
};

// One column of the list or the board.
struct FocusColumn
{
    QString id;
    QString title;
    qint64 total = 0;
    QList<FocusInboxItem> items;
    bool collapses = false;
    bool showsStatus = false;
    std::optional<FocusDrop> drop;
    QString emptyHint;
    QList<FocusSubsection> sections;

    // The older model's nine columns: four lanes, then five buckets.
    static QList<FocusColumn> all(const FocusInbox &focus, const FocusInboxIndex &index,
                                  const QString &search);
    // The newer model's three active columns (the older ones without a desk).
    static QList<FocusColumn> all138(const FocusInbox &focus, const QString &search);
    // The newer model's two settled columns, at most 20 cards each.
    static QList<FocusColumn> settled138(const FocusInbox &focus, const QString &search);
};

// Where a view's error line is written: none clears it.
using FocusErrorSink = std::function<void(std::optional<QString>)>;
// Runs one focus action without waiting: clears the error at once, gives
// haptic feedback, and on a failure writes its friendly message.
void focusRun(FocusErrorSink error, std::function<QCoro::Task<>()> action);
