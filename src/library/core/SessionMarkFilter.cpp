/*
 * Turns the per-conversation mark table into chip values for the sidebar filter bar. counts feeds
 * both chips and barShown, and tapped maps a tapped chip back to the next filter value.
 */
#include "library/core/SessionMarkFilter.h"

#include "text/Localization.h"

namespace sessionmarkfilter {

QMap<SessionMark, int> counts(const QList<Conversation> &conversations,
                              const QHash<QString, SessionMark> &marks)
{
    QMap<SessionMark, int> result;
    for (const Conversation &conversation : conversations) {
        // Conversations without an entry in marks are skipped, and a conversation listed twice is
        // counted twice.
        const auto mark = marks.constFind(conversation.id);
        if (mark != marks.constEnd())
            ++result[*mark];
    }
    return result;
}

QList<SessionMarkChip> chips(const QMap<SessionMark, int> &counts, std::optional<SessionMark> filter)
{
    // The all chip's count is the sum of the marked conversations only, so unmarked ones never
    // raise it.
    int all = 0;
    for (int count : counts)
        all += count;
    QList<SessionMarkChip> result{
        {std::nullopt, all, !filter.has_value(), QStringLiteral("sidebarMarkFilter-all"), L("全部")}};
    for (SessionMark mark : sessionmark::allCases) {
        const int count = counts.value(mark, 0);
        // A filter on a mark that no conversation carries still gets its chip, shown selected with
        // count 0.
        if (count <= 0 && filter != mark)
            continue;
        result.append({mark, count, filter == mark,
                       QStringLiteral("sidebarMarkFilter-") + sessionmark::rawValue(mark),
                       L("只看") + sessionmark::title(mark)});
    }
    return result;
}

std::optional<SessionMark> tapped(const SessionMarkChip &chip)
{
    if (!chip.mark || chip.selected)
        return std::nullopt;
    return chip.mark;
}

bool barShown(bool valuesSupported, const QMap<SessionMark, int> &counts, std::optional<SessionMark> filter)
{
    if (!valuesSupported)
        return false;
    if (filter)
        return true;
    for (int count : counts)
        if (count > 0)
            return true;
    return false;
}

QString dotName(SessionMark mark)
{
    return L("标记：") + sessionmark::title(mark);
}

} // namespace sessionmarkfilter
