/*
 * Decodes the host's session list reply and the folder picker's replies from a JsonReader, one
 * field at a time through required and optional reads, with the nested Activity and Warning
 * records going through their own fromJson. JsonMaps.h provides the reading of arrays as sets that
 * archivedIds and removedProjects use.
 */
#include "model/SessionIndex.h"

#include "model/detail/JsonMaps.h"

SessionIndex::Activity SessionIndex::Activity::fromJson(const JsonReader &json)
{
    Activity a;
    a.sessionId = json.required<QString>("sessionId");
    a.status = json.required<QString>("status");
    a.cwd = json.required<QString>("cwd");
    a.startedAt = json.required<QString>("startedAt");
    a.waiting = json.optional<QString>("waiting");
    return a;
}

SessionIndex::Warning SessionIndex::Warning::fromJson(const JsonReader &json)
{
    return Warning{json.required<QString>("message")};
}

SessionIndex SessionIndex::fromJson(const JsonReader &json)
{
    SessionIndex s;
    s.attentionCount = json.optional<qint64>("attentionCount");
    s.library = json.optional<LibrarySettings>("library");
    s.archivedSessions = json.optional<QList<Conversation>>("archivedSessions");
    s.recentlyDeleted = json.optional<QList<Conversation>>("recentlyDeleted");
    // Read as a set, so an id repeated in the array is kept once.
    s.archivedIds = json.optional<QSet<QString>>("archivedIds");
    s.removedProjects = json.optional<QSet<QString>>("removedProjects");
    // The three lists below must be present, while the archive, the deleted list and the library
    // may be missing.
    s.sessions = json.required<QList<Conversation>>("sessions");
    s.activity = json.required<QList<Activity>>("activity");
    s.warnings = json.required<QList<Warning>>("warnings");
    return s;
}

DirectoryListing DirectoryListing::fromJson(const JsonReader &json)
{
    return DirectoryListing{json.required<QString>("path"), json.optional<QString>("parent"),
                            json.required<QList<QString>>("folders")};
}

AddedProject AddedProject::fromJson(const JsonReader &json)
{
    return AddedProject{json.required<QString>("path")};
}
