// Approvals answered in the application as main builds it (Application and
// its screens) against the stand-in host, which offers two accounts:
// - a high-risk request held to allow on the conversation screen asks the
//   presence check and reaches the host signed;
// - once the second account is chosen part-way, the first screen's answer is
//   refused and the request waits on, and that screen reads, watches, sends
//   and stops nothing more;
// - the recovery centre answers a waiting request of the account that is not
//   the chosen one, under that request's own account.
#include "Await.h"
#include "ConversationWindowProbes.h"
#include "ApplicationWorld.h"
#include "StandInHost.h"
#include "TemporaryHome.h"
#include "TestEnvironment.h"
#include "app/Application.h"
#include "window/MainWindow.h"
#include "window/core/SheetKinds.h"
#include "window/MiddleView.h"
#include "approvals/ApprovalCard.h"
#include "approvals/HoldToConfirmButton.h"
#include "approvals/RecoveryCenter.h"
#include "conversation/ConversationView.h"
#include "compose/core/ConversationComposerStore.h"
#include "outbox/OutboxSender.h"
#include "platform/CancelToken.h"
#include "platform/UserPresence.h"
#include "ui-kit/Look.h"
#include "workspace/Workspace.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QMainWindow>
#include <QMouseEvent>
#include <QTest>
#include <QUuid>
#include <coroutine>
#include <utility>

namespace testconversationapprovalsendtoend {

namespace {
// The presence check of the test: it confirms, at once or when the test
// lets it go, and counts how often it was asked. Letting it go resumes the
// waiting answer at once, inside `release()`.
class GatedPresence final : public UserPresence
{
public:
    bool held = false;
    int asked = 0;
    bool available() const override { return true; }
    QCoro::Task<bool> confirm(QString) override
    {
        ++asked;
        if (held)
            co_await Gate{this};
        co_return true;
    }
    void release()
    {
        held = false;
        if (m_waiting)
            std::exchange(m_waiting, {}).resume();
    }

private:
    struct Gate
    {
        GatedPresence *presence;
        bool await_ready() const noexcept { return !presence->held; }
        void await_suspend(std::coroutine_handle<> waiting) noexcept { presence->m_waiting = waiting; }
        void await_resume() const noexcept {}
    };
    std::coroutine_handle<> m_waiting;
};

// The presence check of the test, installed before the application starts
// and taken away after it has gone.
struct GatedPresenceInstalled
{
    GatedPresence presence;
    UserPresence *previousPresence = UserPresence::setShared(&presence);
    GatedPresenceInstalled() = default;
    ~GatedPresenceInstalled() { UserPresence::setShared(previousPresence); }
    Q_DISABLE_COPY_MOVE(GatedPresenceInstalled)
};

// The application with the stand-in host paired and read, its chat window
// shown and active, and the presence check of the test installed.
struct AppWorld : GatedPresenceInstalled, ApplicationWorld
{

    QJsonArray audit() { return host.call("GET", "audit").value("entries").toArray(); }
};

// Sends a message from the screen's composer and returns the card of the
// request its round raises, once the screen shows it.
ApprovalCard *sendAndWaitForCard(ConversationView *view, const QString &text)
{
    const std::optional<QString> before =
        view->state().latestJob() ? std::optional(view->state().latestJob()->id) : std::nullopt;
    view->state().composerStore().setDraft(text);
    auto *send = view->findChild<QAbstractButton *>(QStringLiteral("sendMessage"));
    if (!send || !QTest::qWaitFor([&] { return send->isEnabled(); }, 30000))
        return nullptr;
    send->click();
    const bool raised = QTest::qWaitFor(
        [&] {
            const std::optional<Job> &job = view->state().latestJob();
            return job && job->id != before && job->approvals && !job->approvals->isEmpty();
        },
        30000);
    if (!raised)
        return nullptr;
    const QString id = view->state().latestJob()->approvals->first().id;
    ApprovalCard *card = nullptr;
    (void)QTest::qWaitFor(
        [&] { return (card = view->findChild<ApprovalCard *>(QStringLiteral("approval-") + id)) != nullptr; },
        30000);
    return card;
}

// Presses the high-risk allow button and keeps it down; the button answers
// once the press has lasted its hold time.
void pressAndHold(HoldToConfirmButton *button)
{
    const QPointF at(button->width() / 2.0, button->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, button->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(button, &press);
}
} // namespace

class TestConversationApprovalsEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void aHeldAllowIsSignedAndAnotherAccountsScreenActsNoMore()
    {
        TemporaryHome home;
        AppWorld world;
        QVERIFY(world.start());
        ConversationView *view = world.openConversation();
        QVERIFY(view);

        // A high-risk request held to allow: the presence check is asked
        // once and the host takes the signed answer.
        ApprovalCard *card = sendAndWaitForCard(view, QStringLiteral("清理构建目录 [[demo:approval]]"));
        QVERIFY(card);
        const QString firstJob = view->state().latestJob()->id;
        QCOMPARE(card->approval().risk, std::optional<QString>(QStringLiteral("high")));
        auto *hold = card->findChild<HoldToConfirmButton *>(QStringLiteral("allowApproval"));
        QVERIFY(hold);
        QTRY_VERIFY_WITH_TIMEOUT(hold->isVisible(), 30000);
        pressAndHold(hold);
        QTRY_COMPARE_WITH_TIMEOUT(world.presence.asked, 1, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(world.approvalOnHost(firstJob).value("status").toString(),
                                  QStringLiteral("allowed"), 30000);
        const QJsonObject answered = world.host.lastBody("POST jobs/" + firstJob);
        QCOMPARE(answered.value("decision").toString(), QStringLiteral("allow"));
        QCOMPARE(answered.value("auth").toObject().keys(), (QStringList{"signature", "signedAt"}));
        const QJsonObject recorded = world.audit().first().toObject();
        QCOMPARE(recorded.value("decision").toString(), QStringLiteral("allow"));
        QCOMPARE(recorded.value("auth").toObject().value("verified").toBool(), true);
        // The screen takes the job the host returned and the round goes on.
        QTRY_VERIFY_WITH_TIMEOUT(!view->state().latestJob()->running(), 30000);

        // A second request; while its presence check is up the user chooses
        // the host's other account.
        world.presence.held = true;
        QPointer<ApprovalCard> second =
            sendAndWaitForCard(view, QStringLiteral("再清理一次 [[demo:approval]]"));
        QVERIFY(second);
        const Job secondJob = *view->state().latestJob();
        auto *secondHold = second->findChild<HoldToConfirmButton *>(QStringLiteral("allowApproval"));
        QVERIFY(secondHold);
        QTRY_VERIFY_WITH_TIMEOUT(secondHold->isVisible(), 30000);
        pressAndHold(secondHold);
        QTRY_COMPARE_WITH_TIMEOUT(world.presence.asked, 2, 30000);
        const qsizetype recordedBefore = world.audit().size();
        QPointer<ConversationView> first(view);
        const int readsBefore = view->state().sync().transcriptReads;

        world.workspace().selectAccount(QStringLiteral("demo-b"), *world.workspace().selected());
        QCOMPARE(world.workspace().account()->id, QStringLiteral("demo-b"));
        // The user confirms; the answer belongs to an account no longer
        // chosen and is refused on the card that asked.
        world.presence.release();
        QVERIFY(second);
        QCOMPARE(second->error(), std::optional<QString>(QStringLiteral("账号已切换，请在原会话处理")));

        // Until the window replaces it, the first screen acts no more: no
        // read, no watch of the running job, no send, no stop.
        QCoro::Task<> reading = view->sync().refresh();
        QVERIFY(reading.isReady());
        QCOMPARE(view->state().sync().transcriptReads, readsBefore);
        const std::shared_ptr<CancelToken> token = CancelToken::make();
        QCoro::Task<> watching = view->sync().watchJobLoop(token);
        const bool watchEnded = watching.isReady();
        token->cancel();
        QVERIFY(watchEnded);
        view->state().composerStore().setDraft(QStringLiteral("不该发出的消息"));
        QVERIFY(view->sending().canSend());
        // The second request's own prompt may still be in the outbox: it
        // stays there until the conversation shows its turn, and this screen
        // reads no more. The send adds nothing to it.
        const auto queued = [&] {
            QStringList ids;
            for (const OutboxSender::Item &item :
                 world.app->outbox().pending(view->state().session().id, view->state().client().localScope()))
                ids << item.id;
            return ids;
        };
        const QStringList queuedBefore = queued();
        view->sending().send();
        QCOMPARE(view->state().composerStore().draft(), QStringLiteral("不该发出的消息"));
        QCOMPARE(queued(), queuedBefore);
        QVERIFY(view->state().latestJob()->running());
        view->sending().stop(*view->state().latestJob());
        QVERIFY(!view->state().stoppingJobID());

        // The window moves to the other account; the request still waits on
        // the host, unanswered and unrecorded.
        QTRY_VERIFY_WITH_TIMEOUT(!first, 30000);
        QCOMPARE(world.host.requestCount("POST jobs/" + secondJob.id), 0);
        QCOMPARE(world.approvalOnHost(secondJob.id).value("status").toString(), QStringLiteral("pending"));
        QCOMPARE(world.audit().size(), recordedBefore);
        QCOMPARE(world.host.requestCount("DELETE jobs/" + secondJob.id), 0);
        await(HostClient(world.host.pairing()).stop(secondJob));
    }

    void theRecoveryCentreAnswersAnotherAccountsRequestUnderThatAccount()
    {
        TemporaryHome home;
        AppWorld world;
        QVERIFY(world.start());
        ConversationView *view = world.openConversation();
        QVERIFY(view);
        QCOMPARE(world.workspace().account()->id, QStringLiteral("demo"));

        // A request of the account that is not the chosen one.
        const QString job = world.host
                                .call("POST", "jobs",
                                      {{"kind", "prompt"},
                                       {"accountId", "demo-b"},
                                       {"prompt", "[[demo:approval]] 清理"},
                                       {"requestId", QUuid::createUuid().toString(QUuid::WithoutBraces)}})
                                .value("job")
                                .toObject()
                                .value("id")
                                .toString();
        QVERIFY(!job.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(world.approvalOnHost(job).value("status").toString() == u"pending", 30000);
        const QString approval = world.approvalOnHost(job).value("id").toString();

        // The centre opens from the conversation screen and lists it.
        view->state().setShowsRecovery(true);
        RecoveryCenter *centre = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((centre = view->findChild<RecoveryCenter *>()) != nullptr, 30000);
        await(centre->refresh());
        ApprovalCard *card = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (card = centre->findChild<ApprovalCard *>(QStringLiteral("approval-") + approval)) != nullptr,
            30000);
        auto *hold = card->findChild<HoldToConfirmButton *>(QStringLiteral("allowApproval"));
        QVERIFY(hold);

        // Allowed through the button's accessible action, as a screen reader
        // would: confirmed, signed and answered under the request's account.
        QAccessibleInterface *access = QAccessible::queryAccessibleInterface(hold);
        QVERIFY(access && access->actionInterface());
        access->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE_WITH_TIMEOUT(world.presence.asked, 1, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(world.approvalOnHost(job).value("status").toString(),
                                  QStringLiteral("allowed"), 30000);
        const QJsonObject answered = world.host.lastBody("POST jobs/" + job);
        QCOMPARE(answered.value("accountId").toString(), QStringLiteral("demo-b"));
        QVERIFY(answered.value("auth").isObject());
        QCOMPARE(world.audit().first().toObject().value("auth").toObject().value("verified").toBool(), true);
        QVERIFY(!centre->actionError());
        QCOMPARE(world.workspace().account()->id, QStringLiteral("demo"));
    }
};

} // namespace testconversationapprovalsendtoend

QTEST_MAIN(testconversationapprovalsendtoend::TestConversationApprovalsEndToEnd)
#include "TestConversationApprovalsEndToEnd.moc"
