/*
 * Describes the sidebar's view menu as data and turns that description into a QMenu. items lists
 * pickers for grouping, sort and, unless the sort is custom, direction. Then come the recovery,
 * management, import and new-project entries, plus a restore entry when the arrangement differs
 * from the default. fill builds submenus of exclusive checkable choices and plain actions, wiring
 * each to the matching callback in Actions. customorderdrag::accepts decides whether a dragged row
 * may be dropped onto another.
 */
#include "library/SidebarViewMenu.h"

#include "text/Localization.h"
#include "ui-kit/Look.h"
#include "ui-kit/Symbols.h"

#include <QActionGroup>
#include <QMenu>

using Kind = SidebarViewMenuItem::Kind;

namespace sidebarviewmenu {

QList<SidebarViewMenuItem> items(SidebarGrouping grouping, SidebarSort sort, SidebarDirection direction,
                                 qint64 attentionCount, bool allowsCustomOrder)
{
    QList<SidebarViewMenuItem> result;
    SidebarViewMenuItem groupings{Kind::grouping, L("分组"), QStringLiteral("square.stack.3d.up"), {}, {}};
    for (SidebarGrouping g : sidebargrouping::allCases)
        groupings.choices.append({sidebargrouping::rawValue(g), sidebargrouping::title(g)});
    groupings.checked = sidebargrouping::rawValue(grouping);
    result.append(groupings);
    SidebarViewMenuItem sorts{Kind::sort, L("排序"), QStringLiteral("arrow.up.arrow.down"), {}, {}};
    // The custom sort is listed only when allowed. If it is current but not allowed, no listed
    // choice matches `checked` and none is ticked.
    for (SidebarSort s : sidebarsort::allCases)
        if (s != SidebarSort::custom || allowsCustomOrder)
            sorts.choices.append({sidebarsort::rawValue(s), sidebarsort::title(s)});
    sorts.checked = sidebarsort::rawValue(sort);
    result.append(sorts);
    // The custom order has no direction.
    if (sort != SidebarSort::custom) {
        SidebarViewMenuItem directions{
            Kind::direction, L("方向"), QStringLiteral("arrow.up.and.down.text.horizontal"), {}, {}};
        for (SidebarDirection d : sidebardirection::allCases)
            directions.choices.append({sidebardirection::rawValue(d), sidebardirection::title(d)});
        directions.checked = sidebardirection::rawValue(direction);
        result.append(directions);
    }
    result.append({Kind::divider, {}, {}, {}, {}});
    QString recovery = L("待处理与发送记录");
    // The count is appended only when positive; for example, 4 gives the title followed by " · 4".
    if (attentionCount >= 1)
        recovery += QStringLiteral(" · ") + QString::number(attentionCount);
    result.append({Kind::recovery, recovery, QStringLiteral("tray"), {}, {}});
    result.append({Kind::manage, L("批量管理会话"), QStringLiteral("checkmark.circle"), {}, {}});
    result.append({Kind::handoff, L("导入并继续…"), QStringLiteral("arrow.triangle.swap"), {}, {}});
    result.append({Kind::newProject, L("新建项目"), QStringLiteral("folder.badge.plus"), {}, {}});
    // Grouping, sort and direction, with the optional last part left empty, are compared with the
    // default to decide whether restoring is offered.
    const SidebarArrangement arrangement{grouping, sort, direction, std::nullopt};
    if (!arrangement.isDefault()) {
        result.append({Kind::divider, {}, {}, {}, {}});
        result.append(
            {Kind::restoreDefaults, L("恢复默认"), QStringLiteral("arrow.counterclockwise"), {}, {}});
    }
    return result;
}

void fill(QMenu *menu, SidebarGrouping grouping, SidebarSort sort, SidebarDirection direction,
          qint64 attentionCount, bool allowsCustomOrder, const Actions &actions)
{
    const QColor tint = Look::shared().color(&Ink::text);
    for (const SidebarViewMenuItem &item :
         items(grouping, sort, direction, attentionCount, allowsCustomOrder)) {
        switch (item.kind) {
        case Kind::divider:
            menu->addSeparator();
            break;
        case Kind::grouping:
        case Kind::sort:
        case Kind::direction: {
            QMenu *picker = menu->addMenu(Symbols::icon(item.symbol, tint, 14), item.title);
            // The picker's object name also prefixes its choices, e.g. "sidebarSortPicker-" plus
            // the raw value.
            const QString name = item.kind == Kind::grouping ? QStringLiteral("sidebarGroupingPicker")
                                 : item.kind == Kind::sort   ? QStringLiteral("sidebarSortPicker")
                                                             : QStringLiteral("sidebarDirectionPicker");
            picker->setObjectName(name);
            picker->menuAction()->setObjectName(name);
            // The exclusive group, owned by the picker, keeps one choice ticked.
            auto *group = new QActionGroup(picker);
            for (const auto &[raw, title] : item.choices) {
                QAction *choice = picker->addAction(title);
                choice->setObjectName(name + u'-' + raw);
                choice->setCheckable(true);
                choice->setChecked(raw == item.checked);
                group->addAction(choice);
                // The kind and raw value are copied so each handler knows its own choice after the
                // loop. The handler dereferences fromRawValue, relying on each raw value having
                // come from rawValue in items.
                const Kind kind = item.kind;
                const QString value = raw;
                // With the menu as the context, the connection ends with the menu; `actions` is
                // copied into the handler.
                QObject::connect(choice, &QAction::triggered, menu, [actions, kind, value] {
                    if (kind == Kind::grouping && actions.setGrouping)
                        actions.setGrouping(*sidebargrouping::fromRawValue(value));
                    else if (kind == Kind::sort && actions.setSort)
                        actions.setSort(*sidebarsort::fromRawValue(value));
                    else if (kind == Kind::direction && actions.setDirection)
                        actions.setDirection(*sidebardirection::fromRawValue(value));
                });
            }
            break;
        }
        default: {
            QAction *action = menu->addAction(Symbols::icon(item.symbol, tint, 14), item.title);
            // An empty callback leaves the action disabled; kinds with no case here get none.
            std::function<void()> run;
            switch (item.kind) {
            case Kind::recovery:
                action->setObjectName(QStringLiteral("sidebarRecovery"));
                run = actions.recovery;
                break;
            case Kind::manage:
                action->setObjectName(QStringLiteral("manageSessions"));
                run = actions.manage;
                break;
            case Kind::handoff:
                action->setObjectName(QStringLiteral("sidebarImportHandoff"));
                run = actions.handoff;
                break;
            case Kind::newProject:
                action->setObjectName(QStringLiteral("sidebarNewProject"));
                run = actions.newProject;
                break;
            case Kind::restoreDefaults:
                action->setObjectName(QStringLiteral("sidebarRestoreDefaults"));
                // Restore calls each setter that is present, so this action is enabled even when
                // some setters are missing.
                run = [actions] {
                    if (actions.setGrouping)
                        actions.setGrouping(SidebarGrouping::date);
                    if (actions.setSort)
                        actions.setSort(SidebarSort::updated);
                    if (actions.setDirection)
                        actions.setDirection(SidebarDirection::descending);
                };
                break;
            default:
                break;
            }
            action->setEnabled(bool(run));
            // The handler checks `run` again, so triggering the action programmatically never
            // calls an empty function.
            QObject::connect(action, &QAction::triggered, menu, [run] {
                if (run)
                    run();
            });
            break;
        }
        }
    }
}

} // namespace sidebarviewmenu

namespace customorderdrag {
// True only when enabled and the dropped ID is present, non-empty and belongs to another row:
// dropping "b" on "a" is accepted, while "a" on itself is not.
bool accepts(bool enabled, const QString &rowID, const std::optional<QString> &dropped)
{
    return enabled && dropped && !dropped->isEmpty() && *dropped != rowID;
}
} // namespace customorderdrag
