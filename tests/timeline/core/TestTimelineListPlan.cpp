/*
 * Checks TimelineListPlan's pure helpers. entries lays out list entries from timeline rows, a
 * cards flag and a leading flag. jumpTarget finds the row a round jump lands on. resyncKey decides
 * which tail snapshot changes force a resync. sizes turns a scale and a ReadingSize step into font
 * sizes. Each case builds its inputs from the row, rows and job helpers and compares the result
 * directly.
 */
#include "timeline/core/TimelineListPlan.h"

#include <QTest>

namespace testtimelinelistplan {

using Entry = TimelineListPlan::Entry;
using Kind = Entry::Kind;

namespace {
// Builds a row with only an id and an optional round. Rows with no round stand for rows outside
// any round.
ChatTimelineRow row(const QString &id, std::optional<QString> round = std::nullopt)
{
    ChatTimelineRow r;
    r.id = id;
    r.roundID = std::move(round);
    return r;
}
// Index 0 and index 5 have no round. Rows 1 and 2 belong to r1, and rows 3 and 4 belong to r2.
QList<ChatTimelineRow> rows()
{
    return {row(u"tail-cards"_qs),        row(u"r1-divider"_qs, u"r1"_qs), row(u"r1-user"_qs, u"r1"_qs),
            row(u"r2-user"_qs, u"r2"_qs), row(u"r2-prose-0"_qs, u"r2"_qs), row(u"tail-status"_qs)};
}
// The log has three characters, so the resync cases can swap it for another three-character text
// or lengthen it.
Job job()
{
    Job j;
    j.id = u"j1"_qs;
    j.status = u"exited"_qs;
    j.startedAt = u"2026-03-01T10:00:00Z"_qs;
    j.log = u"abc"_qs;
    return j;
}
} // namespace

class TestTimelineListPlan : public QObject
{
    Q_OBJECT
private slots:
    void entries_data()
    {
        QTest::addColumn<QList<ChatTimelineRow>>("input");
        QTest::addColumn<bool>("cards");
        QTest::addColumn<bool>("lead");
        QTest::addColumn<QList<Entry>>("expected");
        // The body holds only indices 1 to 4, because the roundless first and last rows never
        // become row entries. Every layout ends with tail then anchor. cards decides whether a
        // tailCards entry exists at all, and lead puts it first instead of just before the tail.
        const QList<Entry> body{{Kind::row, 1}, {Kind::row, 2}, {Kind::row, 3}, {Kind::row, 4}};
        const Entry tail{Kind::tail, -1};
        const Entry anchor{Kind::anchor, -1};
        const Entry cards{Kind::tailCards, -1};
        QTest::newRow("leading cards")
            << rows() << true << true << (QList<Entry>{cards} + body + QList{tail, anchor});
        QTest::newRow("trailing cards") << rows() << true << false << (body + QList{cards, tail, anchor});
        QTest::newRow("no cards despite the builder's row")
            << rows() << false << false << (body + QList{tail, anchor});
        // Empty input still yields tail and anchor. lead has no effect because cards is false.
        QTest::newRow("no rows") << QList<ChatTimelineRow>{} << false << true << QList{tail, anchor};
    }
    void entries()
    {
        QFETCH(QList<ChatTimelineRow>, input);
        QFETCH(bool, cards);
        QFETCH(bool, lead);
        QFETCH(QList<Entry>, expected);
        QCOMPARE(TimelineListPlan::entries(input, cards, lead), expected);
    }

    void jumpLandsOnTheRoundsFirstRow()
    {
        // The target is the first row in list order whose round matches, so r1 lands on its
        // divider, not its user row. An unknown round gives nullopt.
        QCOMPARE(TimelineListPlan::jumpTarget(rows(), u"r2"_qs), std::optional<QString>(u"r2-user"_qs));
        QCOMPARE(TimelineListPlan::jumpTarget(rows(), u"r1"_qs), std::optional<QString>(u"r1-divider"_qs));
        QCOMPARE(TimelineListPlan::jumpTarget(rows(), u"gone"_qs), std::nullopt);
    }

    // Changes of what the tail shows change the key; a growing live reply,
    // new approvals or another log text of equal length do not.
    void resyncKey_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("resyncs");
        QTest::newRow("live reply") << u"liveReply"_qs << false;
        QTest::newRow("revision") << u"revision"_qs << false;
        QTest::newRow("log text, same length") << u"logText"_qs << false;
        QTest::newRow("log grows") << u"logGrows"_qs << true;
        QTest::newRow("end time arrives") << u"endedAt"_qs << true;
        QTest::newRow("exit code arrives") << u"exitCode"_qs << true;
        QTest::newRow("error code") << u"errorCode"_qs << true;
        QTest::newRow("start time") << u"startedAt"_qs << true;
        QTest::newRow("status") << u"status"_qs << true;
        QTest::newRow("job disappears") << u"noJob"_qs << true;
        QTest::newRow("progress step") << u"progress"_qs << true;
        QTest::newRow("agent name") << u"agent"_qs << true;
        QTest::newRow("error appears") << u"error"_qs << true;
        QTest::newRow("health") << u"health"_qs << true;
    }
    void resyncKey()
    {
        QFETCH(QString, change);
        QFETCH(bool, resyncs);
        // Before has a job and an empty progress, so the progress and job-removal cases have
        // something to change.
        ConversationTailStatusSnapshot before;
        before.visibleJob = job();
        before.progress = RunProgress{};
        ConversationTailStatusSnapshot after = before;
        // A reference into after's copy, so each edit below leaves before untouched.
        Job &j = *after.visibleJob;
        if (change == u"liveReply")
            j.liveReply = Job::LiveReply{};
        else if (change == u"revision")
            j.revision = 7;
        else if (change == u"logText")
            j.log = u"xyz"_qs;
        else if (change == u"logGrows")
            j.log += u"d"_qs;
        else if (change == u"endedAt")
            j.endedAt = u"2026-03-01T10:02:00Z"_qs;
        else if (change == u"exitCode")
            j.exitCode = 0;
        else if (change == u"errorCode")
            j.errorCode = u"E1"_qs;
        else if (change == u"startedAt")
            j.startedAt = u"2026-03-01T10:00:01Z"_qs;
        else if (change == u"status")
            j.status = u"error"_qs;
        else if (change == u"noJob")
            after.visibleJob.reset();
        else if (change == u"progress")
            after.progress->step = u"reading"_qs;
        else if (change == u"agent")
            after.agentName = u"Codex"_qs;
        else if (change == u"error")
            after.missingTranscriptError = u"offline"_qs;
        else if (change == u"health")
            after.streamingHealth = ConversationStreamingState::Health::stalled;
        // The two snapshots differ by at most one field, so the comparison isolates whether that
        // field feeds the key.
        QCOMPARE(TimelineListPlan::resyncKey(after) != TimelineListPlan::resyncKey(before), resyncs);
    }

    void sizes_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<ReadingSize>("step");
        QTest::addColumn<double>("size");
        QTest::addColumn<double>("baseSize");
        QTest::addColumn<double>("heading1");
        QTest::addColumn<double>("heading3");
        // At scale 1 the standard step gives a size and base of 16, heading 1 at 18.5 and heading
        // 3 at 16.
        QTest::newRow("standard") << 1.0 << ReadingSize::standard << 16.0 << 16.0 << 18.5 << 16.0;
        // At half scale the base follows the scale (16 × 0.5 = 8), but the size stays at 11 and
        // both headings at 12.
        QTest::newRow("tiny scale keeps the floors")
            << 0.5 << ReadingSize::standard << 11.0 << 8.0 << 12.0 << 12.0;
    }
    void sizes()
    {
        QFETCH(double, scale);
        QFETCH(ReadingSize, step);
        QFETCH(double, size);
        QFETCH(double, baseSize);
        QFETCH(double, heading1);
        QFETCH(double, heading3);
        const TimelineListPlan::Sizes s = TimelineListPlan::sizes(scale, step);
        QCOMPARE(s.size, size);
        QCOMPARE(s.baseSize, baseSize);
        QCOMPARE(s.headingSize(1), heading1);
        QCOMPARE(s.headingSize(3), heading3);
    }

    void theSizeStepAppliesToProseButNotTables()
    {
        // The large step must add a positive amount, or the comparisons below could pass without
        // the step doing anything.
        const int delta = readingsize::delta(ReadingSize::large);
        QVERIFY(delta > 0);
        const TimelineListPlan::Sizes s = TimelineListPlan::sizes(1.0, ReadingSize::large);
        // The size and headings gain the delta while baseSize stays 16, so anything sized from
        // baseSize ignores the step. Heading 2 is 17 before the delta is added.
        QCOMPARE(s.size, 16.0 + delta);
        QCOMPARE(s.baseSize, 16.0);
        QCOMPARE(s.headingSize(2), 17.0 + delta);
    }
};

} // namespace testtimelinelistplan

QTEST_GUILESS_MAIN(testtimelinelistplan::TestTimelineListPlan)
#include "TestTimelineListPlan.moc"
