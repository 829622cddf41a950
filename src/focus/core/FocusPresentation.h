#pragma once

#include "library/core/SidebarArrangement.h"
#include "model/FocusInbox.h"
#include "ui-kit/core/InkTokens.h"

#include <QString>
#include <array>
#include <optional>

// The inbox's lanes and their names are the library's, which groups the
// sidebar by them too; how many items each holds is the inbox's.
namespace inboxlane {
qint64 count(InboxLane lane, const FocusInbox::Inbox &inbox);
} // namespace inboxlane

// The sizes the focus views share, in points.
namespace focusmetrics {
inline constexpr double title = 13.5;
inline constexpr double preview = 12.5;
inline constexpr double meta = 11.5;
inline constexpr double cardRadius = 10;
inline constexpr double padH = 12;
inline constexpr double padV = 9;
inline constexpr double gap = 6;
inline constexpr double column = 880;
} // namespace focusmetrics

// A card's main action: its words and its symbol.
struct FocusPrimaryAction
{
    QString title;
    QString symbol;
    bool operator==(const FocusPrimaryAction &) const = default;
};

// How a card presents itself; every rule reads only the item.
namespace focuspresent {
QString statusTitle(const FocusInboxItem &item);
Tone statusTone(const FocusInboxItem &item);
bool isResolvedBucket(const FocusInboxItem &item);
std::optional<FocusPrimaryAction> primaryAction(const FocusInboxItem &item);
// Whether a search text finds the item: title, note, project, engine, agent
// and account, case-insensitively; the empty text finds every item.
bool matches(const FocusInboxItem &item, const QString &query);
} // namespace focuspresent

// The reason line for a why text of the host: the known shapes in the user's
// language, anything else exactly as the host wrote it.
QString inboxWhy(const QString &text);
