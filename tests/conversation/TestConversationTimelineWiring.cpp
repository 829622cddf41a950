// What the conversation screen hands its timeline and its composer bar: the
// rows' sizes that follow the reading scale and the size step, the scroll
// generation a sync bumps, the refresh action that reloads the
// conversation, and the card of a one-step handoff while it runs.
#include "ConversationScreenOn.h"
#include "OfflinePort.h"
#include "SettleWork.h"
#include "SharedClock.h"
#include "SharedLook.h"
#include "TestEnvironment.h"
#include "conversation/ConversationView.h"
#include "handoff/HandoffProgressCard.h"
#include "model/HostError.h"
#include "platform/Clock.h"
#include "rounds/core/PreparedTranscript.h"
#include "timeline/ConversationComposerBar.h"
#include "timeline/TimelineHost.h"
#include "timeline/TimelineRowViews.h"
#include "workspace/Workspace.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

namespace testconversationtimelinewiring {

namespace {
// Sets only id, role and text from the arguments and stamps every turn with the same fixed
// timestamp, so the transcripts built here differ only in content.
Transcript::Turn turn(const QString &id, const QString &role, const QString &text)
{
    Transcript::Turn t;
    t.id = id;
    t.role = role;
    t.text = text;
    t.timestamp = QStringLiteral("2026-12-14T04:00:00Z");
    return t;
}
} // namespace

// Each slot builds its own Screen on the stack, so no timeline, clock or defaults value carries
// from one test into the next.
class TestConversationTimelineWiring final : public QObject
{
    Q_OBJECT

    struct Screen
    {
        // The Chinese language environment is why the handoff test expects its wait-step label in
        // Chinese.
        TestEnvironment environment{Language::chinese};
        OutboxSender outbox;
        SharedLook look;
        ManualClock clock;
        SharedClock sharedClock{clock};
        // Requests and sleeps a screen leaves end before the clock goes.
        settlework::Settler settler{&clock};
        Workspace workspace;
        ConversationMemories memories;
        // Held as a shared_ptr because the sync environment's host field takes it; the refresh
        // test reads its activityReads counter afterwards.
        std::shared_ptr<OfflinePort> port = std::make_shared<OfflinePort>();
        std::unique_ptr<ConversationView> view;

        // Builds the screen through conversationScreenOn as a window would, then loads a two-turn
        // transcript so the timeline has rows to size and refresh.
        Screen()
        {
            ConversationScreenInputs inputs;
            inputs.session.id = QStringLiteral("s-1");
            inputs.session.accountId = QStringLiteral("demo");
            inputs.session.title = QStringLiteral("整理构建脚本");
            // One user turn, matching the single "user" turn in the transcript set below.
            inputs.session.userTurns = 1;
            // The refresh test counts reads on the OfflinePort passed as env.host, not traffic to
            // this loopback address.
            inputs.host.pairing =
                Pairing(QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("token"));
            inputs.host.alias = QStringLiteral("studio");
            ConversationSyncEnvironment env;
            env.outbox = &outbox;
            env.host = port;
            // The predicate given to currentWhile always returns true.
            env.workspace = currentWhile(workspace, [] { return true; });
            view = conversationScreenOn(workspace, memories, std::move(inputs), ConversationView::Sheets{},
                                        std::move(env));
            view->resize(900, 760);
            Transcript t;
            t.title = QStringLiteral("整理构建脚本");
            t.turns = {turn(QStringLiteral("u1"), QStringLiteral("user"), QStringLiteral("合并重复的步骤")),
                       turn(QStringLiteral("a1"), QStringLiteral("assistant"),
                            QStringLiteral("合并了三处重复，`configure` 只跑一次。"))};
            // The prepared bundle is built from the same transcript it is stored with; the false
            // flag and the "tag" string are passed through as given.
            view->state().setTranscript(t, PreparedTranscriptBundle::build(t, false), QStringLiteral("tag"));
        }
        // The view goes first so nothing it holds outlives the members it was built on; the
        // application palette is then reset to a default QPalette so the next test starts from it.
        ~Screen()
        {
            view.reset();
            QApplication::setPalette(QPalette());
        }
        // Looked up by object name; the result is null if no child has that name, which the first
        // test checks before using it.
        ConversationTimelineHost *timeline()
        {
            return view->findChild<ConversationTimelineHost *>(u"conversationTimeline"_qs);
        }
    };

private slots:
    void theRowsFollowTheReadingScaleAndSizeStep()
    {
        Screen screen;
        ConversationTimelineHost *timeline = screen.timeline();
        QVERIFY(timeline && timeline->rowContext());
        // At scale 1.0 and the standard size step the context's sizes equal what
        // TimelineListPlan::sizes computes for them.
        QCOMPARE(timeline->rowContext()->sizes, TimelineListPlan::sizes(1.0, ReadingSize::standard));
        QVERIFY(timeline->rowContext()->activityOpen); // the screen's own callbacks and state stay

        // Only the defaults value is written; the timeline's sizes change with no further call, so
        // the screen follows the setting itself.
        screen.environment.defaults().set(QStringLiteral("reading.fontScale"), 1.25);
        QCOMPARE(timeline->rowContext()->sizes, TimelineListPlan::sizes(1.25, ReadingSize::standard));
        QVERIFY(timeline->rowContext()->activityOpen);
        // Every row that currently has a TimelineRowView must carry the same sizes as the shared
        // context; rows without one are skipped.
        for (const ChatTimelineRow &row : timeline->rows()) {
            if (auto *view = qobject_cast<TimelineRowView *>(timeline->rowView(row.id)))
                QCOMPARE(view->context().sizes, timeline->rowContext()->sizes);
        }
    }

    // The count starts at 0 and one bump on the screen's state shows as 1 on the timeline, so the
    // list reads the state's counter.
    void aScrollGenerationBumpReachesTheList()
    {
        Screen screen;
        QCOMPARE(screen.timeline()->scrollGeneration(), 0);
        screen.view->state().bumpScrollGeneration();
        QCOMPARE(screen.timeline()->scrollGeneration(), 1);
    }

    // No card before a handoff; setting a waiting handoff adds one under the composer bar, and
    // clearing it with std::nullopt removes it again.
    void theHandoffCardShowsWhileAHandoffRuns()
    {
        Screen screen;
        auto *bar = screen.view->findChild<ConversationComposerBar *>(u"conversationComposerBar"_qs);
        QVERIFY(bar);
        QVERIFY(!bar->handoffCard());
        // A waiting phase whose start lies three seconds before the manual clock's now; the
        // trailing false is passed as given.
        screen.view->state().setHandingOff(ConversationHandingOff{QStringLiteral("Codex"),
                                                                  ConversationHandingOff::Phase::waiting,
                                                                  screen.clock.now().addSecs(-3), false});
        auto *card = bar->findChild<HandoffProgressCard *>(u"handoffProgress"_qs);
        QVERIFY(card);
        QCOMPARE(bar->findChild<QLabel *>(u"handoffWaitStep"_qs)->text(), u"等待 Codex 接手"_qs);
        screen.view->state().setHandingOff(std::nullopt);
        QVERIFY(!bar->handoffCard());
    }

    void theListsRefreshReloadsTheConversation()
    {
        Screen screen;
        const int before = screen.port->activityReads;
        // Emits the list's refresh signal directly; QTRY_VERIFY keeps the event loop running until
        // refreshing clears, after which exactly one more activity read must have reached the
        // port.
        screen.timeline()->refreshRequested();
        QTRY_VERIFY(!screen.timeline()->refreshing());
        QCOMPARE(screen.port->activityReads, before + 1);
    }
};

} // namespace testconversationtimelinewiring

// QTEST_MAIN creates a full QApplication, which the widgets built by each Screen need.
QTEST_MAIN(testconversationtimelinewiring::TestConversationTimelineWiring)
#include "TestConversationTimelineWiring.moc"
