/*
 * Decodes the focus inbox reply and the result of a focus action, and builds the groupings the
 * board draws from. The bucket table maps each FocusBucket to its host text in both directions.
 * boardRules and shownDesk switch between two board behaviours on is138(), and FocusInboxIndex
 * walks the items once to group them by lane, parent and bucket.
 */
#include "model/FocusInbox.h"

#include "platform/JsonReader.h"
#include "platform/RawValues.h"

namespace {
// Host bucket names are snake_case; a case without a row fails the static_assert below.
constexpr auto kBucketRawValues = rawvalues::table<FocusBucket>({
    {FocusBucket::needsYou, u"needs_you"},
    {FocusBucket::running, u"running"},
    {FocusBucket::following, u"following"},
    {FocusBucket::resolved, u"resolved"},
    {FocusBucket::waitingOthers, u"waiting_others"},
    {FocusBucket::later, u"later"},
    {FocusBucket::closed, u"closed"},
});
static_assert(rawvalues::covers(kBucketRawValues, focusbucket::allCases));
} // namespace

QString focusbucket::rawValue(FocusBucket bucket)
{
    return rawvalues::rawValue(kBucketRawValues, bucket);
}

std::optional<FocusBucket> focusbucket::fromRawValue(const QString &raw)
{
    return rawvalues::fromRawValue(kBucketRawValues, raw);
}

QList<FocusInboxItem> InboxDesk::allItems() const
{
    return act + read + todo + running + parked + settled;
}

InboxDesk InboxDesk::fromJson(const JsonReader &json)
{
    InboxDesk desk;
    desk.act = json.required<QList<FocusInboxItem>>("act");
    desk.read = json.required<QList<FocusInboxItem>>("read");
    desk.todo = json.required<QList<FocusInboxItem>>("todo");
    desk.running = json.required<QList<FocusInboxItem>>("running");
    desk.parked = json.required<QList<FocusInboxItem>>("parked");
    desk.settled = json.required<QList<FocusInboxItem>>("settled");
    return desk;
}

FocusInbox::Counts FocusInbox::Counts::fromJson(const JsonReader &json)
{
    Counts counts;
    counts.needsYou = json.required<qint64>("needsYou");
    counts.running = json.required<qint64>("running");
    counts.following = json.required<qint64>("following");
    counts.resolved = json.required<qint64>("resolved");
    counts.waitingOthers = json.optional<qint64>("waitingOthers");
    counts.later = json.optional<qint64>("later");
    counts.closed = json.optional<qint64>("closed");
    return counts;
}

FocusInbox::Inbox FocusInbox::Inbox::fromJson(const JsonReader &json)
{
    Inbox inbox;
    inbox.waiting = json.required<qint64>("waiting");
    inbox.running = json.required<qint64>("running");
    inbox.review = json.required<qint64>("review");
    inbox.stuck = json.required<qint64>("stuck");
    return inbox;
}

FocusInbox::Warning FocusInbox::Warning::fromJson(const JsonReader &json)
{
    return Warning{json.required<QString>("accountId"), json.required<QString>("message")};
}

FocusInbox FocusInbox::fromJson(const JsonReader &json)
{
    FocusInbox focus;
    focus.counts = json.required<Counts>("counts");
    focus.inbox = json.optional<Inbox>("inbox");
    focus.manual = json.optional<bool>("manual");
    focus.items = json.required<QList<FocusInboxItem>>("items");
    focus.warnings = json.required<QList<Warning>>("warnings");
    focus.desk = json.optional<InboxDesk>("desk");
    focus.badge = json.optional<qint64>("badge");
    focus.schema = json.optional<qint64>("schema");
    return focus;
}

FocusBoardRules FocusInbox::boardRules() const
{
    FocusBoardRules rules;
    // Under the is138 layout seven rules are switched on. Otherwise only followsMovedCard is, and
    // every other field keeps its FocusBoardRules default.
    if (is138()) {
        rules.columnsShareWidth = true;
        rules.cardsMove = true;
        rules.keepsEmptyColumns = true;
        rules.hasDrawer = true;
        rules.chipsCoverEveryColumn = true;
        rules.offersManualState = true;
        rules.emptySaysHandled = true;
    } else {
        rules.followsMovedCard = true;
    }
    return rules;
}

const InboxDesk *FocusInbox::shownDesk() const
{
    // Null unless the is138 layout is on and a desk was sent. The pointer points into this object
    // and stays valid only while this object and its desk do.
    return is138() && desk ? &*desk : nullptr;
}

QList<FocusInboxItem> FocusInbox::itemsIn(FocusBucket bucket) const
{
    const QString raw = focusbucket::rawValue(bucket);
    QList<FocusInboxItem> out;
    for (const FocusInboxItem &item : items) {
        // Compared as raw text, so items whose bucket this version cannot name match no bucket;
        // their order is kept.
        if (item.bucket == raw)
            out.append(item);
    }
    return out;
}

FocusInboxIndex::FocusInboxIndex(const FocusInbox &focus)
{
    QHash<QString, QSet<QString>> accountsByEngine;
    for (const FocusInboxItem &item : focus.items) {
        // Lane grouping takes every item, folded or not.
        if (item.lane)
            byLane[*item.lane].append(item);
        // Folded items go only under their parent. Top-level ones set hasTopLevelItems even when
        // their bucket text is unknown and so joins no byBucket list.
        if (item.foldedUnder) {
            foldedByParent[*item.foldedUnder].append(item);
        } else {
            hasTopLevelItems = true;
            if (const auto bucket = focusbucket::fromRawValue(item.bucket))
                byBucket[*bucket].append(item);
        }
        accountsByEngine[item.engine].insert(item.accountId);
    }
    for (auto it = accountsByEngine.cbegin(); it != accountsByEngine.cend(); ++it) {
        // An engine counts as multi-account once two distinct account ids use it. Codex items from
        // A, A and B give {A, B}, so codex qualifies; Claude items that all come from A do not.
        if (it.value().size() >= 2)
            multiAccountEngines.insert(it.key());
    }
}

FocusActionResult FocusActionResult::fromJson(const JsonReader &json)
{
    FocusActionResult result;
    result.ok = json.optional<bool>("ok");
    result.item = json.optional<FocusInboxItem>("item");
    result.error = json.optional<QString>("error");
    result.conflict = json.required<bool>("conflict");
    result.undoRev = json.optional<qint64>("undoRev");
    result.exists = json.optional<bool>("exists");
    result.existsKnown = json.required<bool>("existsKnown");
    return result;
}
