// Starting conversations on the selected host and account: directly, and
// through the outbox, against the stand-in host.

#include "Await.h"
#include "ExpectThrow.h"
#include "HostFixture.h"
#include "StandInHostTools.h"
#include "host-client/HostClientJobs.h"
#include "host-client/NetworkError.h"
#include "model/HostError.h"
#include "outbox/DeliveredStarts.h"
#include "outbox/OutboxDispatch.h"
#include "outbox/OutboxSender.h"
#include "outbox/OutboxStaging.h"
#include "text/Localization.h"
#include "workspace/ConversationStarts.h"

#include <QtTest>

namespace testworkspacestart {

using namespace fixtures;
using namespace hostfixture;

namespace {
// A host reply naming a job that already ended without a session.
QByteArray endedJob(const QString &status, const QString &error)
{
    QJsonObject job{
        {"id", "j-ended"}, {"accountId", "a2"}, {"kind", "prompt"}, {"status", status}, {"log", ""}};
    if (!error.isEmpty())
        job.insert("error", error);
    return bytes(QJsonObject{{"job", job}});
}

QStringList ids(const QList<Conversation> &list)
{
    QStringList out;
    for (const Conversation &c : list)
        out.append(c.id);
    return out;
}

// The workspace bound to the second account of the host, so that a start
// that took the host's current account instead would show.
struct StartFixture : HostFixture
{
    ConversationStarts starts{workspace, outbox};
    SavedHost bound = savedHost(host.pairing(), QStringLiteral("a2"));
    QString directory = QStringLiteral("/work/project");

    StartFixture()
    {
        HostBook book;
        book.hosts = {bound};
        book.selected = bound.id();
        WorkspaceTestAccess::setBook(workspace, book);
        workspace.rememberPermissionMode(PermissionMode::plan);
        ModelSelection selection;
        selection.model = QStringLiteral("opus");
        selection.effort = QStringLiteral("high");
        workspace.rememberModel(selection);
    }
    ~StartFixture()
    {
        // Leave none of this host's items behind, so no drain keeps
        // sleeping on this fixture's clock.
        const QString scope = HostClient(bound.pairing).localScope();
        for (const OutboxSender::Item &item : outbox.items())
            if (item.scope == scope)
                outbox.dismiss(item.id);
    }

    // From now on, whoever sleeps on the hand clock is woken at once, so
    // that retries and back-offs run while a test waits for a task.
    void wakeSleepers()
    {
        QObject::connect(&m_waker, &QTimer::timeout, &m_waker, [this] {
            if (clock.sleepers() > 0)
                clock.advance(60);
        });
        m_waker.start(10);
    }

    std::optional<OutboxSender::Item> item(const QString &id) const { return outbox.item(id); }
    // Runs the event loop until the outbox settled the item (delivered or
    // failed), moving the hand clock past every back-off.
    bool settle(const QString &id)
    {
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            const auto current = item(id);
            if (!current || current->phase.settled())
                return true;
            if (waited.elapsed() > 60000)
                return false;
            if (clock.sleepers() > 0)
                clock.advance(60);
            QEventLoop turn;
            QTimer::singleShot(2, &turn, &QEventLoop::quit);
            turn.exec();
        }
    }
    // What the workspace lists for its account after a pass.
    QStringList listed()
    {
        await(workspace.sync(true));
        return ids(workspace.sessions());
    }
    QJsonObject expectedJob(const QString &prompt, const QString &requestID) const
    {
        return QJsonObject{{"kind", "prompt"},
                           {"accountId", "a2"},
                           {"cwd", directory},
                           {"prompt", prompt},
                           {"requestId", requestID},
                           {"permissionMode", "plan"},
                           {"selection", QJsonObject{{"model", "opus"}, {"effort", "high"}}}};
    }

private:
    QTimer m_waker;
};

// The parts of a posted job that the workspace decides (the outbox adds
// the attachments list and the inline answer).
QJsonObject decided(QJsonObject posted)
{
    posted.remove("attachments");
    posted.remove("inline");
    return posted;
}
} // namespace

class TestWorkspaceStart : public QObject
{
    Q_OBJECT

    // Nothing a test does may reach the real home or data folders.
    TemporaryHome m_home;

private slots:
    void aDirectStartReturnsTheNamedSession_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("title");
        const QString longText = QString(100, u'长');
        QTest::newRow("plain") << "\n  修复登录页  \n"
                               << "修复登录页"
                               << "修复登录页";
        QTest::newRow("only white space") << " \n\t "
                                          << "" << L("新对话");
        QTest::newRow("longer than a title") << longText << longText << QString(80, u'长');
    }
    void aDirectStartReturnsTheNamedSession()
    {
        QFETCH(QString, message);
        QFETCH(QString, prompt);
        QFETCH(QString, title);
        StartFixture f;
        const QUuid request = QUuid::createUuid();
        const Conversation started =
            await(f.starts.startConversation(f.bound, f.directory, message, {}, request));

        QVERIFY(!started.id.isEmpty());
        QCOMPARE(started.accountId, QStringLiteral("a2"));
        QCOMPARE(started.engine, std::optional<QString>("claude"));
        QCOMPARE(started.title, title);
        QCOMPARE(started.preview, QString());
        QCOMPARE(started.cwd, f.directory);
        QCOMPARE(started.projectKey, f.directory);
        QCOMPARE(started.userTurns, 0);
        QCOMPARE(decided(f.host.lastBody("POST jobs")),
                 f.expectedJob(prompt, request.toString(QUuid::WithoutBraces).toUpper()));
        QCOMPARE(f.host.requestCount("POST jobs"), 1);
        // The lists are the next pass's business; it finds the session under
        // the bound account.
        QVERIFY(f.workspace.sessions().isEmpty());
        QCOMPARE(f.listed(), QStringList{started.id});
    }

    void anOutboxStartIsFinishedOnceDelivered()
    {
        StartFixture f;
        QStringList restored;
        const auto id =
            f.starts.beginConversation(f.bound, f.directory, "  整理测试  ", {},
                                       [&restored](const QString &text) { restored.append(text); });
        QVERIFY(id);
        auto item = f.item(*id);
        QVERIFY(item);
        QCOMPARE(item->scope, HostClient(f.bound.pairing).localScope());
        QCOMPARE(item->account, QStringLiteral("a2"));
        QCOMPARE(item->text, QStringLiteral("整理测试"));
        QVERIFY(!item->session);

        QVERIFY(f.settle(*id));
        QCOMPARE(f.item(*id)->phase.kind, OutboxSender::Phase::Kind::delivered);
        QCOMPARE(decided(f.host.lastBody("POST jobs")), f.expectedJob("整理测试", *id));

        const auto started = await(f.starts.finishStarting(*id, f.bound, f.directory));
        QVERIFY(started);
        QCOMPARE(started->accountId, QStringLiteral("a2"));
        QCOMPARE(started->title, QStringLiteral("整理测试"));
        QCOMPARE(started->cwd, f.directory);
        QCOMPARE(f.item(*id)->session, std::optional<QString>(started->id));
        // Finishing again finds the session bound and starts nothing.
        QCOMPARE(await(f.starts.finishStarting(*id, f.bound, f.directory)), std::optional<Conversation>());
        QCOMPARE(f.host.requestCount("POST jobs"), 1);
        QCOMPARE(f.listed(), QStringList{started->id});
        QVERIFY(restored.isEmpty());
    }

    // The first prompt of a new conversation is an outbox item like any
    // later prompt: recorded at once without a session, watched under its
    // request identifier, staged, posted, failed and retried; once
    // delivered, the start names the conversation.
    void aFirstPromptIsHandledLikeAnyLaterPrompt()
    {
        StartFixture f;
        f.host.injectFaults({fault("POST", "jobs", R"({"error":"主机暂时拒绝"})", 400)});
        QObject receiver;
        int told = 0;
        const auto id = f.starts.beginConversation(f.bound, f.directory, "先失败再重试", {}, {});
        QVERIFY(id);
        f.outbox.watch(HostClient(f.bound.pairing).localScope(), *id, &receiver, [&told] { ++told; });
        QCOMPARE(f.outbox.items().size(), 1);
        QCOMPARE(f.item(*id)->phase, OutboxSender::Phase::sending());
        QVERIFY(!f.item(*id)->session);
        QCOMPARE(f.outbox.newConversation(HostClient(f.bound.pairing).localScope())->id, *id);

        QVERIFY(f.settle(*id));
        QCOMPARE(f.item(*id)->phase, OutboxSender::Phase::failed(QStringLiteral("主机暂时拒绝")));
        QVERIFY(f.item(*id)->entry);
        QVERIFY(told > 0);
        QCOMPARE(await(f.starts.finishStarting(*id, f.bound, f.directory)), std::optional<Conversation>());

        f.outbox.retry(*id);
        QCOMPARE(f.item(*id)->phase, OutboxSender::Phase::sending());
        QVERIFY(f.settle(*id));
        QCOMPARE(f.item(*id)->phase, OutboxSender::Phase::delivered());
        QCOMPARE(f.host.requestCount("POST jobs"), 2);
        QCOMPARE(decided(f.host.lastBody("POST jobs")), f.expectedJob("先失败再重试", *id));

        const auto started = await(f.starts.finishStarting(*id, f.bound, f.directory));
        QVERIFY(started);
        QCOMPARE(f.item(*id)->session, std::optional<QString>(started->id));
        QCOMPARE(f.listed(), QStringList{started->id});
    }

    // A start that waits for its conversation (the new-conversation sheet)
    // is an outbox item while it runs, and waits through the outbox's own
    // retries of a passing failure.
    void aWaitingStartRetriesThroughTheOutbox()
    {
        StartFixture f;
        f.wakeSleepers();
        f.host.injectFaults({fault("POST", "jobs", R"({"error":"busy"})", 503, 0, 2)});
        const QUuid request = QUuid::createUuid();
        const QString id = request.toString(QUuid::WithoutBraces).toUpper();
        auto pending = f.starts.startConversation(f.bound, f.directory, "等一等", {}, request);
        QVERIFY(f.item(id));
        QVERIFY(!f.item(id)->session);
        const Conversation started = await(std::move(pending));
        QCOMPARE(f.host.requestCount("POST jobs"), 3);
        QCOMPARE(f.item(id)->phase, OutboxSender::Phase::delivered());
        QCOMPARE(f.item(id)->session, std::optional<QString>(started.id));
        QCOMPARE(f.listed(), QStringList{started.id});
    }

    void finishingBeforeTheDeliveryFindsNothing()
    {
        StartFixture f;
        QCOMPARE(await(f.starts.finishStarting("no-such-request", f.bound, f.directory)),
                 std::optional<Conversation>());
        f.host.injectFaults({fault("POST", "jobs", QByteArray(), 0, 600)});
        const auto id = f.starts.beginConversation(f.bound, f.directory, "稍后", {}, {});
        QVERIFY(id);
        QTRY_COMPARE_WITH_TIMEOUT(f.host.requestCount("POST jobs"), 1, 10000);
        QCOMPARE(await(f.starts.finishStarting(*id, f.bound, f.directory)), std::optional<Conversation>());
        QVERIFY(!f.item(*id)->session);
        QVERIFY(f.settle(*id));
    }

    void startsAreRefusedOutsideTheSelectedContext_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::newRow("another bound account at the same address") << "other account";
        QTest::newRow("another host") << "other host";
        QTest::newRow("no host selected") << "none selected";
        QTest::newRow("no current account") << "no account";
    }
    void startsAreRefusedOutsideTheSelectedContext()
    {
        QFETCH(QString, situation);
        StartFixture f;
        SavedHost asked = f.bound;
        if (situation == u"other account") {
            asked = savedHost(f.host.pairing(), QStringLiteral("a1"));
        } else if (situation == u"other host") {
            asked.pairing.address = QUrl("http://127.0.0.1:1");
        } else if (situation == u"none selected") {
            WorkspaceTestAccess::setBook(f.workspace, HostBook());
        } else {
            WorkspaceTestAccess::setInfo(f.workspace, info(infoJson({}, QString())));
        }
        const QString refusal = L("账号已切换，请重试");

        EXPECT_THROW(HostError, error,
                     await(f.starts.startConversation(asked, f.directory, "你好", {}, QUuid::createUuid())));
        QCOMPARE(error->message(), refusal);
        QCOMPARE(error->statusCode(), std::optional<int>());
        QVERIFY(!error->temporarilyUnreachable());

        const qsizetype items = f.outbox.items().size();
        QStringList restored;
        const auto id = f.starts.beginConversation(
            asked, f.directory, "你好", {}, [&restored](const QString &text) { restored.append(text); });
        QCOMPARE(id, std::optional<QString>());
        QCOMPARE(restored, QStringList{refusal});
        QCOMPARE(f.outbox.items().size(), items);
        // A start would be a request on its way.
        QTRY_VERIFY_WITH_TIMEOUT(!settlework::requestsInFlight(), 15000);
        QCOMPARE(f.host.requestCount("POST jobs"), 0);
    }

    void hostAnswersThatStartNothing_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("ended");
        QTest::newRow("refused") << 403 << QByteArray("{\"error\":\"这个目录不允许启动任务\"}")
                                 << QStringLiteral("这个目录不允许启动任务") << false;
        QTest::newRow("job ended with its error")
            << 200 << endedJob("error", "磁盘已满") << QStringLiteral("磁盘已满") << true;
        QTest::newRow("job stopped without a session")
            << 200 << endedJob("stopped", QString()) << L("主机没有返回会话 ID") << true;
    }
    // The direct road throws the host client's error as it is.
    void hostAnswersThatStartNothing()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, error);
        QFETCH(bool, ended);
        StartFixture f;
        f.host.injectFaults({fault("POST", "jobs", reply, status)});
        QString thrown;
        bool startFailed = false;
        try {
            await(f.starts.startConversation(f.bound, f.directory, "开始", {}, QUuid::createUuid()));
        } catch (const HostClient::StartFailed &failure) {
            thrown = failure.message();
            startFailed = true;
        } catch (const HostError &failure) {
            thrown = failure.message();
            QCOMPARE(failure.statusCode(), std::optional<int>(status));
        }
        QCOMPARE(thrown, error);
        QCOMPARE(startFailed, ended);
        QCOMPARE(f.host.requestCount("POST jobs"), 1);
        QVERIFY(f.listed().isEmpty());
    }

    void hostAnswersThatStartNothingThroughTheOutbox_data() { hostAnswersThatStartNothing_data(); }
    // The outbox road marks the item failed, as ended when the job ended,
    // and finishes nothing.
    void hostAnswersThatStartNothingThroughTheOutbox()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, error);
        QFETCH(bool, ended);
        StartFixture f;
        f.host.injectFaults({fault("POST", "jobs", reply, status)});
        const auto id = f.starts.beginConversation(f.bound, f.directory, "开始", {}, {});
        QVERIFY(id);
        QVERIFY(f.settle(*id));
        if (ended) {
            // The host took the job: delivered, and finishing finds it ended.
            QCOMPARE(f.item(*id)->phase.kind, OutboxSender::Phase::Kind::delivered);
            QCOMPARE(await(f.starts.finishStarting(*id, f.bound, f.directory)),
                     std::optional<Conversation>());
            QCOMPARE(f.item(*id)->phase, OutboxSender::Phase::failed(error));
            QVERIFY(f.item(*id)->startFailed);
        } else {
            QCOMPARE(f.item(*id)->phase.kind, OutboxSender::Phase::Kind::failed);
            QCOMPARE(await(f.starts.finishStarting(*id, f.bound, f.directory)),
                     std::optional<Conversation>());
            QVERIFY(!f.item(*id)->startFailed);
        }
        QVERIFY(!f.item(*id)->session);
        QCOMPARE(f.host.requestCount("POST jobs"), 1);
    }

    void aDirectStartWithoutTheHostThrowsTheNetworkError()
    {
        StartFixture f;
        f.wakeSleepers();
        f.host.stop();
        EXPECT_THROW(
            NetworkError, error,
            await(f.starts.startConversation(f.bound, f.directory, "你好", {}, QUuid::createUuid())));
        QCOMPARE(error->code(), NetworkError::Code::cannotConnectToHost);
    }

    // The host took the job but its answer was lost on the way: the start
    // tries again, as the outbox does for every prompt, asks the host for its
    // receipt and posts nothing.
    void aLostAnswerIsNotSentTwice()
    {
        StartFixture f;
        f.wakeSleepers();
        QJsonObject lost = dropped("POST", "jobs");
        lost.insert("afterHandler", true);
        f.host.injectFaults({lost});
        const QUuid request = QUuid::createUuid();
        const Conversation started =
            await(f.starts.startConversation(f.bound, f.directory, "一次", {}, request));
        QCOMPARE(f.host.requestCount("POST jobs"), 1);
        QCOMPARE(f.listed(), QStringList{started.id});
    }

    void aLostAnswerIsNotSentTwiceThroughTheOutbox()
    {
        StartFixture f;
        QJsonObject lost = dropped("POST", "jobs");
        lost.insert("afterHandler", true);
        f.host.injectFaults({lost});
        const auto id = f.starts.beginConversation(f.bound, f.directory, "一次", {}, {});
        QVERIFY(id);
        QVERIFY(f.settle(*id));
        QCOMPARE(f.item(*id)->phase.kind, OutboxSender::Phase::Kind::delivered);
        const auto started = await(f.starts.finishStarting(*id, f.bound, f.directory));
        QVERIFY(started);
        QCOMPARE(f.host.requestCount("POST jobs"), 1);
        QCOMPARE(f.listed(), QStringList{started->id});
    }

    // A start keeps the host and account it began with, even when the user
    // switches meanwhile.
    void aStartKeepsItsAccountAcrossASwitch()
    {
        StartFixture f;
        f.host.injectFaults({fault("POST", "jobs", QByteArray(), 0, 500)});
        auto pending = f.starts.startConversation(f.bound, f.directory, "切换", {}, QUuid::createUuid());
        QTRY_COMPARE_WITH_TIMEOUT(f.host.requestCount("POST jobs"), 1, 10000);
        HostBook other;
        other.hosts = {savedHost(f.host.pairing(), QStringLiteral("a1"))};
        other.selected = other.hosts.first().id();
        WorkspaceTestAccess::activate(f.workspace, other, info(f.info));
        const Conversation started = await(std::move(pending));
        QCOMPARE(started.accountId, QStringLiteral("a2"));
        QCOMPARE(f.host.lastBody("POST jobs").value("accountId"), QJsonValue("a2"));
    }

    // The host took the first message, then its replies to the job's reads
    // are lost for longer than one round of following asks: the start is
    // followed on, with pauses that grow, until the host names the
    // conversation; nothing is posted again.
    void aDeliveredStartIsFollowedThroughANetworkBlip()
    {
        StartFixture f;
        f.wakeSleepers();
        const auto id = f.starts.beginConversation(f.bound, f.directory, "跟上", {}, {});
        QVERIFY(id);
        QVERIFY(f.settle(*id));
        QCOMPARE(f.item(*id)->phase.kind, OutboxSender::Phase::Kind::delivered);
        QJsonObject blip = dropped("GET", QString());
        blip.insert("pathPrefix", "jobs/");
        blip.insert("times", 70);
        f.host.injectFaults({blip});
        const auto started = await(f.starts.finishStarting(*id, f.bound, f.directory));
        QVERIFY(started);
        QCOMPARE(f.item(*id)->session, std::optional<QString>(started->id));
        QCOMPARE(f.item(*id)->phase.kind, OutboxSender::Phase::Kind::delivered);
        QCOMPARE(f.host.requestCount("POST jobs"), 1);
    }

    // The host took the first message, then lost the job's record: it
    // answers that it has no such job, in its status or in its words. The
    // start ends as failed, to be sent again or withdrawn like any start
    // whose job ended, and nothing of it is kept to be followed by a later
    // run. Sent again, it lands in a conversation of its own.
    void aStartWhoseJobTheHostDoesNotKnowFails_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<bool>("retried");
        QTest::newRow("404, sent again") << 404 << R"({"error":"任务不存在"})" << true;
        QTest::newRow("404 without a word, withdrawn") << 404 << QString() << false;
        QTest::newRow("named unknown, sent again") << 400 << R"({"error":"Unknown job"})" << true;
    }
    void aStartWhoseJobTheHostDoesNotKnowFails()
    {
        QFETCH(int, status);
        QFETCH(QString, refusal);
        QFETCH(bool, retried);
        StartFixture f;
        f.wakeSleepers();
        const HostClient client(f.bound.pairing);
        const auto id = f.starts.beginConversation(f.bound, f.directory, "找不到了", {}, {});
        QVERIFY(id);
        QVERIFY(f.settle(*id));
        QCOMPARE(DeliveredStarts::of(client).size(), 1);
        QJsonObject gone = fault("GET", QString(), refusal.toUtf8(), status);
        gone.remove("path");
        gone.insert("pathPrefix", "jobs/");
        f.host.injectFaults({gone});

        QCOMPARE(await(f.starts.finishStarting(*id, f.bound, f.directory)), std::optional<Conversation>());
        const auto failed = f.item(*id);
        QCOMPARE(failed->phase, OutboxSender::Phase::failed(HostClient::StartFailed::jobUnknown().message()));
        QVERIFY(failed->startFailed);
        QVERIFY(!failed->reachedHost);
        QVERIFY(DeliveredStarts::of(client).isEmpty());
        QVERIFY(OutboxStaging::entries(client).isEmpty());

        if (retried) {
            f.outbox.retry(*id);
            QVERIFY(f.settle(*id));
            QCOMPARE(f.item(*id)->phase.kind, OutboxSender::Phase::Kind::delivered);
            const auto started = await(f.starts.finishStarting(*id, f.bound, f.directory));
            QVERIFY(started);
            QCOMPARE(started->title, QStringLiteral("找不到了"));
            QCOMPARE(f.host.requestCount("POST jobs"), 2);
        } else {
            const auto withdrawn = await(f.outbox.withdraw(*id));
            QVERIFY(withdrawn);
            QCOMPARE(withdrawn->text, QStringLiteral("找不到了"));
            QVERIFY(!f.item(*id));
            QCOMPARE(f.host.requestCount("POST jobs"), 1);
        }
        QVERIFY(DeliveredStarts::of(client).isEmpty());
    }

    // An earlier run ended before the host named the conversation of its
    // first message, and the host has since lost the job's record. This run
    // takes the start in from what was kept, finds the job unknown and
    // shows the start failed; sent again it goes as it was first sent.
    void aKeptStartWhoseJobTheHostLostCanBeSentAgain()
    {
        StartFixture f;
        f.wakeSleepers();
        const HostClient client(f.bound.pairing);
        const QString request = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        const QJsonObject job = f.expectedJob("上次发出的", request);
        OutboxEntry entry = OutboxStaging::stage(client, job, {}, QStringLiteral("上次发出的"), std::nullopt);
        OutboxDispatch::clearSent(entry.recordId());
        entry.attempted = true;
        QVERIFY(DeliveredStarts::remember({client.localScope(), QStringLiteral("a2"), request,
                                           QStringLiteral("job-lost"), job["prompt"].toString(), entry}));

        f.outbox.foreground(client);
        QCOMPARE(f.item(request)->phase.kind, OutboxSender::Phase::Kind::delivered);
        QCOMPARE(await(f.starts.finishStarting(request, f.bound, f.directory)),
                 std::optional<Conversation>());
        QVERIFY(f.item(request)->startFailed);
        QCOMPARE(f.item(request)->phase.kind, OutboxSender::Phase::Kind::failed);
        QVERIFY(DeliveredStarts::of(client).isEmpty());

        f.outbox.retry(request);
        QVERIFY(f.settle(request));
        QCOMPARE(f.item(request)->phase.kind, OutboxSender::Phase::Kind::delivered);
        QJsonObject posted = decided(f.host.lastBody("POST jobs"));
        QVERIFY(posted["requestId"].toString() != request);
        posted["requestId"] = request;
        QCOMPARE(posted, job);
        const auto started = await(f.starts.finishStarting(request, f.bound, f.directory));
        QVERIFY(started);
        QCOMPARE(f.host.requestCount("POST jobs"), 1);
        QCOMPARE(f.listed(), QStringList{started->id});
    }

    // Not landed within the hour a staged prompt is taken in for, a
    // delivered start leaves the window for the send records, where the
    // host is asked for it before anything is posted again.
    void aStartNotLandedWithinTheHourGoesToTheSendRecords()
    {
        StartFixture f;
        f.wakeSleepers();
        const HostClient client(f.bound.pairing);
        const auto id = f.starts.beginConversation(f.bound, f.directory, "一小时后", {}, {});
        QVERIFY(id);
        QVERIFY(f.settle(*id));
        const QString job = f.item(*id)->sent->job->id;
        QJsonObject unanswered = dropped("GET", QString());
        unanswered.remove("path");
        unanswered.insert("pathPrefix", "jobs/");
        unanswered.insert("times", 1000);
        f.host.injectFaults({unanswered});
        f.clock.advance(OutboxSender::adoptionWindow);

        QCOMPARE(await(f.starts.finishStarting(*id, f.bound, f.directory)), std::optional<Conversation>());
        QVERIFY(!f.item(*id));
        QVERIFY(DeliveredStarts::of(client).isEmpty());
        const QList<OutboxEntry> records = OutboxStaging::entries(client);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().id, *id);
        QCOMPARE(records.first().attempted, std::optional<bool>(true));
        QCOMPARE(ConversationStarts::leftToRecords(client), 1);

        f.host.resetTestState();
        f.host.injectFaults({fault("GET", "bootstrap", bytes(f.info), 200, 0, 200)});
        const HostClient::Sent sent = await(OutboxDispatch::resume(client, records.first()));
        QCOMPARE(sent.job.value_or(Job()).id, job);
        QCOMPARE(f.host.requestCount("POST jobs"), 0);
        QVERIFY(OutboxStaging::entries(client).isEmpty());
    }

    // The host is saved at another address while its start is followed,
    // the former one no longer answering: the start is followed at the new
    // address and lands there, instead of waiting out the hour at the old.
    void aStartIsFollowedWhereItsHostMoved()
    {
        StartFixture f;
        const HostClient before(f.bound.pairing);
        const auto id = f.starts.beginConversation(f.bound, f.directory, "主机搬家了", {}, {});
        QVERIFY(id);
        QVERIFY(f.settle(*id));
        QJsonObject unanswered = dropped("GET", QString());
        unanswered.remove("path");
        unanswered.insert("pathPrefix", "jobs/");
        unanswered.insert("times", 1000);
        f.host.injectFaults({unanswered});

        auto following = f.starts.finishStarting(*id, f.bound, f.directory);
        // Asleep after the first round found nothing.
        QTRY_VERIFY_WITH_TIMEOUT(f.clock.sleepers() > 0, 30000);
        f.host.stop();
        StandInHost moved(standinhost::atAnotherPort(f.host));
        moved.injectFaults({fault("GET", "bootstrap", bytes(f.info), 200, 0, 200)});
        const HostClient after(moved.pairing());
        f.outbox.moveHost(before, after);
        QCOMPARE(f.item(*id)->scope, after.localScope());

        f.wakeSleepers();
        const auto started = await(std::move(following));
        QVERIFY(started);
        QCOMPARE(f.item(*id)->session, std::optional<QString>(started->id));
        QVERIFY(DeliveredStarts::of(after).isEmpty());
        QVERIFY(OutboxStaging::entries(after).isEmpty());
        f.outbox.dismiss(*id);
    }

    // Retried after its following failed, a start the host already took is
    // followed again, not posted again, and finds its conversation.
    void aRetriedAcceptedStartIsFollowedNotSentAgain()
    {
        StartFixture f;
        const auto id = f.starts.beginConversation(f.bound, f.directory, "再跟一次", {}, {});
        QVERIFY(id);
        QVERIFY(f.settle(*id));
        // A follow that gave up, as an earlier run's did.
        f.outbox.markFailed(*id, QStringLiteral("主机没有返回会话 ID"), false);
        QCOMPARE(f.item(*id)->phase.kind, OutboxSender::Phase::Kind::failed);
        f.outbox.retry(*id);
        QCOMPARE(f.item(*id)->phase.kind, OutboxSender::Phase::Kind::delivered);
        const auto started = await(f.starts.finishStarting(*id, f.bound, f.directory));
        QVERIFY(started);
        QCOMPARE(f.item(*id)->session, std::optional<QString>(started->id));
        QCOMPARE(f.host.requestCount("POST jobs"), 1);
        QCOMPARE(f.listed(), QStringList{started->id});
    }

    // A start whose job ended is sent again under a new request identifier:
    // while it goes, the outbox says it handles it under that one too, so
    // the records do not offer its staged copy for recovery.
    void aStartSentAgainIsHandledUnderItsNewRequest()
    {
        StartFixture f;
        f.host.injectFaults({fault("POST", "jobs", endedJob("exited", QString()), 200)});
        const auto id = f.starts.beginConversation(f.bound, f.directory, "又一次", {}, {});
        QVERIFY(id);
        QVERIFY(f.settle(*id));
        QCOMPARE(await(f.starts.finishStarting(*id, f.bound, f.directory)), std::optional<Conversation>());
        QVERIFY(f.item(*id)->startFailed);
        f.host.injectFaults({fault("POST", "jobs", QByteArray(), 0, 3000)});
        f.outbox.retry(*id);
        const auto item = f.item(*id);
        QVERIFY(item && item->entry && item->entry->id != *id);
        QVERIFY(f.outbox.isHandling(*id));
        QVERIFY(f.outbox.isHandling(item->entry->id));
        const QList<OutboxEntry> staged = OutboxStaging::entries(HostClient(f.bound.pairing));
        QCOMPARE(staged.size(), 1);
        QVERIFY(f.outbox.isHandling(staged.first().id));
        QVERIFY(f.settle(*id));
    }

    // A start is its account's: another account of the host does not find
    // it under way, and finished from there it is a conversation of its own
    // account, with that account's engine.
    void aStartBelongsToTheAccountItWasMadeIn()
    {
        StartFixture f;
        f.info = infoJson({accountJson("a1"), accountJson("a2", QStringLiteral("codex"))}, "a1");
        WorkspaceTestAccess::setInfo(f.workspace, info(f.info));
        f.host.injectFaults({fault("POST", "jobs", QByteArray(), 0, 2000)});
        const auto id = f.starts.beginConversation(f.bound, f.directory, "属于 a2", {}, {});
        QVERIFY(id);
        QCOMPARE(f.starts.pendingStart(f.bound).value_or(OutboxSender::Item()).id, *id);

        HostBook other;
        other.hosts = {savedHost(f.host.pairing(), QStringLiteral("a1"))};
        other.selected = other.hosts.first().id();
        WorkspaceTestAccess::activate(f.workspace, other, info(f.info));
        QVERIFY(!f.starts.pendingStart(other.hosts.first()));
        QVERIFY(!f.starts.pendingStart(f.bound));

        QVERIFY(f.settle(*id));
        const auto started = await(f.starts.finishStarting(*id, other.hosts.first(), f.directory));
        QVERIFY(started);
        QCOMPARE(started->accountId, QStringLiteral("a2"));
        QCOMPARE(started->engine, std::optional<QString>(QStringLiteral("codex")));
    }
};

} // namespace testworkspacestart

QTEST_GUILESS_MAIN(testworkspacestart::TestWorkspaceStart)
#include "TestWorkspaceStart.moc"
