// Who may still answer an approval, and how a person allows a high-risk
// one: the responder's two guards (the conversation's host and account, or
// any account of the recovery centre's host), the guard checked again after
// the user confirmed a signature, the allow button's accessible default
// action for a person who cannot hold it, and a hold that lasts while the
// owner hands the card the same request again.
#include "ApprovalFixtures.h"
#include "ApprovalHostFixture.h"
#include "Await.h"
#include "TemporaryHome.h"
#include "TestEnvironment.h"
#include "ViewFixture.h"
#include "approvals/ApprovalCard.h"
#include "approvals/core/ApprovalResponder.h"
#include "approvals/HoldToConfirmButton.h"
#include "model/HostError.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QTest>
#include <functional>

namespace testapprovalguards {

namespace {
// Builds a saved host from an address and an optional account id; the token is fixed, so hosts in
// these tests differ only in address and account.
SavedHost hostAt(const QString &address, std::optional<QString> account = std::nullopt)
{
    SavedHost saved;
    saved.pairing.address = QUrl(address);
    saved.pairing.token = QStringLiteral("token");
    saved.cliAccountID = std::move(account);
    return saved;
}

// The address the responders in this file are bound to; rows using port 4200 stand for another
// host.
const QString here = QStringLiteral("http://127.0.0.1:4100");

// A presence check, installed for its lifetime, that confirms and runs
// `onAsk` first.
class PresenceThatMoves final : public UserPresence
{
public:
    // Installing itself as the shared presence here and restoring the previous one in the
    // destructor confines it to the test; copy and move are disabled so only one object restores
    // it.
    PresenceThatMoves() : m_previous(UserPresence::setShared(this)) {}
    ~PresenceThatMoves() override { UserPresence::setShared(m_previous); }
    Q_DISABLE_COPY_MOVE(PresenceThatMoves)

    std::function<void()> onAsk;
    int asked = 0;
    bool available() const override { return true; }
    // Counts the prompt and runs onAsk before confirming, so a test can change state while the
    // user would still be confirming.
    QCoro::Task<bool> confirm(QString) override
    {
        ++asked;
        if (onAsk)
            onAsk();
        co_return true;
    }

private:
    UserPresence *m_previous;
};

HostInfo withCeiling()
{
    return HostInfo::fromJson(JsonReader(
        QJsonObject{{"accounts", QJsonArray()},
                    {"claude", QJsonObject{{"path", "demo"}}},
                    {"phoneCeiling", QJsonObject{{"default", "default"}, {"widest", "acceptEdits"}}}}));
}
} // namespace

class TestApprovalGuards : public QObject
{
    Q_OBJECT

private slots:
    // hostAndAccount admits only the same address with no other bound account and the job's own
    // account; hostOnly admits any account, or none, on the same address, and refuses another
    // address or no selection.
    void whoMayAnswer_data()
    {
        using Guard = ApprovalResponder::Guard;
        QTest::addColumn<Guard>("guard");
        QTest::addColumn<std::optional<SavedHost>>("selected");
        QTest::addColumn<std::optional<QString>>("account");
        QTest::addColumn<bool>("admitted");
        const std::optional<SavedHost> same = hostAt(here);
        // The same computer with another of its accounts chosen.
        const std::optional<SavedHost> rebound = hostAt(here, QStringLiteral("demo-b"));
        const std::optional<SavedHost> elsewhere = hostAt(QStringLiteral("http://127.0.0.1:4200"));
        const std::optional<QString> jobs = QStringLiteral("demo");
        const std::optional<QString> other = QStringLiteral("demo-b");
        const std::optional<SavedHost> noHost;
        const std::optional<QString> noAccount;

        QTest::newRow("screen: its host and account") << Guard::hostAndAccount << same << jobs << true;
        QTest::newRow("screen: another account") << Guard::hostAndAccount << same << other << false;
        QTest::newRow("screen: no account") << Guard::hostAndAccount << same << noAccount << false;
        QTest::newRow("screen: host bound anew") << Guard::hostAndAccount << rebound << jobs << false;
        QTest::newRow("screen: another host") << Guard::hostAndAccount << elsewhere << jobs << false;
        QTest::newRow("screen: nothing selected") << Guard::hostAndAccount << noHost << jobs << false;
        QTest::newRow("centre: another account") << Guard::hostOnly << same << other << true;
        QTest::newRow("centre: host bound anew") << Guard::hostOnly << rebound << other << true;
        QTest::newRow("centre: no account") << Guard::hostOnly << same << noAccount << true;
        QTest::newRow("centre: another host") << Guard::hostOnly << elsewhere << jobs << false;
        QTest::newRow("centre: nothing selected") << Guard::hostOnly << noHost << jobs << false;
    }
    void whoMayAnswer()
    {
        QFETCH(ApprovalResponder::Guard, guard);
        QFETCH(std::optional<SavedHost>, selected);
        QFETCH(std::optional<QString>, account);
        QFETCH(bool, admitted);
        // The responder is bound to the host at here, and its third argument picks the guard.
        const ApprovalResponder responder(hostAt(here), {}, guard);
        QCOMPARE(responder.admits(ApprovalResponder::Selection{selected, account, std::nullopt}, jobFrom()),
                 admitted);
    }

    void withoutASelectionNothingIsAnswered()
    {
        TestEnvironment env(Language::chinese);
        // Made without a selection source, the responder has nothing to check and refuses with a
        // HostError instead of sending.
        const ApprovalResponder responder(hostAt(here), {});
        try {
            await(responder.respond(jobFrom(), approvalFrom(), ApprovalReply{"deny", {}, {}, {}, {}}));
            QFAIL("answered without a selection");
        } catch (const HostError &error) {
            QCOMPARE(error.message(), QStringLiteral("账号已切换，请在原会话处理"));
        }
    }

    // The user may take long to confirm a signature; an account chosen
    // meanwhile voids the answer, which the host never sees.
    void aSelectionThatMovesWhileTheUserConfirmsIsRefused()
    {
        TemporaryHome home;
        TestEnvironment env(Language::chinese);
        PresenceThatMoves presence;
        StandInHost host;
        SavedHost saved;
        saved.pairing = host.pairing();
        ApprovalResponder::Selection selection{saved, QStringLiteral("demo"), withCeiling()};
        // While the presence check is confirming, the selection's account switches from "demo" to
        // "demo-b", so the guard checked after confirmation no longer matches.
        presence.onAsk = [&selection] { selection.accountId = QStringLiteral("demo-b"); };
        // The responder reads the selection through this lambda, which is how it sees the change
        // onAsk makes.
        const ApprovalResponder responder(saved, [&selection] { return selection; });

        const QJsonObject started = startDemo(host, "[[demo:approval]]");
        const QString jobId = started.value("id").toString();
        const QJsonObject raised = waitForApproval(host, jobId);
        // The demo approval is high-risk, which is why the presence prompt is expected.
        QCOMPARE(raised.value("risk").toString(), QStringLiteral("high"));
        std::optional<QString> refusal;
        try {
            await(responder.respond(
                Job::fromJson(JsonReader(host.call("GET", "jobs/" + jobId).value("job").toObject())),
                JobApproval::fromJson(JsonReader(raised)), ApprovalReply{"allow", {}, {}, {}, {}}));
        } catch (const HostError &error) {
            refusal = error.message();
        }
        // One prompt happened, yet no POST reached the host and the approval is still pending, so
        // the refusal came after the user confirmed and before anything was sent.
        QCOMPARE(presence.asked, 1);
        QCOMPARE(refusal, std::optional<QString>(QStringLiteral("账号已切换，请在原会话处理")));
        QCOMPARE(host.requestCount("POST jobs/" + jobId), 0);
        QCOMPARE(approvalsOf(host, jobId).first().toObject().value("status").toString(),
                 QStringLiteral("pending"));
    }

    // The accessible press action runs the action immediately with no clock time, and does nothing
    // once the button is disabled.
    void theHoldButtonsAccessibleActionAllowsAtOnce()
    {
        ViewFixture fixture;
        int ran = 0;
        HoldToConfirmButton button(QStringLiteral("按住允许"), 0.6, [&ran] { ++ran; });
        button.show();
        QAccessibleInterface *access = QAccessible::queryAccessibleInterface(&button);
        QVERIFY(access);
        QCOMPARE(access->role(), QAccessible::Button);
        QCOMPARE(access->text(QAccessible::Name), QStringLiteral("按住允许"));
        QCOMPARE(access->text(QAccessible::Description), QStringLiteral("高风险操作，按住约半秒以允许"));
        QAccessibleActionInterface *actions = access->actionInterface();
        QVERIFY(actions);
        // The first action is the default one.
        QCOMPARE(actions->actionNames().first(), QAccessibleActionInterface::pressAction());
        actions->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(ran, 1); // no hold, no time passing
        QVERIFY(!button.holding());
        button.setEnabled(false);
        actions->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(ran, 1);
    }

    void aHighRiskCardIsAllowedThroughTheAccessibleAction()
    {
        ViewFixture fixture;
        QList<ApprovalReply> replies;
        ApprovalCard card(approvalFrom({{"risk", "high"}, {"command", "rm -rf build"}}), true, QString(),
                          std::nullopt, [&replies](ApprovalReply reply) -> QCoro::Task<> {
                              replies.append(reply);
                              co_return;
                          });
        card.show();
        auto *hold = card.findChild<HoldToConfirmButton *>(QStringLiteral("allowApproval"));
        QVERIFY(hold);
        QAccessible::queryAccessibleInterface(hold)->actionInterface()->doAction(
            QAccessibleActionInterface::pressAction());
        QCOMPARE(replies.size(), 1);
        QCOMPARE(replies.first().decision, QStringLiteral("allow"));
        QVERIFY(replies.first().answers.isEmpty());
    }

    // setApproval with the same request must keep the button alive and holding: 0.3 s before plus
    // 0.3 s after reach the 0.6 s hold and send one reply.
    void aHoldLastsWhileTheSameRequestArrivesAgain()
    {
        ViewFixture fixture;
        int replies = 0;
        const JobApproval asked = approvalFrom({{"risk", "high"}, {"command", "rm -rf build"}});
        ApprovalCard card(asked, true, QString(), std::nullopt, [&replies](ApprovalReply) -> QCoro::Task<> {
            ++replies;
            co_return;
        });
        card.show();
        const QPointer<HoldToConfirmButton> hold = card.findChild<HoldToConfirmButton *>("allowApproval");
        QVERIFY(hold);
        QTest::mousePress(hold, Qt::LeftButton);
        fixture.clock.advance(0.3);
        // Something else at the end of the conversation changed.
        card.setApproval(asked);
        // Flushing deferred deletes would destroy the button had setApproval scheduled it for
        // deletion, which gives the QPointer check its meaning.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(hold);
        QVERIFY(hold->holding());
        fixture.clock.advance(0.3);
        QCOMPARE(replies, 1);
    }
};

} // namespace testapprovalguards

QTEST_MAIN(testapprovalguards::TestApprovalGuards)
#include "TestApprovalGuards.moc"
