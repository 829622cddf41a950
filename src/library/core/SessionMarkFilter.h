#pragma once

#include "model/Conversation.h"
#include "model/SessionMark.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

// The chips of the bar that narrows the sidebar to one colour mark: what
// each shows, whether it is selected, and what a tap does to the filter.
struct SessionMarkChip
{
    std::optional<SessionMark> mark; // none for the "all" chip
    int count = 0;                   // conversations the chip stands for
    bool selected = false;
    QString objectName;     // "sidebarMarkFilter-" + raw value or "all"
    QString accessibleName; // "全部", or "只看" + the mark's title

    bool operator==(const SessionMarkChip &) const = default;
};

namespace sessionmarkfilter {
// Per mark, how many of the conversations carry it; marks nobody carries
// are absent.
QMap<SessionMark, int> counts(const QList<Conversation> &conversations,
                              const QHash<QString, SessionMark> &marks);
// "all" first, then each mark in order that some conversation carries or
// that is the filter, so a chosen mark stays visible at zero.
QList<SessionMarkChip> chips(const QMap<SessionMark, int> &counts, std::optional<SessionMark> filter);
// The filter after a tap: a selected mark chip and "all" clear it, another
// mark chip sets it.
std::optional<SessionMark> tapped(const SessionMarkChip &chip);
// The bar shows while the host keeps marks and something is marked or a
// filter is set.
bool barShown(bool valuesSupported, const QMap<SessionMark, int> &counts, std::optional<SessionMark> filter);
// The dot's accessible name: "标记：" followed by the mark's title.
QString dotName(SessionMark mark);
} // namespace sessionmarkfilter
