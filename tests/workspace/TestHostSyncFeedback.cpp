/*
 * Drives a HostSyncFeedback through scripted runs of begin, failure, cancellation and finish
 * calls. Each run checks the feedback line it ends on and the shared PulseFeedbackCoordinator's
 * count of consecutive connection failures. Each data row is a list of Steps replayed in order
 * against a fresh feedback object, after the shared counter is brought back to zero, because it
 * outlives rows. Two further tests check that only a plain finish reports success to the
 * coordinator, and that repeating the same message emits messageChanged once.
 */
#include "TestEnvironment.h"
#include "TemporaryHome.h"
#include "diagnostics/PulseFeedbackCoordinator.h"
#include "host-client/NetworkError.h"
#include "model/HostError.h"
#include "workspace/HostSyncFeedback.h"

#include <QSignalSpy>
#include <QtTest>

namespace testhostsyncfeedback {

namespace {
// One step of a run: begin at a time, fail with a kind of error at a time,
// or finish (successfully or with a text).
struct Step
{
    // finish and finishText ignore at; the three failing kinds are turned into exceptions by
    // errorFor.
    enum Kind { begin, fail, fail401, cancel, finish, finishText };
    Kind kind;
    double at = 0;
};

// Builds the exception a failing Step hands to failed(): fail401 gives a HostError with code 401
// whose text is padded with spaces so the rows can show it trimmed, cancel gives a cancelled
// NetworkError, and fail, like any other kind, gives a HostError with code 503.
std::exception_ptr errorFor(Step::Kind kind)
{
    switch (kind) {
    case Step::fail401:
        return std::make_exception_ptr(HostError(QStringLiteral("  配对已失效，请重新配对  "), false, 401));
    case Step::cancel:
        return std::make_exception_ptr(NetworkError(NetworkError::Code::cancelled, QStringLiteral("cancelled")));
    default:
        return std::make_exception_ptr(HostError(QStringLiteral("主机暂时不可用"), true, 503));
    }
}
} // namespace

} // namespace testhostsyncfeedback

// Registers the step list with the meta-type system so QTest::addColumn can carry it as a data
// column.
Q_DECLARE_METATYPE(QList<testhostsyncfeedback::Step>)

namespace testhostsyncfeedback {

class TestHostSyncFeedback : public QObject
{
    Q_OBJECT

    // Nothing a test does may reach the real home or data folders.
    TemporaryHome m_home;

private slots:
    // Read together, the rows place the deadline 75 after the first begin. A fourth failure at
    // 74.9 stays quiet while a fifth at 75 shows the waiting line, and a fourth at 83 after a
    // begin at 0 shows it too. The waiting line needs both a fourth counted failure and a passed
    // deadline.
    void runsOfFailures_data()
    {
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<QString>("message"); // empty: no line
        QTest::addColumn<int>("connectionFailures");
        const QString waiting = QStringLiteral("正在等待主机响应，请稍候");

        QTest::newRow("three failures after the grace period stay quiet")
            << QList<Step>{{Step::begin, 0}, {Step::fail, 80}, {Step::fail, 81}, {Step::fail, 82}} << QString() << 0;
        QTest::newRow("the fourth failure after the grace period shows the line")
            << QList<Step>{{Step::begin, 0}, {Step::fail, 80}, {Step::fail, 81}, {Step::fail, 82}, {Step::fail, 83}}
            << waiting << 1;
        QTest::newRow("four failures within the grace period stay quiet")
            << QList<Step>{{Step::begin, 0}, {Step::fail, 1}, {Step::fail, 2}, {Step::fail, 3}, {Step::fail, 74.9}}
            << QString() << 0;
        QTest::newRow("the next failure after the deadline shows the line")
            << QList<Step>{{Step::begin, 0},  {Step::fail, 1},  {Step::fail, 2},
                           {Step::fail, 3},   {Step::fail, 4},  {Step::fail, 75}}
            << waiting << 1;
        QTest::newRow("failures without a begin only count")
            << QList<Step>{{Step::fail, 100}, {Step::fail, 200}, {Step::fail, 300}, {Step::fail, 400},
                           {Step::fail, 500}}
            << QString() << 0;
        // A second begin that moved the deadline would put it at 145 and leave the failures at 76
        // to 78 quiet; the line shows because the deadline stays at 75 and the failure at 10 still
        // counts toward four.
        QTest::newRow("a second begin does not move the deadline")
            << QList<Step>{{Step::begin, 0}, {Step::fail, 10}, {Step::begin, 70}, {Step::fail, 76},
                           {Step::fail, 77}, {Step::fail, 78}}
            << waiting << 1;
        // Without the cancels, the failure at 83 would be the fourth and show the line, as in the
        // second row.
        QTest::newRow("cancellations neither count nor clear")
            << QList<Step>{{Step::begin, 0}, {Step::fail, 80}, {Step::fail, 81}, {Step::fail, 82},
                           {Step::cancel, 83}, {Step::cancel, 84}}
            << QString() << 0;
        QTest::newRow("a first 401 is an ordinary failure")
            << QList<Step>{{Step::begin, 0}, {Step::fail401, 1}} << QString() << 0;
        // The host's text is shown trimmed of its padding as soon as a 401 follows an ordinary
        // failure, and it counts as one connection failure.
        QTest::newRow("a 401 as second failure shows the host's error at once")
            << QList<Step>{{Step::begin, 0}, {Step::fail, 1}, {Step::fail401, 2}}
            << QStringLiteral("配对已失效，请重新配对") << 1;
        // The second 401 is the first failure of a new count, so it is ordinary: the line stays
        // and no further connection failure is counted.
        QTest::newRow("after a 401 the count starts again")
            << QList<Step>{{Step::begin, 0}, {Step::fail, 1}, {Step::fail401, 2}, {Step::fail401, 3}}
            << QStringLiteral("配对已失效，请重新配对") << 1;
        QTest::newRow("a failure before a new begin keeps the rejection line")
            << QList<Step>{{Step::begin, 0}, {Step::fail, 1}, {Step::fail401, 2}, {Step::fail, 3}}
            << QStringLiteral("配对已失效，请重新配对") << 1;
        // The failure after the new begin is the first of a new count, quiet, and replaces the
        // rejection line with no line, while the connection failure the 401 recorded remains.
        QTest::newRow("after a new begin a quiet failure clears the rejection line")
            << QList<Step>{{Step::begin, 0}, {Step::fail, 1}, {Step::fail401, 2}, {Step::begin, 3}, {Step::fail, 4}}
            << QString() << 1;
        // A plain finish clears the line and reports success, bringing the shared failure count
        // back to zero.
        QTest::newRow("finish clears the waiting line")
            << QList<Step>{{Step::begin, 0}, {Step::fail, 80}, {Step::fail, 81}, {Step::fail, 82}, {Step::fail, 83},
                           {Step::finish, 84}}
            << QString() << 0;
        QTest::newRow("finish with a text shows it trimmed")
            << QList<Step>{{Step::begin, 0}, {Step::finishText, 1}} << QStringLiteral("会话已结束") << 0;
        // The finish at 1 drops the first begin, so the begin at 100 sets the deadline at 175 and
        // a fourth failure at 173 is still inside the grace period.
        QTest::newRow("after finish the grace period starts again")
            << QList<Step>{{Step::begin, 0}, {Step::finish, 1}, {Step::begin, 100}, {Step::fail, 170},
                           {Step::fail, 171}, {Step::fail, 172}, {Step::fail, 173}}
            << QString() << 0;
    }

    void runsOfFailures()
    {
        QFETCH(QList<Step>, steps);
        QFETCH(QString, message);
        QFETCH(int, connectionFailures);
        TestEnvironment environment;
        // The coordinator is shared across rows and tests, so its failure count is brought back to
        // zero before each run.
        PulseFeedbackCoordinator::shared().recordConnectionSuccess();
        HostSyncFeedback feedback;
        for (const Step &step : steps) {
            switch (step.kind) {
            case Step::begin:
                feedback.begin(step.at);
                break;
            case Step::finish:
                feedback.finish();
                break;
            case Step::finishText:
                feedback.finish(QStringLiteral("\n  会话已结束  \n"));
                break;
            default:
                feedback.failed(errorFor(step.kind), step.at);
            }
        }
        // An empty expected message means no line; otherwise the expected text goes through the
        // same localization as the feedback's message before comparing.
        QCOMPARE(feedback.message().value_or(QString()), message.isEmpty() ? QString() : L(LocalizedText(message)));
        QCOMPARE(PulseFeedbackCoordinator::shared().consecutiveFailures(), connectionFailures);
    }

    void finishReportsSuccessOnlyWithoutText()
    {
        TestEnvironment environment;
        HostSyncFeedback feedback;
        // Recording a failure first gives the counter something to clear: a finish with a text
        // leaves it at one, and only the plain finish brings it to zero.
        PulseFeedbackCoordinator::shared().recordConnectionFailure();
        feedback.finish(QStringLiteral("停止"));
        QCOMPARE(PulseFeedbackCoordinator::shared().consecutiveFailures(), 1);
        feedback.finish();
        QCOMPARE(PulseFeedbackCoordinator::shared().consecutiveFailures(), 0);
    }

    void equalMessagesNotifyOnce()
    {
        TestEnvironment environment;
        HostSyncFeedback feedback;
        QSignalSpy changes(&feedback, &HostSyncFeedback::messageChanged);
        feedback.begin(0);
        // The line appears at the fourth failure, at 103; the four later failures produce the same
        // text, so messageChanged fires once.
        for (int i = 0; i < 8; ++i)
            feedback.failed(errorFor(Step::fail), 100 + i);
        QCOMPARE(changes.count(), 1);
        feedback.failed(errorFor(Step::fail), 200); // before the line: quiet failures notify nobody
        QCOMPARE(changes.count(), 1);
    }
};

} // namespace testhostsyncfeedback

QTEST_GUILESS_MAIN(testhostsyncfeedback::TestHostSyncFeedback)
#include "TestHostSyncFeedback.moc"
