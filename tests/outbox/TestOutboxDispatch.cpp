/*
 * Tests OutboxDispatch::resume, which sends one staged outbox entry to a live test host, against
 * the host's receipt support and injected faults. Each test stages an entry with OutboxStaging,
 * sometimes marks it attempted or records the host's protocol with ReceiptSupport, then awaits
 * resume. It checks what was thrown, which requests the host counted and whether the staged record
 * is still saved. m_home begins a fresh outbox home before each test and ends it after, and init
 * also resets the host so faults and counts are per test. Further tests send a conversation start
 * through OutboxSender and read a receipt's state directly.
 */
#include "Await.h"
#include "ExpectThrow.h"
#include "OutboxFixtures.h"
#include "StandInHost.h"
#include "TestEnvironment.h"
#include "text/Localization.h"

#include "diagnostics/DiagnosticBreadcrumbs.h"
#include "model/Conversation.h"
#include "model/HostError.h"
#include "model/ModelSelection.h"
#include "platform/CancellationError.h"
#include "outbox/OutboxDispatch.h"
#include "outbox/OutboxSender.h"
#include "outbox/OutboxStaging.h"
#include "storage/LocalRecords.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

namespace testoutboxdispatch {

using namespace outboxtest;

namespace {
// Returns a copy flagged attempted and overwrites the saved record with it, so resume treats the
// entry as one that may have reached the host; the caller's entry is left as it was.
OutboxEntry markedAttempted(const OutboxEntry &entry)
{
    OutboxEntry copy = entry;
    copy.attempted = true;
    LocalRecords::save(copy, QStringLiteral("outbox"), copy.recordId());
    return copy;
}
} // namespace

class TestOutboxDispatch : public QObject
{
    Q_OBJECT
    OutboxHome m_home{OutboxHome::Time::real};
    // Created once for the class; init resets it rather than recreating it.
    std::unique_ptr<StandInHost> m_host;

private slots:
    void initTestCase() { m_host = std::make_unique<StandInHost>(); }
    void init()
    {
        m_home.begin();
        m_host->resetTestState();
    }
    void cleanup() { m_home.end(); }

    // A host known to keep receipts gets a fresh entry without a lookup; an
    // unknown one is asked first.
    void freshEntryLooksUpOnlyWhenReceiptsAreUnknown_data()
    {
        // A protocol of 2 means the host keeps receipts, so a fresh entry is posted with no
        // lookup; protocol 1 or none costs one GET jobs lookup first.
        QTest::addColumn<std::optional<int>>("protocol");
        QTest::addColumn<int>("lookups");
        QTest::newRow("protocol 2") << std::optional<int>(2) << 0;
        QTest::newRow("protocol 1") << std::optional<int>(1) << 1;
        QTest::newRow("no protocol") << std::optional<int>() << 1;
    }
    void freshEntryLooksUpOnlyWhenReceiptsAreUnknown()
    {
        QFETCH(std::optional<int>, protocol);
        QFETCH(int, lookups);
        const HostClient client(m_host->pairing());
        // Records the host's protocol under this client's scope, where resume reads it.
        ReceiptSupport::record(client.localScope(), protocol);
        // The row's tag makes each prompt distinct, so jobsWithPrompt counts only this row's job.
        const QString text = QStringLiteral("fresh ") + QTest::currentDataTag();
        const OutboxEntry entry = OutboxStaging::stage(client, prompt(text), {}, std::nullopt, std::nullopt);
        const HostClient::Sent sent = await(OutboxDispatch::resume(client, entry));
        QVERIFY(sent.job);
        QCOMPARE(m_host->requestCount(QStringLiteral("GET jobs")), lookups);
        QCOMPARE(jobsWithPrompt(*m_host, text), 1);
        // saved gives nullopt once a confirmed send has cleared the entry.
        QCOMPARE(OutboxStaging::saved(client, entry), std::nullopt);
    }

    // An entry that may have reached the host is looked up first and never
    // posted twice.
    void retriedEntryIsSettledByItsReceipt()
    {
        const HostClient client(m_host->pairing());
        ReceiptSupport::record(client.localScope(), 2);
        const DraftAttachment file = attachment(m_home.path() + QStringLiteral("/drafts"), "attached bytes");
        const OutboxEntry entry = OutboxStaging::stage(client, prompt(QStringLiteral("retried")), {file},
                                                       std::nullopt, std::nullopt);
        // The first resume uploads the file and posts the job.
        const HostClient::Sent first = await(OutboxDispatch::resume(client, entry));
        // The same entry once more, as if the reply had been lost.
        const OutboxEntry again = markedAttempted(entry);
        // Resuming the attempted copy looks up its receipt and returns the job already made, so
        // the single POST jobs and POST attachments counts show nothing was sent twice.
        const HostClient::Sent second = await(OutboxDispatch::resume(client, again));
        QCOMPARE(second.job->id, first.job->id);
        QCOMPARE(m_host->requestCount(QStringLiteral("POST jobs")), 1);
        QCOMPARE(m_host->requestCount(QStringLiteral("POST attachments")), 1);
        QCOMPARE(jobsWithPrompt(*m_host, QStringLiteral("retried")), 1);
        QCOMPARE(OutboxStaging::saved(client, again), std::nullopt);
        // Once settled, the entry's record and the folder of its copied files are both gone.
        QVERIFY(!QFileInfo::exists(OutboxStaging::copyFolder(again.recordId())));
    }

    void attemptedEntryWithoutReceiptIsPostedWithoutMarking()
    {
        const HostClient client(m_host->pairing());
        ReceiptSupport::record(client.localScope(), 2);
        OutboxEntry entry =
            OutboxStaging::stage(client, prompt(QStringLiteral("legacy")), {}, std::nullopt, std::nullopt);
        // attempted becomes nullopt, neither true nor false.
        entry.attempted.reset(); // a record from before the flag existed
        LocalRecords::save(entry, QStringLiteral("outbox"), entry.recordId());
        // The post fails with 503 so the entry stays saved and its flag can be checked afterwards.
        m_host->injectFaults(QJsonArray{fault(QStringLiteral("POST"), QStringLiteral("jobs"), 503)});
        QVERIFY_THROWS_EXCEPTION(HostError, await(OutboxDispatch::resume(client, entry)));
        // An entry with no attempted flag is looked up once before posting, even though the host
        // keeps receipts.
        QCOMPARE(m_host->requestCount(QStringLiteral("GET jobs")), 1);
        // The failed post does not set the flag on such an entry; it stays nullopt.
        QCOMPARE(OutboxStaging::saved(client, entry)->attempted, std::nullopt);
    }

    // A new conversation's first prompt goes the reliable way, as every
    // later one: staged on disk first, cleared when the host confirmed it;
    // its job then names the conversation.
    void conversationStartGoesThroughTheOutbox()
    {
        OutboxSender sender;
        // Breadcrumb count taken first so only this send's staging is counted.
        const int stagedBefore = breadcrumbs(QStringLiteral("outbox_staged"));
        const HostClient client(m_host->pairing());
        PromptJob start = promptJob(QStringLiteral("start through the outbox"));
        start.cwd = QDir::tempPath();
        // send stages the prompt and returns its id; settled completes once that item reaches a
        // final phase.
        const QString id = sender.send(
            OutboxSender::Prompt{.client = client, .job = start, .files = {}, .text = start.prompt});
        const std::optional<OutboxSender::Item> delivered = await(sender.settled(id));
        QVERIFY(delivered);
        QCOMPARE(delivered->phase, OutboxSender::Phase::delivered());
        // takeDelivery hands over what the host returned so the conversation can be opened from
        // the job.
        const Conversation conversation =
            await(client.conversation(*sender.takeDelivery(id), QStringLiteral("demo"), std::nullopt,
                                      QDir::tempPath(), start.prompt, {}));
        QVERIFY(!conversation.id.isEmpty());
        // One staged breadcrumb, one POST jobs and no entries left show the start went through the
        // outbox and was cleared.
        QCOMPARE(breadcrumbs(QStringLiteral("outbox_staged")), stagedBefore + 1);
        QCOMPARE(m_host->requestCount(QStringLiteral("POST jobs")), 1);
        QVERIFY(OutboxStaging::entries(client).isEmpty());
    }

    // Each row gives the receipt lookup's status and body and the outcome: processing means still,
    // an unknown state or 409 means uncertain, 404 a failed lookup, 503 a host error, and the
    // others a HostError whose message is compared.
    void receiptAnswersMapToOutcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("processing") << 200 << R"({"supported":true,"receipt":{"state":"processing"}})"
                                    << "still";
        QTest::newRow("unknown state") << 200 << R"({"supported":true,"receipt":{"state":"lost"}})"
                                       << "uncertain";
        QTest::newRow("accepted without job")
            << 200 << R"({"supported":true,"receipt":{"state":"accepted"}})" << L("主机未确认消息");
        QTest::newRow("not supported") << 200 << R"({"supported":false})" << L("请先更新主机以使用可靠发送");
        QTest::newRow("supported missing") << 200 << R"({"receipt":{"state":"accepted"},"queued":{"id":"q"}})"
                                           << L("请先更新主机以使用可靠发送");
        QTest::newRow("409") << 409 << R"({"error":"conflict"})"
                             << "uncertain";
        QTest::newRow("404") << 404 << R"({"error":"没有这个请求"})"
                             << "lookup failed";
        QTest::newRow("503") << 503 << R"({"error":"busy"})"
                             << "host error";
    }
    void receiptAnswersMapToOutcomes()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, outcome);
        const HostClient client(m_host->pairing());
        const OutboxEntry entry = markedAttempted(
            OutboxStaging::stage(client, prompt(QStringLiteral("receipt ") + QTest::currentDataTag()), {},
                                 std::nullopt, std::nullopt));
        // Plain reads are tried three times: answer all of them alike.
        m_host->injectFaults(
            QJsonArray{fault(QStringLiteral("GET"), QStringLiteral("jobs"), status, body, 3)});
        QString got;
        try {
            await(OutboxDispatch::resume(client, entry));
            got = QStringLiteral("sent");
        } catch (const StillProcessing &) {
            got = QStringLiteral("still");
        } catch (const DispatchUncertain &error) {
            QCOMPARE(error.message(), L("主机已接收此请求，执行结果待确认；请勿重复发送"));
            got = QStringLiteral("uncertain");
        } catch (const ReceiptLookupFailed &error) {
            QCOMPARE(error.underlying().statusCode(), std::optional<int>(404));
            got = QStringLiteral("lookup failed");
        } catch (const HostError &error) {
            // A HostError with a status code counts as host error; one without is told apart by
            // its localized message.
            got = error.statusCode() ? QStringLiteral("host error") : error.message();
        }
        QCOMPARE(got, outcome);
        // In every row nothing is posted and the entry stays saved.
        QCOMPARE(m_host->requestCount(QStringLiteral("POST jobs")), 0);
        QVERIFY(OutboxStaging::saved(client, entry)); // kept for the next attempt
    }

    void acceptedReceiptReturnsTheJobAndClearsTheEntry()
    {
        const HostClient client(m_host->pairing());
        const OutboxEntry entry = markedAttempted(
            OutboxStaging::stage(client, prompt(QStringLiteral("accepted")), {}, std::nullopt, std::nullopt));
        // The lookup reports the request accepted and includes its job, so resume returns that job
        // and clears the entry without posting.
        m_host->injectFaults(QJsonArray{fault(
            QStringLiteral("GET"), QStringLiteral("jobs"), 200,
            R"({"supported":true,"receipt":{"state":"accepted"},"job":{"id":"j1","accountId":"demo","kind":"prompt","status":"running","log":""}})")});
        const HostClient::Sent sent = await(OutboxDispatch::resume(client, entry));
        QCOMPARE(sent.job->id, QStringLiteral("j1"));
        QCOMPARE(OutboxStaging::saved(client, entry), std::nullopt);
    }

    void uncertainPostBecomesDispatchUncertain()
    {
        const HostClient client(m_host->pairing());
        ReceiptSupport::record(client.localScope(), 2);
        const OutboxEntry entry = OutboxStaging::stage(client, prompt(QStringLiteral("uncertain post")), {},
                                                       std::nullopt, std::nullopt);
        // A 409 on the post itself is thrown as DispatchUncertain, and the entry is left marked
        // attempted.
        m_host->injectFaults(
            QJsonArray{fault(QStringLiteral("POST"), QStringLiteral("jobs"), 409,
                             R"({"error":"主机已接收此请求，执行结果待确认；请勿重复发送"})")});
        QVERIFY_THROWS_EXCEPTION(DispatchUncertain, await(OutboxDispatch::resume(client, entry)));
        QCOMPARE(OutboxStaging::saved(client, entry)->attempted, std::optional<bool>(true));
    }

    void processingReplyIsStillProcessing()
    {
        const HostClient client(m_host->pairing());
        ReceiptSupport::record(client.localScope(), 2);
        const OutboxEntry entry = OutboxStaging::stage(client, prompt(QStringLiteral("processing post")), {},
                                                       std::nullopt, std::nullopt);
        // A 200 reply whose body only says processing is thrown as StillProcessing rather than
        // taken as a sent job.
        m_host->injectFaults(
            QJsonArray{fault(QStringLiteral("POST"), QStringLiteral("jobs"), 200, R"({"processing":true})")});
        QVERIFY_THROWS_EXCEPTION(StillProcessing, await(OutboxDispatch::resume(client, entry)));
    }

    void entryOfAnotherScopeIsRefused()
    {
        const HostClient client(m_host->pairing());
        // Staged under another client's scope, so resume refuses it with a localized message
        // before any post.
        const OutboxEntry entry = OutboxStaging::stage(
            outboxtest::client(), prompt(QStringLiteral("elsewhere")), {}, std::nullopt, std::nullopt);
        EXPECT_THROW(HostError, error, await(OutboxDispatch::resume(client, entry)));
        QCOMPARE(error->message(), L("账号已切换，请在原会话处理"));
        QCOMPARE(m_host->requestCount(QStringLiteral("POST jobs")), 0);
    }

    // An entry whose record goes while its attempt waits at the host (the
    // host saved under another address or token, or removed) is given up
    // there: nothing is written back, uploaded or posted under the scope it
    // no longer belongs to.
    void anEntryWhoseRecordWentIsGivenUp_data()
    {
        QTest::addColumn<bool>("receiptsKnown");
        QTest::addColumn<QString>("held"); // the request the host holds
        QTest::newRow("held at the receipt lookup") << false << "GET";
        QTest::newRow("held at the upload") << true << "POST";
    }
    void anEntryWhoseRecordWentIsGivenUp()
    {
        QFETCH(bool, receiptsKnown);
        QFETCH(QString, held);
        const HostClient client(m_host->pairing());
        // With no protocol recorded, resume looks up a receipt first and that GET is held; with
        // protocol 2 it goes straight to the upload, and that POST is held.
        ReceiptSupport::record(client.localScope(), receiptsKnown ? std::optional<qint64>(2) : std::nullopt);
        const QString text = QStringLiteral("given up ") + QString::fromLatin1(QTest::currentDataTag());
        const DraftAttachment file = attachment(m_home.path() + QStringLiteral("/drafts"), "held bytes");
        const OutboxEntry entry =
            OutboxStaging::stage(client, prompt(text), {file}, std::nullopt, std::nullopt);
        const QString path = held == u"GET" ? QStringLiteral("jobs") : QStringLiteral("attachments");
        // The fault delays the matching request by 3000 ms, long enough to remove the record while
        // it waits.
        QJsonObject hold = fault(held, path, 0);
        hold.insert(QStringLiteral("delayMs"), 3000);
        m_host->injectFaults(QJsonArray{hold});
        // The task is created but not awaited yet; the wait below runs events until the host has
        // counted the held request.
        QCoro::Task<HostClient::Sent> attempt = OutboxDispatch::resume(client, entry);
        QTRY_COMPARE_WITH_TIMEOUT(m_host->requestCount(held + QLatin1Char(' ') + path), 1, 30000);
        // The record goes while the host holds the request; the copies of
        // the files stay, as they do while an upload may read them.
        LocalRecords::remove(QStringLiteral("outbox"), entry.recordId());
        // Removing the record makes the pending resume end in CancellationError once the host
        // answers.
        QVERIFY_THROWS_EXCEPTION(CancellationError, await(std::move(attempt)));
        QCOMPARE(OutboxStaging::saved(client, entry), std::nullopt);
        QCOMPARE(m_host->requestCount(QStringLiteral("POST jobs")), 0);
        // Held at the lookup, the upload never started; held at the upload, it did, so only the
        // lookup row checks this.
        if (held == u"GET")
            QCOMPARE(m_host->requestCount(QStringLiteral("POST attachments")), 0);
        QCOMPARE(jobsWithPrompt(*m_host, text), 0);
    }

    // A post the host refuses leaves the staged entry where it was, marked
    // attempted, for the next attempt or the records.
    void aRefusedPostKeepsTheStagedEntry()
    {
        const HostClient client(m_host->pairing());
        ReceiptSupport::record(client.localScope(), 2);
        const OutboxEntry entry =
            OutboxStaging::stage(client, prompt(QStringLiteral("kept")), {}, std::nullopt, std::nullopt);
        m_host->injectFaults(
            QJsonArray{fault(QStringLiteral("POST"), QStringLiteral("jobs"), 400, R"({"error":"bad"})")});
        // The refused post is thrown as a HostError, and the one entry stays saved, marked
        // attempted.
        QVERIFY_THROWS_EXCEPTION(HostError, await(OutboxDispatch::resume(client, entry)));
        QCOMPARE(OutboxStaging::entries(client).size(), 1);
        QCOMPARE(OutboxStaging::saved(client, entry)->attempted, std::optional<bool>(true));
    }

    void receiptStateReadsTheReceipt()
    {
        const HostClient client(m_host->pairing());
        const QJsonObject body = prompt(QStringLiteral("state"));
        // Sent first, so the host holds a receipt for this request id.
        await(OutboxDispatch::resume(client,
                                     OutboxStaging::stage(client, body, {}, std::nullopt, std::nullopt)));
        // receiptState gives the receipt's state for a sent request and nullopt for an id the host
        // never received.
        QCOMPARE(await(OutboxDispatch::receiptState(client, QStringLiteral("demo"),
                                                    body.value(QStringLiteral("requestId")).toString())),
                 std::optional<QString>(QStringLiteral("accepted")));
        QCOMPARE(
            await(OutboxDispatch::receiptState(client, QStringLiteral("demo"), QStringLiteral("never-sent"))),
            std::nullopt);
    }
};

} // namespace testoutboxdispatch

// Runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(testoutboxdispatch::TestOutboxDispatch)
#include "TestOutboxDispatch.moc"
