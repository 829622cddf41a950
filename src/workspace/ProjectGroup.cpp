/*
 * Sorts conversations into project groups and derives what the library shows for them. collect
 * gives each conversation a group key, tried in this order: its normalised absolute working
 * folder; the single folder its project key is known under; "key:" plus the project key; or the
 * shared no-project key. Groups keep the order in which their first conversation appears, and
 * projects known only from the library settings are put in front as empty groups. listed filters
 * collect's result, matching narrows one group to a search, directoryHints tells same-named groups
 * apart, and projecttier::split divides groups into pinned and regular blocks.
 */
#include "workspace/ProjectGroup.h"

#include "model/LibrarySettings.h"
#include "text/Localization.h"

#include <QMap>
#include <algorithm>

namespace {
const QString noRepoKey = QStringLiteral("key:__no_repo__");

QStringList pieces(const QString &path)
{
    // Empty pieces are dropped, so doubled and trailing slashes vanish.
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}
} // namespace

QString ProjectGroup::normalizedDirectory(const QString &path)
{
    QStringList kept;
    for (const QString &piece : pieces(path))
        if (piece != u".")
            kept.append(piece);
    // The result is always absolute: "" gives "/", and "a/./b" gives "/a/b".
    return QLatin1Char('/') + kept.join(QLatin1Char('/'));
}

bool ProjectGroup::isPlaceholderName(const QString &name)
{
    static const QStringList fixed{
        QStringLiteral("outside of project"), QStringLiteral("outside-of-project"), QStringLiteral("cli project"),
        QStringLiteral("default-cli-project"), QStringLiteral("no repo"), QStringLiteral("no-repo"),
        QStringLiteral("ungrouped"), QStringLiteral("antigravity"), QStringLiteral("未知项目"),
        QStringLiteral("无项目"), QStringLiteral("未分组")};
    // Names are compared after trimming and lowercasing, so " No Repo " matches. The last line
    // also checks the localised text of two of the fixed words.
    const QString folded = name.trimmed().toLower();
    if (folded.isEmpty() || fixed.contains(folded))
        return true;
    return folded == L("未知项目").toLower() || folded == L("无项目").toLower();
}

QString ProjectGroup::name() const
{
    // A non-absolute location is a project key or the placeholder and is shown as it is.
    if (!location.startsWith(QLatin1Char('/')))
        return location;
    const QStringList parts = pieces(location);
    return parts.isEmpty() ? QStringLiteral("/") : parts.last();
}

bool ProjectGroup::isUngrouped() const
{
    // A folder group never counts as ungrouped, even when its last folder name is a placeholder
    // word.
    if (location.startsWith(QLatin1Char('/')))
        return false;
    return isPlaceholderName(location);
}

std::optional<ProjectGroup> ProjectGroup::matching(const QString &query) const
{
    // An empty query, or a match on the location, keeps the whole group.
    if (query.isEmpty() || location.contains(query, Qt::CaseInsensitive))
        return *this;
    // Otherwise only the conversations whose title or preview match remain, in their order, under
    // the same id and location.
    ProjectGroup reduced{id, location, {}};
    for (const Conversation &conversation : sessions)
        if (conversation.title.contains(query, Qt::CaseInsensitive) ||
            conversation.preview.contains(query, Qt::CaseInsensitive))
            reduced.sessions.append(conversation);
    if (reduced.sessions.isEmpty())
        return std::nullopt;
    return reduced;
}

QList<ProjectGroup> ProjectGroup::listed(const QList<Conversation> &conversations, const LibrarySettings &library,
                                         const QSet<QString> &removed)
{
    QList<ProjectGroup> kept;
    // A removed project stays listed while it still has conversations. Only removed groups that
    // are empty are dropped.
    for (ProjectGroup &group : collect(conversations, library))
        if (!group.sessions.isEmpty() || !removed.contains(group.id))
            kept.append(std::move(group));
    return kept;
}

QList<ProjectGroup> ProjectGroup::collect(const QList<Conversation> &conversations, const LibrarySettings &library)
{
    // The folders each project key is known under.
    QHash<QString, QSet<QString>> folders;
    // The first pass records every folder seen for each project key, so a conversation without a
    // usable folder can borrow one.
    for (const Conversation &conversation : conversations)
        if (conversation.cwd && conversation.cwd->startsWith(QLatin1Char('/')))
            folders[conversation.projectKey].insert(normalizedDirectory(*conversation.cwd));

    QList<ProjectGroup> groups;
    QHash<QString, qsizetype> position;
    for (const Conversation &conversation : conversations) {
        QString key;
        QString location;
        if (conversation.cwd && conversation.cwd->startsWith(QLatin1Char('/'))) {
            key = location = normalizedDirectory(*conversation.cwd);
        } else if (const auto known = folders.constFind(conversation.projectKey);
                   known != folders.constEnd() && known->size() == 1) {
            // Only a key known under exactly one folder lends it. A key seen under both /a and /b
            // is ambiguous, so its folderless conversations fall to the "key:" group.
            key = location = *known->constBegin();
        } else if (conversation.hasProject()) {
            key = QStringLiteral("key:") + conversation.projectKey;
            location = conversation.projectKey;
        } else {
            key = noRepoKey;
            location = L("无项目");
        }
        auto found = position.constFind(key);
        if (found == position.constEnd()) {
            // position maps a group key to its index in groups. Each key is appended once, and
            // later conversations join its group.
            found = position.insert(key, groups.size());
            groups.append(ProjectGroup{key, location, {}});
        }
        groups[*found].sessions.append(conversation);
    }

    // Pinned entries join the known projects only when they are absolute folders.
    QSet<QString> known = library.projects;
    for (const QString &pinned : library.pinnedProjects)
        if (pinned.startsWith(QLatin1Char('/')))
            known.insert(pinned);
    QStringList empty;
    for (const QString &entry : std::as_const(known))
        if (!position.contains(entry))
            empty.append(entry);
    // Known projects without conversations are sorted and placed before all conversation groups. A
    // known project that already has conversations is not repeated.
    std::sort(empty.begin(), empty.end());

    QList<ProjectGroup> result;
    result.reserve(empty.size() + groups.size());
    for (const QString &entry : std::as_const(empty))
        result.append(ProjectGroup{entry, entry, {}});
    for (ProjectGroup &group : groups) {
        if (!library.pinnedSessions.isEmpty())
            std::stable_partition(group.sessions.begin(), group.sessions.end(), [&](const Conversation &c) {
                return library.pinnedSessions.contains(c.id);
            });
        result.append(std::move(group));
    }
    return result;
}

QHash<QString, QString> ProjectGroup::directoryHints(const QList<ProjectGroup> &groups)
{
    // QMap gathers group indices by display name. Only names shared by two or more groups get
    // hints.
    QMap<QString, QList<qsizetype>> byName;
    for (qsizetype i = 0; i < groups.size(); ++i)
        byName[groups[i].name()].append(i);

    QHash<QString, QString> hints;
    for (const QList<qsizetype> &members : std::as_const(byName)) {
        if (members.size() < 2)
            continue;
        QList<QStringList> parents;
        for (qsizetype index : members) {
            // Each member's parent folders are its location's pieces without the last one.
            QStringList parts = pieces(groups[index].location);
            if (!parts.isEmpty())
                parts.removeLast();
            parents.append(parts);
        }
        for (qsizetype m = 0; m < members.size(); ++m) {
            const ProjectGroup &group = groups[members[m]];
            const QStringList &mine = parents[m];
            QString hint;
            // A non-absolute location has no folder to show, so it gets the fixed localised hint.
            if (!group.location.startsWith(QLatin1Char('/'))) {
                hint = L("旧记录 · 目录未知");
            } else if (mine.isEmpty()) {
                hint = QStringLiteral("/");
            } else {
                // The suffix of parent folders grows until no other member ends the same way. For
                // /x/app/web and /y/app/web, "app" collides, so the hints are "x/app" and "y/app".
                for (qsizetype length = 1; length <= mine.size() && hint.isEmpty(); ++length) {
                    const QStringList candidate = mine.mid(mine.size() - length);
                    bool collides = false;
                    for (qsizetype other = 0; other < members.size() && !collides; ++other) {
                        if (other == m)
                            continue;
                        const QStringList &theirs = parents[other];
                        const QStringList tail = theirs.mid(std::max<qsizetype>(0, theirs.size() - length));
                        collides = tail == candidate;
                    }
                    if (!collides)
                        hint = candidate.join(QLatin1Char('/'));
                }
                // When every suffix collides, the full parent path is used: for /app/web beside
                // /x/app/web, the first gets "/app".
                if (hint.isEmpty())
                    hint = QLatin1Char('/') + mine.join(QLatin1Char('/'));
            }
            hints.insert(group.id, hint);
        }
    }
    return hints;
}

QList<ProjectTierBlock> projecttier::split(const QList<ProjectGroup> &groups, const QSet<QString> &pinned)
{
    ProjectTierBlock top{ProjectTier::pinned, {}};
    ProjectTierBlock rest{ProjectTier::regular, {}};
    // Each group goes to the pinned or regular block by its id, and keeps its input order.
    for (const ProjectGroup &group : groups)
        (pinned.contains(group.id) ? top : rest).groups.append(group);
    QList<ProjectTierBlock> result;
    if (!top.groups.isEmpty())
        result.append(std::move(top));
    if (!rest.groups.isEmpty())
        result.append(std::move(rest));
    return result;
}
