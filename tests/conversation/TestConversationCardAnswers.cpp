// The approval cards at the end of a conversation and the actions behind
// them: a card kept across rebuilds answers for the job and request it shows
// at the time of the answer, the cards name the agent of the conversation's
// account, and the actions follow the screen's own guard, so a screen whose
// host or account is no longer selected sends, stops and answers nothing.
#include "../approvals/ApprovalHostFixture.h"
#include "Await.h"
#include "ConversationSyncFixtures.h"
#include "SharedLook.h"
#include "StandInHost.h"
#include "TemporaryHome.h"
#include "TestEnvironment.h"
#include "approvals/ApprovalCard.h"
#include "compose/core/ConversationComposerStore.h"
#include "conversation/ConversationCardsView.h"
#include "conversation/core/ConversationActions.h"
#include "model/HostError.h"
#include "platform/JsonReader.h"

#include <QAbstractButton>
#include <QTest>

namespace testconversationcardanswers {

using namespace conversationfixtures;

namespace {
// Builds a signed-in account on `engine` with id "acc", the same id the fixtures' conversation
// has, so the screen's conversation belongs to it.
Account account(const QString &engine)
{
    Account a;
    a.id = QStringLiteral("acc");
    a.engine = engine;
    a.signedIn = true;
    return a;
}

// Host info read through HostInfo::fromJson from an empty account list and a claude entry carrying
// a path.
HostInfo installedClaude()
{
    return HostInfo::fromJson(
        JsonReader(QJsonObject{{"accounts", QJsonArray()}, {"claude", QJsonObject{{"path", "demo"}}}}));
}
} // namespace

class TestConversationCardAnswers : public QObject
{
    Q_OBJECT

private slots:
    void aKeptCardAnswersWithTheRequestItShowsNow()
    {
        TemporaryHome home;
        TestEnvironment env(Language::chinese);
        SharedLook look;
        StandInHost host;
        const QJsonObject started = startDemo(host, "[[demo:approval]] 清理");
        const QString jobId = started.value("id").toString();
        const QJsonObject raised = waitForApproval(host, jobId);
        QVERIFY(raised.value("requestedAt").isString());
        const Job current =
            Job::fromJson(JsonReader(host.call("GET", "jobs/" + jobId).value("job").toObject()));
        QVERIFY(current.revisionOrZero() > 0);

        ConversationScreenInputs inputs;
        inputs.session.id = *current.sessionId;
        inputs.session.accountId = current.accountId;
        inputs.host.pairing = host.pairing();
        OutboxSender outbox;
        auto workspace = std::make_shared<FakeConversationWorkspace>();
        // The selection names the paired host and the "demo" account; the posted body's accountId
        // is checked against it further down.
        workspace->selection =
            ApprovalResponder::Selection{inputs.host, QStringLiteral("demo"), std::nullopt};
        ConversationSyncEnvironment environment;
        environment.outbox = &outbox;
        environment.workspace = workspace;
        ConversationWarmCache warmCache;
        ConversationSync sync(inputs, warmCache, environment);
        ConversationActions actions(sync, {});
        ConversationCardsView cards(sync, actions);

        // The card is made for an earlier copy of the job whose request was
        // asked at another time, then kept when the newer copy arrives.
        Job earlier = current;
        // One revision below the host's copy, so that `current`, applied next, is the newer job,
        // while the request's requestedAt differs from the host's.
        earlier.revision = current.revisionOrZero() - 1;
        (*earlier.approvals)[0].requestedAt = QStringLiteral("2020-01-01T00:00:00.000Z");
        sync.apply(earlier);
        cards.rebuild();
        const QPointer<ApprovalCard> card = cards.approvalCard(raised.value("id").toString());
        QVERIFY(card);
        sync.apply(current);
        cards.rebuild();
        // The same pointer means the card survived the rebuild rather than being made again, which
        // is the case under test.
        QCOMPARE(cards.approvalCard(raised.value("id").toString()), card.data());

        auto *deny = card->findChild<QAbstractButton *>(QStringLiteral("denyApproval"));
        QVERIFY(deny);
        deny->click();
        QTRY_VERIFY_WITH_TIMEOUT(card && !card->sending(), 30000);
        QVERIFY2(!card->error(), qPrintable(card->error().value_or(QString())));
        const QJsonObject sent = host.lastBody("POST jobs/" + jobId);
        QCOMPARE(sent.value("requestId").toString(), raised.value("id").toString());
        // Must match the host's time, not the 2020 one the card was built with, showing that the
        // answer read the job at the time of the answer.
        QCOMPARE(sent.value("requestedAt").toString(), raised.value("requestedAt").toString());
        QCOMPARE(sent.value("accountId").toString(), QStringLiteral("demo"));
        // The host's answer is the screen's job now.
        QCOMPARE(sync.state().latestJob()->approvals->first().status, QStringLiteral("denied"));
    }

    void theCardsNameTheAgentOfTheConversationsAccount()
    {
        TestEnvironment env(Language::chinese);
        SharedLook look;
        World world;
        std::unique_ptr<ConversationSync> sync = world.screen();
        // The account is set after the screen exists, so the cards read it when they are built,
        // not when the screen is.
        world.workspace->currentAccount = account(QStringLiteral("codex"));
        ConversationActions actions(*sync, {});
        ConversationCardsView cards(*sync, actions);
        Job asking =
            job(QStringLiteral(R"({"revision": 1, "approvals": [{"id": "q1", "tool": "AskUserQuestion",
            "title": "", "preview": "", "status": "pending",
            "questions": [{"question": "哪一种？", "multiSelect": false,
                           "options": [{"label": "甲", "description": ""}]}]}]})"));
        sync->apply(asking);
        cards.rebuild();
        ApprovalCard *card = cards.approvalCard(QStringLiteral("q1"));
        QVERIFY(card);
        // Chinese, because the test environment is set to Language::chinese; "Codex" comes from
        // the engine of account "acc".
        QCOMPARE(card->accessibleName(), QStringLiteral("Codex 想确认"));

        // Another account selected: the card still names the conversation's
        // own agent, never the selected account's.
        Account other = account(QStringLiteral("claude"));
        other.id = QStringLiteral("other");
        // The selected account is now "other" on claude; the list still holds the codex account
        // with id "acc", the conversation's own one.
        world.workspace->currentAccount = other;
        world.workspace->hostAccounts = {other, account(QStringLiteral("codex"))};
        // New actions and cards are built so that they read the workspace's changed answers.
        ConversationActions otherActions(*sync, {});
        ConversationCardsView otherCards(*sync, otherActions);
        otherCards.rebuild();
        ApprovalCard *otherCard = otherCards.approvalCard(QStringLiteral("q1"));
        QVERIFY(otherCard);
        QCOMPARE(otherCard->accessibleName(), QStringLiteral("Codex 想确认"));
    }

    void theActionsFollowTheScreensGuard()
    {
        TestEnvironment env(Language::chinese);
        World world;
        // Set before the screen is built, so isCurrent answers false and the guard is closed from
        // the start.
        world.current = false;
        std::unique_ptr<ConversationSync> sync = world.screen();
        world.workspace->currentAccount = account(QStringLiteral("claude"));
        world.workspace->hostInfo = installedClaude();
        ConversationSending sending(*sync);
        ConversationActions actions(*sync, {});
        ConversationScreenState &s = sync->state();

        s.composerStore().setDraft(QStringLiteral("你好"));
        // canSend still holds with the guard closed; the refusal shows only in send, which keeps
        // the draft and puts nothing in the outbox.
        QVERIFY(sending.canSend());
        sending.send();
        QCOMPARE(s.composerStore().draft(), QStringLiteral("你好"));
        QVERIFY(world.outbox.items().isEmpty());

        const Job running = job(QStringLiteral(R"({"revision": 3})"));
        sync->apply(running);
        // Stopping is refused too: no job is marked as stopping and no operation is counted as
        // running.
        sending.stop(running);
        QVERIFY(!s.stoppingJobID());
        QCOMPARE(sending.runningOperations(), 0);

        // An answer never goes out without a selection to guard and sign
        // it: this workspace gives none.
        world.current = true;
        const Job asking = job(QStringLiteral(R"({"revision": 4, "approvals": [{"id": "a1", "tool": "Bash",
            "title": "Bash", "preview": "rm -rf build", "status": "pending", "risk": "high"}]})"));
        sync->apply(asking);
        std::optional<QString> refusal;
        try {
            // await drives the coroutine to its end; the refusal arrives as a HostError thrown out
            // of respond.
            await(actions.respond(asking, asking.approvals->first(), ApprovalReply{"allow", {}, {}, {}, {}}));
        } catch (const HostError &error) {
            refusal = error.message();
        }
        QCOMPARE(refusal, std::optional<QString>(QStringLiteral("账号已切换，请在原会话处理")));
        // The refused answer leaves the screen's job untouched, its approval still pending.
        QCOMPARE(s.latestJob()->approvals->first().status, QStringLiteral("pending"));
    }
};

} // namespace testconversationcardanswers

// QTEST_MAIN supplies main and runs the private slots in order; the moc include is needed because
// the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(testconversationcardanswers::TestConversationCardAnswers)
#include "TestConversationCardAnswers.moc"
