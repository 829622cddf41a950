// A first message staged more than an hour ago is no run's to send any more:
// the sidebar's "待处理与发送记录" counts it, for the records to resume or
// remove; one staged just now is the outbox's and is not counted.
#include "ApplicationWorld.h"
#include "TemporaryHome.h"
#include "window/Sidebar.h"
#include "window/MiddleView.h"
#include "model/PromptJob.h"
#include "outbox/OutboxDispatch.h"
#include "outbox/OutboxStaging.h"
#include "platform/Clock.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QTest>
#include <QUuid>

namespace teststartslefttorecords {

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

// The view menu's item for the records, as the menu is built when opened.
QString recordsItem(Sidebar *sidebar)
{
    QMenu menu;
    sidebar->fillViewMenu(&menu);
    for (QAction *action : menu.actions())
        if (action->objectName() == u"sidebarRecovery")
            return action->text();
    return {};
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
        MiddleView *desktop = world.desktop();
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

    // The sidebar's view menu offers the same records under the same count
    // as the row, starts left to them included.
    void theViewMenuCountsWhatTheRowCounts()
    {
        TemporaryHome home;
        ApplicationWorld world({StandInHost::Options()});
        QVERIFY(world.start());
        MiddleView *desktop = world.desktop();
        Sidebar *sidebar = desktop->sidebarWidget();
        auto *records = sidebar->findChild<QAbstractButton *>(QStringLiteral("sidebarRecords"));
        QVERIFY(records);
        QCOMPARE(recordsItem(sidebar), QStringLiteral("待处理与发送记录"));
        const HostClient client = world.workspace().clientFor(world.host.pairing());

        const OutboxEntry first = stagedStart(client, QStringLiteral("two hours ago"), 7200);
        const OutboxEntry second = stagedStart(client, QStringLiteral("a day ago"), 86400);
        stagedStart(client, QStringLiteral("just now"), 60);
        desktop->setError(std::nullopt);
        QTRY_VERIFY(records->isVisible());
        QCOMPARE(records->text(), QStringLiteral("待处理与发送记录 · 2"));
        QCOMPARE(recordsItem(sidebar), records->text());

        OutboxDispatch::discardLocalCopy(client, first);
        desktop->setError(std::nullopt);
        QTRY_COMPARE(records->text(), QStringLiteral("待处理与发送记录 · 1"));
        QCOMPARE(recordsItem(sidebar), records->text());

        // With none left the menu's item stays, without a count.
        OutboxDispatch::discardLocalCopy(client, second);
        desktop->setError(std::nullopt);
        QTRY_VERIFY(!records->isVisible());
        QCOMPARE(recordsItem(sidebar), QStringLiteral("待处理与发送记录"));
    }
};

} // namespace teststartslefttorecords

QTEST_MAIN(teststartslefttorecords::TestStartsLeftToRecords)
#include "TestStartsLeftToRecords.moc"
