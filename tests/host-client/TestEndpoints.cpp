/*
 * Tests HostClient's general endpoints against StandInHost: uploading attachments whole and in
 * parts, bootstrap and usage, directory listing confined to home, jobs and receipts, following a
 * start until a session appears, and transcripts with etags and deltas. A single TestEnvironment
 * serves the whole class through initTestCase and cleanupTestCase. Each test makes its own
 * StandInHost and HostClient, so fault rules and host state stay within that test. Upload sources
 * are written into the shared m_files directory. started() follows the same route the application
 * takes to open a conversation: sendInline of a prompt with an upper-case UUID requestId, then
 * conversation() to wait for the session.
 */
#include "Await.h"
#include "ExpectThrow.h"
#include "StandInHost.h"
#include "TestEnvironment.h"
#include "host-client/HostClient.h"
#include "host-client/HostClientJobs.h"
#include "host-client/HostClientTranscript.h"
#include "host-client/LineStream.h"
#include "host-client/ReceiptSupport.h"
#include "model/AccountUsage.h"
#include "model/Conversation.h"
#include "model/DraftAttachment.h"
#include "model/HostInfo.h"
#include "model/ModelSelection.h"
#include "model/SessionIndex.h"
#include "platform/Crypto.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace testendpoints {

namespace {
// Any open or short-write failure stops the whole run, since later size and digest checks would be
// meaningless. WriteOnly truncates, so writing an existing name again replaces its content.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Repeatable bytes (i*31+7) mod 251: i=0 gives 7, i=1 gives 38, i=8 gives 255 mod 251 = 4. The
// sequence repeats every 251 bytes.
QByteArray pattern(qsizetype size)
{
    QByteArray out(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        out[i] = char((i * 31 + 7) % 251);
    return out;
}

DraftAttachment attachment(const QString &path, const QString &name = QStringLiteral("file.bin"))
{
    // A new random uuid for every attachment built here.
    return DraftAttachment{QUuid::createUuid(), name, path, false};
}

// Open descriptors of this process that point at `path`.
int openHandles(const QString &path)
{
    int count = 0;
    // Compared against canonical paths, since the fd links in /proc/self/fd point at resolved
    // targets; this works only where /proc exists.
    const QString real = QFileInfo(path).canonicalFilePath();
    for (const QFileInfo &fd :
         QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::Files | QDir::System))
        if (fd.symLinkTarget() == real)
            ++count;
    return count;
}

// A conversation started as the application starts one: the first prompt
// posted as the outbox posts it, then its job followed until the host names
// the session.
Conversation started(const HostClient &client, const QString &cwd, const QString &message,
                     std::optional<QString> engine = std::nullopt)
{
    const HostClient::Sent sent = await(client.sendInline(
        QJsonObject{{"kind", "prompt"},
                    {"accountId", "demo"},
                    {"cwd", cwd},
                    {"prompt", message},
                    {"requestId", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()}}));
    // The engine, cwd and message are passed on, so the resulting Conversation carries them;
    // promptRoadEndToEnd checks the cwd and a title cut from the message.
    return await(client.conversation(sent, QStringLiteral("demo"), engine, cwd, message, {}));
}

// Takes ownership of the stream and counts lines until next() yields nothing; the stream is
// destroyed when the coroutine finishes.
QCoro::Task<int> readToEnd(std::unique_ptr<LineStream> stream)
{
    int lines = 0;
    while (co_await stream->next())
        ++lines;
    co_return lines;
}

// Returns the message of a thrown HostError. If nothing is thrown, a marker text comes back, which
// makes the QCOMPARE fail with a readable value. Other exceptions pass through.
QString hostError(const std::function<void()> &body)
{
    try {
        body();
    } catch (const HostError &e) {
        return e.message();
    }
    return QStringLiteral("(no HostError)");
}
} // namespace

class TestEndpoints : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_env;
    // Shared by all tests; files named here live until the class is done, and reusing a name
    // overwrites the file.
    QTemporaryDir m_files;

private slots:
    void initTestCase() { m_env = std::make_unique<TestEnvironment>(); }
    void cleanupTestCase() { m_env.reset(); }

    // ---- uploads

    void smallFilesGoWholeAndKeepTheirOrder()
    {
        StandInHost host;
        HostClient client(host.pairing());
        QList<DraftAttachment> files;
        // Sizes 3000, 2000 and 1000 bytes; the returned ids must follow input order, not size.
        for (int i = 0; i < 3; ++i)
            files.append(
                attachment(writeFile(m_files, QStringLiteral("s%1").arg(i), pattern(1000 * (3 - i)))));
        const QStringList ids = await(client.upload(files, QStringLiteral("demo"), false));
        QCOMPARE(ids, (QStringList{files[0].hostId(), files[1].hostId(), files[2].hostId()}));
        // Without checkExisting there is no GET check, and each small file goes whole in one POST.
        QCOMPARE(host.requestCount(QStringLiteral("GET attachments")), 0);
        QCOMPARE(host.requestCount(QStringLiteral("POST attachments")), 3);
        // Asked again with checkExisting, the host's copies are recognised
        // by their digests and nothing is sent.
        QCOMPARE(await(client.upload(files, QStringLiteral("demo"), true)), ids);
        QCOMPARE(host.requestCount(QStringLiteral("POST attachments")), 3);
        // An empty list returns an empty list.
        QCOMPARE(await(client.upload({}, QStringLiteral("demo"), true)), QStringList());
    }

    void identifierTakenByOtherContentIsRefused()
    {
        StandInHost host;
        HostClient client(host.pairing());
        DraftAttachment file = attachment(writeFile(m_files, QStringLiteral("taken"), "first content"));
        await(client.upload({file}, QStringLiteral("demo"), false));
        // Same path and same hostId, but different bytes. With checkExisting the host's copy does
        // not match, and the upload fails with the id-in-use message instead of overwriting.
        writeFile(m_files, QStringLiteral("taken"), "other content");
        QCOMPARE(hostError([&] { await(client.upload({file}, QStringLiteral("demo"), true)); }),
                 L("附件编号已被使用"));
    }

    void largeFileGoesInPartsAndResumes()
    {
        StandInHost::Options options;
        // Makes the host's part size 400000 bytes for this test.
        options.extraEnvironment.insert(QStringLiteral("VIRUREVOR_HOST_PART_SIZE"), QStringLiteral("400000"));
        StandInHost host(options);
        HostClient client(host.pairing());
        const QByteArray bytes = pattern(HostClient::partSize + 1); // one byte more than a part: large
        DraftAttachment file = attachment(writeFile(m_files, QStringLiteral("large"), bytes));
        // Another client got the first part there already.
        HostClient::Options part;
        // A first part sent by hand at offset 0 with the full total, as another client would have
        // sent it.
        part.method = QStringLiteral("POST");
        part.query = {{"account", "demo"},
                      {"id", file.hostId()},
                      {"name", "x"},
                      {"offset", "0"},
                      {"total", QString::number(bytes.size())}};
        part.raw = bytes.left(400000);
        await(client.request({QStringLiteral("attachments")}, part));
        // The upload checks what the host already holds before sending the rest.
        await(client.upload({file}, QStringLiteral("demo"), false));
        // One check, then the parts from 400000 on: 400000 and the last 248577 bytes.
        QCOMPARE(host.requestCount(QStringLiteral("GET attachments")), 1);
        QCOMPARE(host.requestCount(QStringLiteral("POST attachments")), 3);
        // The host now holds the whole file, and its digest equals the SHA-256 of every byte.
        const QJsonObject check =
            host.call("GET", QStringLiteral("attachments?account=demo&id=%1&name=x").arg(file.hostId()));
        QCOMPARE(check.value("exists").toBool(), true);
        QCOMPARE(check.value("digest").toString(), QString::fromLatin1(Crypto::sha256(bytes).toHex()));
        // The upload left no descriptor open on the source file.
        QCOMPARE(openHandles(file.file), 0);
    }

    void hostThatAlwaysConflictsEndsInTheConflict()
    {
        StandInHost host;
        HostClient client(host.pairing());
        const QByteArray bytes = pattern(HostClient::partSize * 2 + 10);
        DraftAttachment file = attachment(writeFile(m_files, QStringLiteral("conflict"), bytes));
        // The 50 conflicts outlast every POST the client makes, so no part ever succeeds.
        host.injectFaults(QJsonArray{QJsonObject{{"method", "POST"},
                                                 {"path", "attachments"},
                                                 {"status", 409},
                                                 {"body", "{\"error\":\"busy part\"}"},
                                                 {"times", 50}}});
        // The client gives up with the last 409, carrying the host's "busy part" text as its
        // message.
        EXPECT_THROW(HostError, e, await(client.upload({file}, QStringLiteral("demo"), false)));
        QCOMPARE(e->statusCode(), 409);
        QCOMPARE(e->message(), QStringLiteral("busy part"));
        // The first check, four parts, and a re-check after each of the first three.
        QCOMPARE(host.requestCount(QStringLiteral("POST attachments")), 4);
        QCOMPARE(host.requestCount(QStringLiteral("GET attachments")), 4);
        // The file is closed on the failure path too.
        QCOMPARE(openHandles(file.file), 0);
    }

    void failingSmallUploadReportsTheFailure()
    {
        StandInHost host;
        HostClient client(host.pairing());
        // POSTs to attachments get 400 with the error "no"; the upload fails with that text
        // instead of going on with the second file.
        host.injectFaults(QJsonArray{QJsonObject{
            {"method", "POST"}, {"path", "attachments"}, {"status", 400}, {"body", "{\"error\":\"no\"}"}}});
        QList<DraftAttachment> files{attachment(writeFile(m_files, QStringLiteral("f1"), "a")),
                                     attachment(writeFile(m_files, QStringLiteral("f2"), "b"))};
        QCOMPARE(hostError([&] { await(client.upload(files, QStringLiteral("demo"), false)); }),
                 QStringLiteral("no"));
    }

    // ---- bootstrap, usage and folders

    void bootstrapRecordsReceiptsAndRefusesIncompleteReplies()
    {
        StandInHost host;
        HostClient client(host.pairing());
        // bootstrap(true) reports protocol 2 with two accounts, and records receipt support for
        // the client's local scope. bootstrap(false) yields one account.
        const HostInfo info = await(client.bootstrap(true));
        QCOMPARE(info.protocol, 2);
        QCOMPARE(info.accounts->size(), 2);
        QVERIFY(ReceiptSupport::isKnown(client.localScope()));
        QCOMPARE(await(client.bootstrap(false)).accounts->size(), 1);
        // A reply without accounts or protocol is refused with the pairing-passphrase message.
        host.injectFaults(
            QJsonArray{QJsonObject{{"path", "bootstrap"}, {"status", 200}, {"body", "{\"claude\":{}}"}}});
        QCOMPARE(hostError([&] { await(client.bootstrap(false)); }), L("请输入 远程主机终端显示的配对口令"));
        // A reply with protocol 1 is refused with the update-and-restart message.
        host.injectFaults(
            QJsonArray{QJsonObject{{"path", "bootstrap"},
                                   {"status", 200},
                                   {"body", "{\"claude\":{},\"accounts\":[],\"protocol\":1}"}}});
        QCOMPARE(hostError([&] { await(client.bootstrap(false)); }),
                 L("请更新并重启此主机上的 Razedu CLI 服务"));
        // A refused reply changes nothing of what is known.
        QVERIFY(ReceiptSupport::isKnown(client.localScope()));
        // Usage for demo comes back with two windows.
        const AccountUsage usage = await(client.usage(QStringLiteral("demo")));
        QCOMPARE(usage.windows.size(), 2);
    }

    void foldersOnlyBelowHome()
    {
        QTemporaryDir home;
        QTemporaryDir outside;
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("projects/app")));
        // escape is a symlink inside home that points at a folder outside it.
        QVERIFY(QFile::link(outside.path(), home.filePath(QStringLiteral("escape"))));
        StandInHost::Options options;
        options.extraEnvironment.insert(QStringLiteral("HOME"), home.path());
        StandInHost host(options);
        HostClient client(host.pairing());
        // Canonical form, because the temporary path may itself pass through symlinks, while the
        // host reports resolved paths.
        const QString realHome = QFileInfo(home.path()).canonicalFilePath();
        const DirectoryListing top = await(client.directories(std::nullopt, true));
        QCOMPARE(top.path, realHome);
        // Only real subfolders are listed: the escape symlink is not.
        QCOMPARE(top.folders, QStringList{QStringLiteral("projects")});
        const DirectoryListing projects =
            await(client.directories(realHome + QStringLiteral("/projects"), false));
        QCOMPARE(projects.parent, realHome);
        QCOMPARE(projects.folders, QStringList{QStringLiteral("app")});
        // Climbing out with .., going through the symlink, naming the outside folder directly, and
        // naming the root are all refused with 403.
        for (const QString &refused :
             {realHome + QStringLiteral("/projects/../.."), home.filePath(QStringLiteral("escape")),
              outside.path(), QStringLiteral("/")}) {
            EXPECT_THROW(HostError, e, await(client.directories(refused, false)));
            QCOMPARE(e->statusCode(), 403);
        }
    }

    // ---- jobs and receipts

    void repeatedRequestIdGivesTheSameJob()
    {
        StandInHost host;
        HostClient client(host.pairing());
        // Fixed requestId, sent twice with inline false.
        const QJsonObject body{
            {"kind", "prompt"},        {"accountId", "demo"},
            {"prompt", "once"},        {"requestId", "0F0E0D0C-0000-4000-8000-000000000001"},
            {"cwd", QDir::tempPath()}, {"inline", false}};
        const HostClient::Sent first = await(client.sendInline(body));
        // Both sends resolve to one job, and the account lists a single job.
        const HostClient::Sent again = await(client.sendInline(body));
        QVERIFY(first.accepted());
        QCOMPARE(again.job->id, first.job->id);
        QCOMPARE(await(client.jobs(QStringLiteral("demo"))).size(), 1);
        // The host keeps a receipt for the request id in the accepted state.
        const QJsonObject receipt = host.call(
            "GET", QStringLiteral("jobs?account=demo&request=0F0E0D0C-0000-4000-8000-000000000001"));
        QCOMPARE(receipt.value("receipt").toObject().value("state").toString(), QStringLiteral("accepted"));
    }

    void startFailsWhenTheJobEndsWithoutASession()
    {
        StandInHost host;
        HostClient client(host.pairing());
        HostClient::Sent sent;
        // A job already stopped and carrying no session ends the start with StartFailed and the
        // no-session-id message.
        sent.job = decodeJson<Job>(
            R"({"id":"j1","accountId":"demo","kind":"prompt","status":"stopped","log":"","error":""})");
        EXPECT_THROW(HostClient::StartFailed, e,
                     await(client.conversation(sent, QStringLiteral("demo"), std::nullopt,
                                               QStringLiteral("/w"), QStringLiteral("hi"), {})));
        QCOMPARE(e->message(), L("主机没有返回会话 ID"));
        // A Sent with no job at all fails with the not-confirmed message.
        QCOMPARE(hostError([&] {
                     await(client.conversation(HostClient::Sent{}, QStringLiteral("demo"), std::nullopt,
                                               QStringLiteral("/w"), QStringLiteral("hi"), {}));
                 }),
                 L("主机未确认消息"));
    }

    // A start's job about which the host has nothing new is asked after for
    // fifteen waits, each followed by a plain read, and then left as
    // unconfirmed. A job the host has no record of (404, or a refusal that
    // names it unknown) ends the start at the first read, as a start that
    // failed without reaching the host: nothing more will come of it.
    void startGivesUpAfterFifteenWaitsOrAtAnUnknownJob_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("unknown");
        QTest::addColumn<int>("reads");
        // A null body at every read gives 30 reads, fifteen waits plus fifteen plain reads, before
        // the start ends without a session id.
        QTest::newRow("nothing new") << 200 << QStringLiteral("null") << false << 30;
        QTest::newRow("no such job") << 0 << QString() << true << 1;
        QTest::newRow("named unknown") << 400 << QStringLiteral(R"({"error":"Unknown job"})") << true << 1;
    }
    void startGivesUpAfterFifteenWaitsOrAtAnUnknownJob()
    {
        QFETCH(int, status);
        QFETCH(QString, answer);
        QFETCH(bool, unknown);
        QFETCH(int, reads);
        StandInHost host;
        // Status 0 leaves the host's real answers in place.
        if (status)
            host.injectFaults(QJsonArray{QJsonObject{{"method", "GET"},
                                                     {"path", "jobs/gone"},
                                                     {"status", status},
                                                     {"body", answer},
                                                     {"times", 100}}});
        HostClient client(host.pairing());
        HostClient::Sent sent;
        sent.job = decodeJson<Job>(
            R"({"id":"gone","accountId":"demo","kind":"prompt","status":"running","log":"","revision":7})");
        QString failed;
        try {
            await(client.conversation(sent, QStringLiteral("demo"), std::nullopt, QStringLiteral("/w"),
                                      QStringLiteral("hi"), {}));
        } catch (const HostClient::StartFailed &e) {
            // A start that ended on an unknown job never reached the host.
            QVERIFY(!e.reachedHost());
            failed = QStringLiteral("start failed: ") + e.message();
        } catch (const HostError &e) {
            failed = QStringLiteral("host error: ") + e.message();
        }
        QCOMPARE(failed,
                 unknown ? QStringLiteral("start failed: ") + HostClient::StartFailed::jobUnknown().message()
                         : QStringLiteral("host error: ") + L("主机没有返回会话 ID"));
        // Reads of jobs/gone are counted to check the give-up point of each row.
        QCOMPARE(host.requestCount(QStringLiteral("GET jobs/gone")), reads);
    }

    // ---- the whole road of a prompt

    void promptRoadEndToEnd()
    {
        StandInHost host;
        HostClient client(host.pairing());
        const QString cwd = QDir::tempPath();
        // 200 characters of one CJK character; the conversation title keeps only the first 80.
        const QString message = QString(200, u'字');
        const Conversation conversation = started(client, cwd, message, QStringLiteral("claude"));
        QVERIFY(!conversation.id.isEmpty());
        QCOMPARE(conversation.title, QString(80, u'字'));
        QCOMPARE(conversation.cwd, cwd);

        // Follow the round to its end, then read the transcript.
        const QList<Job> jobs = await(client.jobs(QStringLiteral("demo")));
        QCOMPARE(jobs.size(), 1);
        // The event stream yields at least one line before it ends.
        QVERIFY(await(readToEnd(client.jobEventLines(jobs.first().id))) >= 1);
        QTRY_COMPARE_WITH_TIMEOUT(await(client.job(jobs.first().id)).status, QStringLiteral("exited"), 10000);
        // First full fetch: one prompt and one reply, plus an etag. The reply holds a table row
        // from the demo job.
        auto first = await(client.transcript(conversation, std::nullopt, std::nullopt));
        QVERIFY(first && first->etag);
        QCOMPARE(first->transcript.turns.size(), 2);
        QVERIFY(first->transcript.turns.at(1).text.contains(u"| step | state |"));
        // The same etag and held transcript produce an empty result: nothing has changed.
        QVERIFY(!await(client.transcript(conversation, first->etag, first->transcript)));

        // Three more rounds make the held transcript long enough for deltas.
        Transcript held = first->transcript;
        std::optional<QString> tag = first->etag;
        for (int round = 0; round < 3; ++round) {
            // The sessionId makes each round continue the same conversation.
            const HostClient::Sent sent = await(client.sendInline(
                QJsonObject{{"kind", "prompt"},
                            {"accountId", "demo"},
                            {"sessionId", conversation.id},
                            {"prompt", QStringLiteral("round %1").arg(round)},
                            {"requestId", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()}}));
            QVERIFY(sent.job);
            await(readToEnd(client.jobEventLines(sent.job->id)));
            QTRY_COMPARE_WITH_TIMEOUT(await(client.job(sent.job->id)).status, QStringLiteral("exited"),
                                      10000);
            // Each fetch sends the last etag and the held transcript, so the host can answer with
            // only the changed tail.
            auto next = await(client.transcript(conversation, tag, held));
            QVERIFY(next);
            held = next->transcript;
            tag = next->etag;
        }
        // 2 turns plus 3 rounds of 2 turns each gives 8. At least 5 session GETs, counting both
        // first fetches and each of the three rounds.
        QCOMPARE(held.turns.size(), 8);
        QVERIFY(host.requestCount(QStringLiteral("GET sessions/demo/") + conversation.id) >= 5);
        const auto whole = await(client.transcript(conversation, std::nullopt, std::nullopt));
        // Byte-for-byte equality with a full fetch shows that the deltas were merged correctly.
        QCOMPARE(QJsonDocument(held.toJson()).toJson(), QJsonDocument(whole->transcript.toJson()).toJson());
    }

    void deltaOutsideTheHeldTranscriptFetchesItWhole()
    {
        StandInHost host;
        HostClient client(host.pairing());
        const Conversation conversation = started(client, QDir::tempPath(), QStringLiteral("hi"));
        const QList<Job> jobs = await(client.jobs(QStringLiteral("demo")));
        QTRY_COMPARE_WITH_TIMEOUT(await(client.job(jobs.first().id)).status, QStringLiteral("exited"), 10000);
        const auto whole = await(client.transcript(conversation, std::nullopt, std::nullopt));
        const QString path = QStringLiteral("sessions/demo/") + conversation.id;
        // One faked reply whose delta starts replacing at turn 50, well beyond the few turns held.
        host.injectFaults(
            QJsonArray{QJsonObject{{"method", "GET"},
                                   {"path", path},
                                   {"status", 200},
                                   {"body", "{\"id\":\"x\",\"title\":\"tail\",\"truncated\":false,\"turns\":["
                                            "],\"delta\":{\"replaceFrom\":50}}"}}});
        // The client cannot apply that delta and fetches the whole transcript instead. The result
        // has no delta and the real title, not "tail".
        const auto fetched = await(client.transcript(conversation, whole->etag, whole->transcript));
        QVERIFY(fetched);
        QVERIFY(!fetched->transcript.delta);
        QCOMPARE(fetched->transcript.title, whole->transcript.title);
        QCOMPARE(fetched->transcript.turns.size(), whole->transcript.turns.size());
    }

    void goneConversationIsNotFound()
    {
        StandInHost host;
        HostClient client(host.pairing());
        Conversation gone;
        gone.id = QStringLiteral("no-such");
        gone.accountId = QStringLiteral("demo");
        EXPECT_THROW(HostError, e, await(client.transcript(gone, std::nullopt, std::nullopt)));
        // An unknown session id is reported as a session-not-found error.
        QVERIFY(e->isSessionNotFound());
    }

    void conversationsSurviveARestart()
    {
        StandInHost host;
        HostClient client(host.pairing());
        const Conversation conversation = started(client, QDir::tempPath(), QStringLiteral("keep me"));
        const QList<Job> jobs = await(client.jobs(QStringLiteral("demo")));
        QTRY_COMPARE_WITH_TIMEOUT(await(client.job(jobs.first().id)).status, QStringLiteral("exited"), 10000);
        const auto before = await(client.transcript(conversation, std::nullopt, std::nullopt));
        // After a restart, a new client built from the host's pairing sees the same transcript and
        // the job still exited.
        host.restart();
        HostClient again(host.pairing());
        const auto after = await(again.transcript(conversation, std::nullopt, std::nullopt));
        QCOMPARE(QJsonDocument(after->transcript.toJson()).toJson(),
                 QJsonDocument(before->transcript.toJson()).toJson());
        QCOMPARE(await(again.job(jobs.first().id)).status, QStringLiteral("exited"));
    }
};

} // namespace testendpoints

// Q_OBJECT in a .cpp file needs the moc output included below.
QTEST_GUILESS_MAIN(testendpoints::TestEndpoints)
#include "TestEndpoints.moc"
