// What the outbox keeps of a first message the host took before it named
// the conversation: taken in as delivered by the next run, moved with the
// host's new token, and dropped once the conversation is known, the job
// ended, the start was dismissed or the host removed; handed to the send
// records after an hour; never lost between its staged and delivered
// records.
#include "SharedClock.h"
#include "TemporaryHome.h"
#include "host-client/HostClient.h"
#include "outbox/DeliveredStarts.h"
#include "outbox/OutboxSender.h"
#include "outbox/OutboxStaging.h"
#include "platform/Clock.h"
#include "storage/LocalRecords.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

namespace testdeliveredstarts {

namespace {
HostClient unreachable(const QString &token)
{
    return HostClient(Pairing(QUrl(QStringLiteral("http://127.0.0.1:9/")), token));
}

DeliveredStart started(const HostClient &client, const QString &request)
{
    return {client.localScope(), QStringLiteral("demo"), request, QStringLiteral("job-") + request,
            QStringLiteral("plan the week")};
}

// The entry a start went as, `request` its identifier, staged `age` seconds
// ago and attempted, as the outbox keeps it once the host took it.
OutboxEntry tookEntry(const HostClient &client, const QString &request, qint64 age)
{
    OutboxEntry entry;
    entry.id = request;
    entry.scope = client.localScope();
    entry.account = QStringLiteral("demo");
    entry.preview = QStringLiteral("plan the week");
    entry.created = Clock::shared().now().addSecs(-age);
    entry.payload = OutboxStaging::serialise(QJsonObject{{"kind", "prompt"},
                                                         {"accountId", "demo"},
                                                         {"cwd", "/work/notes"},
                                                         {"prompt", "plan the week"},
                                                         {"requestId", request},
                                                         {"inline", true},
                                                         {"attachments", QJsonArray()}});
    entry.attempted = true;
    entry.text = QStringLiteral("plan the week ");
    entry.quote = QStringLiteral("last week");
    return entry;
}

// A start kept with the entry it went as.
DeliveredStart startedAs(const HostClient &client, const QString &request, const OutboxEntry &entry)
{
    DeliveredStart start = started(client, request);
    start.entry = entry;
    return start;
}
} // namespace

class TestDeliveredStarts : public QObject
{
    Q_OBJECT

private slots:
    void aKeptStartIsTakenInAsDeliveredAndMovesWithTheToken()
    {
        TemporaryHome home;
        const HostClient before = unreachable(QStringLiteral("token-a"));
        const HostClient after = unreachable(QStringLiteral("token-b"));
        QVERIFY(before.localScope() != after.localScope());
        DeliveredStarts::remember(started(before, QStringLiteral("R1")));

        OutboxSender outbox;
        outbox.foreground(before);
        const auto item = outbox.item(QStringLiteral("R1"));
        QVERIFY(item);
        QCOMPARE(item->phase.kind, OutboxSender::Phase::Kind::delivered);
        QVERIFY(!item->session && !item->consumed && !item->entry);
        QCOMPARE(item->account, QStringLiteral("demo"));
        QCOMPARE(item->text, QStringLiteral("plan the week"));
        QVERIFY(item->sent && item->sent->job);
        QCOMPARE(item->sent->job->id, QStringLiteral("job-R1"));
        QVERIFY(item->sent->job->running());
        // Taken in once, however often the host comes to the foreground.
        outbox.foreground(before);
        QCOMPARE(outbox.items().size(), 1);

        outbox.moveHost(before, after);
        QVERIFY(DeliveredStarts::of(before).isEmpty());
        QCOMPARE(DeliveredStarts::of(after), QList<DeliveredStart>{started(after, QStringLiteral("R1"))});

        outbox.forgetHost(after);
        QVERIFY(DeliveredStarts::of(after).isEmpty());
    }

    void aKeptStartGoesWhenNothingIsLeftToFollow_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("gone");
        QTest::newRow("the host names the conversation") << QStringLiteral("attach") << true;
        QTest::newRow("the job ended") << QStringLiteral("ended") << true;
        QTest::newRow("dismissed") << QStringLiteral("dismiss") << true;
        // Failed while the job may still name it: retry follows it again.
        QTest::newRow("failed, the job not ended") << QStringLiteral("failed") << false;
    }
    void aKeptStartGoesWhenNothingIsLeftToFollow()
    {
        QFETCH(QString, how);
        QFETCH(bool, gone);
        TemporaryHome home;
        const HostClient client = unreachable(QStringLiteral("token-a"));
        DeliveredStarts::remember(started(client, QStringLiteral("R2")));
        OutboxSender outbox;
        outbox.foreground(client);
        QVERIFY(outbox.item(QStringLiteral("R2")));
        if (how == u"attach")
            outbox.attach(QStringLiteral("R2"), QStringLiteral("S2"));
        else if (how == u"ended")
            outbox.markFailed(QStringLiteral("R2"), QStringLiteral("failed"), true);
        else if (how == u"dismiss")
            outbox.dismiss(QStringLiteral("R2"));
        else
            outbox.markFailed(QStringLiteral("R2"), QStringLiteral("failed"), false);
        QCOMPARE(DeliveredStarts::of(client).isEmpty(), gone);
    }

    // A start whose record cannot be written under the host's new token
    // keeps the one under its former token: it is the only one there is.
    void aStartThatCannotBeMovedStaysWhereItWas()
    {
        TemporaryHome home;
        const HostClient before = unreachable(QStringLiteral("token-a"));
        const HostClient after = unreachable(QStringLiteral("token-b"));
        DeliveredStarts::remember(started(before, QStringLiteral("R3")));
        DeliveredStarts::remember(started(before, QStringLiteral("R4")));
        QVERIFY(QDir().mkpath(LocalRecords::url(
            QStringLiteral("outbox-starts"),
            OutboxEntry::recordId(after.localScope(), QStringLiteral("demo"), QStringLiteral("R3")))));

        DeliveredStarts::move(before.localScope(), after.localScope());
        QCOMPARE(DeliveredStarts::of(before), QList<DeliveredStart>{started(before, QStringLiteral("R3"))});
        QCOMPARE(DeliveredStarts::of(after), QList<DeliveredStart>{started(after, QStringLiteral("R4"))});
    }

    // A kept start is taken in, with the entry that sends it again, until
    // it is an hour old, as a staged prompt is; from then on the send
    // records hold it, marked attempted so that resuming it asks the host
    // first. A start kept without its entry has nothing to stage and is
    // taken in at any age.
    void aKeptStartGoesToTheSendRecordsAfterAnHour_data()
    {
        QTest::addColumn<qint64>("age");
        QTest::addColumn<bool>("withEntry");
        QTest::addColumn<bool>("takenIn");
        QTest::newRow("just sent") << qint64(0) << true << true;
        QTest::newRow("59 minutes") << qint64(3599) << true << true;
        QTest::newRow("an hour") << qint64(3600) << true << false;
        QTest::newRow("a day") << qint64(86400) << true << false;
        QTest::newRow("a day, kept without its entry") << qint64(86400) << false << true;
    }
    void aKeptStartGoesToTheSendRecordsAfterAnHour()
    {
        QFETCH(qint64, age);
        QFETCH(bool, withEntry);
        QFETCH(bool, takenIn);
        TemporaryHome home;
        ManualClock clock;
        SharedClock shared(clock);
        const HostClient client = unreachable(QStringLiteral("token-a"));
        const OutboxEntry entry = tookEntry(client, QStringLiteral("R5"), age);
        DeliveredStart start = started(client, QStringLiteral("R5"));
        if (withEntry)
            start.entry = entry;
        QVERIFY(DeliveredStarts::remember(start));

        OutboxSender outbox;
        outbox.foreground(client);
        const auto item = outbox.item(QStringLiteral("R5"));
        QCOMPARE(item.has_value(), takenIn);
        if (takenIn) {
            QCOMPARE(item->phase.kind, OutboxSender::Phase::Kind::delivered);
            QCOMPARE(item->entry, start.entry);
            if (withEntry) {
                QCOMPARE(item->draftText, QStringLiteral("plan the week "));
                QCOMPARE(item->quote, std::optional<QString>(QStringLiteral("last week")));
                QCOMPARE(item->created, entry.created);
            }
            QCOMPARE(DeliveredStarts::of(client), QList<DeliveredStart>{start});
            QVERIFY(OutboxStaging::entries(client).isEmpty());
        } else {
            QVERIFY(DeliveredStarts::of(client).isEmpty());
            QCOMPARE(OutboxStaging::entries(client), QList<OutboxEntry>{entry});
        }
    }

    // A run that ended while the host's acceptance of a start was handed
    // over leaves both of its records (the delivered one is written first).
    // The next run finishes the hand-over: it follows the job, once, and
    // the staged record and its file copies go without being posted.
    void bothRecordsOfAStartEndAsItsDelivery_data()
    {
        QTest::addColumn<QString>("entryRequest");
        QTest::newRow("first sent") << QStringLiteral("R6");
        QTest::newRow("sent again under a new request") << QStringLiteral("R6-AGAIN");
    }
    void bothRecordsOfAStartEndAsItsDelivery()
    {
        QFETCH(QString, entryRequest);
        TemporaryHome home;
        const HostClient client = unreachable(QStringLiteral("token-a"));
        const OutboxEntry entry = tookEntry(client, entryRequest, 0);
        LocalRecords::save(entry, QStringLiteral("outbox"), entry.recordId());
        const QString copies = OutboxStaging::copyFolder(entry.recordId());
        QVERIFY(QDir().mkpath(copies));
        QFile copy(copies + QStringLiteral("/notes.txt"));
        QVERIFY(copy.open(QIODevice::WriteOnly));
        copy.close();
        QVERIFY(DeliveredStarts::remember(startedAs(client, QStringLiteral("R6"), entry)));
        QCOMPARE(OutboxStaging::entries(client).size(), 1);

        OutboxSender outbox;
        outbox.foreground(client);
        QCOMPARE(outbox.items().size(), 1);
        const OutboxSender::Item item = outbox.items().first();
        QCOMPARE(item.id, QStringLiteral("R6"));
        QCOMPARE(item.phase.kind, OutboxSender::Phase::Kind::delivered);
        QCOMPARE(item.sent.value_or(HostClient::Sent()).job.value_or(Job()).id, QStringLiteral("job-R6"));
        QVERIFY(OutboxStaging::entries(client).isEmpty());
        QVERIFY(!QFileInfo::exists(copies));
        QCOMPARE(DeliveredStarts::of(client).size(), 1);
        outbox.foreground(client);
        QCOMPARE(outbox.items().size(), 1);
    }
};

} // namespace testdeliveredstarts

QTEST_MAIN(testdeliveredstarts::TestDeliveredStarts)
#include "TestDeliveredStarts.moc"
