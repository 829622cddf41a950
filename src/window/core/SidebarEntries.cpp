/*
 * Turns the derived sidebar inputs into the flat, top-to-bottom list of entries the list area
 * draws, and tells whether two readings would make the same list. `entries` first copies the
 * inputs into a shared `EntryRows`, and every conversation and project-session entry holds a raw
 * pointer into that copy or into the per-project lists it gathers; the returned `rows` handle
 * keeps all of it alive. `deriveAll` runs `derive` and then `entries` at one moment. `sameReading`
 * compares every field of two readings except the moment and the nesting functions themselves.
 */
#include "window/core/SidebarEntries.h"

#include "library/core/ConversationLibrary.h"
#include "text/Localization.h"
#include "workspace/Workspace.h"

#include <algorithm>

namespace {
// What the list's entries point into: the derived lists and the members of
// the open projects. Rows are not copied once more for the list.
struct EntryRows
{
    // The copy the pinned rows point into; copying it also holds the `rowSource` pointer that the
    // sections' rows point into.
    SidebarInputs inputs;
    // One list per open project, in the order the projects are listed; project-session entries
    // point at elements of these lists.
    QList<QList<Conversation>> children;
};
} // namespace

// Conversation rows build their identity from the conversation's id on demand; a conversation
// entry with no conversation set falls back to `id`.
QString SidebarEntry::identity() const
{
    if (kind == Kind::conversation && conversation)
        return QStringLiteral("conversation-perspective-") + conversation->id;
    return id;
}

namespace sidebar {

SidebarEntries entries(const SidebarInputs &derived, const SidebarEntriesSource &source)
{
    // Made before any row pointer is taken, so every pointer handed out targets data this object
    // owns.
    auto rows = std::make_shared<EntryRows>();
    rows->inputs = derived;
    // Everything below reads through this reference to the kept copy, never through `derived`,
    // which the caller may drop.
    const SidebarInputs &inputs = rows->inputs;
    const LibrarySettings &library = source.library;
    const QDateTime &now = source.now;
    QList<SidebarEntry> out;
    out.reserve(inputs.matchingConversations.size() + inputs.sections.size() + 8);

    if (inputs.showsConversations) {
        SidebarEntry header;
        header.kind = SidebarEntry::Kind::header;
        header.id = QStringLiteral("header-conversations");
        header.title = L("对话");
        // An empty list leaves the header without a count rather than showing 0.
        if (!inputs.matchingConversations.isEmpty())
            header.count = inputs.matchingConversations.size();
        out.append(std::move(header));
        // Each parent's members among the matching conversations: its capsule.
        QHash<QString, int> memberCounts;
        // Rows are built with `withText` false. `memberCounts` is captured by reference and only
        // filled further down, before the section rows are made. Pinned rows pass an empty `list`,
        // so their members stay 0.
        auto row = [&](const Conversation &c, const QSet<QString> &list, const QString &block) {
            SidebarEntry entry;
            entry.kind = SidebarEntry::Kind::conversation;
            entry.block = block;
            entry.conversation = &c;
            entry.flags = conversationRow(c, list, source.sort, library, source.libraryValuesSupported,
                                          source.running, source.waiting, source.selectedID,
                                          inputs.customOrder.has_value(), now, false);
            if (!list.isEmpty()) {
                entry.members = memberCounts.value(c.id);
                entry.membersShown = entry.members > 0 && source.expandedParents.contains(c.id);
            }
            entry.showsProjectLine = c.hasProject();
            return entry;
        };
        const QString pinnedBlock = QStringLiteral("pinned");
        if (!inputs.pinnedConversations.isEmpty()) {
            SidebarEntry heading;
            heading.kind = SidebarEntry::Kind::section;
            heading.id = QStringLiteral("section-pinned");
            heading.title = L("置顶");
            out.append(std::move(heading));
            for (const Conversation &c : inputs.pinnedConversations)
                out.append(row(c, {}, pinnedBlock));
        }
        // Sub-task members are looked for only when some conversation names a parent.
        const bool anyParent =
            std::any_of(inputs.matchingConversations.begin(), inputs.matchingConversations.end(),
                        [](const Conversation &c) { return c.parentId.has_value(); });
        // The sections' rows are looked at among themselves, the list they
        // nest in: a pinned conversation stands in its own block, so it is
        // neither a parent above the sections' rows (its members there are
        // rows of their own, unindented) nor a member counted under one.
        QSet<QString> list;
        // With any search text, `list` and the counts stay empty, so no row is treated as a parent
        // and the results show flat.
        if (inputs.trimmedQuery.isEmpty() && anyParent) {
            QList<Conversation> sectioned = inputs.matchingConversations;
            if (!inputs.pinnedConversations.isEmpty()) {
                const QSet<QString> pinned = idsOf(inputs.pinnedConversations);
                // Example: pinned A, matching A and B where B names A as parent; `sectioned`
                // becomes just B, so A gets no capsule and B shows as an ordinary row.
                sectioned.removeIf([&](const Conversation &c) { return pinned.contains(c.id); });
            }
            list = idsOf(sectioned);
            memberCounts = ConversationLibrary::memberCounts(sectioned);
        }
        for (const SidebarRefSection &section : inputs.sections) {
            // A section without a title adds its rows with no heading above them.
            if (section.title) {
                SidebarEntry heading;
                heading.kind = SidebarEntry::Kind::section;
                heading.id = QStringLiteral("section-") + section.id;
                heading.title = *section.title;
                heading.mark = section.mark;
                out.append(std::move(heading));
            }
            for (ConversationRef c : section.rows)
                out.append(row(*c, list, section.id));
        }
        // The empty text depends only on the matching conversations, not on whether any sections
        // came out.
        if (inputs.matchingConversations.isEmpty()) {
            SidebarEntry empty;
            empty.kind = SidebarEntry::Kind::empty;
            empty.id = QStringLiteral("empty-conversations");
            empty.title = conversationsEmptyText(source.synced, inputs.trimmedQuery);
            out.append(std::move(empty));
        }
    }

    if (inputs.showsProjects) {
        // `split` sorts the matching projects into the pinned and the regular tier by the
        // library's pinned projects.
        for (const ProjectTierBlock &block : projecttier::split(inputs.matches, library.pinnedProjects)) {
            const bool pinnedTier = block.tier == ProjectTier::pinned;
            SidebarEntry header;
            header.kind = SidebarEntry::Kind::header;
            header.id = pinnedTier ? QStringLiteral("tier-pinned") : QStringLiteral("tier-regular");
            header.title = pinnedTier ? L("置顶") : L("项目");
            header.count = block.groups.size();
            header.topInset = pinnedTier ? 10 : 14;
            out.append(header);
            for (const ProjectGroup &group : block.groups) {
                SidebarEntry project;
                project.kind = SidebarEntry::Kind::project;
                project.id = QStringLiteral("project-") + group.id;
                // One shared copy of the group serves the project row and all its session rows.
                const auto shared = std::make_shared<const ProjectGroup>(group);
                project.group = shared;
                // A hint is set only when the inputs hold one for this project, so `hint` stays
                // empty otherwise.
                if (inputs.hints.contains(group.id))
                    project.hint = inputs.hints.value(group.id);
                project.open = projectOpen(group.id, source.expanded, source.query);
                project.pinnedTier = pinnedTier;
                // Read before the entry is moved into `out`.
                const bool open = project.open;
                out.append(std::move(project));
                if (!open)
                    continue;
                // While searching, a project lists only its matches, flat.
                rows->children.append(source.query.isEmpty() && source.nested ? source.nested(group.sessions)
                                                                              : group.sessions);
                // Capsule counts come from the group's own sessions, not from the nested list.
                const QHash<QString, int> groupCounts = ConversationLibrary::memberCounts(group.sessions);
                // Iterating as const keeps the inner list from detaching, so each `&c` points into
                // the data held by `rows`.
                for (const Conversation &c : std::as_const(rows->children.last())) {
                    SidebarEntry entry;
                    entry.kind = SidebarEntry::Kind::projectSession;
                    entry.id = QStringLiteral("project-session-") + group.id + u'-' + c.id;
                    entry.conversation = &c;
                    entry.group = shared;
                    entry.pinnedTier = pinnedTier;
                    entry.flags =
                        projectSessionRow(c, group.sessions, pinnedTier, source.query, library,
                                          source.running, source.waiting, source.selectedID, now, false);
                    entry.members = groupCounts.value(c.id);
                    entry.membersShown = entry.members > 0 && source.expandedParents.contains(c.id);
                    out.append(std::move(entry));
                }
            }
        }
        // Shown only when no project matches at all, after whatever tiers `split` produced.
        if (inputs.matches.isEmpty()) {
            SidebarEntry empty;
            empty.kind = SidebarEntry::Kind::empty;
            empty.id = QStringLiteral("empty-projects");
            empty.title = projectsEmptyText(source.synced, inputs.trimmedQuery);
            out.append(empty);
        }
    }
    // The entries go out together with the owner of everything they point to; `rows` becomes a
    // type-erased handle.
    return {std::move(out), std::move(rows)};
}

SidebarDerived deriveAll(const SidebarReading &reading)
{
    SidebarDerived derived;
    // Both steps use `rows.now`, so the inputs and the row texts agree on the time.
    derived.inputs = derive(reading.source, reading.view, reading.rows.now);
    derived.entries = entries(derived.inputs, reading.rows);
    return derived;
}

bool sameReading(const SidebarReading &a, const SidebarReading &b)
{
    const SidebarSource &s = a.source, &t = b.source;
    const SidebarViewState &v = a.view, &w = b.view;
    const SidebarEntriesSource &r = a.rows, &q = b.rows;
    // The nesting functions are compared only by whether each is set.
    return s.sessions == t.sessions && s.projects == t.projects && s.projectHints == t.projectHints &&
           s.library == t.library && s.libraryValuesSupported == t.libraryValuesSupported && s.focus == t.focus &&
           s.accountID == t.accountID && s.running == t.running && s.waiting == t.waiting &&
           bool(s.nested) == bool(t.nested) && v.query == w.query && v.perspective == w.perspective &&
           v.grouping == w.grouping && v.sort == w.sort && v.direction == w.direction &&
           v.markFilter == w.markFilter && r.library == q.library &&
           r.libraryValuesSupported == q.libraryValuesSupported && r.synced == q.synced && r.running == q.running &&
           r.waiting == q.waiting && r.selectedID == q.selectedID && r.sort == q.sort && r.query == q.query &&
           r.expanded == q.expanded && r.expandedParents == q.expandedParents && bool(r.nested) == bool(q.nested);
}

} // namespace sidebar
