/*
 * Builds the fixed acceptance evidence that the demo engine reports for a finished round, and
 * serves the one diff that evidence names. acceptanceCard reads only the job's status: a round
 * that exited gets a full card naming kChangedFile, and any other status gets an empty unverified
 * card. acceptanceDiff answers only for the same exited rounds and the same file, so the file the
 * card lists can be opened and no other can.
 */
#include "DemoEngine.h"

#include <QJsonArray>

// The evidence the demo engine reports for a round it finished: the same
// every time, with a command that passed, one that failed, a changed file
// with a diff and a produced file, so that a first run shows a whole card.
namespace {
// The one file the full card lists as changed. acceptanceDiff compares a requested path against it
// exactly, which keeps the card and the diff in step.
const QString kChangedFile = QStringLiteral("README.md");
const QString kDeliverable = QStringLiteral("demo-summary.md");

// The hunk counts agree with the card. The old side holds 4 lines (three context, one removed) and
// the new side 6 (three context, three added), which matches the card's added 3 and removed 1 for
// this file.
QString diffText()
{
    return QStringLiteral("--- a/README.md\n"
                          "+++ b/README.md\n"
                          "@@ -1,4 +1,6 @@\n"
                          " # Project\n"
                          "-Early notes.\n"
                          "+Notes written by the demo engine.\n"
                          "+\n"
                          "+See demo-summary.md for what changed.\n"
                          " \n"
                          " ## Usage\n"
                          "\\ No newline at end of file");
}
} // namespace

namespace DemoEngine {
QJsonObject acceptanceCard(const QJsonObject &job)
{
    const QString status = job.value(QStringLiteral("status")).toString();
    // Only the exact status "exited" counts as finished. A missing status reads as an empty string
    // and also lands here, with that status echoed as the outcome.
    if (status != u"exited") {
        // A round that failed or was stopped leaves no evidence beyond its word.
        return QJsonObject{
            {QStringLiteral("verdict"), QStringLiteral("unverified")},
            {QStringLiteral("outcome"), status},
            {QStringLiteral("changes"),
             QJsonObject{{QStringLiteral("files"), QJsonArray()}, {QStringLiteral("truncated"), false}}},
            {QStringLiteral("commands"), QJsonArray()},
            {QStringLiteral("deliverables"), QJsonArray()},
            {QStringLiteral("missing"),
             QJsonArray{QStringLiteral("no_changes"), QStringLiteral("no_checks")}},
        };
    }
    const QJsonObject changed{{QStringLiteral("path"), kChangedFile},
                              {QStringLiteral("kind"), QStringLiteral("modified")},
                              {QStringLiteral("confirmed"), true},
                              {QStringLiteral("added"), 3},
                              {QStringLiteral("removed"), 1}};
    // The numbers are fixed: two of three plan items done with one left open, and one command
    // exiting 0 beside one exiting 2, so the card shows both a passed and a failed check.
    return QJsonObject{
        {QStringLiteral("verdict"), QStringLiteral("partial")},
        {QStringLiteral("outcome"), QStringLiteral("done")},
        {QStringLiteral("plan"),
         QJsonObject{{QStringLiteral("done"), 2},
                     {QStringLiteral("total"), 3},
                     {QStringLiteral("open"), QJsonArray{QStringLiteral("Fix the lint warning")}}}},
        {QStringLiteral("changes"), QJsonObject{{QStringLiteral("files"), QJsonArray{changed}},
                                                {QStringLiteral("truncated"), false},
                                                {QStringLiteral("shared"), QJsonArray()}}},
        {QStringLiteral("git"), QJsonObject{{QStringLiteral("branch"), QStringLiteral("main")},
                                            {QStringLiteral("commits"), QJsonArray()},
                                            {QStringLiteral("uncommitted"), 1}}},
        {QStringLiteral("commands"),
         QJsonArray{
             QJsonObject{{QStringLiteral("label"), QStringLiteral("make test")}, {QStringLiteral("exit"), 0}},
             QJsonObject{{QStringLiteral("label"), QStringLiteral("make lint")},
                         {QStringLiteral("exit"), 2}}}},
        {QStringLiteral("deliverables"),
         QJsonArray{QJsonObject{{QStringLiteral("path"), kDeliverable},
                                {QStringLiteral("kind"), QStringLiteral("document")},
                                {QStringLiteral("source"), QStringLiteral("agent")},
                                {QStringLiteral("bytes"), 2048}}}},
        {QStringLiteral("missing"), QJsonArray{QStringLiteral("no_commit"), QStringLiteral("tests_failed")}},
    };
}

std::optional<QJsonObject> acceptanceDiff(const QJsonObject &job, const QString &path)
{
    // Both conditions must hold. A round that did not exit, or any path other than README.md,
    // yields nothing.
    if (job.value(QStringLiteral("status")).toString() != u"exited" || path != kChangedFile)
        return std::nullopt;
    return QJsonObject{{QStringLiteral("path"), kChangedFile}, {QStringLiteral("text"), diffText()}};
}
} // namespace DemoEngine
