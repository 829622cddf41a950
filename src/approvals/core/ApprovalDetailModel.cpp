/*
 * Decides how the detail of an approval without questions is shown, and prepares its parts. It
 * picks the presentation, builds diff lines with their counts and collapse footer, judges whether
 * a command is long and which ranges to mark, clips the preview, and formats the waiting time.
 * Every function here is pure over JobApproval data and strings.
 */
#include "approvals/core/ApprovalDetailModel.h"

#include "approvals/core/ApprovalTexts.h"
#include "runs/core/RunProgress.h"
#include "text/Localization.h"

#include <cmath>

namespace approvaldetail {
Presentation presentation(const JobApproval &approval)
{
    if (approval.patch)
        return Presentation::patch;
    if (approval.command)
        return Presentation::command;
    if (approval.edits && !approval.edits->isEmpty())
        return Presentation::edits;
    if (approval.content)
        return Presentation::content;
    if (approval.plan && !approval.plan->isEmpty())
        return Presentation::plan;
    if (approval.url)
        return Presentation::address;
    if (approval.fields && !approval.fields->isEmpty())
        return Presentation::fields;
    // An approval with a risk but none of the fields above shows nothing. Only one without a risk
    // falls through to the raw preview.
    if (approval.risk)
        return Presentation::nothing;
    return Presentation::preview;
}

QList<DiffLine> editLines(const QList<JobApproval::Edit> &edits)
{
    QList<DiffLine> lines;
    const auto add = [&lines](const QString &text, const QString &marker) {
        // Empty old or new text adds no lines, so a pure insertion yields only "+" lines. Text
        // ending in a newline adds a trailing empty line.
        if (text.isEmpty())
            return;
        for (const QString &piece : text.split(u'\n'))
            lines.append({marker, piece});
    };
    for (const JobApproval::Edit &edit : edits) {
        add(edit.old, QStringLiteral("-"));
        add(edit.replacement, QStringLiteral("+"));
    }
    return lines;
}

QList<DiffLine> contentLines(const QString &content)
{
    QList<DiffLine> lines;
    for (const QString &piece : content.split(u'\n'))
        lines.append({QStringLiteral("+"), piece});
    return lines;
}

std::optional<QString> diffTitle(const JobApproval &approval)
{
    if (!approval.path)
        return std::nullopt;
    return approvaltexts::lastComponent(*approval.path);
}

DiffCounts counts(const QList<DiffLine> &lines)
{
    DiffCounts out;
    // Any marker other than "-" counts as added.
    for (const DiffLine &line : lines)
        (line.marker == u"-" ? out.removed : out.added) += 1;
    return out;
}

std::optional<QString> diffFooter(qsizetype lineCount, bool expanded, int collapsed)
{
    // For example, 20 lines with 12 collapsed gives a footer for 8 hidden lines.
    if (lineCount <= collapsed)
        return std::nullopt;
    return expanded ? L("收起") : L("再显示 {0} 行", lineCount - collapsed);
}

bool commandIsLong(const QString &command)
{
    // Lines are newlines plus one, so 8 newlines make 9 lines, which is long.
    return command.size() > commandLongCharacters || command.count(u'\n') + 1 > commandCollapsedLines;
}

QList<QPair<qsizetype, qsizetype>> highlightRanges(const QString &command, const QStringList &highlights)
{
    QList<QPair<qsizetype, qsizetype>> ranges;
    for (const QString &highlight : highlights) {
        if (highlight.isEmpty())
            continue;
        qsizetype from = 0;
        while (from < command.size()) {
            const qsizetype found = command.indexOf(highlight, from, Qt::CaseSensitive);
            if (found < 0)
                break;
            ranges.append({found, highlight.size()});
            // Each search resumes after the previous match, so matches never overlap: "aa" in
            // "aaa" is found once, at 0. Ranges from different highlights may overlap, and they
            // are not sorted.
            from = found + highlight.size();
        }
    }
    return ranges;
}

QString previewText(const QString &preview)
{
    // left() counts UTF-16 units, so a surrogate pair can be cut at the boundary.
    return preview.left(previewCharacters);
}

QString clock(double seconds)
{
    return RunProgress::clock(seconds);
}

QString elapsedText(double seconds)
{
    return L("已等待 ") + clock(seconds);
}
} // namespace approvaldetail
