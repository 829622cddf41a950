#pragma once

#include "model/SessionMark.h"
#include "window/core/SidebarDerivation.h"
#include "workspace/ProjectGroup.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// One line of the sidebar's list area.
struct SidebarEntry
{
    enum class Kind { header, section, conversation, project, projectSession, empty };
    Kind kind = Kind::empty;
    // Stable identity ("section-pinned", ...); conversation rows, thousands
    // of them, leave it empty and make it when asked (`identity`).
    QString id;
    QString title;        // header, section and empty texts
    std::optional<qint64> count;
    double topInset = 10; // headers
    std::optional<SessionMark> mark;
    // Conversation rows: the conversation, kept alive by the model's rows,
    // and the block it is listed in ("pinned" or the section's id).
    const Conversation *conversation = nullptr;
    QString block;
    sidebar::RowFlags flags;
    // A parent's sub-task members in the row's list, and whether they show
    // under it (its capsule); 0 for a row that is no parent there.
    int members = 0;
    bool membersShown = false;
    bool showsProjectLine = false;
    std::shared_ptr<const ProjectGroup> group; // project rows and their members
    std::optional<QString> hint;
    bool open = false;
    bool pinnedTier = false;

    // "conversation-perspective-<conversation>" for a conversation row, `id` otherwise.
    QString identity() const;
};

// What the list area's entries are made of besides the derived inputs: the
// window's view state and the workspace's state of the moment.
struct SidebarEntriesSource
{
    LibrarySettings library;
    bool libraryValuesSupported = false;
    bool synced = false; // the host's list has been loaded once
    QSet<QString> running;
    QHash<QString, QString> waiting;
    std::optional<QString> selectedID;
    SidebarSort sort = SidebarSort::updated; // the stored sort
    QString query;                           // as typed
    QSet<QString> expanded;                  // the projects the user opened
    QSet<QString> expandedParents;           // the parents whose members show
    // Each conversation followed by its sub-task members; absent keeps lists unchanged.
    std::function<QList<Conversation>(const QList<Conversation> &)> nested;
    QDateTime now;
};

// The entries of the list area, top to bottom, and what keeps alive the
// conversations they point to (hand both to the list model).
struct SidebarEntries
{
    QList<SidebarEntry> entries;
    std::shared_ptr<const void> rows;
};

namespace sidebar {
// The conversations perspective: its header, the pinned block, the sections
// with their headings and the empty text; the projects perspective: the
// pinned and the regular tier, each project followed by its conversations
// while it is open, and the empty text.
SidebarEntries entries(const SidebarInputs &inputs, const SidebarEntriesSource &source);
} // namespace sidebar

// Everything the list area is made from, read from the window, the workspace
// and the library at one moment.
struct SidebarReading
{
    SidebarSource source;
    SidebarViewState view;
    SidebarEntriesSource rows;
};

// The list area made from one reading: its ten inputs and its entries.
struct SidebarDerived
{
    SidebarInputs inputs;
    SidebarEntries entries;
};

namespace sidebar {
// The inputs and entries of `reading`, both at `reading.rows.now`. A pure
// function of the reading: any thread may run it.
SidebarDerived deriveAll(const SidebarReading &reading);
// Whether two readings make the same list area: every value alike, the
// moment aside. The nesting functions are not compared; a reading builds
// them from `rows.expandedParents`, which is.
bool sameReading(const SidebarReading &a, const SidebarReading &b);
} // namespace sidebar
