#pragma once

#include "focus/core/FocusColumns.h"
#include "model/FocusInbox.h"

#include <QList>
#include <QString>

// What the list and the board draw of one inbox: its columns with their
// cards, the settled segments of the drawer, and the rules of what differs
// between the host's two models of the inbox. The inbox is described once,
// as it is stored (FocusInboxService::board); a search describes it again
// with the cards it finds.
struct FocusBoardDescription : FocusBoardRules
{
    // Every column, in order: the lanes and buckets of the older model, or
    // the desk's sections.
    QList<FocusColumn> columns;
    // The columns the board shows: all of them where it keeps empty ones,
    // otherwise those with cards or a drop.
    QList<FocusColumn> boardColumns;
    // The drawer's settled segments; none without a drawer or a desk.
    QList<FocusColumn> segments;
};

FocusBoardDescription describeFocusBoard(const FocusInbox &focus, const FocusInboxIndex &index,
                                         const QString &search = QString());
