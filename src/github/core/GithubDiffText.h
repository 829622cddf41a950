#pragma once

#include <QList>
#include <QString>

// How a unified diff is cut into one section per file and coloured: the
// decisions of the diff sheet, without widgets.
namespace githubdiff {
// At most this many characters (as a reader counts them, not bytes or code
// units) of a diff are shown; the rest is left to the repository's own site.
inline constexpr qsizetype displayLimit = 200000;

struct Section
{
    QString title;
    QString text; // the file's part after "diff --git ", header line included
    bool operator==(const Section &) const = default;
};

// The first `displayLimit` characters.
QString shownPrefix(const QString &text);
// Whether the text is longer than what is shown.
bool exceedsLimit(const QString &text);
// The shown prefix cut at every line that starts "diff --git ". Text before
// the first header is a section of its own; empty pieces are skipped. A
// section is titled by its "+++ b/" path, else its "--- a/" path (a deleted
// file), else its first line.
QList<Section> sections(const QString &text);

enum class RunKind
{
    plain,
    added,
    removed
};
struct Run
{
    QString text;
    RunKind kind = RunKind::plain;
    bool operator==(const Run &) const = default;
};
// Consecutive lines of one kind form one run. Lines count as added or
// removed only after the first "@@" line, so the "--- a/" and "+++ b/"
// header lines stay plain. Every line keeps a line feed after it.
QList<Run> runs(const QString &patch);
} // namespace githubdiff
