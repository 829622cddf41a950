#pragma once

#include "model/AcceptanceEvidence.h"
#include "ui-kit/core/InkTokens.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The decisions of the acceptance card, its file rows and the marked diff
// lines, pure so that they are tested without widgets.
namespace acceptancecard {
struct Verdict
{
    QString symbol;
    QString text;
    bool operator==(const Verdict &) const = default;
};
// Exact, case-sensitive: "verified", "partial" (two wordings), anything else.
Verdict verdict(const AcceptanceCard &card);
// The text of a missing-evidence code; an unknown code verbatim.
QString missingText(const QString &code);
// The text of an attribution code; "other_files" counts `others` (0 when absent).
QString attributionText(const QString &code, const std::optional<qint64> &others);
// The lines under the changed files: the counting note when there is git
// evidence, then the attribution heading and one "· " line per code.
QStringList attributionLines(const AcceptanceCard &card);
// "✓ 3  ✗ 1  … 0".
QString checksText(const AcceptanceCard::Checks &checks);
// "PR #12".
QString pullHeader(qint64 number);
// The pull request's page, only for an http or https address with a host.
std::optional<QUrl> pullLink(const QString &url);
// The lines of the commits section after the commits.
QStringList commitNotes(const AcceptanceCard::Git &git);
QString shortSha(const QString &sha);
// A changed file opens its diff when it has line counts and a relative path.
bool opensDiff(const AcceptanceCard::File &file);
// The last path component, the suffix of row identifiers.
QString lastComponent(const QString &path);
QString byteCount(qint64 bytes);
} // namespace acceptancecard

namespace acceptancefile {
enum class Trailing
{
    binary,
    counts,
    unseen,
    none
};
// Binary first, then line counts, then "not seen in git" for an unconfirmed file.
Trailing trailing(const AcceptanceCard::File &file);
// "原名：" and the former path, for a moved file.
std::optional<QString> movedLine(const AcceptanceCard::File &file);
} // namespace acceptancefile

namespace acceptancediff {
// The diff text split at every line feed; an empty last element stays.
QStringList lines(const QString &text);
// The notes under the lines: how many lines were left out, cut long lines.
QStringList notes(const AcceptanceDiff &diff);
} // namespace acceptancediff

namespace markedlines {
struct Mark
{
    QString text;                      // a single space for an empty line
    InkRole color;                     // by the first character
    std::optional<InkRole> background; // only "-" and "+"
};
Mark mark(const QString &line, bool coloured);
} // namespace markedlines
