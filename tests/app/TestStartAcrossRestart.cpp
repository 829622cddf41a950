// A new conversation's first message that the host took, when the
// application ends before the host named its conversation: the next run
// follows its job again, without posting it, and the conversation opens on
// the welcome screen as it would have; nothing of it stays on disk once it
// landed, or once it was dismissed.
#include "ApplicationWorld.h"
#include "TemporaryHome.h"
#include "window/WelcomeView.h"
#include "window/MiddleView.h"
#include "outbox/DeliveredStarts.h"
#include "outbox/OutboxEntry.h"
#include "outbox/OutboxStaging.h"
#include "storage/LocalRecords.h"
#include "timeline/PendingBubbleView.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTest>

namespace teststartacrossrestart {

namespace {
// The application starts again on the same home, with what the one before
// left on disk.
bool reopen(ApplicationWorld &world)
{
    world.app = std::make_unique<Application>();
    world.app->setStartsMonitor(false);
    world.app->open(QStringLiteral("chat"));
    QMainWindow *window = world.app->chatWindow();
    window->resize(1200, 800);
    window->activateWindow();
    return QTest::qWaitForWindowActive(window) &&
           QTest::qWaitFor([&] { return world.workspace().ready() && world.desktop() != nullptr; }, 30000);
}

// Every read of a job dropped, `times` times.
QJsonArray droppedJobReads(int times)
{
    return QJsonArray{
        QJsonObject{{"method", "GET"}, {"pathPrefix", "jobs/"}, {"drop", true}, {"times", times}}};
}

bool delivered(ApplicationWorld &world, const QString &id)
{
    const auto item = world.app->outbox().item(id);
    return item && !item->session && item->phase.kind == OutboxSender::Phase::Kind::delivered;
}
} // namespace

class TestStartAcrossRestart : public QObject
{
    Q_OBJECT

private slots:
    void aStartTakenBeforeItsConversationWasKnownOpensInTheNextRun()
    {
        TemporaryHome home;
        ApplicationWorld world({StandInHost::Options()});
        QVERIFY(world.start());
        const HostClient client = world.workspace().clientFor(world.host.pairing());
        // The host takes the message; none of its answers about the job
        // arrive in this run.
        world.host.injectFaults(droppedJobReads(100000));
        const QString text = QStringLiteral("summarise last week's notes");
        const QString id = world.sendFromWelcome(text);
        QVERIFY(!id.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(delivered(world, id), 30000);
        QCOMPARE(world.host.requestCount(QStringLiteral("POST jobs")), 1);
        // The staged record went with the acceptance; what is kept names
        // the job.
        QVERIFY(OutboxStaging::entries(client).isEmpty());
        const QList<DeliveredStart> kept = DeliveredStarts::of(client);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept.first().request, id);
        QCOMPARE(kept.first().account, QStringLiteral("demo"));
        QVERIFY(!kept.first().job.isEmpty());
        QCOMPARE(kept.first().text, text);
        const QString record =
            LocalRecords::url(QStringLiteral("outbox-starts"),
                              OutboxEntry::recordId(client.localScope(), QStringLiteral("demo"), id));
        const QFile::Permissions modes = QFileInfo(record).permissions();
        QVERIFY(modes.testFlag(QFile::ReadOwner) && modes.testFlag(QFile::WriteOwner));
        QVERIFY(!(modes & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther)));

        // The application ends there. The next run still meets a few dropped
        // answers: meanwhile its welcome screen shows the start.
        world.app.reset();
        world.host.resetTestState();
        world.host.injectFaults(droppedJobReads(10));
        QVERIFY(reopen(world));
        MiddleView *desktop = world.desktop();
        WelcomeView *welcome = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((welcome = world.welcome()) && welcome->pendingBubble() &&
                                     welcome->pendingBubble()->isVisible(),
                                 30000);
        QCOMPARE(welcome->pendingBubble()->item().draftText, text);

        // Followed again from its job, it opens; it was not posted again.
        QTRY_VERIFY_WITH_TIMEOUT(desktop->selection() && !desktop->selection()->startingRequestID(), 90000);
        QCOMPARE(desktop->selection()->title, text);
        QCOMPARE(world.host.requestCount(QStringLiteral("POST jobs")), 0);
        QVERIFY(DeliveredStarts::of(client).isEmpty());

        // A third run has nothing of it left to follow.
        world.app.reset();
        QVERIFY(reopen(world));
        QTRY_VERIFY_WITH_TIMEOUT(world.workspace().account(), 30000);
        QVERIFY(!world.app->outbox().item(id));
    }

    // Dismissed before the conversation was known, a start is not brought
    // back by the next run.
    void aDismissedStartIsNotFollowedAgain()
    {
        TemporaryHome home;
        ApplicationWorld world({StandInHost::Options()});
        QVERIFY(world.start());
        const HostClient client = world.workspace().clientFor(world.host.pairing());
        world.host.injectFaults(droppedJobReads(100000));
        const QString id = world.sendFromWelcome(QStringLiteral("never mind"));
        QVERIFY(!id.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(delivered(world, id), 30000);
        QCOMPARE(DeliveredStarts::of(client).size(), 1);
        world.app->outbox().dismiss(id);
        QVERIFY(DeliveredStarts::of(client).isEmpty());

        world.app.reset();
        world.host.resetTestState();
        QVERIFY(reopen(world));
        QTRY_VERIFY_WITH_TIMEOUT(world.workspace().account(), 30000);
        QVERIFY(!world.app->outbox().item(id));
        QVERIFY(!world.desktop()->startingID());
    }
};

} // namespace teststartacrossrestart

QTEST_MAIN(teststartacrossrestart::TestStartAcrossRestart)
#include "TestStartAcrossRestart.moc"
