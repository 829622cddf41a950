#pragma once

#include "library/core/SidebarArrangement.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QMenu;

// The sidebar's view menu: grouping, sort and direction pickers and the four
// sidebar-wide actions, with "恢复默认" while the arrangement is not the
// default one.
struct SidebarViewMenuItem
{
    enum class Kind
    {
        grouping,
        sort,
        direction,
        divider,
        recovery,
        manage,
        handoff,
        newProject,
        restoreDefaults
    };
    Kind kind = Kind::divider;
    QString title;
    QString symbol;
    // The picker's choices (raw values and titles) and the checked one.
    QList<std::pair<QString, QString>> choices;
    QString checked;
    bool operator==(const SidebarViewMenuItem &) const = default;
};

namespace sidebarviewmenu {
QList<SidebarViewMenuItem> items(SidebarGrouping grouping, SidebarSort sort, SidebarDirection direction,
                                 qint64 attentionCount, bool allowsCustomOrder);

struct Actions
{
    std::function<void(SidebarGrouping)> setGrouping;
    std::function<void(SidebarSort)> setSort;
    std::function<void(SidebarDirection)> setDirection;
    std::function<void()> manage;
    std::function<void()> handoff;
    std::function<void()> newProject;
    std::function<void()> recovery;
};
// Fills `menu` with the items; the pickers are submenus of checkable items.
// "恢复默认" sets the three defaults and leaves the mark filter alone.
void fill(QMenu *menu, SidebarGrouping grouping, SidebarSort sort, SidebarDirection direction,
          qint64 attentionCount, bool allowsCustomOrder, const Actions &actions);
} // namespace sidebarviewmenu

namespace customorderdrag {
// Whether a row takes a drop: only while dragging is on for it, and never
// its own conversation.
bool accepts(bool enabled, const QString &rowID, const std::optional<QString> &dropped);
} // namespace customorderdrag
