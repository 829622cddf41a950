#include "ServiceBench.h"
#include "host-service/HostSettingsStore.h"

#include <QSignalSpy>
#include <QTest>

namespace testhostsettingsstore {

using namespace bench;

namespace {

QJsonObject settingsReply(bool lanDirect, bool keepAwake = false)
{
    return QJsonObject{{QStringLiteral("keepAwakeDuringTasks"), keepAwake},
                       {QStringLiteral("stayReachableOnPower"), false},
                       {QStringLiteral("lanDirect"), lanDirect}};
}

FakeHttpServer::Answer answerOf(const QJsonValue &body, int status = 200)
{
    return {
        status, body.isObject() ? QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact) : "null", {}};
}

const QByteArray kPath = "/api/host-settings";

// A host that answers from a table, a manual clock and the texts as written.
// The work a test leaves running ends before the clock and the host go.
struct World
{
    TestEnvironment environment{Language::chinese};
    ManualClock clock;
    Clock *previousClock = Clock::setShared(&clock);
    FakeHttpServer server;

    ~World()
    {
        if (!settlework::settle(&clock))
            qFatal("work of the test did not end");
        Clock::setShared(previousClock);
    }
    Pairing pairing() const { return Pairing(server.address(), QStringLiteral("test-token")); }
    void load(HostSettingsStore &store) { drive(clock, store.load(pairing())); }
    // Waits until the host has seen `count` requests in all.
    bool seen(qsizetype count)
    {
        return spinUntil([&] { return server.seen.size() == count; });
    }
};

} // namespace

class TestHostSettingsStore : public QObject
{
    Q_OBJECT
private slots:
    void editShowsAtOnceBeforeTheHostAnswers()
    {
        World world;
        world.server.answers.insert(kPath, answerOf(settingsReply(true)));
        HostSettingsStore store;
        QSignalSpy changed(&store, &HostSettingsStore::settingsChanged);
        store.edit(world.pairing(), [](HostSettings &s) { s.lanDirect = false; });
        QVERIFY(!store.settings()); // nothing shown yet: nothing to edit
        QVERIFY(world.server.seen.isEmpty());

        world.load(store);
        QCOMPARE(changed.count(), 1);
        world.server.answers.insert(kPath, answerOf(settingsReply(true, true)));
        store.edit(world.pairing(), [](HostSettings &s) { s.keepAwakeDuringTasks = true; });
        QCOMPARE(changed.count(), 2); // before any reply
        QCOMPARE(store.settings()->keepAwakeDuringTasks, true);
        QVERIFY(world.seen(2));
        // The reply equals the edit: nobody is told twice.
        QVERIFY(settlework::settle(&world.clock));
        QCOMPARE(changed.count(), 2);
    }

    // Requests overlap; a reply that left the host before a newer request
    // was shown arrives after it and is dropped.
    void olderRepliesNeverReplaceNewerOnes_data()
    {
        QTest::addColumn<bool>("newerIsAnEdit");
        QTest::newRow("newer load") << false;
        QTest::newRow("newer edit") << true;
    }
    void olderRepliesNeverReplaceNewerOnes()
    {
        QFETCH(bool, newerIsAnEdit);
        World world;
        world.server.answers.insert(kPath, answerOf(settingsReply(true)));
        HostSettingsStore store;
        world.load(store);
        world.server.hold.insert(kPath, 1);
        auto older = store.load(world.pairing());
        QVERIFY(spinUntil([&] { return world.server.heldCount(kPath) == 1; }));
        world.server.answers.insert(kPath, answerOf(settingsReply(false)));
        if (newerIsAnEdit) {
            store.edit(world.pairing(), [](HostSettings &s) { s.lanDirect = false; });
            QVERIFY(world.seen(3));
        } else {
            world.load(store);
        }
        QCOMPARE(store.settings()->lanDirect, false);
        world.server.release(kPath, answerOf(settingsReply(true)));
        drive(world.clock, std::move(older));
        QVERIFY(settlework::settle(&world.clock));
        QCOMPARE(store.settings()->lanDirect, false);
    }

    // The host still has the previous value, so that is what shows again.
    void refusedEditPutsThePreviousValueBackAndSaysWhy()
    {
        World world;
        world.server.answers.insert(kPath, answerOf(settingsReply(true)));
        HostSettingsStore store;
        world.load(store);
        QSignalSpy failed(&store, &HostSettingsStore::sendFailed);
        world.server.answers.insert(kPath, {400, R"({"error":"设置无效"})", {}});
        store.edit(world.pairing(), [](HostSettings &s) { s.lanDirect = false; });
        QVERIFY(failed.wait(10000));
        QCOMPARE(failed.first().first().toString(), QStringLiteral("设置无效"));
        QCOMPARE(store.settings()->lanDirect, true);
    }

    void failedLoadKeepsTheSettingsShown()
    {
        World world;
        world.server.answers.insert(kPath, answerOf(settingsReply(false)));
        HostSettingsStore store;
        world.load(store);
        QSignalSpy changed(&store, &HostSettingsStore::settingsChanged);
        QSignalSpy failed(&store, &HostSettingsStore::sendFailed);
        world.server.answers.insert(kPath, {500, R"({"error":"down"})", {}});
        world.load(store);
        QCOMPARE(store.settings()->lanDirect, false);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(failed.count(), 0); // a load's failure is nobody's message
    }

    void nullReplyAndClearShowNoSettings()
    {
        World world;
        world.server.answers.insert(kPath, answerOf(settingsReply(true)));
        HostSettingsStore store;
        world.load(store);
        // Cleared while a load is on its way: its reply is older than the
        // clear and does not bring the settings back.
        world.server.hold.insert(kPath, 1);
        auto pending = store.load(world.pairing());
        QVERIFY(spinUntil([&] { return world.server.heldCount(kPath) == 1; }));
        store.clear();
        QVERIFY(!store.settings());
        world.server.release(kPath, answerOf(settingsReply(true)));
        drive(world.clock, std::move(pending));
        QVERIFY(!store.settings());

        world.load(store);
        QVERIFY(store.settings());
        world.server.answers.insert(kPath, answerOf(QJsonValue()));
        world.load(store);
        QVERIFY(!store.settings());
    }

    void phoneCeilingShowsTheHostsAnswer()
    {
        World world;
        HostSettingsStore store;
        QJsonObject withCeiling = settingsReply(true);
        withCeiling.insert(QStringLiteral("phoneCeilings"),
                           QJsonObject{{QStringLiteral("/work/app"), "plan"}});
        world.server.answers.insert(kPath, answerOf(withCeiling));
        // Not shown before the host answers: the host decides the record.
        store.setPhoneCeiling(world.pairing(), QStringLiteral("/work/app"), QStringLiteral("plan"));
        QVERIFY(!store.settings());
        QVERIFY(spinUntil([&] { return store.settings().has_value(); }));
        QCOMPARE(store.settings()->phoneCeilings->value(QStringLiteral("/work/app")), QStringLiteral("plan"));
    }
};

} // namespace testhostsettingsstore

QTEST_GUILESS_MAIN(testhostsettingsstore::TestHostSettingsStore)
#include "TestHostSettingsStore.moc"
