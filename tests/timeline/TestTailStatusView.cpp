/*
 * Drives the tail status view from snapshots fed through a ConversationTailStatusState and checks
 * what the view shows. Each test builds a snapshot for one named case and syncs it into a tail
 * state. It then builds the view over that state with action callbacks that count their calls, and
 * inspects the view's children by object name. Later syncs on the same state must update the view
 * in place, which the tests observe through QPointer and repeated findChild lookups. The render
 * cases save pictures of several states in light and dark appearance.
 */
#include "../ui-kit/KitFixture.h"
#include "runs/RunProgressLabel.h"
#include "rounds/core/ChatTimelineRow.h"
#include "timeline/TailStatusView.h"
#include "timeline/core/ConversationTailStatusState.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

namespace testtailstatusview {

using Health = ConversationStreamingState::Health;

namespace {
// Builds a job with a fixed id, the given status and exit code, a short log, and start and end
// times ninety seconds apart, which the duration test expects to read as one minute thirty. With
// no exit code given the field stays empty, as the stopped and error cases use.
Job job(const QString &status, std::optional<qint64> exitCode = std::nullopt)
{
    Job j;
    j.id = u"job-7"_qs;
    j.status = status;
    j.startedAt = u"2026-03-01T10:00:00Z"_qs;
    j.endedAt = u"2026-03-01T10:01:30Z"_qs;
    j.exitCode = exitCode;
    j.log = u"building\nall tests passed\n"_qs;
    return j;
}

// Progress that began at start and last printed output then, confirmed five seconds later. Callers
// pass the fixture clock's time, or a time 47 seconds back when rendering.
RunProgress progress(const QDateTime &start)
{
    RunProgress p;
    p.started = start;
    p.lastOutput = start;
    p.confirmed = start.addSecs(5);
    p.step = u"正在运行 make test"_qs;
    return p;
}

// What a tail state shows, by the object names of the children in order.
const QStringList kParts = {u"tailStallWarning"_qs, u"tailProgress"_qs, u"runOutcome"_qs,
                            u"runFailure"_qs,       u"tailLostJob"_qs,  u"openAcceptanceCard"_qs,
                            u"errorLine"_qs};

// Collects, in child order, the object names of the view's direct children that appear in kParts;
// other names are skipped. Visibility is not checked, so a part counts as shown whenever it is a
// child of the view.
QStringList shownParts(const TailStatusView &view)
{
    QStringList names;
    for (QObject *child : view.children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (widget && kParts.contains(widget->objectName()))
            names << widget->objectName();
    }
    return names;
}

// One tail-state input per value, declared as a metatype below so it can travel through a data
// column.
enum class Case
{
    progress,
    startingOverJob,
    finished,
    failed,
    uncertain,
    uncertainSettled,
    interrupted,
    noTimes,
    acceptanceAndLost,
    lost,
    stalledRunning,
    stalledEnded,
    errorWithStall,
    nothing
};

// Fills a snapshot for one case. Every case names the agent and then sets just the fields that
// case needs, so nothing leaves every other field at its default.
ConversationTailStatusSnapshot snapshot(Case c, const QDateTime &start)
{
    ConversationTailStatusSnapshot s;
    s.agentName = u"Codex"_qs;
    switch (c) {
    case Case::progress:
        s.progress = progress(start);
        s.isRunning = true;
        s.visibleJob = job(u"exited"_qs, 0);
        break;
    case Case::startingOverJob:
        // Starting progress over an errored job, with acceptance allowed, shows that starting
        // progress hides both the job and the acceptance button.
        s.startingProgress = RunProgress::starting(start);
        s.visibleJob = job(u"error"_qs);
        s.desktopAcceptanceEligible = true;
        break;
    case Case::finished:
        s.visibleJob = job(u"exited"_qs, 0);
        break;
    case Case::failed:
        s.visibleJob = job(u"exited"_qs, 2);
        // A nonzero exit with an error text and retry allowed brings up the failure card with its
        // retry, handoff and dismiss buttons.
        s.visibleJob->error = u"rate limit reached"_qs;
        s.canRetry = true;
        break;
    case Case::uncertain:
        s.visibleJob = job(u"uncertain"_qs, 1);
        break;
    case Case::uncertainSettled:
        s.visibleJob = job(u"uncertain"_qs, 1);
        // A reconcile time is the only difference from uncertain; with it the outcome row gains
        // its dismiss button.
        s.visibleJob->reconciledAt = u"2026-03-01T10:05:00Z"_qs;
        break;
    case Case::interrupted:
        s.visibleJob = job(u"stopped"_qs);
        break;
    case Case::noTimes:
        s.visibleJob = job(u"exited"_qs, 0);
        // An end time that does not parse, so no duration can be formed while the outcome row
        // still shows.
        s.visibleJob->endedAt = u"not a date"_qs;
        break;
    case Case::acceptanceAndLost:
        s.desktopAcceptanceEligible = true;
        s.lostRunningJob = true;
        break;
    case Case::lost:
        s.lostRunningJob = true;
        break;
    case Case::stalledRunning:
        s.progress = progress(start);
        s.isRunning = true;
        // Stalled while running puts the warning above the progress; the same health on an ended
        // job, below, shows no warning.
        s.streamingHealth = Health::stalled;
        break;
    case Case::stalledEnded:
        s.visibleJob = job(u"exited"_qs, 0);
        s.streamingHealth = Health::stalled;
        break;
    case Case::errorWithStall:
        s.progress = progress(start);
        s.isRunning = true;
        s.streamingHealth = Health::stalled;
        // A transcript error puts the error line after the stall warning and the progress.
        s.missingTranscriptError = u"主机暂时无法连接"_qs;
        break;
    case Case::nothing:
        break;
    }
    return s;
}

// Records what the action callbacks received so a test can compare it after clicks.
struct Calls
{
    int retry = 0;
    int handoff = 0;
    QStringList dismissed;
    QList<std::optional<QString>> acceptance;
};

// Builds the actions in the order retry, handoff, dismiss, acceptance. Each lambda holds calls by
// reference, so the Calls must outlive the view.
TailStatusView::Actions actions(Calls &calls)
{
    return {[&calls] { ++calls.retry; }, [&calls] { ++calls.handoff; },
            [&calls](const QString &id) { calls.dismissed << id; },
            [&calls](const std::optional<QString> &id) { calls.acceptance << id; }};
}
} // namespace

} // namespace testtailstatusview

// Lets QTest data columns and QFETCH carry Case values.
Q_DECLARE_METATYPE(testtailstatusview::Case)

namespace testtailstatusview {

class TestTailStatusView final : public QObject
{
    Q_OBJECT
    std::unique_ptr<KitFixture> m_kit;

private slots:
    // A fresh fixture with Chinese text for each test, so every accessible name compared below is
    // Chinese and nothing carries over between tests.
    void init() { m_kit = std::make_unique<KitFixture>(Language::chinese); }
    void cleanup() { m_kit.reset(); }

    // Each tail state shows its children in order: stall warning, turn
    // status, acceptance button, error line.
    void showsEachState_data()
    {
        QTest::addColumn<Case>("state");
        QTest::addColumn<QStringList>("parts");
        QTest::newRow("progress wins over a visible job")
            << Case::progress << QStringList{u"tailProgress"_qs};
        QTest::newRow("starting progress wins over a failed job and eligibility")
            << Case::startingOverJob << QStringList{u"tailProgress"_qs};
        QTest::newRow("finished job: outcome and acceptance")
            << Case::finished << QStringList{u"runOutcome"_qs, u"openAcceptanceCard"_qs};
        QTest::newRow("real failure: card and acceptance")
            << Case::failed << QStringList{u"runFailure"_qs, u"openAcceptanceCard"_qs};
        // An uncertain job that has not been reconciled shows its outcome and no acceptance
        // button.
        QTest::newRow("uncertain: outcome only") << Case::uncertain << QStringList{u"runOutcome"_qs};
        QTest::newRow("interrupted: outcome, not a card")
            << Case::interrupted << QStringList{u"runOutcome"_qs, u"openAcceptanceCard"_qs};
        QTest::newRow("no job, eligible and lost: only the acceptance button")
            << Case::acceptanceAndLost << QStringList{u"openAcceptanceCard"_qs};
        QTest::newRow("no job, lost") << Case::lost << QStringList{u"tailLostJob"_qs};
        QTest::newRow("stall while running")
            << Case::stalledRunning << QStringList{u"tailStallWarning"_qs, u"tailProgress"_qs};
        QTest::newRow("stall of an ended job shows no warning")
            << Case::stalledEnded << QStringList{u"runOutcome"_qs, u"openAcceptanceCard"_qs};
        QTest::newRow("error line below everything, with the stall warning")
            << Case::errorWithStall
            << QStringList{u"tailStallWarning"_qs, u"tailProgress"_qs, u"errorLine"_qs};
        QTest::newRow("nothing") << Case::nothing << QStringList{};
    }
    void showsEachState()
    {
        QFETCH(Case, state);
        QFETCH(QStringList, parts);
        ConversationTailStatusState tail;
        tail.sync(snapshot(state, m_kit->clock.now()));
        Calls calls;
        TailStatusView view(tail, actions(calls));
        QCOMPARE(shownParts(view), parts);
        // An empty view takes no height, so the row collapses when there is nothing to show; any
        // shown part makes it taller than zero at width 500.
        if (parts.isEmpty())
            QCOMPARE(view.heightForWidth(500), 0);
        else
            QVERIFY(view.heightForWidth(500) > 0);
    }

    void stallWarningText()
    {
        ConversationTailStatusState tail;
        tail.sync(snapshot(Case::stalledRunning, m_kit->clock.now()));
        // Empty actions are enough here because nothing is clicked.
        TailStatusView view(tail, {});
        auto *warning = view.findChild<QWidget *>(u"tailStallWarning"_qs);
        QVERIFY(warning);
        QCOMPARE(warning->accessibleName(), u"网络较慢，正在重连恢复…"_qs);
        // The second state is parented to the first view, which deletes it. lostView is declared
        // later and so destroyed first, never outliving the state it shows.
        auto *lost = new ConversationTailStatusState(&view);
        lost->sync(snapshot(Case::lost, m_kit->clock.now()));
        TailStatusView lostView(*lost, {});
        QCOMPARE(lostView.findChild<QWidget *>(u"tailLostJob"_qs)->accessibleName(),
                 u"主机已无该任务记录，结果未确认"_qs);
    }

    // The acceptance button opens the card for the shown job, or for the
    // last round when no job is shown; by click and by keyboard.
    void acceptanceButtonCallsBack()
    {
        Calls calls;
        ConversationTailStatusState tail;
        tail.sync(snapshot(Case::finished, m_kit->clock.now()));
        TailStatusView view(tail, actions(calls));
        auto *button = view.findChild<QAbstractButton *>(u"openAcceptanceCard"_qs);
        QVERIFY(button);
        QCOMPARE(button->accessibleName(), u"验收卡"_qs);
        QTest::mouseClick(button, Qt::LeftButton);
        // Syncing the same state changes the view's children, so the button is looked up again
        // rather than reused.
        tail.sync(snapshot(Case::acceptanceAndLost, m_kit->clock.now()));
        button = view.findChild<QAbstractButton *>(u"openAcceptanceCard"_qs);
        QVERIFY(button);
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Return);
        // The finished job opens the card for job-7; with no visible job the view passes an empty
        // optional, meaning the last round.
        QCOMPARE(calls.acceptance, (QList<std::optional<QString>>{u"job-7"_qs, std::nullopt}));
    }

    // Dismiss reaches the outcome row only when the job may be dismissed; the
    // failure card retries, hands off and dismisses through the actions.
    void outcomeAndFailureActions()
    {
        Calls calls;
        ConversationTailStatusState tail;
        tail.sync(snapshot(Case::uncertain, m_kit->clock.now()));
        TailStatusView view(tail, actions(calls));
        // Shown at a real size so mouse clicks land on the buttons.
        view.resize(600, 400);
        view.show();
        // An uncertain job that is not yet reconciled offers no dismiss button.
        QVERIFY(!view.findChild<QAbstractButton *>(u"runOutcomeDismiss"_qs));
        tail.sync(snapshot(Case::uncertainSettled, m_kit->clock.now()));
        auto *dismiss = view.findChild<QAbstractButton *>(u"runOutcomeDismiss"_qs);
        QVERIFY(dismiss);
        QTest::mouseClick(dismiss, Qt::LeftButton);
        QCOMPARE(calls.dismissed, QStringList{u"job-7"_qs});

        tail.sync(snapshot(Case::failed, m_kit->clock.now()));
        QVERIFY(view.findChild<QWidget *>(u"runFailure"_qs));
        // Each failure button calls one action. The failure card's dismiss goes through the same
        // dismiss action as the outcome row, so job-7 is recorded twice.
        QTest::mouseClick(view.findChild<QAbstractButton *>(u"runFailureRetry"_qs), Qt::LeftButton);
        QTest::mouseClick(view.findChild<QAbstractButton *>(u"runFailureHandoff"_qs), Qt::LeftButton);
        QTest::mouseClick(view.findChild<QAbstractButton *>(u"runFailureDismiss"_qs), Qt::LeftButton);
        QCOMPARE(calls.retry, 1);
        QCOMPARE(calls.handoff, 1);
        QCOMPARE(calls.dismissed, (QStringList{u"job-7"_qs, u"job-7"_qs}));
    }

    // The outcome names the run time only when both times parse.
    void durationOnlyWithBothTimes()
    {
        ConversationTailStatusState tail;
        tail.sync(snapshot(Case::finished, m_kit->clock.now()));
        TailStatusView view(tail, {});
        // Start and end are ninety seconds apart: 90 seconds reads as one minute and thirty
        // seconds.
        QCOMPARE(view.shown().duration, std::optional(u"1 分 30 秒"_qs));
        tail.sync(snapshot(Case::noTimes, m_kit->clock.now()));
        QCOMPARE(view.shown().duration, std::nullopt);
        QVERIFY(view.findChild<QWidget *>(u"runOutcome"_qs));
    }

    // A job reported again with only a longer live reply keeps the very same
    // children; a moving progress updates its label in place; a real change
    // makes new ones.
    void redrawsOnlyForWhatItShows()
    {
        ConversationTailStatusState tail;
        tail.sync(snapshot(Case::finished, m_kit->clock.now()));
        TailStatusView view(tail, {});
        // QPointer turns null once the widget is deleted, which is how the test tells whether the
        // view rebuilt the row.
        QPointer<QWidget> outcome = view.findChild<QWidget *>(u"runOutcome"_qs);
        QVERIFY(outcome);
        ConversationTailStatusSnapshot again = snapshot(Case::finished, m_kit->clock.now());
        // Only the live reply differs from the first sync.
        again.visibleJob->liveReply = Job::LiveReply{};
        again.visibleJob->liveReply->text = u"more text"_qs;
        tail.sync(again);
        QCOMPARE(view.findChild<QWidget *>(u"runOutcome"_qs), outcome.data());

        tail.sync(snapshot(Case::progress, m_kit->clock.now()));
        // Progress replaces the outcome, so the old outcome widget has been deleted.
        QVERIFY(!outcome);
        QPointer<RunProgressLabel> label = view.findChild<RunProgressLabel *>();
        QVERIFY(label);
        ConversationTailStatusSnapshot moved = snapshot(Case::progress, m_kit->clock.now());
        moved.progress->step = u"正在编辑 main.cpp"_qs;
        tail.sync(moved);
        QCOMPARE(view.findChild<RunProgressLabel *>(), label.data());
        QCOMPARE(label->shownDisplay().title, u"正在编辑 main.cpp"_qs);

        // A new agent name reaches the failure card, which names it.
        ConversationTailStatusSnapshot failed = snapshot(Case::failed, m_kit->clock.now());
        // Synced once with the first name, so the second sync differs only in the agent name.
        tail.sync(failed);
        failed.agentName = u"Claude"_qs;
        tail.sync(failed);
        const QList<QLabel *> labels = view.findChild<QWidget *>(u"runFailure"_qs)->findChildren<QLabel *>();
        QVERIFY(std::any_of(labels.begin(), labels.end(),
                            [](QLabel *l) { return l->text().contains(u"Claude"_qs); }));
    }

    void keepsItselfForEveryTailRow()
    {
        ConversationTailStatusState tail;
        TailStatusView view(tail, {});
        ChatTimelineRow row;
        row.id = u"tail-status"_qs;
        row.kind = ChatTimelineRow::Kind::tailStatus;
        // update answers whether this view can go on showing the row: true for a tail status row,
        // false once the kind changes.
        QVERIFY(view.update(row));
        row.kind = ChatTimelineRow::Kind::truncatedNotice;
        QVERIFY(!view.update(row));
    }

    void render_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void render()
    {
        QFETCH(bool, dark);
        m_kit->env.localization().setLanguage(Language::english);
        m_kit->theme.setDark(dark);
        // Pictures go to a renders folder beside the build directory, created if missing.
        const QString folder = QStringLiteral(QT_TESTCASE_BUILDDIR "/../renders/timeline");
        QDir().mkpath(folder);
        // The clock moves on 47 seconds and the snapshots start 47 seconds before the new time, so
        // each progress shows the same elapsed time on every run.
        m_kit->clock.advance(47);
        QWidget page;
        page.setAutoFillBackground(true);
        QPalette palette = page.palette();
        palette.setColor(QPalette::Window, m_kit->look.color(&Ink::paper));
        page.setPalette(palette);
        auto *layout = new QVBoxLayout(&page);
        layout->setContentsMargins(24, 20, 24, 20);
        layout->setSpacing(28);
        const QDateTime start = m_kit->clock.now().addSecs(-47);
        for (Case c : {Case::errorWithStall, Case::finished, Case::failed, Case::uncertain,
                       Case::acceptanceAndLost, Case::lost}) {
            // Each view gets its own state parented to the page, so both are deleted with it.
            auto *tail = new ConversationTailStatusState(&page);
            tail->sync(snapshot(c, start));
            layout->addWidget(new TailStatusView(*tail, {}, &page));
        }
        // A narrow first size lets the layout settle at width 620 before the height is asked for;
        // when the page gives no height for width, its size hint is used.
        page.resize(620, 10);
        page.resize(620, page.heightForWidth(620) > 0 ? page.heightForWidth(620) : page.sizeHint().height());
        page.show();
        QCoreApplication::processEvents();
        QVERIFY(
            page.grab().save(folder + QStringLiteral("/tail-states-%1.png").arg(dark ? "dark" : "light")));
    }
};

} // namespace testtailstatusview

QTEST_MAIN(testtailstatusview::TestTailStatusView)
#include "TestTailStatusView.moc"
