/*
 * Tests OutboxSender end to end against a StandInHost: each test slot builds a fresh sender, sends
 * prompts, injects faults into the host and drives a fake clock by passing the sleeps the drain
 * asks for. Each test then checks the item's phase, the entries staged on disk, the host's request
 * counts, haptics and breadcrumbs. init gives every test a fresh home, a reset host, new haptics
 * and a recorded receipt support value, and cleanup ends the home. passSleep and passWait share
 * m_passed, the count of clock sleeps already consumed, so each new sleep shows as growth of the
 * requested list. The crash test starts this same executable again with --outbox-child, and main
 * sends that run to runChild, which stages a prompt in a separate process that the test then
 * kills.
 */
#include "Await.h"
#include "ChildProcesses.h"
#include "OutboxFixtures.h"
#include "SharedHaptics.h"
#include "StandInHost.h"
#include "TestEnvironment.h"
#include "text/Localization.h"

#include "diagnostics/DiagnosticBreadcrumbs.h"
#include "model/HostError.h"
#include "outbox/DeliveredStarts.h"
#include "outbox/OutboxBackoff.h"
#include "outbox/OutboxDispatch.h"
#include "outbox/OutboxSender.h"
#include "outbox/OutboxStaging.h"
#include "platform/Clock.h"
#include "platform/Haptics.h"
#include "relay/NetworkPath.h"
#include "storage/LocalRecords.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUuid>
#include <cstdio>

namespace testoutboxsender {

using namespace outboxtest;
using Phase = OutboxSender::Phase;

namespace {
// Looks the item up each time and yields a failed phase tagged "<gone>" when the sender no longer
// holds it. QTRY comparisons can therefore poll safely after an item is removed, and a removed
// item matches only that tag.
Phase phaseOf(const OutboxSender &sender, const QString &id)
{
    const auto item = sender.item(id);
    return item ? item->phase : Phase::failed(QStringLiteral("<gone>"));
}

// The child process of the crash test: sends one prompt, reports once it is
// staged, and waits to be killed.
int runChild(int argc, char **argv)
{
    // Arguments come from stagedPromptSurvivesACrash: argv[2] is the host address, argv[3] the
    // token and argv[4] the prompt text. main checks argc >= 5 before calling this, and the
    // application object is built first so the environment and sender have an event loop.
    QCoreApplication app(argc, argv);
    TestEnvironment env;
    const HostClient host(Pairing(QUrl(QString::fromUtf8(argv[2])), QString::fromUtf8(argv[3])));
    OutboxSender sender;
    const QString text = QString::fromUtf8(argv[4]);
    const QString id =
        sender.send(OutboxSender::Prompt{.client = host, .job = promptJob(text), .files = {}, .text = text});
    // Connected after send returns, so only later changes are seen. Every change while the item
    // has an entry prints again, and the parent only looks for the first STAGED.
    QObject::connect(&sender, &OutboxSender::itemsChanged, &app, [&] {
        const auto item = sender.item(id);
        if (item && item->entry) {
            std::printf("STAGED %s\n", qPrintable(id));
            // Flushed at once because stdout is a pipe to the parent, which reads it while this
            // process keeps running.
            std::fflush(stdout);
        }
    });
    // The child never quits by itself; its event loop runs until the parent kills it.
    return app.exec();
}
} // namespace

// Qt Test case in which each private slot is one scenario. One StandInHost is shared by the whole
// run, and its state, the home, the haptics and the sleep counter are renewed before each slot.
class TestOutboxSender : public QObject
{
    Q_OBJECT
    OutboxHome m_home;
    // Created once in initTestCase and reset, not recreated, before each test.
    std::unique_ptr<StandInHost> m_host;
    // A new SharedHaptics for each test, released in cleanup after the home ends.
    std::unique_ptr<SharedHaptics> m_haptics;
    qsizetype m_passed = 0; // sleeps of the clock already passed

    // Waits for the drain of `scope` to sleep and moves time past the
    // sleep; returns the sleep asked for.
    double passSleep(const OutboxSender &sender, const QString &scope)
    {
        // The lambda keeps QTRY_VERIFY's early return inside a void function. A timeout then
        // records a failure, and this function still goes on and returns 0 below.
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(
                sender.isSleeping(scope) && m_home.clock().requestedSleeps().size() > m_passed, 15000);
        }();
        // After a timed-out wait no new sleep exists, so nothing is advanced.
        if (m_home.clock().requestedSleeps().size() <= m_passed)
            return 0;
        // Only the latest request is passed, and m_passed jumps to the full count, so any earlier
        // unpassed sleeps are marked passed too. Example: with m_passed 2 and three requests, the
        // third is advanced and m_passed becomes 3.
        const double seconds = m_home.clock().requestedSleeps().last();
        m_passed = m_home.clock().requestedSleeps().size();
        // Moving the fake clock ends the drain's sleep; the sleep's length is returned for the
        // caller's bounds.
        m_home.clock().advance(seconds);
        return seconds;
    }

    // Passes sleeps until the item's next attempt has begun; returns the
    // time waited between the two attempts.
    double passWait(const OutboxSender &sender, const QString &scope, const QString &id)
    {
        // The item must exist for the whole loop, because it is dereferenced on every check.
        const int attempts = sender.item(id)->attempts;
        double waited = 0;
        // A wait can be split into several sleeps, for instance a final short one of at least
        // OutboxBackoff::shortestSleep, so sleeps are summed until the attempt counter moves.
        while (sender.item(id)->attempts == attempts) {
            waited += passSleep(sender, scope);
            // Lets the woken drain begin its attempt before the counter is read again.
            QCoreApplication::processEvents();
        }
        return waited;
    }

private slots:
    void initTestCase()
    {
        // Started once for all tests; init only resets it.
        m_host = std::make_unique<StandInHost>();
    }
    void init()
    {
        // The home must begin before any sender is made, and m_passed restarts because the fake
        // clock's sleep list is new.
        m_home.begin();
        m_passed = 0;
        m_host->resetTestState();
        m_haptics = std::make_unique<SharedHaptics>();
        // Records 2 for the host's local scope; processingHostIsAskedEverySecond overwrites it
        // with nullopt for its own run.
        ReceiptSupport::record(HostClient(m_host->pairing()).localScope(), 2);
    }
    void cleanup()
    {
        // Ends the home before the haptics go.
        m_home.end();
        m_haptics.reset();
    }

    // One prompt with a photo and a session baseline is staged, posted and confirmed, and its
    // delivery can be taken exactly once.
    void sendStagesPostsAndConfirmsOnce()
    {
        const HostClient client(m_host->pairing());
        OutboxSender sender;
        // A draft file under the home's drafts folder with the bytes "PHOTO"; its name passes
        // through L.
        const DraftAttachment photo = attachment(m_home.path() + QStringLiteral("/drafts"), "PHOTO", true, L("照片-1.png"));
        const QString id = sender.send(OutboxSender::Prompt{.client = client,
                                                            .job = promptJob(QStringLiteral("hello host")),
                                                            .files = {photo},
                                                            .text = QStringLiteral("hello host"),
                                                            .session = QStringLiteral("s1"),
                                                            .baselineUserTurns = 2,
                                                            .baselineLastUserTurn = QStringLiteral("t2")});
        // Recorded at once, and on disk before send returns: a process
        // killed as the window empties its field finds it in its next run.
        QCOMPARE(phaseOf(sender, id), Phase::sending());
        QVERIFY(sender.item(id)->entry);
        QCOMPARE(OutboxStaging::entries(client).size(), 1);
        QCOMPARE(OutboxStaging::entries(client).first().id, id);
        // The item keeps the attachment's bytes in memory alongside the staged entry.
        QCOMPARE(sender.item(id)->localImages, QList<QByteArray>{QByteArray("PHOTO")});
        QVERIFY(sender.isHandling(id));
        QVERIFY(sender.isSending(QStringLiteral("s1"), client.localScope()));
        QTRY_COMPARE_WITH_TIMEOUT(phaseOf(sender, id), Phase::delivered(), 15000);
        // The delivery stays unconsumed for session s1 until takeDelivery; the second take returns
        // nothing, so it is handed over once.
        QCOMPARE(sender.unconsumedDelivery(QStringLiteral("s1"), client.localScope()), std::optional<QString>(id));
        const auto sent = sender.takeDelivery(id);
        QVERIFY(sent && sent->job);
        QVERIFY(!sender.takeDelivery(id));
        // Exactly one job with this prompt on the host.
        QCOMPARE(jobsWithPrompt(*m_host, QStringLiteral("hello host")), 1);
        // Staging is emptied after confirmation, and the draft copy is removed with it.
        QVERIFY(OutboxStaging::entries(client).isEmpty());
        QVERIFY(!QFileInfo::exists(photo.file)); // the draft copy went with staging
        // Every step of the send path left at least one breadcrumb; the event name is the failure
        // message.
        for (const char *event : {"send_tapped", "send_staged", "send_posted", "send_acked", "dispatch_accepted"})
            QVERIFY2(breadcrumbs(QString::fromLatin1(event)) > 0, event);
    }

    // Clearing the account id makes staging fail. The item is then dropped, the restore callback
    // receives a message, no send_staged breadcrumb exists and an error haptic plays.
    void stagingFailureGivesTheDraftBack()
    {
        const HostClient client(m_host->pairing());
        OutboxSender sender;
        PromptJob body = promptJob(QStringLiteral("no account"));
        body.accountId.clear();
        QString restored;
        const QString id =
            sender.send(OutboxSender::Prompt{.client = client,
                                             .job = body,
                                             .files = {},
                                             .text = QStringLiteral("typed"),
                                             .restore = [&](const QString &text) { restored = text; }});
        // Polled for up to 5 s: restore receives the L string, not the typed text.
        QTRY_COMPARE_WITH_TIMEOUT(restored, L("请求编号无效"), 5000);
        QVERIFY(!sender.item(id));
        QCOMPARE(breadcrumbs(QStringLiteral("send_staged")), 0);
        QCOMPARE(Haptics::shared().played().last().kind, HapticKind::error);
    }

    // A 503 storm: the waits follow 1, 2, 4, 8, 15, 30, 30 s with jitter, and
    // the prompt reaches the host once when the storm ends.
    void backOffFollowsTheSchedule()
    {
        const HostClient client(m_host->pairing());
        // Seven posts answer 503 before one succeeds, which matches the seven bases and the eight
        // attempts checked below.
        m_host->injectFaults(QJsonArray{fault(QStringLiteral("POST"), QStringLiteral("jobs"), 503, R"({"error":"busy"})", 7)});
        OutboxSender sender;
        const QString id = sender.send(OutboxSender::Prompt{.client = client,
                                                            .job = promptJob(QStringLiteral("storm")),
                                                            .files = {},
                                                            .text = QStringLiteral("storm")});
        // One base for each failed post; the schedule holds at 30 s once it reaches it.
        const QList<double> bases{1, 2, 4, 8, 15, 30, 30};
        for (const double base : bases) {
            const double waited = passWait(sender, client.localScope(), id);
            // Bounds are 20 % jitter either way, plus one shortest sleep and 2 ms for the clock's
            // millisecond rounding. Example: for base 8 the wait must lie between 6.398 and 9.602
            // s plus shortestSleep.
            QVERIFY2(waited >= 0.8 * base - 0.002 && waited <= 1.2 * base + OutboxBackoff::shortestSleep + 0.002,
                     qPrintable(QStringLiteral("waited %1 for base %2").arg(waited).arg(base)));
        }
        QTRY_COMPARE_WITH_TIMEOUT(phaseOf(sender, id), Phase::delivered(), 15000);
        // Eight attempts: seven answered 503, then the one that succeeded, and each posted once.
        QCOMPARE(sender.item(id)->attempts, 8);
        QCOMPARE(jobsWithPrompt(*m_host, QStringLiteral("storm")), 1);
        QCOMPARE(m_host->requestCount(QStringLiteral("POST jobs")), 8);
    }

    void givesUpAfterTenMinutesAndRetriesOnDemand()
    {
        const HostClient client(m_host->pairing());
        // A count of 1000 outlasts the give-up window, so no post succeeds.
        m_host->injectFaults(QJsonArray{fault(QStringLiteral("POST"), QStringLiteral("jobs"), 503, R"({"error":"busy"})", 1000)});
        OutboxSender sender;
        const QString id = sender.send(OutboxSender::Prompt{.client = client,
                                                            .job = promptJob(QStringLiteral("long storm")),
                                                            .files = {},
                                                            .text = QStringLiteral("long storm")});
        double elapsed = 0;
        // Sums every wait between attempts while the item is in flight; the total must land
        // between 600 and 700 s.
        while (phaseOf(sender, id).inFlight()) {
            elapsed += passWait(sender, client.localScope(), id);
            // After an attempt either a new sleep is requested or the item settles. Waiting for
            // one of them makes the loop condition read the phase after that attempt.
            QTRY_VERIFY_WITH_TIMEOUT(
                m_home.clock().requestedSleeps().size() > m_passed || phaseOf(sender, id).settled(), 15000);
            // Guards the loop from running on past the expected window.
            QVERIFY(elapsed < 700);
        }
        QVERIFY(elapsed > 600);
        // The item fails with the L message, while its entry stays staged and nothing reached the
        // host.
        QCOMPARE(phaseOf(sender, id), Phase::failed(L("网络一直不可用，消息已保留，可以重试。")));
        QCOMPARE(OutboxStaging::entries(client).size(), 1);
        QCOMPARE(jobsWithPrompt(*m_host, QStringLiteral("long storm")), 0);

        // Clears the faults, so the retry can succeed.
        m_host->resetTestState();
        sender.retry(id);
        // retry restarts the counter synchronously, before any event loop turn.
        QCOMPARE(sender.item(id)->attempts, 1); // counted again from the retry
        QTRY_COMPARE_WITH_TIMEOUT(phaseOf(sender, id), Phase::delivered(), 15000);
        QCOMPARE(jobsWithPrompt(*m_host, QStringLiteral("long storm")), 1);
    }

    // The host took the post and the connection dropped before the reply:
    // the next attempt finds the receipt and posts nothing.
    void droppedReplyIsSettledByReceipt()
    {
        const HostClient client(m_host->pairing());
        // The host runs its handler and then drops the connection, so it holds the job while the
        // client gets no reply.
        m_host->injectFaults(QJsonArray{QJsonObject{{QStringLiteral("method"), QStringLiteral("POST")},
                                                    {QStringLiteral("path"), QStringLiteral("jobs")},
                                                    {QStringLiteral("afterHandler"), true},
                                                    {QStringLiteral("drop"), true}}});
        OutboxSender sender;
        const QString id = sender.send(OutboxSender::Prompt{.client = client,
                                                            .job = promptJob(QStringLiteral("dropped reply")),
                                                            .files = {},
                                                            .text = QStringLiteral("dropped reply")});
        // Passing the one backoff sleep starts the attempt that looks up the receipt.
        passSleep(sender, client.localScope());
        QTRY_COMPARE_WITH_TIMEOUT(phaseOf(sender, id), Phase::delivered(), 15000);
        // The delivery carries a job although no reply to the post ever arrived.
        QVERIFY(sender.item(id)->sent->job);
        // One post only: the second attempt settled on the receipt and did not post again.
        QCOMPARE(m_host->requestCount(QStringLiteral("POST jobs")), 1);
        QCOMPARE(jobsWithPrompt(*m_host, QStringLiteral("dropped reply")), 1);
    }

    void hostRestartMidUpload()
    {
        const HostClient client(m_host->pairing());
        const QString drafts = m_home.path() + QStringLiteral("/drafts");
        // Two draft files, of 4000 and 5000 bytes.
        const QList<DraftAttachment> files{attachment(drafts, QByteArray(4000, 'a')), attachment(drafts, QByteArray(5000, 'b'))};
        // Each attachment post is held 4 s, so the restart below lands during an upload.
        m_host->injectFaults(QJsonArray{QJsonObject{{QStringLiteral("method"), QStringLiteral("POST")},
                                                    {QStringLiteral("path"), QStringLiteral("attachments")},
                                                    {QStringLiteral("delayMs"), 4000}}});
        OutboxSender sender;
        const QString id = sender.send(OutboxSender::Prompt{.client = client,
                                                            .job = promptJob(QStringLiteral("restarted")),
                                                            .files = files,
                                                            .text = QStringLiteral("restarted")});
        // At least one upload has reached the host before it restarts.
        QTRY_VERIFY_WITH_TIMEOUT(m_host->requestCount(QStringLiteral("POST attachments")) >= 1, 15000);
        m_host->restart();
        // The transport may carry the cut request over to the restarted host
        // by itself; otherwise the prompt waits for its next attempt.
        QTRY_VERIFY_WITH_TIMEOUT(phaseOf(sender, id) != Phase::sending(), 15000);
        // A sleep is passed only in the waiting case; a delivered item needs none.
        if (phaseOf(sender, id) == Phase::waiting())
            passSleep(sender, client.localScope());
        QTRY_COMPARE_WITH_TIMEOUT(phaseOf(sender, id), Phase::delivered(), 20000);
        QCOMPARE(jobsWithPrompt(*m_host, QStringLiteral("restarted")), 1);
        // Delivered once, and staging is emptied.
        QVERIFY(OutboxStaging::entries(client).isEmpty());
    }

    // While the host reports the request in progress the prompt waits one
    // second at a time and never fails.
    void processingHostIsAskedEverySecond()
    {
        const HostClient client(m_host->pairing());
        // Replaces init's 2 with nullopt for this scope.
        ReceiptSupport::record(client.localScope(), std::nullopt);
        // The next five receipt lookups answer "processing".
        m_host->injectFaults(QJsonArray{fault(QStringLiteral("GET"), QStringLiteral("jobs"), 200,
                                              R"({"supported":true,"receipt":{"state":"processing"}})", 5)});
        OutboxSender sender;
        const QString id = sender.send(OutboxSender::Prompt{.client = client,
                                                            .job = promptJob(QStringLiteral("slow host")),
                                                            .files = {},
                                                            .text = QStringLiteral("slow host")});
        // One wait for each "processing" answer.
        for (int i = 0; i < 5; ++i) {
            // One second, give or take the clock's millisecond rounding and
            // the drain's shortest sleep.
            const double waited = passWait(sender, client.localScope(), id);
            // Example: the wait must lie between 0.998 s and 1.002 s plus
            // OutboxBackoff::shortestSleep.
            QVERIFY2(waited >= 0.998 && waited <= 1.0 + OutboxBackoff::shortestSleep + 0.002, qPrintable(QString::number(waited)));
            // Still waiting, never failed, while the host reports processing.
            QCOMPARE(phaseOf(sender, id), Phase::waiting());
        }
        QTRY_COMPARE_WITH_TIMEOUT(phaseOf(sender, id), Phase::delivered(), 15000);
        // One post despite five lookups and the sixth that found the job.
        QCOMPARE(m_host->requestCount(QStringLiteral("POST jobs")), 1);
        QCOMPARE(jobsWithPrompt(*m_host, QStringLiteral("slow host")), 1);
    }

    void uncertainOutcomeIsNotRetried()
    {
        const HostClient client(m_host->pairing());
        // A 409 whose error body says the host holds the request; the same text comes back through
        // L in the phase.
        m_host->injectFaults(QJsonArray{fault(QStringLiteral("POST"), QStringLiteral("jobs"), 409,
                                              R"({"error":"主机已接收此请求，执行结果待确认；请勿重复发送"})")});
        OutboxSender sender;
        const QString id = sender.send(OutboxSender::Prompt{.client = client,
                                                            .job = promptJob(QStringLiteral("unclear")),
                                                            .files = {},
                                                            .text = QStringLiteral("unclear")});
        QTRY_COMPARE_WITH_TIMEOUT(phaseOf(sender, id), Phase::uncertain(L("主机已接收此请求，执行结果待确认；请勿重复发送")), 15000);
        // The drain stops instead of retrying, an attention haptic plays and the entry stays
        // staged.
        QTRY_VERIFY_WITH_TIMEOUT(!sender.isDraining(client.localScope()), 5000);
        QCOMPARE(Haptics::shared().played().last().kind, HapticKind::attention);
        QCOMPARE(OutboxStaging::entries(client).size(), 1);
    }

    // Prompts of one conversation go in order; the second waits while the
    // first is retried.
    void oneConversationInOrder()
    {
        const HostClient client(m_host->pairing());
        // Four posts happen in all: first's failed one, other, first's retry and then second.
        m_host->injectFaults(QJsonArray{fault(QStringLiteral("POST"), QStringLiteral("jobs"), 503, R"({"error":"busy"})")});
        OutboxSender sender;
        const QString first = sender.send(OutboxSender::Prompt{.client = client,
                                                               .job = promptJob(QStringLiteral("first")),
                                                               .files = {},
                                                               .text = QStringLiteral("first"),
                                                               .session = QStringLiteral("s1")});
        // First has failed its post and the drain is sleeping before second is sent.
        QTRY_VERIFY_WITH_TIMEOUT(sender.isSleeping(client.localScope()), 15000);
        QCOMPARE(phaseOf(sender, first), Phase::waiting());
        const QString second = sender.send(OutboxSender::Prompt{.client = client,
                                                                .job = promptJob(QStringLiteral("second")),
                                                                .files = {},
                                                                .text = QStringLiteral("second"),
                                                                .session = QStringLiteral("s1")});
        const QString other = sender.send(OutboxSender::Prompt{.client = client,
                                                               .job = promptJob(QStringLiteral("other")),
                                                               .files = {},
                                                               .text = QStringLiteral("other"),
                                                               .session = QStringLiteral("s2")});
        // Another conversation goes ahead; this one waits behind its first.
        QTRY_COMPARE_WITH_TIMEOUT(phaseOf(sender, other), Phase::delivered(), 15000);
        QVERIFY(sender.item(second)->entry);
        // Second is staged but not attempted, held behind first in the same conversation.
        QCOMPARE(sender.item(second)->attempts, 0);
        // Passing first's sleep lets it go, and second follows.
        passSleep(sender, client.localScope());
        QTRY_COMPARE_WITH_TIMEOUT(phaseOf(sender, second), Phase::delivered(), 15000);
        QCOMPARE(phaseOf(sender, first), Phase::delivered());
        QCOMPARE(m_host->requestCount(QStringLiteral("POST jobs")), 4);
    }

    void networkReturnWakesWaitingPrompts()
    {
        const HostClient client(m_host->pairing());
        // One post answers 503, which leaves the prompt waiting in backoff.
        m_host->injectFaults(QJsonArray{fault(QStringLiteral("POST"), QStringLiteral("jobs"), 503, R"({"error":"busy"})")});
        OutboxSender sender;
        const QString id = sender.send(OutboxSender::Prompt{.client = client,
                                                            .job = promptJob(QStringLiteral("offline")),
                                                            .files = {},
                                                            .text = QStringLiteral("offline")});
        QTRY_VERIFY_WITH_TIMEOUT(sender.isSleeping(client.localScope()), 15000);
        const int attempts = sender.item(id)->attempts;
        // The first report sets a baseline and does not wake the drain.
        sender.networkChanged(true); // the first report wakes nothing
        // A wake resumes the drain from the event loop, which then counts the
        // next attempt at once: a turn of the loop after it would show it.
        QEventLoop turn;
        // A zero-delay quit runs the loop for one turn, enough for a wake to count the next
        // attempt.
        QTimer::singleShot(0, &turn, &QEventLoop::quit);
        turn.exec();
        // The counter has not moved, so the first report woke nothing.
        QCOMPARE(sender.item(id)->attempts, attempts);
        QCOMPARE(phaseOf(sender, id), Phase::waiting());
        // Going offline and back online counts as a return, which wakes the drain without any
        // sleep being passed.
        sender.networkChanged(false);
        sender.networkChanged(true);
        QTRY_COMPARE_WITH_TIMEOUT(phaseOf(sender, id), Phase::delivered(), 15000);
    }

    // The path reports of the machine reach the sender: after the first,
    // every usable report wakes it, a move to another interface while
    // online too.
    void anotherInterfaceWakesWaitingPrompts()
    {
        const HostClient client(m_host->pairing());
        m_host->injectFaults(
            QJsonArray{fault(QStringLiteral("POST"), QStringLiteral("jobs"), 503, R"({"error":"busy"})")});
        NetworkPath path;
        // No identifier function, and the NetworkPath whose reports the sender follows.
        OutboxSender sender({}, &path);
        // Nothing is reported before the path speaks.
        QCOMPARE(sender.networkSatisfied(), std::nullopt);
        const QString id = sender.send(OutboxSender::Prompt{.client = client,
                                                            .job = promptJob(QStringLiteral("roaming")),
                                                            .files = {},
                                                            .text = QStringLiteral("roaming")});
        QTRY_VERIFY_WITH_TIMEOUT(sender.isSleeping(client.localScope()), 15000);
        path.report(true, QStringLiteral("Ethernet")); // the sender's first report wakes nothing
        // The first report is taken in, as the returned value shows.
        QCOMPARE(sender.networkSatisfied(), std::optional<bool>(true));
        // One pass of the events confirms no attempt was started.
        QCoreApplication::processEvents();
        QCOMPARE(phaseOf(sender, id), Phase::waiting());
        // Same online state on a new interface name: this report wakes the waiting prompt.
        path.report(true, QStringLiteral("WiFi"));
        QTRY_COMPARE_WITH_TIMEOUT(phaseOf(sender, id), Phase::delivered(), 15000);
    }

    // The sending process dies after staging and before the post: a new
    // sender over the same records adopts the entry and delivers it once.
    void stagedPromptSurvivesACrash()
    {
        const HostClient client(m_host->pairing());
        const QString text = QStringLiteral("survives a crash");
        // The child asks for the receipt first; hold that answer so the
        // child is surely killed before it could post.
        m_host->injectFaults(QJsonArray{QJsonObject{{QStringLiteral("method"), QStringLiteral("GET")},
                                                    {QStringLiteral("path"), QStringLiteral("jobs")},
                                                    {QStringLiteral("delayMs"), 3000}}});
        QProcess child;
        childprocess::dieWithTest(child);
        // The child gets the host's address, its token and the text, in the order runChild reads
        // them.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--outbox-child"), m_host->address().toString(), QString::fromUtf8(m_host->token()), text});
        QVERIFY(child.waitForStarted());
        QByteArray said;
        // Output is collected until STAGED appears or the child exits early; in the latter case
        // stderr becomes the failure message.
        QTRY_VERIFY_WITH_TIMEOUT((said += child.readAllStandardOutput()).contains("STAGED") || child.state() == QProcess::NotRunning, 15000);
        QVERIFY2(said.contains("STAGED"), child.readAllStandardError().constData());
        // Killed right after staging; the zero post count below confirms it never posted.
        child.kill();
        child.waitForFinished();
        QCOMPARE(m_host->requestCount(QStringLiteral("POST jobs")), 0);

        // The child's entry is left on disk for the next sender.
        const QList<OutboxEntry> left = OutboxStaging::entries(client);
        QCOMPARE(left.size(), 1);
        // The staged record and its folder carry the k0600 and k0700 modes.
        QCOMPARE(modeOf(LocalRecords::url(QStringLiteral("outbox"), left.first().recordId())), k0600);
        QCOMPARE(modeOf(LocalRecords::root() + QStringLiteral("/outbox")), k0700);

        m_home.useRealClock(); // the entry was written on the real clock
        OutboxSender sender;
        // Bringing the client to the foreground adopts its staged entries as items.
        sender.foreground(client);
        QCOMPARE(sender.items().size(), 1);
        const QString id = sender.items().first().id;
        // Adopted under a new sender and delivered once, after which staging is empty.
        QTRY_COMPARE_WITH_TIMEOUT(phaseOf(sender, id), Phase::delivered(), 15000);
        QCOMPARE(jobsWithPrompt(*m_host, text), 1);
        QVERIFY(OutboxStaging::entries(client).isEmpty());
    }

    // While the drain owns a prompt it posts the entry it staged and keeps
    // in memory, in step with what it writes (the attempted mark); the disk
    // is written for a restart, not read back.
    void theDrainPostsTheEntryItKeeps()
    {
        const HostClient client(m_host->pairing());
        // One post answers 503, so the prompt waits with its entry attempted.
        m_host->injectFaults(QJsonArray{fault(QStringLiteral("POST"), QStringLiteral("jobs"), 503, R"({"error":"busy"})")});
        OutboxSender sender;
        const QString id =
            sender.send(OutboxSender::Prompt{.client = client,
                                             .job = promptJob(QStringLiteral("kept in memory")),
                                             .files = {},
                                             .text = QStringLiteral("kept in memory")});
        QTRY_VERIFY_WITH_TIMEOUT(sender.isSleeping(client.localScope()), 15000);
        // A copy of the entry the sender keeps in memory.
        const OutboxEntry entry = *sender.item(id)->entry;
        // Marked attempted after the failed post, and the disk copy matches.
        QCOMPARE(entry.attempted, std::optional<bool>(true));
        QCOMPARE(OutboxStaging::saved(client, entry), entry);
        // The record is damaged on disk (it could not be read back now); the
        // next attempt still goes, from memory, and asks for the receipt
        // first because the entry was attempted.
        const QString record = LocalRecords::url(QStringLiteral("outbox"), entry.recordId());
        // Overwrites the record with bytes that are not a record.
        QFile damaged(record);
        QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write("not a record");
        damaged.close();
        // Lookups are counted from here so only the next attempt's are compared.
        const int lookups = m_host->requestCount(QStringLiteral("GET jobs"));
        passSleep(sender, client.localScope());
        QTRY_COMPARE_WITH_TIMEOUT(phaseOf(sender, id), Phase::delivered(), 15000);
        // Exactly one receipt lookup came before the post.
        QCOMPARE(m_host->requestCount(QStringLiteral("GET jobs")), lookups + 1);
        QCOMPARE(jobsWithPrompt(*m_host, QStringLiteral("kept in memory")), 1);
        // The record is removed once the prompt is delivered.
        QVERIFY(!QFileInfo::exists(record));
    }

    // A prompt whose record was discarded elsewhere (the recovery centre)
    // is never posted, whether it was waiting for its next attempt or had
    // failed and is retried.
    void aPromptDiscardedElsewhereIsNeverPosted_data()
    {
        // Each row sets the post's status and whether the item settles before the discard.
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("settled");
        // A 503 leaves the prompt waiting for its next attempt.
        QTest::newRow("waiting") << 503 << false;
        // A 400 settles it as failed, and a retry follows the discard.
        QTest::newRow("failed, then retried") << 400 << true;
    }
    void aPromptDiscardedElsewhereIsNeverPosted()
    {
        QFETCH(int, status);
        QFETCH(bool, settled);
        const HostClient client(m_host->pairing());
        m_host->injectFaults(QJsonArray{fault(QStringLiteral("POST"), QStringLiteral("jobs"), status, R"({"error":"no"})")});
        OutboxSender sender;
        const QString text = QStringLiteral("discarded ") + QString::number(status);
        const QString id = sender.send(
            OutboxSender::Prompt{.client = client, .job = promptJob(text), .files = {}, .text = text});
        // Wait until the first post's outcome is known.
        if (settled)
            QTRY_COMPARE_WITH_TIMEOUT(phaseOf(sender, id).kind, Phase::Kind::failed, 15000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(sender.isSleeping(client.localScope()), 15000);
        // The one post so far is counted before the discard.
        QCOMPARE(m_host->requestCount(QStringLiteral("POST jobs")), 1);
        // Removes the staged copy from outside the sender.
        OutboxDispatch::discardLocalCopy(client, *sender.item(id)->entry);
        // The settled row retries; the waiting row lets its sleep pass.
        if (settled)
            sender.retry(id);
        else
            passSleep(sender, client.localScope());
        // The item is dropped and the drain stops, with no second post.
        QTRY_VERIFY_WITH_TIMEOUT(!sender.item(id), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!sender.isDraining(client.localScope()), 15000);
        QCOMPARE(m_host->requestCount(QStringLiteral("POST jobs")), 1);
        QCOMPARE(jobsWithPrompt(*m_host, text), 0);
    }

    void withdrawTakesBackWhatTheHostDoesNotHold()
    {
        // Never attempted: withdrawn at once, without asking. (Real time:
        // the client's own retries of the lookup sleep on the clock.)
        m_home.useRealClock();
        // A client for this address; the test expects its first attempt to end waiting.
        const HostClient unreachable = client(QStringLiteral("http://127.0.0.1:9/"));
        OutboxSender sender;
        const DraftAttachment file = attachment(m_home.path() + QStringLiteral("/drafts"), "keep me");
        // A file and a quote are given so the withdrawn draft can be compared with them.
        const QString id = sender.send(OutboxSender::Prompt{.client = unreachable,
                                                            .job = promptJob(QStringLiteral("take back")),
                                                            .files = {file},
                                                            .text = QStringLiteral("typed"),
                                                            .quote = QStringLiteral("quoted")});
        // Sleeping here means the attempt failed without reaching a host, and the record says not
        // attempted.
        QTRY_VERIFY_WITH_TIMEOUT(sender.isSleeping(unreachable.localScope()), 15000);
        const OutboxEntry entry = *sender.item(id)->entry;
        QCOMPARE(OutboxStaging::saved(unreachable, entry)->attempted, std::optional<bool>(false));
        // Waits for the withdraw result.
        const auto withdrawn = await(sender.withdraw(id));
        QVERIFY(withdrawn);
        QCOMPARE(withdrawn->text, QStringLiteral("typed"));
        QCOMPARE(withdrawn->quote, std::optional<QString>(QStringLiteral("quoted")));
        QCOMPARE(withdrawn->files.size(), 1);
        QCOMPARE(withdrawn->files.first().name, file.name);
        // The file is rebuilt under a new id with the same name and bytes.
        QVERIFY(withdrawn->files.first().id != file.id);
        QFile rebuilt(withdrawn->files.first().file);
        QVERIFY(rebuilt.open(QIODevice::ReadOnly));
        QCOMPARE(rebuilt.readAll(), QByteArray("keep me"));
        QVERIFY(!sender.item(id));
        // The item and its record are both gone.
        QCOMPARE(OutboxStaging::saved(unreachable, entry), std::nullopt);
    }

    void withdrawAsksTheHostOnceAttempted()
    {
        const HostClient host(m_host->pairing());
        // One post answers 503, so the entry is marked attempted.
        m_host->injectFaults(QJsonArray{fault(QStringLiteral("POST"), QStringLiteral("jobs"), 503, R"({"error":"busy"})")});
        OutboxSender sender;
        const QString id = sender.send(OutboxSender::Prompt{.client = host,
                                                            .job = promptJob(QStringLiteral("asked")),
                                                            .files = {},
                                                            .text = QStringLiteral("asked")});
        QTRY_VERIFY_WITH_TIMEOUT(sender.isSleeping(host.localScope()), 15000);
        // A lookup that fails leaves everything as it was.
        m_host->injectFaults(QJsonArray{fault(QStringLiteral("GET"), QStringLiteral("jobs"), 400, R"({"error":"bad"})")});
        // The failed lookup surfaces as HostError and the item stays waiting.
        QVERIFY_THROWS_EXCEPTION(HostError, await(sender.withdraw(id)));
        QCOMPARE(phaseOf(sender, id), Phase::waiting());
        // No receipt: withdrawn.
        const int lookups = m_host->requestCount(QStringLiteral("GET jobs"));
        // The next lookup finds no receipt, so the item is withdrawn after exactly one more GET.
        QVERIFY(await(sender.withdraw(id)));
        QCOMPARE(m_host->requestCount(QStringLiteral("GET jobs")), lookups + 1);
        QVERIFY(!sender.item(id));
        // Still only the one post from before.
        QCOMPARE(m_host->requestCount(QStringLiteral("POST jobs")), 1);
    }

    void withdrawRefusesWhatTheHostHolds()
    {
        const HostClient host(m_host->pairing());
        OutboxSender sender;
        const QString id = sender.send(OutboxSender::Prompt{.client = host,
                                                            .job = promptJob(QStringLiteral("held")),
                                                            .files = {},
                                                            .text = QStringLiteral("held")});
        // The host holds this job once it is delivered.
        QTRY_COMPARE_WITH_TIMEOUT(phaseOf(sender, id), Phase::delivered(), 15000);
        // Withdraw returns nothing for an item the host holds, which turns uncertain with the L
        // message.
        QCOMPARE(await(sender.withdraw(id)).has_value(), false);
        QCOMPARE(phaseOf(sender, id), Phase::uncertain(L("主机已接收此请求，执行结果待确认；请勿重复发送")));
        // A failed start is taken back without asking.
        sender.markFailed(id, QStringLiteral("start failed"), true);
        const int lookups = m_host->requestCount(QStringLiteral("GET jobs"));
        QVERIFY(await(sender.withdraw(id)));
        QCOMPARE(m_host->requestCount(QStringLiteral("GET jobs")), lookups);
        // An item whose host has no known client is left alone.
        sender.echo(QStringLiteral("E1"), QStringLiteral("unknown scope"), QStringLiteral("demo"), QStringLiteral("s"),
                    QStringLiteral("x"), {}, std::nullopt, std::nullopt);
        // Withdraw returns nothing for E1 and keeps the item.
        QCOMPARE(await(sender.withdraw(QStringLiteral("E1"))).has_value(), false);
        QVERIFY(sender.item(QStringLiteral("E1")));
    }

    // Retrying a failed conversation start writes the new entry before it
    // discards the old one: a failing write keeps the only copy.
    void retryOfAFailedStartNeverLosesThePrompt()
    {
        const HostClient host(m_host->pairing());
        PromptJob start = promptJob(QStringLiteral("new conversation"));
        // Setting cwd makes this a start job, as the test's name calls it.
        start.cwd = QStringLiteral("/tmp");
        // While `blocking`, every new request gets the identifier whose
        // record's place is taken below.
        const QString blocked = QStringLiteral("6F1B3E0A-0000-4000-8000-00000000B10C");
        bool blocking = false;
        // Yields the blocked identifier while blocking is set, else a fresh uppercase UUID without
        // braces.
        OutboxSender sender([&blocking, blocked] {
            return blocking ? blocked : QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        });
        const QString id = sender.send(OutboxSender::Prompt{
            .client = host, .job = start, .files = {}, .text = QStringLiteral("new conversation")});
        QTRY_COMPARE_WITH_TIMEOUT(phaseOf(sender, id), Phase::delivered(), 15000);
        // Takes the delivery, then marks the item as a failed start.
        sender.takeDelivery(id);
        sender.markFailed(id, QStringLiteral("start failed"), true);
        // The host took the first request, so its entry is gone; keep one
        // on disk as a start whose reply never came.
        const OutboxEntry old = OutboxStaging::stage(host, start, {}, QStringLiteral("new conversation"), std::nullopt);
        // The new entry cannot be written: its record's place is taken.
        blocking = true;
        // A directory at the new record's path makes its write fail.
        QVERIFY(QDir().mkpath(LocalRecords::url(QStringLiteral("outbox"), OutboxEntry::recordId(host.localScope(), QStringLiteral("demo"), blocked))));
        // That retry fails with the L message, and the old entry stays on disk.
        sender.retry(id);
        blocking = false;
        QCOMPARE(phaseOf(sender, id), Phase::failed(L("请撤回后重新发送")));
        QCOMPARE(OutboxStaging::saved(host, old), old);

        // With fresh identifiers the retry writes a new entry, removes the old one and leaves the
        // item unconsumed.
        sender.retry(id);
        QCOMPARE(phaseOf(sender, id), Phase::sending());
        QVERIFY(sender.item(id)->entry->id != old.id);
        QCOMPARE(OutboxStaging::saved(host, old), std::nullopt);
        QVERIFY(!sender.item(id)->consumed);
        QTRY_COMPARE_WITH_TIMEOUT(phaseOf(sender, id), Phase::delivered(), 15000);
        // Two jobs: the first send and the retried start.
        QCOMPARE(jobsWithPrompt(*m_host, QStringLiteral("new conversation")), 2);
    }

    // A start the host took is kept as delivered before its staged record
    // goes: whichever of the two a run leaves, the next one takes the start
    // in, and the message arrives once. A delivered record that cannot be
    // written leaves the staged one, which the next run settles by its
    // receipt; once the conversation is known, neither is left.
    void aStartIsKeptAsDeliveredBeforeItsStagedRecordGoes_data()
    {
        QTest::addColumn<bool>("blocked");
        QTest::newRow("the delivered record is written") << false;
        QTest::newRow("the delivered record cannot be written") << true;
    }
    void aStartIsKeptAsDeliveredBeforeItsStagedRecordGoes()
    {
        QFETCH(bool, blocked);
        const HostClient host(m_host->pairing());
        // Each row uses its own text, so the job count is per row.
        const QString text = blocked ? QStringLiteral("kept staged") : QStringLiteral("kept delivered");
        PromptJob start = promptJob(text);
        start.cwd = QStringLiteral("/tmp");
        // The item is looked up by the job's request id.
        const QString id = start.requestId;
        // A directory in the delivered-start record's place makes that write fail.
        if (blocked)
            QVERIFY(QDir().mkpath(
                LocalRecords::url(QStringLiteral("outbox-starts"),
                                  OutboxEntry::recordId(host.localScope(), QStringLiteral("demo"), id))));
        {
            OutboxSender sender;
            sender.send(OutboxSender::Prompt{.client = host, .job = start, .files = {}, .text = text});
            QTRY_COMPARE_WITH_TIMEOUT(phaseOf(sender, id), Phase::delivered(), 15000);
            const QList<OutboxEntry> staged = OutboxStaging::entries(host);
            const QList<DeliveredStart> kept = DeliveredStarts::of(host);
            // Blocked: no delivered record, and the staged entry stays, marked attempted.
            // Otherwise staging is empty and the delivered record holds the same payload the item
            // kept.
            if (blocked) {
                QVERIFY(kept.isEmpty());
                QCOMPARE(staged.size(), 1);
                QCOMPARE(staged.first().id, id);
                QCOMPARE(staged.first().attempted, std::optional<bool>(true));
            } else {
                QVERIFY(staged.isEmpty());
                QCOMPARE(kept.size(), 1);
                QCOMPARE(kept.first().request, id);
                QVERIFY(kept.first().entry);
                QCOMPARE(kept.first().entry->id, id);
                QCOMPARE(kept.first().entry->payload, sender.item(id)->entry->payload);
            }
            // The run ends here.
        }

        OutboxSender next;
        // The next run adopts whichever record was left, as one item.
        next.foreground(host);
        QCOMPARE(next.items().size(), 1);
        // Either record leads to a delivery, which is taken below.
        QTRY_COMPARE_WITH_TIMEOUT(phaseOf(next, id), Phase::delivered(), 15000);
        const auto sent = next.takeDelivery(id);
        QVERIFY(sent && sent->job);
        // Attaching to the job's session, or to "S" if it has none, removes both kinds of record.
        next.attach(id, sent->job->sessionId.value_or(QStringLiteral("S")));
        QVERIFY(OutboxStaging::entries(host).isEmpty());
        QVERIFY(DeliveredStarts::of(host).isEmpty());
        // The host got the message once.
        QCOMPARE(jobsWithPrompt(*m_host, text), 1);
    }

    // A start the host answered and then ended goes again without uploading
    // its files once more, but still names them: the new conversation gets
    // the user's files.
    void retryOfAFailedStartKeepsItsFiles()
    {
        const HostClient host(m_host->pairing());
        const QString text = QStringLiteral("start with a file");
        PromptJob start = promptJob(text);
        start.cwd = QStringLiteral("/tmp");
        const DraftAttachment file = attachment(m_home.path() + QStringLiteral("/drafts"), "NOTES");
        // The lowercase, brace-free form of the file id, which the retry's payload must name.
        const QString fileId = file.id.toString(QUuid::WithoutBraces).toLower();
        OutboxSender sender;
        const QString id =
            sender.send(OutboxSender::Prompt{.client = host, .job = start, .files = {file}, .text = text});
        QTRY_COMPARE_WITH_TIMEOUT(phaseOf(sender, id), Phase::delivered(), 15000);
        QVERIFY(sender.takeDelivery(id));
        // After takeDelivery the start is marked failed, and the upload count is noted.
        sender.markFailed(id, QStringLiteral("start failed"), true);
        const int uploads = m_host->requestCount(QStringLiteral("POST attachments"));

        sender.retry(id);
        QCOMPARE(phaseOf(sender, id), Phase::sending());
        const OutboxEntry entry = *sender.item(id)->entry;
        // The retried entry uploads no files, and its payload still lists the file id.
        QVERIFY(entry.files.isEmpty());
        QCOMPARE(QJsonDocument::fromJson(entry.payload).object().value(QStringLiteral("attachments")).toArray(),
                 QJsonArray{fileId});
        QTRY_COMPARE_WITH_TIMEOUT(phaseOf(sender, id), Phase::delivered(), 15000);
        // No new upload happened during the retry.
        QCOMPARE(m_host->requestCount(QStringLiteral("POST attachments")), uploads);
        int started = 0;
        // Counts the host's jobs whose retry prompt is this text; each must name the file id.
        const QJsonArray jobs = m_host->call("GET", QStringLiteral("jobs?account=demo")).value(QStringLiteral("jobs")).toArray();
        for (const QJsonValue &job : jobs) {
            const QJsonObject retry = job.toObject().value(QStringLiteral("retry")).toObject();
            if (retry.value(QStringLiteral("prompt")).toString() != text)
                continue;
            ++started;
            QCOMPARE(retry.value(QStringLiteral("attachments")).toArray(), QJsonArray{fileId});
        }
        // Two starts: the original and the retry.
        QCOMPARE(started, 2);
    }
};

} // namespace testoutboxsender

int main(int argc, char **argv)
{
    // Child mode is chosen before any QCoreApplication exists, since runChild builds its own.
    if (argc >= 5 && qstrcmp(argv[1], "--outbox-child") == 0)
        return testoutboxsender::runChild(argc, argv);
    QCoreApplication app(argc, argv);
    testoutboxsender::TestOutboxSender test;
    // A normal run hands the test object and the arguments to QTest::qExec.
    return QTest::qExec(&test, argc, argv);
}
#include "TestOutboxSender.moc"
