// What the outbox keeps of a first message the host took before it named
// the conversation: taken in as delivered by the next run, moved with the
// host's new token, and dropped once the conversation is known, the job
// ended, the start was dismissed or the host removed.
#include "TemporaryHome.h"
#include "host-client/HostClient.h"
#include "outbox/DeliveredStarts.h"
#include "outbox/OutboxSender.h"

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
};

} // namespace testdeliveredstarts

QTEST_MAIN(testdeliveredstarts::TestDeliveredStarts)
#include "TestDeliveredStarts.moc"
