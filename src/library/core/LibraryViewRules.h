#pragma once

#include "model/Account.h"
#include "model/BackupHealth.h"
#include "model/Conversation.h"
#include "workspace/ProjectGroup.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QSize>
#include <QString>
#include <array>
#include <functional>
#include <optional>

// The sheets the library screen presents, one at a time.
enum class LibrarySheet
{
    github,
    add,
    manage,
    compose,
    project,
    usage,
    archive,
    avatar,
    profile,
    batch
};

namespace librarysheet {
inline constexpr std::array<LibrarySheet, 10> allCases{
    LibrarySheet::github,  LibrarySheet::add,   LibrarySheet::manage,  LibrarySheet::compose,
    LibrarySheet::project, LibrarySheet::usage, LibrarySheet::archive, LibrarySheet::avatar,
    LibrarySheet::profile, LibrarySheet::batch};
QString rawValue(LibrarySheet sheet);
std::optional<LibrarySheet> fromRawValue(const QString &raw);
} // namespace librarysheet

// What the settings sheet asks its presenter to open once it has closed.
enum class ProfileAction
{
    avatar,
    usage,
    archive,
    addHost,
    manageHost,
    backup
};

// One row of a tier of the library screen: a project's header, the
// placeholder of an open project without conversations, or a conversation.
struct LibraryRow
{
    enum class Kind
    {
        project,
        firstConversation,
        conversation
    };
    Kind kind = Kind::project;
    ProjectGroup group;
    bool expanded = false;     // project rows
    Conversation conversation; // conversation rows
    bool operator==(const LibraryRow &) const = default;
    // Stable across rebuilds: the kind and the project or conversation id.
    QString id() const;
};

struct LibraryTier
{
    ProjectTier tier = ProjectTier::regular;
    QList<LibraryRow> rows;
    bool operator==(const LibraryTier &) const = default;
};

// The pure decisions of the library screen, its rows and its account panel.
namespace libraryscreen {

// The search text without surrounding white space and line breaks; empty
// means no search.
QString query(const QString &search);

// Whether a project shows its conversations: always while searching; else
// the user's choice, or by default open when the library has exactly one
// project or this one has no conversations yet.
bool expanded(const std::optional<bool> &chosen, bool searching, int projectCount, const ProjectGroup &group);

struct RowsInput
{
    QList<ProjectGroup> projects; // the workspace's projects, before any search
    QString search;
    QSet<QString> pinnedProjects;
    QHash<QString, bool> expansion;
    QHash<QString, QString> hints; // the workspace's hints, used without a search
    // The tree order of a project's conversations (sub-tasks behind their
    // expanded parent); used only without a search.
    std::function<QList<Conversation>(const QList<Conversation> &)> nested;
};

struct Rows
{
    QList<LibraryTier> tiers;
    QHash<QString, QString> hints;
    QString query;
};
Rows rows(const RowsInput &input);

// What the middle of an empty screen shows.
enum class Overlay
{
    none,
    spinner,
    noMatches,
    noProjects
};
Overlay overlay(bool hasTiers, bool hasError, bool hasSyncError, const std::optional<Account> &account,
                bool synced, bool searching);
// The text of the error block at the top of the list, if it shows.
std::optional<QString> errorBlock(const std::optional<QString> &error, bool hasTiers,
                                  const std::optional<QString> &syncError);
// Whether the sign-in button shows: an account that is not signed in.
bool showsSignIn(const std::optional<Account> &account);
QString signInTitle(const Account &account);
// New conversations need a signed-in account whose tool the host has.
bool canCompose(const std::optional<Account> &account, bool engineInstalled);

// The identifying text of the polling task: whether the scene is active,
// the navigation stack is empty and no sheet is shown ("true-true-true").
QString pollingKey(bool active, bool pathEmpty, bool noSheet);
bool polls(bool active, bool pathEmpty, bool noSheet);

// The size of the account popover in a window of `window` points with
// `accounts` accounts; the settings page asks for more height.
QSize popoverSize(QSize window, bool settings, int accounts);

// One entry of a project's actions.
struct ProjectAction
{
    enum class Kind
    {
        manageSessions,
        divider,
        pin,
        github,
        path,
        compose,
        remove
    };
    Kind kind = Kind::divider;
    QString text;
    QString symbol;
    QString identifier;
    bool enabled = true;
    bool destructive = false;
    bool operator==(const ProjectAction &) const = default;
};
QList<ProjectAction> projectActions(const ProjectGroup &group, bool pinned, bool canCompose);

// The pin or unpin button of a project or conversation.
struct PinLook
{
    QString text;
    QString symbol;
    QString identifier;
    bool operator==(const PinLook &) const = default;
};
PinLook pinLook(bool pinned);

// One piece of a conversation row's status line, in drawing order.
struct StatusItem
{
    enum class Kind
    {
        waiting,
        editor,
        running
    };
    Kind kind = Kind::running;
    QString text;   // the editor's product name, or the running label
    QString detail; // the waiting kind
    bool operator==(const StatusItem &) const = default;
};
QList<StatusItem> statusLine(const Conversation &conversation, bool running,
                             const std::optional<QString> &waiting);

// Whether a conversation row offers deleting besides archiving.
bool offersDelete(const Conversation &conversation);
// The accessible description of a project header: expanded or collapsed.
QString expansionValue(bool expanded);

// The usage entry of the account panel, with the plan when there is one.
QString usageTitle(const std::optional<Account> &account);
// The short and the long text of the preference backup's state.
QString backupTitle(BackupHealth health);
QString backupDetail(BackupHealth health);
} // namespace libraryscreen
