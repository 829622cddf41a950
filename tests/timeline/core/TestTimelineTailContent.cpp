/*
 * Checks TailStatusContent::decide, which reads a ConversationTailStatusState and chooses what the
 * conversation tail shows. It covers the turn kind, whether an outcome can be dismissed, whether
 * the acceptance button appears and which job it names, the stall warning and the error line. Each
 * case fills a ConversationTailStatusSnapshot, syncs it into a fresh state and then decides.
 * jobDuration is checked on its own.
 */
#include "timeline/core/TailStatusContent.h"
#include "timeline/core/ConversationTailStatusState.h"

#include <QTest>

namespace testtimelinetailcontent {

using Turn = TailStatusContent::Turn;
using Health = ConversationStreamingState::Health;

namespace {
// Start and end are 90 seconds apart, which durationNeedsBothTimes relies on. The exit code stays
// unset unless given.
Job job(const QString &status, std::optional<qint64> exitCode = std::nullopt)
{
    Job j;
    j.id = u"j1"_qs;
    j.status = status;
    j.startedAt = u"2026-03-01T10:00:00Z"_qs;
    j.endedAt = u"2026-03-01T10:01:30Z"_qs;
    j.exitCode = exitCode;
    return j;
}
} // namespace

class TestTimelineTailContent : public QObject
{
    Q_OBJECT
private slots:
    // Which turn status shows, with the outcome's dismiss and the acceptance
    // button, for the jobs the host reports.
    void precedence_data()
    {
        QTest::addColumn<bool>("progress");
        QTest::addColumn<bool>("starting");
        QTest::addColumn<std::optional<Job>>("visible");
        QTest::addColumn<bool>("eligible");
        QTest::addColumn<bool>("lost");
        QTest::addColumn<Turn>("turn");
        QTest::addColumn<bool>("dismissable");
        QTest::addColumn<bool>("acceptance");

        const std::optional<Job> none;
        // Running progress outranks starting progress, which outranks a visible job. Here eligible
        // and lost are both true, yet neither acceptance nor a lost-job turn appears.
        QTest::newRow("progress wins over a job") << true << false << std::optional(job(u"exited"_qs, 0))
                                                  << true << true << Turn::progress << false << false;
        QTest::newRow("starting progress when no progress")
            << false << true << std::optional(job(u"exited"_qs, 0)) << false << false << Turn::progress
            << false << false;
        // A finished job with exit 0 is an outcome the user can dismiss, with the acceptance
        // button.
        QTest::newRow("finished job") << false << false << std::optional(job(u"exited"_qs, 0)) << false
                                      << false << Turn::outcome << true << true;
        // A running job shows as an outcome, but cannot be dismissed and has no button.
        QTest::newRow("running job, no dismiss, no acceptance")
            << false << false << std::optional(job(u"running"_qs)) << false << false << Turn::outcome << false
            << false;
        // An error status, or an exit with a non-zero code, becomes a failure card. It is not
        // dismissable but still offers acceptance.
        QTest::newRow("real failure is a card") << false << false << std::optional(job(u"error"_qs)) << false
                                                << false << Turn::failureCard << false << true;
        QTest::newRow("non-zero exit is a card") << false << false << std::optional(job(u"exited"_qs, 2))
                                                 << false << false << Turn::failureCard << false << true;
        // A stopped job counts as an ordinary outcome, not a failure.
        QTest::newRow("interrupted is an outcome") << false << false << std::optional(job(u"stopped"_qs))
                                                   << false << false << Turn::outcome << true << true;
        Job unsettled = job(u"uncertain"_qs, 1);
        // An uncertain job is an outcome even with exit code 1. It becomes dismissable only once
        // reconciledAt is set, and it never offers acceptance.
        QTest::newRow("uncertain, unsettled") << false << false << std::optional(unsettled) << false << false
                                              << Turn::outcome << false << false;
        Job settled = unsettled;
        settled.reconciledAt = u"2026-03-01T10:05:00Z"_qs;
        QTest::newRow("uncertain, settled")
            << false << false << std::optional(settled) << false << false << Turn::outcome << true << false;
        // With no job, eligible plus lost gives the button alone. Lost alone shows the lost-job
        // turn, and neither flag shows nothing.
        QTest::newRow("no job, eligible and lost: acceptance only")
            << false << false << none << true << true << Turn::acceptanceOnly << false << true;
        QTest::newRow("no job, lost")
            << false << false << none << false << true << Turn::lostJob << false << false;
        QTest::newRow("nothing") << false << false << none << false << false << Turn::none << false << false;
    }
    void precedence()
    {
        QFETCH(bool, progress);
        QFETCH(bool, starting);
        QFETCH(std::optional<Job>, visible);
        QFETCH(bool, eligible);
        QFETCH(bool, lost);
        QFETCH(Turn, turn);
        QFETCH(bool, dismissable);
        QFETCH(bool, acceptance);

        ConversationTailStatusSnapshot s;
        RunProgress running;
        running.step = u"running"_qs;
        RunProgress sent;
        sent.step = u"sent"_qs;
        if (progress)
            s.progress = running;
        if (starting)
            s.startingProgress = sent;
        s.visibleJob = visible;
        s.desktopAcceptanceEligible = eligible;
        s.lostRunningJob = lost;
        ConversationTailStatusState state;
        // decide reads only the state, so the snapshot has to be synced in first.
        state.sync(s);

        const TailStatusContent c = TailStatusContent::decide(state);
        QCOMPARE(c.turn, turn);
        QCOMPARE(c.outcomeDismissable, dismissable);
        QCOMPARE(c.acceptanceButton, acceptance);
        if (turn == Turn::progress)
            QCOMPARE(c.progress, progress ? running : sent);
        // The button names the job below an outcome, and nothing when alone.
        QCOMPARE(c.acceptanceJobID.has_value(), acceptance && turn != Turn::acceptanceOnly);
    }

    void stallWarningOnlyWhileRunning_data()
    {
        QTest::addColumn<Health>("health");
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("warns");
        QTest::newRow("stalled and running") << Health::stalled << true << true;
        QTest::newRow("stalled, job ended") << Health::stalled << false << false;
        QTest::newRow("healthy") << Health::idle << true << false;
    }
    void stallWarningOnlyWhileRunning()
    {
        QFETCH(Health, health);
        QFETCH(bool, running);
        QFETCH(bool, warns);
        ConversationTailStatusSnapshot s;
        // The stall warning needs both stalled health and a running job. Idle health never warns.
        s.streamingHealth = health;
        s.isRunning = running;
        s.missingTranscriptError = u"offline"_qs;
        ConversationTailStatusState state;
        state.sync(s);
        const TailStatusContent c = TailStatusContent::decide(state);
        QCOMPARE(c.stallWarning, warns);
        // The error line shows in every case, whatever the warning does.
        QCOMPARE(c.errorLine, std::optional<QString>(u"offline"_qs)); // with whatever else shows
    }

    void durationNeedsBothTimes()
    {
        Job j = job(u"exited"_qs, 0);
        // The fixture times are 90 seconds apart, so the duration is 90. An unparseable or missing
        // end time gives nullopt instead.
        QCOMPARE(TailStatusContent::jobDuration(j), std::optional(RunProgress::duration(90)));
        j.endedAt = u"not a time"_qs;
        QCOMPARE(TailStatusContent::jobDuration(j), std::nullopt);
        j.endedAt.reset();
        QCOMPARE(TailStatusContent::jobDuration(j), std::nullopt);
    }
};

} // namespace testtimelinetailcontent

QTEST_GUILESS_MAIN(testtimelinetailcontent::TestTimelineTailContent)
#include "TestTimelineTailContent.moc"
