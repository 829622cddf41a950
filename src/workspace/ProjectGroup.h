#pragma once

#include "model/Conversation.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

struct LibrarySettings;

// One project of the library: the conversations of one working folder, of
// one project key without a usable folder, or the catch-all group of
// conversations outside any project.
struct ProjectGroup
{
    QString id;       // a normalised absolute folder, "key:<projectKey>", or "key:__no_repo__"
    QString location; // the folder, the project key, or the localised "无项目"
    QList<Conversation> sessions;

    bool operator==(const ProjectGroup &) const = default;

    // The last folder name of an absolute location ("/" for "/"), else the
    // location itself.
    QString name() const;
    // The group that stands for conversations without a project.
    bool isUngrouped() const;
    // The group reduced to what matches a search text; none when nothing does.
    std::optional<ProjectGroup> matching(const QString &query) const;

    // The groups in display order: known projects without conversations first
    // (sorted), then the conversation groups in order of first appearance;
    // pinned conversations lead each group.
    static QList<ProjectGroup> collect(const QList<Conversation> &conversations, const LibrarySettings &library);
    // The groups the library lists: `collect`'s, less the projects the host
    // removed that have no conversations left.
    static QList<ProjectGroup> listed(const QList<Conversation> &conversations, const LibrarySettings &library,
                                      const QSet<QString> &removed);
    // Short folder hints for groups whose names would look alike.
    static QHash<QString, QString> directoryHints(const QList<ProjectGroup> &groups);
    // "/a//b/./" -> "/a/b"; ".." stays as written.
    static QString normalizedDirectory(const QString &path);
    // Empty, or one of the host's and our own words for "no project".
    static bool isPlaceholderName(const QString &name);
};

enum class ProjectTier { pinned, regular };

struct ProjectTierBlock
{
    ProjectTier tier;
    QList<ProjectGroup> groups;
    bool operator==(const ProjectTierBlock &) const = default;
};

namespace projecttier {
// Pinned groups, then the others, each in input order; empty tiers left out.
QList<ProjectTierBlock> split(const QList<ProjectGroup> &groups, const QSet<QString> &pinned);
} // namespace projecttier
