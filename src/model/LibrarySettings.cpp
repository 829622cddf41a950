/*
 * Maps library collections and pin kinds to their raw strings, decodes versioned revisions, and
 * folds them into the settings' sets and maps. apply is the one place where a revision changes
 * projects, pins, marks or order. Both the revision-list constructor and fromJson reach state
 * through it. Revisions are applied in list order, so for one key the last revision applied wins.
 * A value that cannot be read removes the entry instead of keeping a stale one.
 */
#include "model/LibrarySettings.h"

#include "model/Lenient.h"
#include "model/detail/JsonMaps.h"
#include "platform/RawValues.h"

#include <cmath>

namespace {
constexpr auto kCollectionRawValues = rawvalues::table<LibraryCollection>({
    {LibraryCollection::projects, u"projects"},
    {LibraryCollection::pinnedProjects, u"pinnedProjects"},
    {LibraryCollection::pinnedSessions, u"pinnedSessions"},
    {LibraryCollection::sessionMarks, u"sessionMarks"},
    {LibraryCollection::sessionOrder, u"sessionOrder"},
});
// Compile-time check of the collection table through rawvalues::isOneToOne.
static_assert(rawvalues::isOneToOne(kCollectionRawValues));

constexpr auto kPinKindRawValues = rawvalues::table<PinKind>({
    {PinKind::project, u"project"},
    {PinKind::session, u"session"},
});
static_assert(rawvalues::isOneToOne(kPinKindRawValues));
} // namespace

namespace librarycollection {

QString rawValue(LibraryCollection collection)
{
    return rawvalues::rawValue(kCollectionRawValues, collection);
}

std::optional<LibraryCollection> fromRawValue(const QString &raw)
{
    return rawvalues::fromRawValue(kCollectionRawValues, raw);
}

// Only marks and order hold a value per key; projects and pins are plain membership sets.
bool carriesValue(LibraryCollection collection)
{
    return collection == LibraryCollection::sessionMarks || collection == LibraryCollection::sessionOrder;
}

} // namespace librarycollection

namespace pinkind {
QString rawValue(PinKind kind)
{
    // Anything but a project is written as a conversation's pin.
    return rawvalues::rawValue(kPinKindRawValues, kind, PinKind::session);
}
std::optional<PinKind> fromRawValue(const QString &raw)
{
    return rawvalues::fromRawValue(kPinKindRawValues, raw);
}
} // namespace pinkind

namespace {
// The whole text as a finite number, nothing around it.
std::optional<double> parseOrder(const QString &text)
{
    // Surrounding whitespace is rejected here explicitly, so " 2" and "2 " fail while "2.5" gives
    // 2.5. Empty text and non-finite results also give no value.
    if (text.isEmpty() || text.front().isSpace() || text.back().isSpace())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}
} // namespace

// Example: a sessionMarks revision with key "abc" has identity "sessionMarks:abc".
QString LibraryRevision::identity() const
{
    return librarycollection::rawValue(collection) + u':' + key;
}

// Unlike toJson, this drops "value" when present is false. Example: present=false with value "x"
// sends no value here but stores "x" via toJson.
QJsonObject LibraryRevision::json() const
{
    QJsonObject object{{QStringLiteral("collection"), librarycollection::rawValue(collection)},
                       {QStringLiteral("key"), key},
                       {QStringLiteral("present"), present},
                       {QStringLiteral("version"), version}};
    if (present && value)
        object.insert(QStringLiteral("value"), *value);
    return object;
}

QJsonObject LibraryRevision::toJson() const
{
    QJsonObject object{{QStringLiteral("collection"), librarycollection::rawValue(collection)},
                       {QStringLiteral("key"), key},
                       {QStringLiteral("present"), present},
                       {QStringLiteral("version"), version}};
    if (value)
        object.insert(QStringLiteral("value"), *value);
    return object;
}

// An unknown collection throws DecodingError at the "collection" member's path with the raw text.
// Inside a Lenient list, that drops just this element.
LibraryRevision LibraryRevision::fromJson(const JsonReader &json)
{
    LibraryRevision r;
    const QString raw = json.required<QString>("collection");
    const auto collection = librarycollection::fromRawValue(raw);
    if (!collection)
        throw DecodingError(json.memberPath(QLatin1String("collection")),
                            QStringLiteral("unknown collection \"%1\"").arg(raw));
    r.collection = *collection;
    r.key = json.required<QString>("key");
    r.present = json.required<bool>("present");
    r.version = json.required<QString>("version");
    r.value = json.optional<QString>("value");
    return r;
}

// Both lists are emplaced even when one stays empty, so supportsValues() is true after this
// constructor. The first pass only partitions; the second applies every revision in its original
// order.
LibrarySettings::LibrarySettings(const QList<LibraryRevision> &all)
{
    revisions.emplace();
    values.emplace();
    for (const LibraryRevision &revision : all) {
        if (librarycollection::carriesValue(revision.collection))
            values->append(revision);
        else
            revisions->append(revision);
    }
    for (const LibraryRevision &revision : all)
        apply(revision);
}

void LibrarySettings::apply(const LibraryRevision &revision)
{
    const QString &key = revision.key;
    switch (revision.collection) {
    case LibraryCollection::projects:
    case LibraryCollection::pinnedProjects:
    case LibraryCollection::pinnedSessions: {
        // Picks the target set by reference so one insert/remove path serves all three plain
        // collections.
        QSet<QString> &set = revision.collection == LibraryCollection::projects         ? projects
                             : revision.collection == LibraryCollection::pinnedProjects ? pinnedProjects
                                                                                        : pinnedSessions;
        if (revision.present)
            set.insert(key);
        else
            set.remove(key);
        return;
    }
    case LibraryCollection::sessionMarks: {
        // A revision that is not present, has no value, or whose value sessionmark::fromRawValue
        // does not accept removes any existing mark for the key.
        const auto mark = revision.present && revision.value ? sessionmark::fromRawValue(*revision.value)
                                                             : std::optional<SessionMark>();
        if (mark)
            marks.insert(key, *mark);
        else
            marks.remove(key);
        return;
    }
    case LibraryCollection::sessionOrder: {
        // The same rule as marks: a missing or unparsable position removes the key's order entry.
        const auto position =
            revision.present && revision.value ? parseOrder(*revision.value) : std::optional<double>();
        if (position)
            order.insert(key, *position);
        else
            order.remove(key);
        return;
    }
    }
}

QList<LibraryRevision> LibrarySettings::allRevisions() const
{
    // Plain revisions come first and value revisions after, so revisions interleaved in the
    // constructor's input come back regrouped.
    QList<LibraryRevision> out = revisions.value_or(QList<LibraryRevision>());
    if (values)
        out.append(*values);
    return out;
}

LibrarySettings LibrarySettings::fromJson(const JsonReader &json)
{
    LibrarySettings s;
    // Plain revisions are read strictly; value revisions are read leniently, so a malformed
    // element is dropped and the rest are kept.
    s.revisions = json.optional<QList<LibraryRevision>>("revisions");
    if (const auto lenient = json.optional<QList<Lenient<LibraryRevision>>>("values")) {
        s.values.emplace();
        for (const auto &element : *lenient) {
            if (element.value)
                s.values->append(*element.value);
        }
    }
    // The sets come from their own members, defaulting to empty. The revisions list is kept but
    // not applied here.
    s.projects = json.defaulted<QSet<QString>>("projects", {});
    s.pinnedProjects = json.defaulted<QSet<QString>>("pinnedProjects", {});
    s.pinnedSessions = json.defaulted<QSet<QString>>("pinnedSessions", {});
    // Only value revisions are applied, after the sets are read, so marks and order come from them
    // alone.
    if (s.values) {
        for (const LibraryRevision &revision : *s.values)
            s.apply(revision);
    }
    return s;
}

// ok is required; the revisions come back only when the reply carries them.
PinResult PinResult::fromJson(const JsonReader &json)
{
    return PinResult{json.required<bool>("ok"), json.optional<QList<LibraryRevision>>("revisions")};
}
