/*
 * Tests how an approval answer is built, posted and judged against a live test host.
 * pendingApproval starts a demo round, polls the host until the round raises an approval, and
 * decodes the job the host then reports. The answer tests pass that job and approval to
 * ApprovalAnswer::answer. They count the host's GET and POST requests on the job's path to tell
 * whether a read-back followed the post. initTestCase creates the environment and host once for
 * the whole class, and init resets the host before each test so faults and request counts start
 * fresh; the body and shows tests call ApprovalAnswer directly without the host.
 */
#include "Await.h"
#include "ExpectThrow.h"
#include "OutboxFixtures.h"
#include "StandInHost.h"
#include "TestEnvironment.h"
#include "text/Localization.h"

#include "model/HostError.h"
#include "outbox/ApprovalAnswer.h"
#include "platform/JsonReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace testapprovalanswer {

using namespace outboxtest;

namespace {
// Builds a bare JobApproval with only id, status and the optional request time set; every other
// field keeps its default, which the body and shows tests rely on.
JobApproval approval(const QString &id, const QString &status,
                     std::optional<QString> requestedAt = std::nullopt)
{
    JobApproval a;
    a.id = id;
    a.status = status;
    a.requestedAt = std::move(requestedAt);
    return a;
}
} // namespace

class TestApprovalAnswer : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_env;
    // Created once in initTestCase and shared by every test; init resets its state instead of
    // recreating it.
    std::unique_ptr<StandInHost> m_host;

    // Starts a demo round that waits for one approval; returns the job and
    // the approval as the host shows them.
    std::pair<Job, JobApproval> pendingApproval()
    {
        // The marker at the start of the prompt asks the demo host for a round that waits on an
        // approval; the reply names the new job.
        const QJsonObject sent = m_host->call("POST", QStringLiteral("jobs"),
                                              prompt(QStringLiteral("[[demo:approval]] clean up")));
        const QString jobId =
            sent.value(QStringLiteral("job")).toObject().value(QStringLiteral("id")).toString();
        // The host is asked until the round has raised it, however long a
        // busy machine takes.
        QJsonObject read;
        // qWaitFor keeps calling the lambda, processing events between tries, until it returns
        // true or 60000 ms pass; read keeps the last reply so it can be decoded afterwards.
        const bool raised = QTest::qWaitFor(
            [&] {
                read = m_host->call("GET", QStringLiteral("jobs/") + jobId);
                return !read.value(QStringLiteral("job"))
                            .toObject()
                            .value(QStringLiteral("approvals"))
                            .toArray()
                            .isEmpty();
            },
            60000);
        // On timeout an empty pair comes back, and callers see it as an empty approval id.
        if (!raised)
            return {};
        // The reply is serialised and decoded with the app's JSON reader so the job and approval
        // are the typed values ApprovalAnswer takes; approvals is non-empty here because the wait
        // only ends once the array has entries.
        const JobResult result = decodeJson<JobResult>(QJsonDocument(read).toJson());
        return {result.job, result.job.approvals->first()};
    }

private slots:
    void initTestCase()
    {
        m_env = std::make_unique<TestEnvironment>();
        m_host = std::make_unique<StandInHost>();
    }
    // Clears injected faults and request counts left by the previous test.
    void init() { m_host->resetTestState(); }

    void bodyCarriesOnlyWhatIsGiven()
    {
        Job job;
        job.id = QStringLiteral("j1");
        job.accountId = QStringLiteral("demo");
        // With no session, request time, scope, reason or auth given, only the six always-present
        // keys are written.
        const QJsonObject plain =
            ApprovalAnswer::body(job, approval(QStringLiteral("a1"), QStringLiteral("pending")),
                                 ApprovalReply{QStringLiteral("allow"), {}, {}, {}, {}});
        const QStringList keys = plain.keys();
        QCOMPARE(QSet<QString>(keys.cbegin(), keys.cend()),
                 (QSet<QString>{"accountId", "sessionId", "requestId", "decision", "answers", "surface"}));
        // sessionId is written even when the job has none, as an empty string, while surface is
        // always "app" and answers an empty object.
        QCOMPARE(plain.value(QStringLiteral("sessionId")).toString(), QString());
        QCOMPARE(plain.value(QStringLiteral("surface")).toString(), QStringLiteral("app"));
        QCOMPARE(plain.value(QStringLiteral("answers")).toObject(), QJsonObject());

        // A session and every optional reply field are now given, so each must appear in the body.
        job.sessionId = QStringLiteral("s1");
        const QJsonObject full = ApprovalAnswer::body(
            job,
            approval(QStringLiteral("a1"), QStringLiteral("pending"), QStringLiteral("2026-12-13T10:00:00Z")),
            ApprovalReply{QStringLiteral("deny"),
                          {{QStringLiteral("q"), QStringLiteral("a")}},
                          QStringLiteral("session"),
                          QStringLiteral("too risky"),
                          QMap<QString, QString>{{QStringLiteral("sig"), QStringLiteral("x")}}});
        QCOMPARE(full.value(QStringLiteral("sessionId")).toString(), QStringLiteral("s1"));
        // requestedAt comes from the approval, not the reply, and is written only when the
        // approval has one.
        QCOMPARE(full.value(QStringLiteral("requestedAt")).toString(),
                 QStringLiteral("2026-12-13T10:00:00Z"));
        QCOMPARE(full.value(QStringLiteral("scope")).toString(), QStringLiteral("session"));
        QCOMPARE(full.value(QStringLiteral("reason")).toString(), QStringLiteral("too risky"));
        QCOMPARE(full.value(QStringLiteral("auth")).toObject().value(QStringLiteral("sig")).toString(),
                 QStringLiteral("x"));
        QCOMPARE(full.value(QStringLiteral("answers")).toObject().value(QStringLiteral("q")).toString(),
                 QStringLiteral("a"));
    }

    // What the recovery list reads: waiting approvals, and rounds the host
    // could not confirm after it restarted until the user acknowledges them.
    void attentionListsWaitingAndUnconfirmedJobs()
    {
        const auto [waitingJob, pending] = pendingApproval();
        QVERIFY(!pending.id.isEmpty());
        // Ids of the jobs the host lists under attention=1, read fresh on each call.
        auto attentionIds = [&] {
            QStringList ids;
            const QJsonObject reply = m_host->call("GET", QStringLiteral("jobs?attention=1"));
            for (const QJsonValue &job : reply.value(QStringLiteral("jobs")).toArray())
                ids.append(job.toObject().value(QStringLiteral("id")).toString());
            return ids;
        };
        QVERIFY(attentionIds().contains(waitingJob.id));

        // A long demo round keeps running without asking for approval, so it is not yet listed.
        const QJsonObject sent =
            m_host->call("POST", QStringLiteral("jobs"), prompt(QStringLiteral("[[demo:long]] keep going")));
        const QString longId =
            sent.value(QStringLiteral("job")).toObject().value(QStringLiteral("id")).toString();
        QVERIFY(!attentionIds().contains(longId));
        // After the restart the host cannot confirm the round it was running and reports it as
        // uncertain, which lists it.
        m_host->restart();
        const QJsonObject after = m_host->call("GET", QStringLiteral("jobs/") + longId);
        QCOMPARE(after.value(QStringLiteral("job")).toObject().value(QStringLiteral("status")).toString(),
                 QStringLiteral("uncertain"));
        QVERIFY(attentionIds().contains(longId));

        // Acknowledging the round stamps reconciledAt, and from then on it is no longer listed.
        const QJsonObject acknowledged =
            m_host->call("PATCH", QStringLiteral("jobs/") + longId,
                         QJsonObject{{QStringLiteral("accountId"), QStringLiteral("demo")},
                                     {QStringLiteral("sessionId"), QString()},
                                     {QStringLiteral("action"), QStringLiteral("acknowledge")}});
        QVERIFY(
            acknowledged.value(QStringLiteral("job")).toObject().contains(QStringLiteral("reconciledAt")));
        QVERIFY(!attentionIds().contains(longId));
    }

    void answerIsPostedOnce()
    {
        const auto [job, pending] = pendingApproval();
        QVERIFY(!pending.id.isEmpty());
        // Counted after pendingApproval's polling, so only reads made by answer itself are
        // compared below.
        const int readsBefore = m_host->requestCount(QStringLiteral("GET jobs/") + job.id);
        // Denied: the host takes an allow of this high-risk request only signed.
        const JobResult result =
            await(ApprovalAnswer::answer(HostClient(m_host->pairing()), job, pending,
                                         ApprovalReply{QStringLiteral("deny"), {}, {}, {}, {}}));
        // The job in the result is the one the post returned, showing the approval denied.
        QCOMPARE(result.job.approvals->first().status, QStringLiteral("denied"));
        // A post the host confirmed needs no read-back.
        QCOMPARE(m_host->requestCount(QStringLiteral("GET jobs/") + job.id), readsBefore);
    }

    // The reply of a post the host took is lost: the read-back shows the
    // answer, and that counts as answered.
    void lostReplyOfAnAppliedAnswerSucceeds()
    {
        const auto [job, pending] = pendingApproval();
        // The host runs the post's handler and then drops the reply, so the denial is applied but
        // the client gets no answer; answer must read the job back, find it denied and return that
        // as success.
        m_host->injectFaults(
            QJsonArray{QJsonObject{{QStringLiteral("method"), QStringLiteral("POST")},
                                   {QStringLiteral("path"), QStringLiteral("jobs/") + job.id},
                                   {QStringLiteral("afterHandler"), true},
                                   {QStringLiteral("drop"), true}}});
        const JobResult result =
            await(ApprovalAnswer::answer(HostClient(m_host->pairing()), job, pending,
                                         ApprovalReply{QStringLiteral("deny"), {}, {}, {}, {}}));
        QCOMPARE(result.job.approvals->first().status, QStringLiteral("denied"));
        // Exactly one post shows the lost reply was settled by the read-back, not by posting
        // again.
        QCOMPARE(m_host->requestCount(QStringLiteral("POST jobs/") + job.id), 1);
    }

    void refusalWhilePendingIsThePostsError()
    {
        const auto [job, pending] = pendingApproval();
        const int readsBefore = m_host->requestCount(QStringLiteral("GET jobs/") + job.id);
        // A 400 with an error body on the post; the read-back still finds the approval pending, so
        // the post's error is what answer throws.
        m_host->injectFaults(
            QJsonArray{QJsonObject{{QStringLiteral("method"), QStringLiteral("POST")},
                                   {QStringLiteral("path"), QStringLiteral("jobs/") + job.id},
                                   {QStringLiteral("status"), 400},
                                   {QStringLiteral("body"), QStringLiteral(R"({"error":"签名无效"})")}}});
        // EXPECT_THROW fails the test unless a HostError is thrown, and binds error to the caught
        // exception for the checks below.
        EXPECT_THROW(HostError, error,
                     await(ApprovalAnswer::answer(HostClient(m_host->pairing()), job, pending,
                                                  ApprovalReply{QStringLiteral("allow"), {}, {}, {}, {}})));
        QCOMPARE(error->statusCode(), std::optional<int>(400));
        QCOMPARE(error->message(), L("签名无效"));
        // One read-back and one post: answer reads once after the refusal and does not retry.
        QCOMPARE(m_host->requestCount(QStringLiteral("GET jobs/") + job.id), readsBefore + 1);
        QCOMPARE(m_host->requestCount(QStringLiteral("POST jobs/") + job.id), 1);
    }

    // Settled elsewhere with another decision: reported as already handled,
    // never as this answer's success.
    void settledOtherwiseIsAlreadyHandled()
    {
        const auto [job, pending] = pendingApproval();
        // An answer from elsewhere, posted straight to the host without the app's reply fields,
        // settles the approval as denied first.
        QJsonObject denyElsewhere{{QStringLiteral("accountId"), QStringLiteral("demo")},
                                  {QStringLiteral("requestId"), pending.id},
                                  {QStringLiteral("decision"), QStringLiteral("deny")}};
        m_host->call("POST", QStringLiteral("jobs/") + job.id, denyElsewhere);
        // Answering allow now finds it already denied; the exception carries the localized message
        // and the job as it stands.
        EXPECT_THROW(ApprovalAlreadyHandled, error,
                     await(ApprovalAnswer::answer(HostClient(m_host->pairing()), job, pending,
                                                  ApprovalReply{QStringLiteral("allow"), {}, {}, {}, {}})));
        QCOMPARE(error->message(), L("这个请求已经处理过了"));
        QCOMPARE(error->current().job.approvals->first().status, QStringLiteral("denied"));
    }

    // shows is true only when the settled status matches the decision (allowed for allow, denied
    // for deny) and the answers are equal; expired matches no decision.
    void showsComparesDecisionAndAnswers_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("decision");
        QTest::addColumn<bool>("answersMatch");
        QTest::addColumn<bool>("shows");
        QTest::newRow("allowed, allow") << "allowed"
                                        << "allow" << true << true;
        QTest::newRow("denied, deny") << "denied"
                                      << "deny" << true << true;
        QTest::newRow("denied, allow") << "denied"
                                       << "allow" << true << false;
        QTest::newRow("expired, allow") << "expired"
                                        << "allow" << true << false;
        QTest::newRow("allowed, other answers") << "allowed"
                                                << "allow" << false << false;
    }
    void showsComparesDecisionAndAnswers()
    {
        QFETCH(QString, status);
        QFETCH(QString, decision);
        QFETCH(bool, answersMatch);
        QFETCH(bool, shows);
        JobApproval settled = approval(QStringLiteral("a1"), status);
        // The reply always answers lang with C++, so answersMatch false gives the settled approval
        // Go and the answers differ.
        settled.answers = QMap<QString, QString>{
            {QStringLiteral("lang"), answersMatch ? QStringLiteral("C++") : QStringLiteral("Go")}};
        const ApprovalReply reply{decision, {{QStringLiteral("lang"), QStringLiteral("C++")}}, {}, {}, {}};
        QCOMPARE(ApprovalAnswer::shows(settled, reply), shows);
    }
};

} // namespace testapprovalanswer

// Runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(testapprovalanswer::TestApprovalAnswer)
#include "TestApprovalAnswer.moc"
