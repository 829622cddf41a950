#pragma once

#include "model/JobApproval.h"

#include <QList>
#include <QPair>
#include <QString>

// What the detail of an approval without questions shows, without widgets.
namespace approvaldetail {
enum class Presentation
{
    patch,
    command,
    edits,
    content,
    plan,
    address,
    fields,
    nothing,
    preview
};

struct DiffLine
{
    QString marker; // "-" removed, anything else added
    QString text;
    bool operator==(const DiffLine &) const = default;
};

inline constexpr int diffCollapsed = 12;
inline constexpr int commandCollapsedLines = 8;
inline constexpr int commandLongCharacters = 360;
inline constexpr int previewCharacters = 700;

// The first presentation whose condition holds.
Presentation presentation(const JobApproval &approval);
// Every edit's old lines as removals, then its new lines as additions.
QList<DiffLine> editLines(const QList<JobApproval::Edit> &edits);
// Every piece of the content as an addition (an empty content: one line).
QList<DiffLine> contentLines(const QString &content);
// The title of a diff: the path's last component, none without a path.
std::optional<QString> diffTitle(const JobApproval &approval);

struct DiffCounts
{
    qint64 added = 0;
    qint64 removed = 0;
};
DiffCounts counts(const QList<DiffLine> &lines);
// The footer: none when everything fits collapsed; "收起" when expanded,
// else the number of hidden lines.
std::optional<QString> diffFooter(qsizetype lineCount, bool expanded, int collapsed = diffCollapsed);

// More than 360 characters, or else more than 8 lines.
bool commandIsLong(const QString &command);
// The ranges of the command to mark: every literal, case-sensitive
// occurrence of each non-empty highlight, searched on from the end of the
// previous find. (start, length) in UTF-16 units of the command.
QList<QPair<qsizetype, qsizetype>> highlightRanges(const QString &command, const QStringList &highlights);
// The first 700 characters of the raw request.
QString previewText(const QString &preview);

// Elapsed seconds as clock text, the run progress display's own.
QString clock(double seconds);
// "已等待 " and the clock.
QString elapsedText(double seconds);
} // namespace approvaldetail
