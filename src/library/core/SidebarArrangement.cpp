/*
 * Holds the sidebar's arrangement rules: raw values and titles for lanes, grouping, sort and
 * direction, mark colours, date buckets, row ordering, grouping into sections, and the
 * custom-order positions written when a row is dragged. SidebarArrangement's sort, direction and
 * grouping members drive orderedRefs and sectionRefs. ordered and sections are value wrappers that
 * take pointers to the conversations, work on those, and copy the results back. Timed sorts share
 * one pass of parsed dates (TimeKeys) between ordering and date grouping. Dragging compares
 * positions after rounding them through a four-decimal text, so computed values match stored ones.
 */
#include "library/core/SidebarArrangement.h"

#include "model/FocusInbox.h"
#include "platform/NumericOrder.h"
#include "platform/RawValues.h"
#include "text/Dates.h"
#include "text/Localization.h"

#include <QHashFunctions>

#include <algorithm>
#include <vector>

namespace {
constexpr auto kLaneRawValues = rawvalues::table<InboxLane>({
    {InboxLane::waiting, u"waiting"},
    {InboxLane::stuck, u"stuck"},
    {InboxLane::running, u"running"},
    {InboxLane::review, u"review"},
});
// Compilation stops if rawvalues::covers rejects this table against inboxlane::allCases; the same
// check follows each table below.
static_assert(rawvalues::covers(kLaneRawValues, inboxlane::allCases));

constexpr auto kGroupingRawValues = rawvalues::table<SidebarGrouping>({
    {SidebarGrouping::date, u"date"},
    {SidebarGrouping::status, u"status"},
    {SidebarGrouping::mark, u"mark"},
    {SidebarGrouping::none, u"none"},
});
static_assert(rawvalues::covers(kGroupingRawValues, sidebargrouping::allCases));

constexpr auto kSortRawValues = rawvalues::table<SidebarSort>({
    {SidebarSort::updated, u"updated"},
    {SidebarSort::prompt, u"prompt"},
    {SidebarSort::created, u"created"},
    {SidebarSort::name, u"name"},
    {SidebarSort::custom, u"custom"},
});
static_assert(rawvalues::covers(kSortRawValues, sidebarsort::allCases));

constexpr auto kDirectionRawValues = rawvalues::table<SidebarDirection>({
    {SidebarDirection::descending, u"descending"},
    {SidebarDirection::ascending, u"ascending"},
});
static_assert(rawvalues::covers(kDirectionRawValues, sidebardirection::allCases));

// The order file browsers use: case-insensitive, digit runs compared as
// numbers ("Task 9" before "Task 10").
int naturalCompare(const QString &a, const QString &b)
{
    // Each character pair is compared case-insensitively first, so letters differing only in case
    // tie at 0. Otherwise the lowercased characters are ordered by the locale, giving -1 or 1 and
    // never 0, even when the locale calls them equal.
    return compareNumerically(a, b, [](QChar x, QChar y) {
        if (QStringView(&x, 1).compare(QStringView(&y, 1), Qt::CaseInsensitive) == 0)
            return 0;
        return QString::localeAwareCompare(QString(x).toLower(), QString(y).toLower()) < 0 ? -1 : 1;
    });
}

// The fallback moment for rows with no readable date: it puts them behind every dated row in the
// newest-first order and in the earlier date bucket.
QDateTime distantPast()
{
    return QDateTime::fromSecsSinceEpoch(-62135596800LL, Qt::UTC);
}
} // namespace

QString inboxlane::rawValue(InboxLane lane)
{
    return rawvalues::rawValue(kLaneRawValues, lane);
}
std::optional<InboxLane> inboxlane::fromRawValue(const QString &raw)
{
    return rawvalues::fromRawValue(kLaneRawValues, raw);
}
QString inboxlane::title(InboxLane lane)
{
    switch (lane) {
    case InboxLane::waiting:
        return L("等你");
    case InboxLane::stuck:
        return L("卡住");
    case InboxLane::running:
        return L("在跑");
    case InboxLane::review:
        return L("做完待看");
    }
    // Reached only by a value outside the enumerators; the other title and bucket switches below
    // end the same way.
    return {};
}

QString sidebargrouping::rawValue(SidebarGrouping value)
{
    return rawvalues::rawValue(kGroupingRawValues, value);
}
std::optional<SidebarGrouping> sidebargrouping::fromRawValue(const QString &raw)
{
    return rawvalues::fromRawValue(kGroupingRawValues, raw);
}
QString sidebargrouping::title(SidebarGrouping value)
{
    switch (value) {
    case SidebarGrouping::date:
        return L("日期");
    case SidebarGrouping::status:
        return L("状态");
    case SidebarGrouping::mark:
        return L("标记");
    case SidebarGrouping::none:
        return L("不分组");
    }
    return {};
}

QString sidebarsort::rawValue(SidebarSort value)
{
    return rawvalues::rawValue(kSortRawValues, value);
}
std::optional<SidebarSort> sidebarsort::fromRawValue(const QString &raw)
{
    return rawvalues::fromRawValue(kSortRawValues, raw);
}
QString sidebarsort::title(SidebarSort value)
{
    switch (value) {
    case SidebarSort::updated:
        return L("最近更新");
    case SidebarSort::prompt:
        return L("最近发言");
    case SidebarSort::created:
        return L("创建时间");
    case SidebarSort::name:
        return L("名称");
    case SidebarSort::custom:
        return L("自定义顺序");
    }
    return {};
}

QString sidebardirection::rawValue(SidebarDirection value)
{
    return rawvalues::rawValue(kDirectionRawValues, value, SidebarDirection::ascending);
}
std::optional<SidebarDirection> sidebardirection::fromRawValue(const QString &raw)
{
    return rawvalues::fromRawValue(kDirectionRawValues, raw);
}
QString sidebardirection::title(SidebarDirection value)
{
    return value == SidebarDirection::descending ? L("降序") : L("升序");
}

// One integer per mark, with dark below giving a second set; 0 comes back only for a value outside
// the enumerators.
quint32 sessionmarkcolor::light(SessionMark mark)
{
    switch (mark) {
    case SessionMark::red:
        return 0xD9534F;
    case SessionMark::orange:
        return 0xE07B39;
    case SessionMark::yellow:
        return 0xD9A21B;
    case SessionMark::green:
        return 0x4E9A4A;
    case SessionMark::blue:
        return 0x3B7DD8;
    }
    return 0;
}
quint32 sessionmarkcolor::dark(SessionMark mark)
{
    switch (mark) {
    case SessionMark::red:
        return 0xE8665F;
    case SessionMark::orange:
        return 0xEC8E4F;
    case SessionMark::yellow:
        return 0xE9B83C;
    case SessionMark::green:
        return 0x66B45E;
    case SessionMark::blue:
        return 0x5C95E8;
    }
    return 0;
}

// These texts form the section ids, as "date-" plus the raw value, in sectionRefs.
QString SidebarArrangement::bucketRawValue(DateBucket bucket)
{
    switch (bucket) {
    case DateBucket::today:
        return QStringLiteral("today");
    case DateBucket::yesterday:
        return QStringLiteral("yesterday");
    case DateBucket::week:
        return QStringLiteral("week");
    case DateBucket::month:
        return QStringLiteral("month");
    case DateBucket::earlier:
        return QStringLiteral("earlier");
    }
    return {};
}

QString SidebarArrangement::bucketTitle(DateBucket bucket)
{
    switch (bucket) {
    case DateBucket::today:
        return L("今天");
    case DateBucket::yesterday:
        return L("昨天");
    case DateBucket::week:
        return L("过去 7 天");
    case DateBucket::month:
        return L("过去 30 天");
    case DateBucket::earlier:
        return L("更早");
    }
    return {};
}

namespace {
// The bucket bounds of one moment, in UTC: local-time arithmetic costs a
// time-zone look-up per call, so it is done once per list, not per row.
struct BucketBounds
{
    qint64 today, yesterday, week, month;
    // Bounds are local midnights: today starts at this local day's midnight, and yesterday, week
    // and month start 1, 7 and 30 days before it. Example: at 15:00, a row from 23:00 the previous
    // evening is yesterday, and one from 8 days ago falls into month.
    explicit BucketBounds(const QDateTime &now)
    {
        const QDateTime local = now.toLocalTime();
        const QDateTime start(local.date(), QTime(0, 0), local.timeZone());
        today = start.toMSecsSinceEpoch();
        yesterday = start.addDays(-1).toMSecsSinceEpoch();
        week = start.addDays(-7).toMSecsSinceEpoch();
        month = start.addDays(-30).toMSecsSinceEpoch();
    }
    SidebarArrangement::DateBucket of(const std::optional<QDateTime> &date) const
    {
        // A missing date falls into earlier.
        return date ? of(date->toMSecsSinceEpoch()) : SidebarArrangement::DateBucket::earlier;
    }
    SidebarArrangement::DateBucket of(qint64 when) const
    {
        using B = SidebarArrangement::DateBucket;
        // Bounds are checked newest first and each is inclusive, so a row exactly at local
        // midnight counts as today.
        if (when >= today)
            return B::today;
        if (when >= yesterday)
            return B::yesterday;
        if (when >= week)
            return B::week;
        if (when >= month)
            return B::month;
        return B::earlier;
    }
};
} // namespace

SidebarArrangement::DateBucket SidebarArrangement::bucketOf(const std::optional<QDateTime> &date,
                                                            const QDateTime &now)
{
    // Builds fresh bounds on every call; sectionRefs builds them once per list instead.
    return BucketBounds(now).of(date);
}

std::optional<QDateTime> SidebarArrangement::time(const Conversation &conversation, SidebarSort sort)
{
    // created and prompt fall back to updatedAt when their own text gives no date; every other
    // sort, name and custom included, reads updatedAt.
    switch (sort) {
    case SidebarSort::created:
        if (auto date = parseHostDate(conversation.startedAt))
            return date;
        return parseHostDate(conversation.updatedAt);
    case SidebarSort::prompt:
        if (auto date = parseHostDate(conversation.lastPromptAt))
            return date;
        return parseHostDate(conversation.updatedAt);
    default:
        return parseHostDate(conversation.updatedAt);
    }
}

// A stored position wins. Otherwise the start date, then the update date, then distantPast is
// turned into its negated millisecond count, so newer conversations get lower positions and come
// first in the ascending custom order. Example: a start 1000 ms after the epoch gives -1000.
double SidebarArrangement::position(const Conversation &conversation, const QHash<QString, double> &order)
{
    const auto stored = order.constFind(conversation.id);
    if (stored != order.constEnd())
        return *stored;
    auto date = parseHostDate(conversation.startedAt);
    if (!date)
        date = parseHostDate(conversation.updatedAt);
    const QDateTime when = date ? *date : distantPast();
    return -1000.0 * double(when.toMSecsSinceEpoch()) / 1000.0;
}

// The references point at the elements of conversations, so they are usable only while that list
// lives unchanged; both wrappers here copy back with conversationValues before returning.
QList<ConversationRef> conversationRefs(const QList<Conversation> &conversations)
{
    QList<ConversationRef> refs;
    refs.reserve(conversations.size());
    for (const Conversation &c : conversations)
        refs.append(&c);
    return refs;
}

QList<Conversation> conversationValues(const QList<ConversationRef> &refs)
{
    QList<Conversation> values;
    values.reserve(refs.size());
    for (ConversationRef c : refs)
        values.append(*c);
    return values;
}

QList<Conversation> SidebarArrangement::ordered(const QList<Conversation> &conversations,
                                                const QHash<QString, double> &order) const
{
    return conversationValues(orderedRefs(conversationRefs(conversations), order));
}

namespace {
bool isTimed(SidebarSort sort)
{
    return sort == SidebarSort::updated || sort == SidebarSort::prompt || sort == SidebarSort::created;
}

// The time key of each row of a list, in milliseconds: the first row of an
// identifier gives the key of all its rows. Kept by row, so that ordering
// and grouping a long list hash each identifier once, not at every step.
struct TimeKeys
{
    std::vector<qint64> keys;
    std::vector<qsizetype> first; // the row whose date gave the row's key
    bool repeats = false;         // some identifier has more than one row
};

// A row's time as `SidebarArrangement::time` reads it, in milliseconds.
// Read afresh: a pass over the list reads each text once, and the shared
// parser's memory of texts costs more than reading them (and a list longer
// than it remembers pushes out every text it held).
std::optional<qint64> timeKey(const Conversation &conversation, SidebarSort sort)
{
    const auto read = [](const std::optional<QString> &text) -> std::optional<qint64> {
        if (!text)
            return std::nullopt;
        // Fractional seconds are accepted but not required. A text that does not parse gives no
        // key, and timeKeys then uses distantPast.
        const auto date = dates::parseInternetDateTime(*text, dates::Fraction::optional);
        return date ? std::optional(date->toMSecsSinceEpoch()) : std::nullopt;
    };
    switch (sort) {
    case SidebarSort::created:
        if (const auto date = read(conversation.startedAt))
            return date;
        return read(conversation.updatedAt);
    case SidebarSort::prompt:
        if (const auto date = read(conversation.lastPromptAt))
            return date;
        return read(conversation.updatedAt);
    default:
        return read(conversation.updatedAt);
    }
}

// The first row of each identifier of a list, in a table of rows addressed
// by the identifier's hash: a long list is hashed once, with no node made
// per row, and the identifiers are compared where they sit in the list.
class FirstRows final
{
public:
    explicit FirstRows(const QList<ConversationRef> &list) : m_list(list)
    {
        // Capacity is the smallest power of two, at least 16, that is at least twice the row
        // count. This keeps the table at most half full, so the probe loop in of always meets an
        // empty slot. Example: 20 rows give 64 slots and mask 63.
        size_t capacity = 16;
        while (capacity < size_t(list.size()) * 2)
            capacity *= 2;
        m_rows.assign(capacity, -1);
        m_mask = capacity - 1;
    }

    // The first row holding the identifier of `row`; `row` itself when no
    // earlier row asked holds it.
    qsizetype of(qsizetype row)
    {
        const QString &id = m_list[row]->id;
        // Linear probing from the hash slot: an empty slot records this row as the first of its
        // identifier, and a slot holding the same identifier returns that earlier row. The
        // recorded row is the earliest only when rows are asked in list order, as timeKeys does.
        for (size_t slot = hash(id) & m_mask;; slot = (slot + 1) & m_mask) {
            const qsizetype held = m_rows[slot];
            if (held < 0) {
                m_rows[slot] = row;
                return row;
            }
            if (m_list[held]->id == id)
                return held;
        }
    }

private:
    // FNV-1a over the text's code units, from the process's hash seed, so
    // that a list cannot be made to collide everywhere ahead of time.
    static size_t hash(QStringView text)
    {
        quint64 value = 14695981039346656037ULL ^ quint64(size_t(QHashSeed::globalSeed()));
        for (const QChar c : text) {
            value ^= c.unicode();
            value *= 1099511628211ULL;
        }
        // The final shift folds high bits into the low bits that the mask keeps.
        return size_t(value ^ (value >> 29));
    }

    // Held by reference, so a FirstRows must not outlive the list it was built on.
    const QList<ConversationRef> &m_list;
    std::vector<qsizetype> m_rows; // a row of the list, or -1 for an empty slot
    size_t m_mask = 0;
};

TimeKeys timeKeys(const QList<ConversationRef> &list, SidebarSort sort)
{
    const qint64 past = distantPast().toMSecsSinceEpoch();
    TimeKeys out;
    out.keys.resize(size_t(list.size()));
    out.first.resize(size_t(list.size()));
    FirstRows firstRows(list);
    // Only the first row of an identifier is parsed; later rows copy its key and set repeats,
    // which sectionRefs uses to decide whether rows need de-duplicating.
    for (qsizetype i = 0; i < list.size(); ++i) {
        const qsizetype first = firstRows.of(i);
        if (first == i) {
            out.keys[size_t(i)] = timeKey(*list[i], sort).value_or(past);
        } else {
            out.repeats = true;
            out.keys[size_t(i)] = out.keys[size_t(first)];
        }
        out.first[size_t(i)] = first;
    }
    return out;
}

// The rows of `list` by their time keys, as positions in `list`.
std::vector<qsizetype> orderByTime(const QList<ConversationRef> &list, const TimeKeys &keys,
                                   SidebarDirection direction)
{
    std::vector<qsizetype> rows(size_t(list.size()));
    for (qsizetype i = 0; i < list.size(); ++i)
        rows[size_t(i)] = i;
    // Sorted newest first with ties broken by ascending id, then the whole order is reversed for
    // ascending, so ascending is an exact mirror, ties included. Example: keys 5, 9, 9 with ids c,
    // a, b give a, b, c descending and c, b, a ascending.
    std::stable_sort(rows.begin(), rows.end(), [&](qsizetype a, qsizetype b) {
        const qint64 ka = keys.keys[size_t(a)], kb = keys.keys[size_t(b)];
        if (ka != kb)
            return ka > kb;
        return list[a]->id < list[b]->id;
    });
    if (direction == SidebarDirection::ascending)
        std::reverse(rows.begin(), rows.end());
    return rows;
}

QList<ConversationRef> inOrder(const QList<ConversationRef> &list, const std::vector<qsizetype> &rows)
{
    QList<ConversationRef> ordered;
    ordered.reserve(list.size());
    for (qsizetype row : rows)
        ordered.append(list[row]);
    return ordered;
}
} // namespace

QList<ConversationRef> SidebarArrangement::orderedRefs(QList<ConversationRef> list,
                                                       const QHash<QString, double> &order) const
{
    switch (sort) {
    case SidebarSort::updated:
    case SidebarSort::prompt:
    case SidebarSort::created:
        // Timed sorts parse once through timeKeys and sort row indexes, then rebuild the list in
        // that order.
        list = inOrder(list, orderByTime(list, timeKeys(list, sort), direction));
        break;
    case SidebarSort::name: {
        // Natural title order with id as the tie-break, reversed as a whole for descending.
        std::stable_sort(list.begin(), list.end(), [](ConversationRef a, ConversationRef b) {
            const int by = naturalCompare(a->title, b->title);
            if (by != 0)
                return by < 0;
            return a->id < b->id;
        });
        if (direction == SidebarDirection::descending)
            std::reverse(list.begin(), list.end());
        break;
    }
    case SidebarSort::custom: {
        // Each identifier takes the position of its first row. The order is ascending by position
        // with id as the tie-break, and direction is not applied to the custom order.
        QHash<QString, double> keys;
        keys.reserve(list.size());
        for (ConversationRef c : std::as_const(list))
            if (!keys.contains(c->id))
                keys.insert(c->id, position(*c, order));
        std::stable_sort(list.begin(), list.end(), [&keys](ConversationRef a, ConversationRef b) {
            const double ka = keys.value(a->id), kb = keys.value(b->id);
            if (ka != kb)
                return ka < kb;
            return a->id < b->id;
        });
        break;
    }
    }
    return list;
}

QHash<QString, InboxLane> SidebarArrangement::lanes(const std::optional<FocusInbox> &focus,
                                                    const std::optional<QString> &accountID,
                                                    const QSet<QString> &running,
                                                    const QHash<QString, QString> &waiting)
{
    QHash<QString, InboxLane> result;
    // Precedence, lowest to highest: the focus inbox's lane for this account's items, then running
    // for ids with no lane yet, then waiting, which overrides all. Example: an id the inbox puts
    // in review that is also running stays review, and if it is also waiting it becomes waiting.
    // Lane texts that fromRawValue does not know are ignored, and without an account or focus only
    // running and waiting apply.
    if (accountID && focus) {
        for (const FocusInboxItem &item : focus->items) {
            if (item.accountId != *accountID || !item.lane)
                continue;
            if (const auto lane = inboxlane::fromRawValue(*item.lane))
                result.insert(item.session.id, *lane);
        }
    }
    for (const QString &id : running)
        if (!result.contains(id))
            result.insert(id, InboxLane::running);
    for (auto it = waiting.constBegin(); it != waiting.constEnd(); ++it)
        result.insert(it.key(), InboxLane::waiting);
    return result;
}

QList<SidebarSection> SidebarArrangement::sections(const QList<Conversation> &conversations,
                                                   const QHash<QString, SessionMark> &marks,
                                                   const QHash<QString, double> &order,
                                                   const QHash<QString, InboxLane> &lanes,
                                                   const QDateTime &now, const Nest &nest) const
{
    RefNest refNest;
    if (nest)
        refNest = [&nest](const QList<ConversationRef> &rows) {
            QStringList ids;
            for (const Conversation &c : nest(conversationValues(rows)))
                ids.append(c.id);
            return ids;
        };
    QList<SidebarSection> result;
    for (const SidebarRefSection &section :
         sectionRefs(conversationRefs(conversations), marks, order, lanes, now, refNest))
        result.append(
            SidebarSection{section.id, section.title, section.mark, conversationValues(section.rows)});
    return result;
}

QList<SidebarRefSection> SidebarArrangement::sectionRefs(const QList<ConversationRef> &conversations,
                                                         const QHash<QString, SessionMark> &marks,
                                                         const QHash<QString, double> &order,
                                                         const QHash<QString, InboxLane> &lanes,
                                                         const QDateTime &now, const RefNest &nest) const
{
    // Members are looked for only when some conversation names a parent.
    const bool anyParent = std::any_of(conversations.begin(), conversations.end(),
                                       [](ConversationRef c) { return c->parentId.has_value(); });
    QSet<QString> ids;
    if (anyParent) {
        ids.reserve(conversations.size());
        for (ConversationRef c : conversations)
            ids.insert(c->id);
    }
    QHash<QString, QList<ConversationRef>> members;
    QList<ConversationRef> roots;
    if (!anyParent) {
        roots = conversations;
    } else {
        roots.reserve(conversations.size());
        for (ConversationRef c : conversations) {
            // A conversation becomes a member only when it names a parent other than itself that
            // is in this list; one whose parent is absent stays a root. Members keep the input
            // order, not the sort order.
            if (c->parentId && *c->parentId != c->id && ids.contains(*c->parentId))
                members[*c->parentId].append(c);
            else
                roots.append(c);
        }
    }
    // A timed order reads each date once, for the order and the date groups.
    const bool timed = isTimed(sort);
    // Only roots are keyed and sorted; each member follows its parent wherever the parent lands.
    const TimeKeys keys = timed ? timeKeys(roots, sort) : TimeKeys();
    std::vector<qsizetype> timeOrder;
    QList<ConversationRef> orderedRoots;
    if (timed) {
        timeOrder = orderByTime(roots, keys, direction);
        orderedRoots = inOrder(roots, timeOrder);
    } else {
        orderedRoots = orderedRefs(roots, order);
    }
    // Rows are kept apart by identifier only where one could come twice: as
    // a member, or as a repeated identifier.
    const bool unique = timed && !keys.repeats && members.isEmpty();

    // Depth first, at most five levels; a member appears only under its parent.
    std::function<void(ConversationRef, int, QList<ConversationRef> &, QSet<QString> &)> append =
        [&](ConversationRef c, int depth, QList<ConversationRef> &out, QSet<QString> &seen) {
            // seen keeps each identifier to one row per section, so a repeated id or a member
            // reached twice appears once. A row at depth 4 is added, but its members are not.
            if (seen.contains(c->id))
                return;
            seen.insert(c->id);
            out.append(c);
            if (depth >= 4 || members.isEmpty())
                return;
            const auto found = members.constFind(c->id);
            if (found == members.constEnd())
                return;
            for (ConversationRef member : *found)
                append(member, depth + 1, out, seen);
        };
    auto rowsOf = [&](const QList<ConversationRef> &groupRoots) {
        // The fast path returns the roots as they are, since nothing can repeat.
        if (unique)
            return groupRoots;
        QList<ConversationRef> out;
        out.reserve(groupRoots.size());
        QSet<QString> seen;
        bool nests = false;
        for (ConversationRef root : groupRoots) {
            const qsizetype before = out.size();
            append(root, 0, out, seen);
            // nests records whether any root brought members with it; without that, nest is not
            // called.
            nests = nests || out.size() > before + 1;
        }
        if (!nest || !nests)
            return out;
        // Map the nested order back onto the references by identifier.
        QHash<QString, ConversationRef> byID;
        byID.reserve(out.size());
        for (ConversationRef c : std::as_const(out))
            byID.insert(c->id, c);
        QList<ConversationRef> nested;
        nested.reserve(out.size());
        // Ids that nest returns which are not among this section's rows are dropped, and rows it
        // leaves out disappear from the section.
        for (const QString &id : nest(out))
            if (const ConversationRef c = byID.value(id))
                nested.append(c);
        return nested;
    };
    QList<SidebarRefSection> result;
    auto add = [&](QString id, std::optional<QString> title, std::optional<SessionMark> mark,
                   const QList<ConversationRef> &groupRoots) {
        // Empty groups make no section, so the result lists only non-empty sections.
        if (groupRoots.isEmpty())
            return;
        result.append(SidebarRefSection{std::move(id), std::move(title), mark, rowsOf(groupRoots)});
    };

    switch (grouping) {
    case SidebarGrouping::date: {
        QList<DateBucket> buckets{DateBucket::today, DateBucket::yesterday, DateBucket::week,
                                  DateBucket::month, DateBucket::earlier};
        // Buckets run newest first; an ascending timed order reverses them so that sections follow
        // the rows. Name and custom orders keep newest-first buckets whatever the direction.
        if (timed && direction == SidebarDirection::ascending)
            std::reverse(buckets.begin(), buckets.end());
        QHash<int, QList<ConversationRef>> groups;
        // Built once for the whole list, so the local-time work is not repeated per row.
        const BucketBounds bounds(now);
        if (timed) {
            // A later row of a repeated identifier is grouped by its own date.
            for (qsizetype row : timeOrder) {
                DateBucket bucket = DateBucket::earlier;
                // The first row of an identifier reuses its key, which is distantPast, and so
                // earlier, when it had no date. A later row whose own text gives no date also
                // lands in earlier.
                if (keys.first[size_t(row)] == row)
                    bucket = bounds.of(keys.keys[size_t(row)]);
                else if (const auto own = timeKey(*roots[row], sort))
                    bucket = bounds.of(*own);
                // Only roots are bucketed; rowsOf then puts each member under its root, whatever
                // the member's own date.
                groups[int(bucket)].append(roots[row]);
            }
        } else {
            // Untimed orders parse each root's date here with time(), which reads updatedAt for
            // name and custom.
            for (ConversationRef root : orderedRoots)
                groups[int(bounds.of(time(*root, sort)))].append(root);
        }
        for (DateBucket bucket : buckets)
            add(QStringLiteral("date-") + bucketRawValue(bucket), bucketTitle(bucket), std::nullopt,
                groups.value(int(bucket)));
        break;
    }
    case SidebarGrouping::status: {
        QHash<int, QList<ConversationRef>> groups;
        QList<ConversationRef> idle;
        for (ConversationRef root : orderedRoots) {
            const auto lane = lanes.constFind(root->id);
            if (lane == lanes.constEnd())
                idle.append(root);
            else
                groups[int(*lane)].append(root);
        }
        // Lanes appear in inboxlane::allCases order, and the conversations without a lane come
        // last.
        for (InboxLane lane : inboxlane::allCases)
            add(QStringLiteral("status-") + inboxlane::rawValue(lane), inboxlane::title(lane), std::nullopt,
                groups.value(int(lane)));
        add(QStringLiteral("status-idle"), L("其他"), std::nullopt, idle);
        break;
    }
    case SidebarGrouping::mark: {
        QHash<int, QList<ConversationRef>> groups;
        QList<ConversationRef> unmarked;
        for (ConversationRef root : orderedRoots) {
            const auto mark = marks.constFind(root->id);
            if (mark == marks.constEnd())
                unmarked.append(root);
            else
                groups[int(*mark)].append(root);
        }
        // Marks follow sessionmark::allCases order; mark sections carry their mark, and the
        // unmarked section carries none.
        for (SessionMark mark : sessionmark::allCases)
            add(QStringLiteral("mark-") + sessionmark::rawValue(mark), sessionmark::title(mark), mark,
                groups.value(int(mark)));
        add(QStringLiteral("mark-none"), L("没有标记"), std::nullopt, unmarked);
        break;
    }
    case SidebarGrouping::none:
        // One untitled section holding every root in the chosen order.
        add(QStringLiteral("all"), std::nullopt, std::nullopt, orderedRoots);
        break;
    }
    return result;
}

namespace {
using Pair = std::pair<QString, double>;

// The conversations other than `moving` in custom order, with their positions.
QList<Pair> customPairs(const QString &moving, const QList<Conversation> &conversations,
                        const QHash<QString, double> &order)
{
    // A duplicated id keeps its first row's position. Pairs are ascending by position with ties
    // broken by id, the same order orderedRefs gives the custom sort.
    QList<Pair> pairs;
    QSet<QString> seen;
    for (const Conversation &c : conversations)
        if (c.id != moving && !seen.contains(c.id)) {
            seen.insert(c.id);
            pairs.append({c.id, SidebarArrangement::position(c, order)});
        }
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair &a, const Pair &b) {
        if (a.second != b.second)
            return a.second < b.second;
        return a.first < b.first;
    });
    return pairs;
}

qsizetype indexOf(const QList<Pair> &pairs, const QString &id)
{
    for (qsizetype i = 0; i < pairs.size(); ++i)
        if (pairs[i].first == id)
            return i;
    return -1;
}

// One minute in the units of the derived positions (milliseconds).
constexpr double minute = 60000;

// The stored position in front of pairs[at] without touching any other row.
std::optional<double> inFront(const QList<Pair> &pairs, qsizetype at)
{
    // At the top the candidate is one minute before the first row; elsewhere it is the midpoint of
    // the two neighbours. It is accepted only if, after rounding, it lies strictly between the
    // stored neighbours. Example: neighbours 10 and 10.0002 give 10.0001, while for neighbours 10
    // and 10.0001 the midpoint rounds onto one of them and gives none.
    const double current = SidebarArrangement::storedPosition(pairs[at].second);
    const double candidate =
        at == 0 ? SidebarArrangement::storedPosition(pairs[at].second - minute)
                : SidebarArrangement::storedPosition((pairs[at - 1].second + pairs[at].second) * 0.5);
    if (candidate >= current)
        return std::nullopt;
    if (at > 0 && candidate <= SidebarArrangement::storedPosition(pairs[at - 1].second))
        return std::nullopt;
    return candidate;
}
} // namespace

std::optional<double> SidebarArrangement::position(const QString &moving, const QString &before,
                                                   const QList<Conversation> &conversations,
                                                   const QHash<QString, double> &order)
{
    // Dropping a row in front of itself, or in front of an id not in the list, yields no position.
    // Otherwise the result comes from inFront and is none when rounding leaves no room.
    if (moving == before)
        return std::nullopt;
    const QList<Pair> pairs = customPairs(moving, conversations, order);
    const qsizetype at = indexOf(pairs, before);
    if (at < 0)
        return std::nullopt;
    return inFront(pairs, at);
}

QList<SidebarArrangement::PositionWrite>
SidebarArrangement::dropPositions(const QString &moving, const QString &before,
                                  const QList<Conversation> &conversations,
                                  const QHash<QString, double> &order)
{
    // Returns the writes for a drop: a single write for the moving row when inFront finds room,
    // else a renumbered run. The moving row's write always comes first.
    if (moving == before)
        return {};
    QList<Pair> pairs = customPairs(moving, conversations, order);
    const qsizetype at = indexOf(pairs, before);
    if (at < 0)
        return {};
    if (const auto position = inFront(pairs, at))
        return {{moving, *position}};

    // No stored value fits: renumber the rows around the drop, widening the
    // run one row on each side until the rows outside it leave at least one
    // unit per row of room. Rows outside the run keep their positions.
    pairs.insert(at, {moving, 0});
    const qsizetype count = pairs.size();
    qsizetype lo = at, hi = at;
    std::optional<double> lower, upper;
    // Each pass widens the run by one row on each side, clamped at the ends. It stops once a
    // neighbour outside the run is missing or the gap leaves at least one unit per slot. Once both
    // ends are reached, both neighbours are missing, so the loop always ends. Example: a run of 3
    // rows between 5 and 5.0003 gives 0.0003/4, which is too small, so the run widens.
    while (true) {
        lo = std::max<qsizetype>(0, lo - 1);
        hi = std::min(count - 1, hi + 1);
        lower = lo > 0 ? std::optional(storedPosition(pairs[lo - 1].second)) : std::nullopt;
        upper = hi + 1 < count ? std::optional(storedPosition(pairs[hi + 1].second)) : std::nullopt;
        const double rows = double(hi - lo + 1);
        if (!lower || !upper || (*upper - *lower) / (rows + 1) >= 1.0)
            break;
    }
    const qsizetype rows = hi - lo + 1;
    double start = 0, step = minute;
    // Between two neighbours the run is spread evenly at gap/(rows+1). With only a lower neighbour
    // it counts up a minute apart, starting a minute above it. With only an upper one it ends one
    // minute below it. With neither, it starts at the stored position of the first row other than
    // the moving one and steps a minute apart.
    if (lower && upper) {
        step = (*upper - *lower) / double(rows + 1);
        start = *lower + step;
    } else if (lower) {
        start = *lower + minute;
    } else if (upper) {
        start = *upper - minute * double(rows);
    } else {
        start = storedPosition(pairs[lo == at ? lo + 1 : lo].second);
    }
    QList<PositionWrite> writes{{moving, 0}};
    // Rows whose rounded position already equals the new value are not written.
    for (qsizetype i = lo; i <= hi; ++i) {
        const double value = storedPosition(start + step * double(i - lo));
        if (i == at)
            writes[0].position = value;
        else if (storedPosition(pairs[i].second) != value)
            writes.append({pairs[i].first, value});
    }
    return writes;
}

QString SidebarArrangement::positionString(double position)
{
    // Four decimals: 1.23456 becomes "1.2346".
    return QString::asprintf("%.4f", position);
}

double SidebarArrangement::storedPosition(double position)
{
    // Rounds a position to what its text form keeps, so computed values compare equal to stored
    // ones.
    return positionString(position).toDouble();
}
