#pragma once

#include "model/Conversation.h"

#include <QList>
#include <QString>
#include <QStringList>

// What the archived list shows for a search: recently deleted first, then
// archived, each only when something of it matches.
struct ArchivedSection
{
    QString id; // "deleted" or "archived"
    QString header;
    QList<Conversation> rows;
    bool operator==(const ArchivedSection &) const = default;
};

namespace archivedlisting {
// The search as typed: an empty text keeps everything, otherwise the title
// or the project must contain it, ignoring case. The order stays.
QList<Conversation> filtered(const QList<Conversation> &conversations, const QString &search);
QList<ArchivedSection> sections(const QList<Conversation> &recentlyDeleted,
                                const QList<Conversation> &archived, const QString &search);
// The title of the empty view when no section shows.
QString emptyTitle(const QString &search);
// "可恢复至 " and the host's deadline, for a recently deleted conversation.
std::optional<QString> recoverLine(const Conversation &conversation);
// Whether the conversation opened from the list has left both lists, so the
// screen goes back to the list.
bool openedVanished(const std::optional<QString> &openedID, const QStringList &listedIDs);
} // namespace archivedlisting
