/*
 * Builds small FocusInboxItem values for the focus-rule tests. older fills the fields every card
 * shares from its id, with a fixed demo account, the claude engine, session id "s-" plus the id
 * and title "Title " plus the id. laned and newer start from older and add a lane, or a column,
 * exits, kind and rev. ids reduces a list to its ids in order, so tests compare plain string
 * lists.
 */
#pragma once

#include "model/FocusInbox.h"

#include <QStringList>

// Small cards of both inbox models for the tests of the focus rules.
namespace focusitems {
inline FocusInboxItem older(const QString &id, const QString &reason = QStringLiteral("awaiting_reply"),
                            const QString &bucket = QStringLiteral("needs_you"))
{
    FocusInboxItem item;
    item.id = id;
    item.accountId = QStringLiteral("demo");
    item.accountLabel = QStringLiteral("Demo");
    item.engine = QStringLiteral("claude");
    item.bucket = bucket;
    item.reason = reason;
    item.session.id = QStringLiteral("s-") + id;
    item.session.accountId = QStringLiteral("demo");
    // Titles differ only by the id, so a search for "Title r1" picks out the card with id r1.
    item.session.title = QStringLiteral("Title ") + id;
    item.session.projectKey = QStringLiteral("proj");
    return item;
}

// An older card waiting on the person in `lane` (and `bucket`).
inline FocusInboxItem laned(const QString &id, const QString &lane,
                            const QString &bucket = QStringLiteral("needs_you"))
{
    FocusInboxItem item = older(id, QStringLiteral("awaiting_reply"), bucket);
    item.lane = lane;
    return item;
}

inline FocusInboxItem newer(const QString &id, const QString &column = QStringLiteral("you"),
                            const QStringList &exits = {}, std::optional<QString> kind = std::nullopt)
{
    FocusInboxItem item = older(id);
    item.column = column;
    item.exits = exits;
    item.kind = std::move(kind);
    // rev is set to 1 only here; older leaves it unset.
    item.rev = 1;
    return item;
}

inline QStringList ids(const QList<FocusInboxItem> &items)
{
    QStringList out;
    // Order is kept, so comparing the result also checks the order the cards came in.
    for (const FocusInboxItem &item : items)
        out.append(item.id);
    return out;
}
} // namespace focusitems
