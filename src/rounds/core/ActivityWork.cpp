/*
 * Turns a round's steps into display blocks. segments cuts the steps at each update, and make
 * turns each stretch between updates into a work of thought and call entries. The anonymous
 * helpers build that work's one-line title and symbol: they group its non-bookkeeping calls, count
 * files or calls per group and name at most three groups. plain and thought reduce Markdown-like
 * thinking text to a headline and the rest. No state is kept between calls.
 */
#include "rounds/core/ActivityWork.h"

#include "text/Localization.h"
#include "rounds/core/UserTurnAttachments.h"

#include <QSet>

namespace {
using Kind = ToolActivity::Kind;

// The summary groups, in the order their phrases are shown.
enum class Group
{
    read,
    list,
    search,
    web,
    agent,
    skill,
    tool,
    changed,
    command
};

// Edits and writes share one group, so a mix of them is summed in one phrase; plan, monitor,
// external and other calls fall through to the generic tool group.
Group groupOf(Kind kind)
{
    switch (kind) {
    case Kind::read:
        return Group::read;
    case Kind::list:
        return Group::list;
    case Kind::edit:
    case Kind::write:
        return Group::changed;
    case Kind::command:
        return Group::command;
    case Kind::search:
        return Group::search;
    case Kind::web:
        return Group::web;
    case Kind::agent:
        return Group::agent;
    case Kind::skill:
        return Group::skill;
    case Kind::plan:
    case Kind::monitor:
    case Kind::external:
    case Kind::other:
        break;
    }
    return Group::tool;
}

// Which three groups are named when there are more: what changed the
// project first.
int priority(Group group)
{
    switch (group) {
    case Group::changed:
        return 0;
    case Group::command:
        return 1;
    case Group::agent:
        return 2;
    case Group::read:
        return 3;
    case Group::search:
        return 4;
    case Group::web:
        return 5;
    case Group::tool:
        return 6;
    case Group::skill:
        return 7;
    case Group::list:
        break;
    }
    // Listing ranks last, so directory listings are the first to be folded into the trailing step
    // count.
    return 8;
}

struct Tally
{
    Group group;
    QList<const ToolActivity *> calls;
    // Chooses between the write and the edit wording; every tally summarise builds holds at least
    // one call.
    bool onlyWrites() const
    {
        return std::all_of(calls.cbegin(), calls.cend(),
                           [](const ToolActivity *c) { return c->kind == Kind::write; });
    }
};

struct Units
{
    qsizetype count = 0;
    std::optional<QString> fileName;
};

// Counts each distinct file once, plus each call that names no file, and offers a file name only
// when that sum is exactly one file. Example: two reads of src/a.cpp give count 1 and the name
// a.cpp; add one read with no files and it becomes count 2 with no name. A name longer than 28
// characters is never offered.
Units units(const Tally &tally)
{
    QSet<QString> paths;
    QString onlyPath;
    qsizetype withoutFiles = 0;
    for (const ToolActivity *call : tally.calls) {
        if (call->files.isEmpty())
            ++withoutFiles;
        for (const QString &file : call->files)
            if (!paths.contains(file)) {
                paths.insert(file);
                onlyPath = file;
            }
    }
    Units result;
    result.count = paths.size() + withoutFiles;
    if (result.count == 1 && paths.size() == 1) {
        const QString name = UserTurnAttachments::lastPathComponent(onlyPath);
        if (!name.isEmpty() && ToolActivity::characterCount(name) <= 28)
            result.fileName = name;
    }
    return result;
}

QString phrase(const Tally &tally)
{
    const qsizetype calls = tally.calls.size();
    switch (tally.group) {
    case Group::read: {
        const Units u = units(tally);
        return u.fileName     ? L("读了 {0}", *u.fileName)
               : u.count <= 1 ? L("读了 1 个文件")
                              : L("读了 {0} 个文件", u.count);
    }
    case Group::list: {
        const Units u = units(tally);
        return u.fileName     ? L("看了 {0}", *u.fileName)
               : u.count <= 1 ? L("看了 1 个目录")
                              : L("看了 {0} 个目录", u.count);
    }
    case Group::search:
        return calls == 1 ? L("搜索 1 次") : L("搜索 {0} 次", calls);
    case Group::web:
        return calls == 1 ? L("联网查了 1 次") : L("联网查了 {0} 次", calls);
    case Group::agent:
        return calls == 1 ? L("派出 1 个子智能体") : L("派出 {0} 个子智能体", calls);
    case Group::skill:
        return calls == 1 ? L("用了 1 个技能") : L("用了 {0} 个技能", calls);
    case Group::tool:
        return calls == 1 ? L("调用工具 1 次") : L("调用工具 {0} 次", calls);
    case Group::changed: {
        const Units u = units(tally);
        // A group of only writes uses the write wording; a single edit among them switches the
        // whole group to the edit wording.
        if (tally.onlyWrites())
            return u.fileName     ? L("写了 {0}", *u.fileName)
                   : u.count <= 1 ? L("写了 1 个文件")
                                  : L("写了 {0} 个文件", u.count);
        return u.fileName     ? L("改了 {0}", *u.fileName)
               : u.count <= 1 ? L("改了 1 个文件")
                              : L("改了 {0} 个文件", u.count);
    }
    case Group::command:
        break;
    }
    return calls == 1 ? L("运行 1 条命令") : L("运行 {0} 条命令", calls);
}

// Needs at least one visible call, since it reads the first tally. Tallies start in first-seen
// order, and the stable sort keeps that order among equal priorities. The top-ranked tally picks
// the symbol, and the kept three are re-sorted into Group order for reading.
void summarise(const QList<const ToolActivity *> &visible, QString &title, QString &symbol)
{
    QList<Tally> tallies;
    for (const ToolActivity *call : visible) {
        const Group group = groupOf(call->kind);
        auto found = std::find_if(tallies.begin(), tallies.end(),
                                  [group](const Tally &t) { return t.group == group; });
        if (found == tallies.end())
            tallies.append(Tally{group, {call}});
        else
            found->calls.append(call);
    }
    std::stable_sort(tallies.begin(), tallies.end(),
                     [](const Tally &a, const Tally &b) { return priority(a.group) < priority(b.group); });
    const Tally &first = tallies.first();
    // A mixed edit and write group shows the edit symbol; otherwise the first call of the top
    // tally supplies it.
    symbol = first.group == Group::changed && !first.onlyWrites() ? ToolActivity::symbol(Kind::edit)
                                                                  : first.calls.first()->symbol();
    qsizetype more = 0;
    // Example: 2 reads, 1 listing, 1 search and 1 command rank as command, read, search, list; the
    // listing becomes one extra step, and the phrases read in the order read, search, command.
    for (qsizetype i = 3; i < tallies.size(); ++i)
        more += tallies.at(i).calls.size();
    QList<Tally> kept = tallies.mid(0, 3);
    std::sort(kept.begin(), kept.end(), [](const Tally &a, const Tally &b) { return a.group < b.group; });
    QStringList phrases;
    for (const Tally &tally : kept)
        phrases.append(phrase(tally));
    if (more > 0)
        phrases.append(more == 1 ? L("还有 1 步") : L("还有 {0} 步", more));
    title = phrases.join(L("，"));
    if (!title.isEmpty())
        title = title.left(1).toUpper() + title.mid(1);
}

// Unlike QString::trimmed, this strips only spaces and tabs and leaves other whitespace in place.
QString trimSpacesAndTabs(const QString &text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && (text.at(from) == u' ' || text.at(from) == u'\t'))
        ++from;
    while (to > from && (text.at(to - 1) == u' ' || text.at(to - 1) == u'\t'))
        --to;
    return text.mid(from, to - from);
}

bool hasLetterOrDigit(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t code = text.at(i).unicode();
        // Joins a surrogate pair into one code point, so letters and digits outside the Basic
        // Multilingual Plane count.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        if (QChar::isLetterOrNumber(code))
            return true;
    }
    return false;
}
} // namespace

QString ActivityWork::Entry::id() const
{
    return isThought() ? QStringLiteral("thought-") + asThought().id
                       : QStringLiteral("call-") + asCall().tool.id;
}

// Example: "## **Plan**" loses its two hashes, its bold marks and its outer spaces to become
// "Plan", and "- step" becomes a bullet line. A line left with no letter or digit, such as "---",
// becomes empty.
QString ActivityWork::plain(const QString &line)
{
    QString text = trimSpacesAndTabs(line);
    if (text.startsWith(QStringLiteral("- ")) || text.startsWith(QStringLiteral("* "))) {
        text = QStringLiteral("• ") + text.mid(2);
    } else {
        qsizetype drop = 0;
        // Markers are dropped only from the start of a line that is not a bullet; the same
        // characters later in the text stay.
        while (drop < text.size() && QStringLiteral("#>=~|").contains(text.at(drop)))
            ++drop;
        text = text.mid(drop);
    }
    text.remove(QStringLiteral("**"));
    text.remove(QStringLiteral("__"));
    text.remove(u'`');
    text = trimSpacesAndTabs(text);
    return hasLetterOrDigit(text) ? text : QString();
}

std::optional<ActivityWork::Headline> ActivityWork::thought(const QString &text)
{
    // The headline is the first line that survives plain. Every later line also goes through
    // plain, so blank or symbol-only lines become empty lines inside rest before the final trim.
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = plain(lines.at(i));
        if (line.isEmpty())
            continue;
        QStringList rest;
        for (qsizetype j = i + 1; j < lines.size(); ++j)
            rest.append(plain(lines.at(j)));
        return Headline{std::move(line), rest.join(u'\n').trimmed()};
    }
    return std::nullopt;
}

std::optional<ActivityWork> ActivityWork::make(const QList<ReadingRound::Step> &steps)
{
    if (steps.isEmpty())
        return std::nullopt;
    ActivityWork work;
    for (const ReadingRound::Step &step : steps) {
        if (step.isThinking()) {
            if (const auto headline = thought(step.asThinking().text))
                work.entries.append(Entry{Thought{step.id(), headline->line, headline->rest}});
        } else if (step.isTool()) {
            work.entries.append(Entry{Call{step.asTool(), ToolActivity(step.asTool())}});
        }
    }
    // Steps that hold neither a thought with a headline nor a tool call, for example only updates,
    // yield no work.
    if (work.entries.isEmpty())
        return std::nullopt;
    // The id comes from the first step even when that step added no entry, so it stays the same as
    // more steps arrive.
    work.id = QStringLiteral("work-") + steps.first().id();

    QList<const ToolActivity *> calls;
    // These pointers point into work.entries and are used only before work is returned, while that
    // list is no longer changed.
    for (const Entry &entry : work.entries)
        if (!entry.isThought())
            calls.append(&entry.asCall().activity);
    work.failed =
        int(std::count_if(calls.cbegin(), calls.cend(), [](const ToolActivity *c) { return c->failed; }));
    QList<const ToolActivity *> visible;
    for (const ToolActivity *call : calls)
        if (!call->isBookkeeping())
            visible.append(call);

    // One visible call titles the work by itself. If only bookkeeping calls are present, a plan
    // call is used when there is one, else the first call. Thoughts alone use the first headline
    // cut to 160 characters, and two or more visible calls get the summary.
    if (visible.size() == 1) {
        work.title = visible.first()->title();
        work.symbol = visible.first()->symbol();
    } else if (visible.isEmpty() && !calls.isEmpty()) {
        const auto plan = std::find_if(calls.cbegin(), calls.cend(),
                                       [](const ToolActivity *c) { return c->kind == Kind::plan; });
        const ToolActivity *chosen = plan != calls.cend() ? *plan : calls.first();
        work.title = chosen->title();
        work.symbol = chosen->symbol();
    } else if (calls.isEmpty()) {
        // With no calls, every entry is a thought, so the first entry can be read as one.
        work.title = ToolActivity::firstCharacters(work.entries.first().asThought().line, 160);
        work.symbol = QStringLiteral("sparkle");
    } else {
        summarise(visible, work.title, work.symbol);
    }
    return work;
}

QString ActivitySegment::id() const
{
    // The update- prefix keeps update ids apart from work ids, which start with work-.
    return isUpdate() ? QStringLiteral("update-") + asUpdate().stableID() : asWork().id;
}

// Each update closes the stretch before it: that stretch's work, if any, comes first, then the
// update on its own. Example: think, read, update, run gives work, update, work; two updates in a
// row leave no empty work between them.
QList<ActivitySegment> ActivitySegment::segments(const QList<ReadingRound::Step> &steps)
{
    QList<ActivitySegment> result;
    QList<ReadingRound::Step> pending;
    for (const ReadingRound::Step &step : steps) {
        if (!step.isUpdate()) {
            pending.append(step);
            continue;
        }
        if (auto work = ActivityWork::make(pending))
            result.append(ActivitySegment{std::move(*work)});
        result.append(ActivitySegment{step.asUpdate()});
        pending.clear();
    }
    // Steps after the last update form the trailing work.
    if (auto work = ActivityWork::make(pending))
        result.append(ActivitySegment{std::move(*work)});
    return result;
}
