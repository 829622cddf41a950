// The outbox of a host saved under another token or address while a prompt
// is on its way: the prompt goes on under the new scope, arrives once, never
// shows a failure of its attempt under the former scope, and leaves nothing
// on disk under that scope.
#include "OutboxFixtures.h"
#include "SharedHaptics.h"
#include "StandInHost.h"

#include "host-client/ReceiptSupport.h"
#include "outbox/OutboxSender.h"
#include "outbox/OutboxStaging.h"

#include <QJsonArray>
#include <QTest>

namespace testoutboxmoveswithitshost {

using namespace outboxtest;
using Phase = OutboxSender::Phase;

namespace {
HostClient clientWith(const StandInHost &host, const QString &token)
{
    Pairing pairing = host.pairing();
    pairing.token = token;
    return HostClient(pairing);
}

// Every phase a prompt of `sender` showed that a person would read as a
// failure, with its text.
struct FailuresSeen
{
    QStringList texts;
    FailuresSeen(OutboxSender &sender, QObject *context)
    {
        QObject::connect(&sender, &OutboxSender::itemsChanged, context, [this, &sender] {
            for (const OutboxSender::Item &item : sender.items())
                if (!item.phase.inFlight() && item.phase.kind != Phase::Kind::delivered)
                    texts.append(item.phase.text);
        });
    }
};
} // namespace

class TestOutboxMovesWithItsHost : public QObject
{
    Q_OBJECT
    OutboxHome m_home{OutboxHome::Time::real};
    std::unique_ptr<StandInHost> m_host;
    std::unique_ptr<SharedHaptics> m_haptics;

    Phase phaseOf(const OutboxSender &sender, const QString &id)
    {
        const auto item = sender.item(id);
        return item ? item->phase : Phase::failed(QStringLiteral("<gone>"));
    }
    // The host holds the next such request for three seconds before it
    // answers.
    void holdNext(const QString &method, const QString &path)
    {
        QJsonObject hold = fault(method, path, 0);
        hold.insert(QStringLiteral("delayMs"), 3000);
        m_host->injectFaults(QJsonArray{hold});
    }
    static QString sendInAConversation(OutboxSender &sender, const HostClient &client, const QString &text,
                                       const QList<DraftAttachment> &files = {})
    {
        return sender.send(OutboxSender::Prompt{.client = client,
                                                .job = promptJob(text),
                                                .files = files,
                                                .text = text,
                                                .session = QStringLiteral("s1")});
    }

private slots:
    void initTestCase() { m_host = std::make_unique<StandInHost>(); }
    void init()
    {
        m_home.begin();
        m_host->resetTestState();
        m_haptics = std::make_unique<SharedHaptics>();
    }
    void cleanup()
    {
        m_home.end();
        m_haptics.reset();
    }

    // The host holds one request of the attempt while the host is saved
    // under a new token; the former token may be revoked right after, as a
    // person who replaced it would.
    void aNewScopeWhileAnAttemptIsHeldAtTheHost_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("receiptsKnown");
        QTest::addColumn<bool>("withFile");
        QTest::addColumn<bool>("revokeFormer");
        QTest::newRow("held at the receipt lookup, with a file") << "GET"
                                                                 << "jobs" << false << true << false;
        QTest::newRow("held at the receipt lookup, the former token revoked")
            << "GET"
            << "jobs" << false << false << true;
        QTest::newRow("held at the upload, the former token revoked")
            << "POST"
            << "attachments" << true << true << true;
        QTest::newRow("held at the post, which the host takes") << "POST"
                                                                << "jobs" << true << true << false;
    }
    void aNewScopeWhileAnAttemptIsHeldAtTheHost()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(bool, receiptsKnown);
        QFETCH(bool, withFile);
        QFETCH(bool, revokeFormer);
        const QString former = deviceToken(*m_host);
        const QString next = deviceToken(*m_host);
        QVERIFY(!former.isEmpty() && !next.isEmpty() && former != next);
        const HostClient before = clientWith(*m_host, former);
        const HostClient after = clientWith(*m_host, next);
        if (receiptsKnown)
            ReceiptSupport::record(before.localScope(), 2);
        const QString text =
            QStringLiteral("moved while held ") + QString::fromLatin1(QTest::currentDataTag());
        QList<DraftAttachment> files;
        if (withFile)
            files.append(attachment(m_home.path() + QStringLiteral("/drafts"), "held file"));
        holdNext(method, path);

        OutboxSender sender;
        FailuresSeen failures(sender, this);
        const QString id = sendInAConversation(sender, before, text, files);
        QTRY_COMPARE_WITH_TIMEOUT(m_host->requestCount(method + QLatin1Char(' ') + path), 1, 30000);
        const OutboxEntry staged = *sender.item(id)->entry;
        QCOMPARE(staged.scope, before.localScope());

        sender.moveHost(before, after);
        if (revokeFormer)
            QVERIFY(httpJson("DELETE", QUrl(m_host->address().toString() + QStringLiteral("/api/pair")), {},
                             former.toUtf8())
                        .value(QStringLiteral("ok"))
                        .toBool());
        // At once no record is left under the former scope, and none comes
        // back when the held attempt ends.
        QVERIFY(OutboxStaging::entries(before).isEmpty());
        QCOMPARE(sender.item(id)->scope, after.localScope());
        QTRY_COMPARE_WITH_TIMEOUT(phaseOf(sender, id), Phase::delivered(), 60000);
        QVERIFY2(failures.texts.isEmpty(), qPrintable(failures.texts.join(u'\n')));
        QVERIFY(OutboxStaging::entries(before).isEmpty());
        QVERIFY(!QFileInfo::exists(OutboxStaging::copyFolder(staged.recordId())));
        QVERIFY(OutboxStaging::entries(after).isEmpty());
        QCOMPARE(jobsWithPrompt(*m_host, text), 1);
        if (withFile)
            QCOMPARE(
                m_host->lastBody(QStringLiteral("POST jobs")).value(QStringLiteral("attachments")).toArray(),
                QJsonArray{files.first().id.toString(QUuid::WithoutBraces).toLower()});
    }

    // Saved under a new token twice while one attempt with a file is held
    // at its upload: the prompt arrives once with its file, and no copy of
    // the file is left behind under either scope it passed through.
    void twoMovesWhileAnAttemptIsHeld()
    {
        const QString first = deviceToken(*m_host);
        const QString second = deviceToken(*m_host);
        const QString third = deviceToken(*m_host);
        const HostClient before = clientWith(*m_host, first);
        const HostClient between = clientWith(*m_host, second);
        const HostClient after = clientWith(*m_host, third);
        ReceiptSupport::record(before.localScope(), 2);
        const QString text = QStringLiteral("moved twice while held");
        const QList<DraftAttachment> files{attachment(m_home.path() + QStringLiteral("/drafts"), "held file")};
        holdNext(QStringLiteral("POST"), QStringLiteral("attachments"));

        OutboxSender sender;
        FailuresSeen failures(sender, this);
        const QString id = sendInAConversation(sender, before, text, files);
        QTRY_COMPARE_WITH_TIMEOUT(m_host->requestCount(QStringLiteral("POST attachments")), 1, 30000);
        const OutboxEntry started = *sender.item(id)->entry;
        sender.moveHost(before, between);
        const OutboxEntry passed = *sender.item(id)->entry;
        QCOMPARE(passed.scope, between.localScope());
        QVERIFY(QFileInfo::exists(OutboxStaging::copyFolder(passed.recordId())));
        sender.moveHost(between, after);
        QCOMPARE(sender.item(id)->scope, after.localScope());
        // The copies under the middle scope went with its record: no
        // attempt is uploading them.
        QVERIFY(!QFileInfo::exists(OutboxStaging::copyFolder(passed.recordId())));

        QTRY_COMPARE_WITH_TIMEOUT(phaseOf(sender, id), Phase::delivered(), 60000);
        QVERIFY2(failures.texts.isEmpty(), qPrintable(failures.texts.join(u'\n')));
        QVERIFY(!QFileInfo::exists(OutboxStaging::copyFolder(started.recordId())));
        for (const HostClient &client : {before, between, after})
            QVERIFY(OutboxStaging::entries(client).isEmpty());
        QCOMPARE(jobsWithPrompt(*m_host, text), 1);
        QCOMPARE(m_host->lastBody(QStringLiteral("POST jobs")).value(QStringLiteral("attachments")).toArray(),
                 QJsonArray{files.first().id.toString(QUuid::WithoutBraces).toLower()});
    }

    // Saved under a new token in the very turn a prompt was handed over,
    // before the staged prompt reached its drain: the prompt goes with the
    // host, through a retry too, and arrives once.
    void aNewScopeInTheTurnOfTheSend()
    {
        const QString former = deviceToken(*m_host);
        const QString next = deviceToken(*m_host);
        const HostClient before = clientWith(*m_host, former);
        const HostClient after = clientWith(*m_host, next);
        ReceiptSupport::record(after.localScope(), 2);
        // The host is busy for the first post: the prompt is posted again.
        m_host->injectFaults(QJsonArray{fault(QStringLiteral("POST"), QStringLiteral("jobs"), 503)});
        const QString text = QStringLiteral("moved in the turn of its send");
        OutboxSender sender;
        FailuresSeen failures(sender, this);
        const QString id = sendInAConversation(sender, before, text);
        sender.moveHost(before, after);
        QTRY_COMPARE_WITH_TIMEOUT(phaseOf(sender, id), Phase::delivered(), 60000);
        QVERIFY2(failures.texts.isEmpty(), qPrintable(failures.texts.join(u'\n')));
        QCOMPARE(m_host->requestCount(QStringLiteral("POST jobs")), 2);
        QCOMPARE(jobsWithPrompt(*m_host, text), 1);
        QCOMPARE(sender.item(id)->scope, after.localScope());
        QCOMPARE(sender.item(id)->entry->scope, after.localScope());
        QVERIFY(OutboxStaging::entries(before).isEmpty());
        QVERIFY(OutboxStaging::entries(after).isEmpty());
    }
};

} // namespace testoutboxmoveswithitshost

QTEST_GUILESS_MAIN(testoutboxmoveswithitshost::TestOutboxMovesWithItsHost)
#include "TestOutboxMovesWithItsHost.moc"
