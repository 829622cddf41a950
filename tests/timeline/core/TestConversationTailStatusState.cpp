/*
 * Tests that ConversationTailStatusState turns each sync of a snapshot into change signals only
 * for what differs. The visible job is compared by a signature over some of its fields, so a
 * data-driven test lists which edits replace the stored job and which keep the earlier copy. The
 * other fields are compared one by one by value. Spies connects to all ten change signals so each
 * test can also check that nothing else fired.
 */
#include "timeline/core/ConversationTailStatusState.h"

#include <QSignalSpy>
#include <QTest>

namespace testconversationtailstatusstate {

using Health = ConversationStreamingState::Health;

namespace {
// A running job with an id, start time and one log line, the base that each job test edits.
Job job()
{
    Job j;
    j.id = u"j1"_qs;
    j.status = u"running"_qs;
    j.startedAt = u"2026-03-01T10:00:00Z"_qs;
    j.log = u"line\n"_qs;
    return j;
}

// Every change signal of the state, by name.
struct Spies
{
    explicit Spies(ConversationTailStatusState &s)
        : progress(&s, &ConversationTailStatusState::progressChanged),
          starting(&s, &ConversationTailStatusState::startingProgressChanged),
          job(&s, &ConversationTailStatusState::visibleJobChanged),
          running(&s, &ConversationTailStatusState::isRunningChanged),
          health(&s, &ConversationTailStatusState::streamingHealthChanged),
          retry(&s, &ConversationTailStatusState::canRetryChanged),
          lost(&s, &ConversationTailStatusState::lostRunningJobChanged),
          acceptance(&s, &ConversationTailStatusState::desktopAcceptanceEligibleChanged),
          error(&s, &ConversationTailStatusState::missingTranscriptErrorChanged),
          agent(&s, &ConversationTailStatusState::agentNameChanged)
    {}
    QSignalSpy progress, starting, job, running, health, retry, lost, acceptance, error, agent;
    // Sum over all ten spies, used to prove no signal fired beyond the ones checked.
    int total() const
    {
        return int(progress.count() + starting.count() + job.count() + running.count() + health.count() +
                   retry.count() + lost.count() + acceptance.count() + error.count() + agent.count());
    }
    void clear()
    {
        for (QSignalSpy *spy :
             {&progress, &starting, &job, &running, &health, &retry, &lost, &acceptance, &error, &agent})
            spy->clear();
    }
};
} // namespace

class TestConversationTailStatusState : public QObject
{
    Q_OBJECT

private slots:
    // A new state reports Claude, idle health, no job and a zero job signature.
    void freshStateNamesClaude()
    {
        ConversationTailStatusState state;
        QCOMPARE(state.agentName(), u"Claude"_qs);
        QCOMPARE(state.streamingHealth(), Health::idle);
        QVERIFY(!state.visibleJob());
        QCOMPARE(state.lastJobSignature(), quint64(0));
    }

    // Each row names one edit to the job and whether it must change the signature. Edits that
    // don't count leave the stored job as it was.
    void jobChangesThatCount_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("replaces");
        QTest::newRow("live reply grows") << u"liveReply"_qs << false;
        QTest::newRow("new approvals") << u"approvals"_qs << false;
        QTest::newRow("new revision") << u"revision"_qs << false;
        // "LINE\n" has the same length as "line\n", so a rewrite of the log that keeps its length
        // does not count.
        QTest::newRow("log text changes at equal length") << u"logSameLength"_qs << false;
        QTest::newRow("steerable, urls, retry, detail") << u"untracked"_qs << false;
        QTest::newRow("log grows") << u"logGrows"_qs << true;
        QTest::newRow("log grows by a multibyte character") << u"logMultibyte"_qs << true;
        QTest::newRow("status") << u"status"_qs << true;
        QTest::newRow("ended") << u"endedAt"_qs << true;
        QTest::newRow("exit code arrives after the status") << u"exitCode"_qs << true;
        QTest::newRow("error code") << u"errorCode"_qs << true;
        QTest::newRow("error") << u"error"_qs << true;
        QTest::newRow("started") << u"startedAt"_qs << true;
        // An explicit false still counts, so it differs from the job's starting value.
        QTest::newRow("stop requested") << u"stopRequested"_qs << true;
        QTest::newRow("settled") << u"reconciledAt"_qs << true;
        // An empty error string is told apart from no error at all.
        QTest::newRow("an empty error is not an absent one") << u"emptyError"_qs << true;
        QTest::newRow("no job") << u"none"_qs << true;
    }
    void jobChangesThatCount()
    {
        QFETCH(QString, change);
        QFETCH(bool, replaces);
        ConversationTailStatusState state;
        ConversationTailStatusSnapshot snapshot;
        snapshot.visibleJob = job();
        // The live reply starts as "a", so the final check can tell whether the state kept its
        // earlier copy.
        snapshot.visibleJob->liveReply = Job::LiveReply{u"r"_qs, u"a"_qs};
        state.sync(snapshot);
        // The spies attach after the first sync, so only signals from the second sync are counted.
        Spies spies(state);

        // A reference, so each edit below changes the snapshot's job in place.
        Job &j = *snapshot.visibleJob;
        if (change == u"liveReply")
            j.liveReply->text += u"bc"_qs;
        else if (change == u"approvals")
            j.approvals = QList<JobApproval>{JobApproval{}};
        else if (change == u"revision")
            j.revision = 7;
        else if (change == u"logSameLength")
            j.log = u"LINE\n"_qs;
        else if (change == u"untracked") {
            j.steerable = true;
            j.urls = QStringList{u"https://x"_qs};
            j.errorDetail = u"d"_qs;
            j.requestId = u"q"_qs;
        } else if (change == u"logGrows")
            j.log += u"more"_qs;
        else if (change == u"logMultibyte")
            j.log = u"line\u00e9"_qs; // same UTF-16 length, one more UTF-8 byte
        else if (change == u"status")
            j.status = u"exited"_qs;
        else if (change == u"endedAt")
            j.endedAt = u"2026-03-01T10:05:00Z"_qs;
        else if (change == u"exitCode")
            j.exitCode = 1;
        else if (change == u"errorCode")
            j.errorCode = u"E1"_qs;
        else if (change == u"error")
            j.error = u"boom"_qs;
        else if (change == u"startedAt")
            j.startedAt = u"2026-03-01T10:00:01Z"_qs;
        else if (change == u"stopRequested")
            j.stopRequested = false;
        else if (change == u"reconciledAt")
            j.reconciledAt = u"2026-03-01T10:06:00Z"_qs;
        else if (change == u"emptyError")
            j.error = QString();
        else if (change == u"none")
            snapshot.visibleJob.reset();
        state.sync(snapshot);
        QCOMPARE(spies.job.count(), replaces ? 1 : 0);
        // Only the job signal may fire, because no other field of the snapshot changed.
        QCOMPARE(spies.total(), spies.job.count());
        if (replaces)
            QCOMPARE(state.visibleJob().has_value(), snapshot.visibleJob.has_value());
        else
            QCOMPARE(state.visibleJob()->liveReply->text, u"a"_qs); // the earlier copy is kept
    }

    void noJobToJobAndBack()
    {
        ConversationTailStatusState state;
        Spies spies(state);
        ConversationTailStatusSnapshot snapshot;
        state.sync(snapshot); // no job: its signature differs from the initial 0
        QCOMPARE(spies.job.count(), 1);
        // A second sync without a job matches the stored signature, so nothing fires.
        state.sync(snapshot);
        QCOMPARE(spies.job.count(), 1);
        snapshot.visibleJob = job();
        state.sync(snapshot);
        QCOMPARE(spies.job.count(), 2);
        QCOMPARE(state.visibleJob()->id, u"j1"_qs);
        snapshot.visibleJob.reset();
        state.sync(snapshot);
        // Dropping the job is a change too, and the state ends with no job.
        QCOMPARE(spies.job.count(), 3);
        QVERIFY(!state.visibleJob());
    }

    void otherFieldsNotifyOnlyWhenTheyChange()
    {
        ConversationTailStatusState state;
        ConversationTailStatusSnapshot snapshot;
        // Synced once before the spies attach, so the test starts from settled values.
        state.sync(snapshot);
        Spies spies(state);
        state.sync(snapshot);
        QCOMPARE(spies.total(), 0);

        snapshot.progress = RunProgress::starting(u"step"_qs, QDateTime::fromSecsSinceEpoch(100));
        snapshot.startingProgress = RunProgress::starting(QDateTime::fromSecsSinceEpoch(50));
        snapshot.isRunning = true;
        snapshot.streamingHealth = Health::stalled;
        snapshot.canRetry = true;
        snapshot.lostRunningJob = true;
        snapshot.desktopAcceptanceEligible = true;
        snapshot.missingTranscriptError = u"offline"_qs;
        snapshot.agentName = u"Codex"_qs;
        state.sync(snapshot);
        for (QSignalSpy *spy : {&spies.progress, &spies.starting, &spies.running, &spies.health, &spies.retry,
                                &spies.lost, &spies.acceptance, &spies.error, &spies.agent})
            QCOMPARE(spy->count(), 1);
        // The job signal stays silent because visibleJob was never set.
        QCOMPARE(spies.job.count(), 0);
        QCOMPARE(state.progress(), snapshot.progress);
        QCOMPARE(state.agentName(), u"Codex"_qs);

        spies.clear();
        state.sync(snapshot); // equal values, field by field
        QCOMPARE(spies.total(), 0);

        // Changing exactly two fields fires exactly those two signals, and clearing progress
        // leaves it empty.
        snapshot.progress.reset();
        snapshot.missingTranscriptError = u"other"_qs;
        state.sync(snapshot);
        QCOMPARE(spies.progress.count(), 1);
        QVERIFY(!state.progress());
        QCOMPARE(spies.error.count(), 1);
        QCOMPARE(spies.total(), 2);
    }
};

} // namespace testconversationtailstatusstate

QTEST_GUILESS_MAIN(testconversationtailstatusstate::TestConversationTailStatusState)
#include "TestConversationTailStatusState.moc"
