// Each part of the conversation screen is redrawn from the state it shows.
// A change of something else leaves its widgets as they were: the queue tray
// keeps its rows, the cards their approval card, the timeline its row views,
// so nothing the user is pointing at or typing into goes away under them.
// A change of a part's own state still reaches it. The screen runs against a
// host that answers nothing and a clock that stands still, so every value on
// screen is the one the test put into the state.
#include "ConversationScreenOn.h"
#include "ConversationScreenSample.h"
#include "OfflinePort.h"
#include "SettleWork.h"
#include "SharedClock.h"
#include "SharedLook.h"
#include "TestEnvironment.h"
#include "approvals/ApprovalCard.h"
#include "compose/core/ConversationComposerStore.h"
#include "conversation/ConversationCardsView.h"
#include "conversation/ConversationView.h"
#include "platform/Clock.h"
#include "rounds/core/PreparedTranscript.h"
#include "timeline/TimelineHost.h"
#include "workspace/Workspace.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QPointer>
#include <QTest>
#include <functional>

namespace testconversationscreenparts {

namespace {
using conversationsample::conversation;
using conversationsample::job;
using conversationsample::turn;

Transcript transcript()
{
    Transcript t;
    t.title = QStringLiteral("整理构建脚本");
    t.turns = {turn(QStringLiteral("u1"), QStringLiteral("user"), QStringLiteral("把重复的步骤合并一下")),
               turn(QStringLiteral("a1"), QStringLiteral("assistant"), QStringLiteral("合并了三处重复。")),
               turn(QStringLiteral("u2"), QStringLiteral("user"), QStringLiteral("再把超时调到 90 分钟")),
               turn(QStringLiteral("a2"), QStringLiteral("assistant"), QStringLiteral("已改为 90 分钟。"))};
    return t;
}

// A round that waits for the user's answer to one approval.
Job waitingForApproval()
{
    Job j = job(QStringLiteral("running"));
    JobApproval approval;
    approval.id = QStringLiteral("ap-1");
    approval.status = QStringLiteral("pending");
    j.approvals = QList<JobApproval>{approval};
    return j;
}

QueuedMessage queued(const QString &id)
{
    QueuedMessage message;
    message.id = id;
    message.prompt = QStringLiteral("排队的消息 ") + id;
    message.queuedAt = QStringLiteral("2026-12-14T04:01:00Z");
    return message;
}

// A widget on its way out: a part that rebuilds hides what it replaces and
// deletes it later. A new one is not hidden yet; its layout shows it as the
// event loop comes round.
bool leaving(const QWidget *widget)
{
    return widget->testAttribute(Qt::WA_WState_ExplicitShowHide) &&
           widget->testAttribute(Qt::WA_WState_Hidden);
}

// A widget still in its place: not deleted and not on its way out.
bool inPlace(const QPointer<QWidget> &widget)
{
    return widget && !leaving(widget);
}
} // namespace

class TestConversationScreenParts : public QObject
{
    Q_OBJECT

    struct Screen
    {
        TestEnvironment environment{Language::chinese};
        OutboxSender outbox;
        SharedLook look;
        ManualClock clock;
        SharedClock sharedClock{clock};
        // Requests and sleeps a screen leaves end before the clock goes.
        settlework::Settler settler{&clock};
        Workspace workspace;
        ConversationMemories memories;
        std::unique_ptr<ConversationView> view;

        Screen()
        {
            ConversationScreenInputs inputs;
            inputs.session = conversation();
            inputs.host.pairing =
                Pairing(QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("token"));
            inputs.host.alias = QStringLiteral("studio");
            ConversationSyncEnvironment env;
            env.outbox = &outbox;
            env.host = std::make_shared<OfflinePort>();
            env.workspace = currentWhile(workspace, [] { return false; });
            view = conversationScreenOn(workspace, memories, std::move(inputs), ConversationView::Sheets{},
                                        std::move(env));
            view->resize(900, 1400);
        }
        ~Screen()
        {
            view.reset();
            QApplication::setPalette(QPalette());
        }
        ConversationScreenState &state() { return view->state(); }
        void show(const Transcript &t)
        {
            state().setTranscript(t, PreparedTranscriptBundle::build(t, false), QStringLiteral("tag"));
        }
        QWidget *visibleChild(const QString &name) const
        {
            for (QWidget *child : view->findChildren<QWidget *>(name))
                if (!leaving(child))
                    return child;
            return nullptr;
        }
    };

    // What the test watches in the parts it does not change.
    struct Held
    {
        QPointer<QWidget> trayHeader;
        QPointer<QWidget> trayRow;
        QPointer<ApprovalCard> approval;
        QPointer<QWidget> row;
    };

    static Held hold(Screen &screen)
    {
        Held held;
        held.trayHeader = screen.visibleChild(QStringLiteral("queueTrayHeader"));
        held.trayRow = screen.visibleChild(QStringLiteral("queuedMessage"));
        held.approval =
            screen.view->cards() ? screen.view->cards()->approvalCard(QStringLiteral("ap-1")) : nullptr;
        auto *timeline =
            screen.view->findChild<ConversationTimelineHost *>(QStringLiteral("conversationTimeline"));
        const QList<ChatTimelineRow> rows = timeline->rows();
        for (auto it = rows.crbegin(); it != rows.crend() && !held.row; ++it)
            held.row = timeline->rowView(it->id);
        return held;
    }

private slots:
    void aChangeRedrawsOnlyThePartsShowingIt()
    {
        enum class Tray
        {
            kept,
            rebuilt
        };
        struct Case
        {
            const char *change;
            std::function<void(ConversationScreenState &)> apply;
            Tray tray;
            // The newest row's view is looked at only where the change does
            // not touch the rows.
            bool rowsUntouched = true;
            // What the rebuilt tray shows.
            std::function<void(Screen &)> check = {};
        };
        const QList<Case> cases = {
            {"a draft is typed",
             [](ConversationScreenState &s) { s.composerStore().setDraft(QStringLiteral("再等等")); },
             Tray::kept},
            {"a round is folded",
             [](ConversationScreenState &s) { s.setCollapsedRounds({s.rounds().first().id}); }, Tray::kept,
             false},
            {"the window goes to the back", [](ConversationScreenState &s) { s.setSceneActive(false); },
             Tray::kept},
            {"the progress clock moves",
             [](ConversationScreenState &s) { s.setLastTextChange(QDateTime::currentDateTimeUtc()); },
             Tray::kept},
            {"a send starts", [](ConversationScreenState &s) { s.setBusy(true); }, Tray::kept},
            {"a handoff starts",
             [](ConversationScreenState &s) {
                 s.setHandingOff(ConversationHandingOff{QStringLiteral("work"),
                                                        ConversationHandingOff::Phase::exporting,
                                                        QDateTime::currentDateTimeUtc(), false});
             },
             Tray::kept},
            {"a sheet opens", [](ConversationScreenState &s) { s.setReadingDemo(true); }, Tray::kept},
            {"the queue grows",
             [](ConversationScreenState &s) {
                 s.setQueued({queued(QStringLiteral("q-1")), queued(QStringLiteral("q-2")),
                              queued(QStringLiteral("q-3"))});
             },
             Tray::rebuilt, true,
             [](Screen &screen) {
                 auto shownRows = [&screen] {
                     int rows = 0;
                     for (QWidget *row :
                          screen.view->findChildren<QWidget *>(QStringLiteral("queuedMessage")))
                         rows += row->isVisible() ? 1 : 0;
                     return rows;
                 };
                 QTRY_COMPARE_WITH_TIMEOUT(shownRows(), 3, 30000);
             }},
            {"the tray folds", [](ConversationScreenState &s) { s.setQueueCollapsed(true); }, Tray::rebuilt,
             true, [](Screen &screen) { QVERIFY(!screen.visibleChild(QStringLiteral("queuedList"))); }},
        };
        for (const Case &c : cases) {
            Screen screen;
            screen.show(transcript());
            screen.state().setLatestJob(waitingForApproval());
            screen.state().setQueued({queued(QStringLiteral("q-1")), queued(QStringLiteral("q-2"))});
            screen.view->show();
            auto *timeline =
                screen.view->findChild<ConversationTimelineHost *>(QStringLiteral("conversationTimeline"));
            QTRY_VERIFY_WITH_TIMEOUT(hold(screen).row, 30000);
            const Held before = hold(screen);
            QVERIFY2(inPlace(before.trayHeader) && inPlace(before.trayRow), c.change);
            QVERIFY2(before.approval, c.change);

            c.apply(screen.state());

            if (c.tray == Tray::kept) {
                QVERIFY2(inPlace(before.trayHeader), c.change);
                QVERIFY2(inPlace(before.trayRow), c.change);
                QCOMPARE(screen.visibleChild(QStringLiteral("queueTrayHeader")), before.trayHeader.data());
            } else {
                QVERIFY2(!inPlace(before.trayHeader), c.change);
                QVERIFY2(screen.visibleChild(QStringLiteral("queueTrayHeader")), c.change);
                c.check(screen);
                if (QTest::currentTestFailed())
                    return;
            }
            // The approval card the user may be typing into stays.
            QVERIFY2(before.approval, c.change);
            QCOMPARE(screen.view->cards()->approvalCard(QStringLiteral("ap-1")), before.approval.data());
            if (c.rowsUntouched) {
                QVERIFY2(inPlace(before.row), c.change);
                QVERIFY2(!timeline->rows().isEmpty(), c.change);
            }
        }
    }

    // The parts whose state moved to a signal of its own still follow it.
    void eachPartFollowsItsOwnState()
    {
        {
            // The tail offers to send a failed round again only while the
            // composer is empty.
            Screen screen;
            screen.show(transcript());
            Job failed = job(QStringLiteral("error"));
            failed.retry = Job::Retry{QStringLiteral("再把超时调到 90 分钟"), {}};
            screen.state().setLatestJob(failed);
            screen.view->show();
            auto retry = [&screen] { return screen.visibleChild(QStringLiteral("runFailureRetry")); };
            QTRY_VERIFY_WITH_TIMEOUT(retry(), 30000);
            QVERIFY(retry()->isEnabled());
            screen.state().composerStore().setDraft(QStringLiteral("先别重试"));
            QVERIFY(retry() && !retry()->isEnabled());
            screen.state().composerStore().setDraft(QString());
            QVERIFY(retry() && retry()->isEnabled());
        }
        {
            // The acknowledgement of an uncertain round is asked once.
            Screen screen;
            screen.show(transcript());
            screen.state().setLatestJob(job(QStringLiteral("uncertain")));
            screen.view->show();
            auto *acknowledge =
                screen.view->findChild<QAbstractButton *>(QStringLiteral("acknowledgeUncertain"));
            QVERIFY(acknowledge && acknowledge->isEnabled());
            screen.state().setAcknowledging(true);
            QVERIFY(!acknowledge->isEnabled());
            screen.state().setAcknowledging(false);
            QVERIFY(acknowledge->isEnabled());
        }
        {
            // The export asks where to save, and forgets the export when the
            // dialog is dismissed.
            Screen screen;
            screen.show(transcript());
            screen.view->show();
            screen.state().setExportText(QStringLiteral("a,b\n1,2\n"));
            screen.state().setExporting(true);
            QFileDialog *dialog = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT(
                (dialog = screen.view->findChild<QFileDialog *>(QStringLiteral("tableExport"))), 30000);
            dialog->reject();
            QTRY_VERIFY_WITH_TIMEOUT(!screen.state().exporting(), 30000);
        }
    }
};

} // namespace testconversationscreenparts

QTEST_MAIN(testconversationscreenparts::TestConversationScreenParts)
#include "TestConversationScreenParts.moc"
