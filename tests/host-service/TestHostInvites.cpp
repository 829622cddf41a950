#include "ServiceBench.h"
#include "host-service/HostInvites.h"

#include <QTest>

namespace testhostinvites {

using namespace bench;

namespace {

// A stand-in host answering as each test asks, a manual clock, the texts as
// written.
struct World
{
    TestEnvironment environment{Language::chinese};
    ManualClock clock;
    // Members start in declaration order, so the manual clock is already shared when the host is
    // built.
    Clock *previousClock = Clock::setShared(&clock);
    StandInHost host;

    ~World()
    {
        // qFatal ends the whole test run, not just this test, when work is still pending after
        // settling.
        if (!settlework::settle(&clock))
            qFatal("work of the test did not end");
        Clock::setShared(previousClock);
    }
    void answer(const char *method, const char *path, const QJsonValue &body, int status = 200)
    {
        host.injectFaults(answerAlways(method, path, body, status));
    }
    template <class T> T run(QCoro::Task<T> task) { return drive(clock, std::move(task)); }
};

const QString kRelay = QStringLiteral("https://relay.example.net");

} // namespace

class TestHostInvites : public QObject
{
    Q_OBJECT
private slots:
    void issue_data()
    {
        QTest::addColumn<QString>("invite");
        QTest::addColumn<QString>("link"); // empty: refused
        QTest::newRow("invite")
            << "inv-9"
            << "virurevor://pair?relay=https://relay.example.net&id=host-1&key=k%2By#inv-9";
        // An empty invite makes issue throw, so this row goes through the catch branch, which
        // checks the message and that no link was expected.
        QTest::newRow("empty invite") << "" << QString();
    }
    void issue()
    {
        QFETCH(QString, invite);
        QFETCH(QString, link);
        World world;
        // expiresAt 500 is read as milliseconds since the epoch, as the later comparison shows.
        world.answer("POST", "pair", QJsonObject{{"invite", invite}, {"expiresAt", 500}});
        try {
            // The key k+y comes back percent-encoded as k%2By in the link, and the invite becomes
            // its fragment.
            const HostInvites::Invite issued = world.run(HostInvites::issue(
                world.host.pairing(), kRelay, QStringLiteral("host-1"), QStringLiteral("k+y")));
            QCOMPARE(QString::fromUtf8(issued.link.toEncoded()), link);
            QCOMPARE(issued.expiresAt, QDateTime::fromMSecsSinceEpoch(500, Qt::UTC));
        } catch (const HostError &e) {
            QVERIFY(link.isEmpty());
            QCOMPARE(e.message(), QStringLiteral("主机没有返回可用的配对链接，请重试。"));
        }
        // Checked after both branches: a refused invite still costs exactly one request.
        QCOMPARE(world.host.requestCount(QStringLiteral("POST pair")), 1);
    }

    void revoke_data()
    {
        QTest::addColumn<QJsonValue>("reply");
        QTest::addColumn<QString>("error");
        // A reply without removed, or a null body, counts as success; only removed set to false is
        // refused.
        QTest::newRow("removed") << QJsonValue(QJsonObject{{"ok", true}}) << QString();
        QTest::newRow("null answer") << QJsonValue() << QString();
        QTest::newRow("one flag false") << QJsonValue(QJsonObject{{"ok", true}, {"removed", false}})
                                        << "主机没有移除这台设备，请稍后重试。";
    }
    void revoke()
    {
        QFETCH(QJsonValue, reply);
        QFETCH(QString, error);
        World world;
        world.answer("DELETE", "pair", reply);
        try {
            world.run(HostInvites::revoke(world.host.pairing(), QStringLiteral("d1")));
            QVERIFY(error.isEmpty());
        } catch (const HostError &e) {
            QCOMPARE(e.message(), error);
        }
        QCOMPARE(world.host.requestCount(QStringLiteral("DELETE pair")), 1);
    }

    void pairedDevices()
    {
        World world;
        const QJsonObject phone{{"id", "d1"}, {"name", "Phone"}, {"createdAt", 1}, {"lastSeenAt", 2}};
        world.answer("GET", "pair", QJsonObject{{"devices", QJsonArray{phone}}});
        const auto listed = world.run(HostInvites::pairedDevices(world.host.pairing()));
        QVERIFY(listed);
        QCOMPARE(listed->size(), 1);
        QCOMPARE(listed->first().name, QStringLiteral("Phone"));

        world.host.resetTestState();
        world.answer("GET", "pair", QJsonValue());
        // A null body gives an empty result rather than a throw.
        QVERIFY(!world.run(HostInvites::pairedDevices(world.host.pairing())));
    }
};

} // namespace testhostinvites

QTEST_GUILESS_MAIN(testhostinvites::TestHostInvites)
#include "TestHostInvites.moc"
