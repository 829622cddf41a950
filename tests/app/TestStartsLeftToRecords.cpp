// A first message staged more than an hour ago is no run's to send any more:
// the sidebar's "待处理与发送记录" counts it, for the records to resume or
// remove; one staged just now is the outbox's and is not counted.
#include "ApplicationWorld.h"
#include "TemporaryHome.h"
#include "app/Sidebar.h"
#include "app/WorkspaceView.h"
#include "model/PromptJob.h"
#include "outbox/OutboxDispatch.h"
#include "outbox/OutboxStaging.h"
#include "platform/Clock.h"

#include <QAbstractButton>
#include <QTest>
#include <QUuid>

namespace {
// Stages a first message of a new conversation as of `secondsAgo`.
OutboxEntry stagedStart(const HostClient &client, const QString &text, qint64 secondsAgo)
{
    ManualClock then(QDateTime::currentDateTimeUtc().addSecs(-secondsAgo));
    Clock *previous = Clock::setShared(&then);
    PromptJob job;
    job.accountId = QStringLiteral("demo");
    job.cwd = QStringLiteral("/work/journal");
    job.prompt = text;
    job.requestId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const OutboxEntry entry = OutboxStaging::stage(client, job, {}, text, std::nullopt);
    Clock::setShared(previous);
    return entry;
}
} // namespace

class TestStartsLeftToRecords : public QObject
{
    Q_OBJECT

private slots:
    void aStartStagedLongAgoIsCountedInTheRecords()
    {
        TemporaryHome home;
        ApplicationWorld world({StandInHost::Options()});
        QVERIFY(world.start());
        WorkspaceView *desktop = world.desktop();
        auto *records =
            desktop->sidebarWidget()->findChild<QAbstractButton *>(QStringLiteral("sidebarRecords"));
        QVERIFY(records);
        QVERIFY(!records->isVisible());
        const HostClient client = world.workspace().clientFor(world.host.pairing());

        // Staged just now: the outbox's own, not the records'; only the
        // start of two hours ago is counted.
        const OutboxEntry recent = stagedStart(client, QStringLiteral("just now"), 60);
        const OutboxEntry left = stagedStart(client, QStringLiteral("two hours ago"), 7200);
        desktop->setError(std::nullopt);
        QTRY_VERIFY(records->isVisible());
        QCOMPARE(records->text(), QStringLiteral("待处理与发送记录 · 1"));

        // Removed from the records, it is counted no more.
        OutboxDispatch::discardLocalCopy(client, left);
        OutboxDispatch::discardLocalCopy(client, recent);
        desktop->setError(std::nullopt);
        QTRY_VERIFY(!records->isVisible());
    }
};

QTEST_MAIN(TestStartsLeftToRecords)
#include "TestStartsLeftToRecords.moc"
