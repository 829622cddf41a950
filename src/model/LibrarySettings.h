#pragma once

#include "model/SessionMark.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

class JsonReader;

// The collections of the library that a revision speaks of.
enum class LibraryCollection { projects, pinnedProjects, pinnedSessions, sessionMarks, sessionOrder };

namespace librarycollection {
QString rawValue(LibraryCollection collection);
std::optional<LibraryCollection> fromRawValue(const QString &raw);
// Marks and order carry a value; the others are plain sets of keys.
bool carriesValue(LibraryCollection collection);
} // namespace librarycollection

// One versioned assertion that a key is, or is no longer, in a collection.
struct LibraryRevision
{
    LibraryCollection collection = LibraryCollection::projects;
    QString key;
    bool present = false;
    QString version;
    std::optional<QString> value;

    bool operator==(const LibraryRevision &) const = default;
    // "<collection>:<key>": revisions of one identity speak of one entry.
    QString identity() const;
    // The body form for the library endpoint: "value" only with present.
    QJsonObject json() const;
    // The stored form: every member, "value" when it is held.
    QJsonObject toJson() const;
    static LibraryRevision fromJson(const JsonReader &json);
};

// The user's organisation of the library as the host keeps it: listed and
// pinned projects, pinned conversations, marks and custom order.
struct LibrarySettings
{
    std::optional<QList<LibraryRevision>> revisions;
    std::optional<QList<LibraryRevision>> values;
    QSet<QString> projects;
    QSet<QString> pinnedProjects;
    QSet<QString> pinnedSessions;
    QHash<QString, SessionMark> marks;
    QHash<QString, double> order;

    LibrarySettings() = default;
    // Rebuilt from revisions: plain ones go to `revisions`, value ones to
    // `values` (both present), and every revision is applied in order.
    explicit LibrarySettings(const QList<LibraryRevision> &all);

    bool operator==(const LibrarySettings &) const = default;
    void apply(const LibraryRevision &revision);
    QList<LibraryRevision> allRevisions() const;
    // A host that sends value revisions at all supports them.
    bool supportsValues() const { return values.has_value(); }

    static LibrarySettings fromJson(const JsonReader &json);
};

enum class PinKind { project, session };

namespace pinkind {
QString rawValue(PinKind kind);
std::optional<PinKind> fromRawValue(const QString &raw);
} // namespace pinkind

// The reply of library writes and of the library restore.
struct PinResult
{
    bool ok = false;
    std::optional<QList<LibraryRevision>> revisions;
    static PinResult fromJson(const JsonReader &json);
};
