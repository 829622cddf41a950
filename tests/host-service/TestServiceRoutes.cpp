/*
 * Drives a StandInHost through call(method, route, body), which returns a JSON reply, to check the
 * host-settings, relay and diagnostics routes. Each test builds its own host, and restart() checks
 * that settings persist. A refusal shows up as an "error" member in the reply.
 */
#include "StandInHost.h"

#include <QTest>

namespace testserviceroutes {

// The stand-in host's answers to the local host service: settings that
// survive a restart and refuse malformed records, phone ceilings, network
// reports and update readiness.
class TestServiceRoutes : public QObject
{
    Q_OBJECT
private slots:
    void settingsSurviveARestart()
    {
        StandInHost host;
        QJsonObject settings = host.call("GET", QStringLiteral("host-settings"));
        // A fresh host starts with lanDirect on; the later comparisons build on these defaults.
        QCOMPARE(settings.value(QStringLiteral("lanDirect")).toBool(), true);
        settings.insert(QStringLiteral("keepAwakeDuringTasks"), true);
        settings.insert(QStringLiteral("phoneCeilingDefault"), QStringLiteral("plan"));
        // The POST reply echoes the whole stored settings object, so the full object is compared,
        // not just the two changed members.
        QCOMPARE(host.call("POST", QStringLiteral("host-settings"), settings), settings);
        host.restart();
        // After restart() the GET must return exactly what was posted.
        QCOMPARE(host.call("GET", QStringLiteral("host-settings")), settings);
    }

    void malformedSettingsAreRefused_data()
    {
        QTest::addColumn<QJsonObject>("body");
        // base holds three valid members, and each row below breaks it in one way.
        const QJsonObject base{{"keepAwakeDuringTasks", true}, {"stayReachableOnPower", false}, {"lanDirect", true}};
        QJsonObject missing = base;
        missing.remove(QStringLiteral("lanDirect"));
        QJsonObject wrongType = base;
        wrongType.insert(QStringLiteral("notifyLowRiskOnly"), QStringLiteral("yes"));
        QJsonObject unknownMode = base;
        unknownMode.insert(QStringLiteral("phoneCeilings"), QJsonObject{{"/p", "everything"}});
        QTest::newRow("missing member") << missing;
        QTest::newRow("wrong type") << wrongType;
        QTest::newRow("unknown mode") << unknownMode;
        // A phoneCeiling that names a project but carries no mode counts as malformed.
        QTest::newRow("ceiling without mode") << QJsonObject{{"phoneCeiling", QJsonObject{{"project", "/p"}}}};
    }
    void malformedSettingsAreRefused()
    {
        QFETCH(QJsonObject, body);
        StandInHost host;
        const QJsonObject before = host.call("GET", QStringLiteral("host-settings"));
        // A refusal is shown by an "error" member in the reply.
        QVERIFY(host.call("POST", QStringLiteral("host-settings"), body).contains(QStringLiteral("error")));
        // A refused POST must leave the stored settings unchanged, so they are compared with the
        // GET made before it.
        QCOMPARE(host.call("GET", QStringLiteral("host-settings")), before);
    }

    void phoneCeilingsAreSetAndRemoved()
    {
        StandInHost host;
        // Posts only a phoneCeiling member; the reply carries the resulting phoneCeilings map,
        // keyed by project path.
        const auto ceiling = [&host](const QJsonValue &mode) {
            return host.call("POST", QStringLiteral("host-settings"),
                             QJsonObject{{"phoneCeiling", QJsonObject{{"project", "/work/app"}, {"mode", mode}}}});
        };
        QCOMPARE(ceiling(QStringLiteral("acceptEdits")).value(QStringLiteral("phoneCeilings")).toObject(),
                 (QJsonObject{{"/work/app", "acceptEdits"}}));
        // A null mode removes the project's entry, which leaves an empty map.
        QCOMPARE(ceiling(QJsonValue::Null).value(QStringLiteral("phoneCeilings")).toObject(), QJsonObject());
    }

    void networkReportsAndUpdateReadiness()
    {
        StandInHost host;
        // A proxy given as a number is refused.
        QVERIFY(host.call("POST", QStringLiteral("relay"), QJsonObject{{"action", "network-changed"}, {"proxy", 3}})
                    .contains(QStringLiteral("error")));
        host.call("POST", QStringLiteral("relay"),
                  QJsonObject{{"action", "network-changed"}, {"proxy", "http://proxy.lan:1"}});
        const QJsonObject relay = host.call("GET", QStringLiteral("relay"));
        // Only the accepted report is counted, so networkChanges is 1 after two posts.
        QCOMPARE(relay.value(QStringLiteral("networkChanges")).toInt(), 1);
        QCOMPARE(relay.value(QStringLiteral("proxy")).toString(), QStringLiteral("http://proxy.lan:1"));
        QVERIFY(relay.value(QStringLiteral("enabled")).isBool());
        QCOMPARE(host.call("POST", QStringLiteral("diagnostics"), QJsonObject{{"action", "prepare-update"}}),
                 (QJsonObject{{"ready", true}}));
        // The reboot action is refused with an error.
        QVERIFY(host.call("POST", QStringLiteral("diagnostics"), QJsonObject{{"action", "reboot"}})
                    .contains(QStringLiteral("error")));
    }
};

} // namespace testserviceroutes

QTEST_GUILESS_MAIN(testserviceroutes::TestServiceRoutes)
#include "TestServiceRoutes.moc"
