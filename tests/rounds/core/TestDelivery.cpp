/*
 * Checks DeliveryWording under the Chinese wording set up by TestEnvironment. text maps a delivery
 * state, an optional target and whether the turn has waited long enough to a label. waited and
 * msecsUntilRedraw decide when that wait starts to count and how long until the label must be
 * redrawn.
 */
#include "TestEnvironment.h"
#include "rounds/core/DeliveryWording.h"

#include <QTest>

namespace testdelivery {

class TestDelivery : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnvironment> m_env;
private slots:
    // Each test gets a fresh Chinese-language environment, which cleanup drops.
    void init() { m_env = std::make_unique<TestEnvironment>(Language::chinese); }
    void cleanup() { m_env.reset(); }
    void wording_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("target"); // empty: none
        QTest::addColumn<bool>("waited");
        QTest::addColumn<QString>("expected");
        QTest::newRow("delivered") << u"delivered"_qs << QString() << false << u"已接收"_qs;
        QTest::newRow("held for desktop")
            << u"held"_qs << u"desktop"_qs << false << u"Claude 桌面版扣住了这条，要在主机上点放行"_qs;
        // Only the "desktop" target gets the specific held wording; any other target, or none,
        // falls back to the generic one.
        QTest::newRow("held, other target") << u"held"_qs << u"cli"_qs << false << u"等待原窗口确认"_qs;
        QTest::newRow("held, no target") << u"held"_qs << QString() << true << u"等待原窗口确认"_qs;
        QTest::newRow("denied") << u"denied"_qs << QString() << false << u"已拒绝"_qs;
        // The states "dropped", "expired" and "failed" all share one not-delivered label.
        QTest::newRow("dropped") << u"dropped"_qs << QString() << false << u"未送达"_qs;
        QTest::newRow("expired") << u"expired"_qs << QString() << false << u"未送达"_qs;
        QTest::newRow("failed") << u"failed"_qs << QString() << false << u"未送达"_qs;
        QTest::newRow("sent, early") << u"sent"_qs << QString() << false << u"等待送达确认"_qs;
        // For "sent", the label changes once waited is true.
        QTest::newRow("sent, waited")
            << u"sent"_qs << QString() << true << u"已交给原窗口，还没看到它进入会话"_qs;
        QTest::newRow("unconfirmed, waited, desktop")
            << u"unconfirmed"_qs << u"desktop"_qs << true << u"已交给 Claude 桌面版，还没看到它进入会话"_qs;
        QTest::newRow("queued") << u"queued"_qs << QString() << true << u"等待送达确认"_qs;
        // States are matched case-sensitively, so "Delivered" gets the same default wording as
        // "queued".
        QTest::newRow("other case is another state")
            << u"Delivered"_qs << QString() << true << u"等待送达确认"_qs;
    }
    void wording()
    {
        QFETCH(QString, state);
        QFETCH(QString, target);
        QFETCH(bool, waited);
        QFETCH(QString, expected);
        // An empty target column becomes nullopt rather than an empty string.
        const std::optional<QString> t = target.isEmpty() ? std::nullopt : std::optional<QString>(target);
        QCOMPARE(DeliveryWording::text(state, t, waited), expected);
    }

    void waitsTenSecondsFromTheTurn()
    {
        const QDateTime since = QDateTime::fromString(u"2026-03-01T10:00:00Z"_qs, Qt::ISODate);
        // waited turns true at exactly 10 s, not at 9999 ms. At 4 s the redraw is due in the
        // remaining 6000 ms, and at 10 s none is needed.
        QVERIFY(!DeliveryWording::waited(since, since.addMSecs(9999)));
        QVERIFY(DeliveryWording::waited(since, since.addSecs(10)));
        QCOMPARE(DeliveryWording::msecsUntilRedraw(since, since.addSecs(4)), std::optional<qint64>(6000));
        QCOMPARE(DeliveryWording::msecsUntilRedraw(since, since.addSecs(10)), std::nullopt);
    }

    void aTurnWithoutTimeHasWaitedAlready()
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // A missing time and an invalid QDateTime both count as already waited, and no redraw is
        // scheduled.
        QVERIFY(DeliveryWording::waited(std::nullopt, now));
        QVERIFY(DeliveryWording::waited(QDateTime(), now));
        QCOMPARE(DeliveryWording::msecsUntilRedraw(std::nullopt, now), std::nullopt);
    }
};

} // namespace testdelivery

QTEST_GUILESS_MAIN(testdelivery::TestDelivery)
#include "TestDelivery.moc"
