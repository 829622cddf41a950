#pragma once

#include "model/JobApproval.h"
#include "ui-kit/core/InkTokens.h"

#include <QSet>
#include <QString>
#include <QStringList>

// The decisions of the preview of a patch that an approval asks to apply.
namespace approvalpatch {
constexpr int kCollapsed = 12;   // lines a file shows until it is expanded
constexpr int kScrollAbove = 40; // more shown lines than this sit in a scroll view
constexpr int kScrollHeight = 420;

// The notes about what the preview cannot show, in order.
QStringList gaps(const JobApproval::Patch &patch);

struct Badge
{
    QString text;
    InkRole color;
};
// "改名" for a move, "新建", "删除", else "修改"; danger for a deletion.
Badge badge(const JobApproval::Patch::File &file);
// The counts passed to the line-count label: a removal of 0 shows no count.
std::pair<std::optional<qint64>, std::optional<qint64>> counts(const JobApproval::Patch::File &file);
bool showsCounts(const JobApproval::Patch::File &file);
QStringList fileNotes(const JobApproval::Patch::File &file);
QStringList diffLines(const JobApproval::Patch::File &file);
// The lines shown for a file at `index`, expanded or not.
QStringList shownLines(const JobApproval::Patch::File &file, bool expanded);
// The expand button's title, or none when all lines fit.
std::optional<QString> toggleTitle(const JobApproval::Patch::File &file, bool expanded);
} // namespace approvalpatch
