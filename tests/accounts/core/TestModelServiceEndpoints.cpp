// The model-services requests of the host client against the stand-in host:
// what each sends, what comes back, that no reply carries a key, that a
// change the host refuses with "ok": false fails, and that the synthetic
// "API 模型" account of the bootstrap lists what the user added.
#include "Await.h"
#include "StandInHost.h"
#include "TestEnvironment.h"
#include "host-client/HostClient.h"
#include "model/HostInfo.h"
#include "model/ModelService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace testmodelserviceendpoints {

namespace {
// Builds the add body used throughout: one enabled model out of two offered, consent set, and a
// key that defaults to a test value the tests then search replies for; a caller may pass another
// key.
QJsonObject endpointsDeepSeek(const QString &key = QStringLiteral("sk-test-12345678"))
{
    return QJsonObject{{"preset", "deepseek"},
                       {"standard", "anthropic"},
                       {"apiKey", key},
                       {"models", QJsonArray{"deepseek-chat"}},
                       {"available", QJsonArray{"deepseek-chat", "deepseek-reasoner"}},
                       {"consent", true}};
}

// Reads the bootstrap afresh on every call, so the pool account reflects what the host stores at
// that moment; returns nullopt when the bootstrap has no accounts list or no account whose API
// preset is "pool".
std::optional<Account> endpointsPool(const HostClient &client)
{
    const HostInfo info = await(client.bootstrap());
    for (const Account &account : info.accounts.value_or(QList<Account>()))
        if (account.api && account.api->preset == u"pool")
            return account;
    return std::nullopt;
}

QString endpointsError(QCoro::Task<> task)
{
    try {
        await(std::move(task));
    } catch (const HostError &error) {
        return error.message();
    }
    return QStringLiteral("<none>");
}
} // namespace

class TestModelServiceEndpoints : public QObject
{
    Q_OBJECT

    TestEnvironment m_environment{Language::chinese};

private slots:
    // Takes one service through its whole life in order: an empty listing, add, change, switch
    // off, remove, then a fresh add that must outlive a host restart.
    void addChangeSwitchRemove()
    {
        StandInHost host;
        HostClient client(host.pairing());
        ModelServiceListing listing = await(client.modelServices());
        QVERIFY(listing.services.isEmpty());
        QStringList presets;
        for (const auto &preset : listing.presets)
            presets.append(preset.id);
        // The comparison is of the exact list, so a preset catalogue in another order fails as
        // surely as a missing preset.
        QCOMPARE(presets, (QStringList{"deepseek", "kimi", "openrouter", "ollama", "custom"}));
        QVERIFY(!endpointsPool(client));

        const ModelService added = await(client.addModelService(endpointsDeepSeek()));
        QCOMPARE(added.preset, QStringLiteral("deepseek"));
        QCOMPARE(added.name, QStringLiteral("DeepSeek"));
        // Name and address are not in the add body, so these values can only have come from the
        // chosen preset on the host.
        QCOMPARE(added.baseUrl, QStringLiteral("https://api.deepseek.com/anthropic"));
        QVERIFY(added.hasKey);
        QCOMPARE(added.models, (QStringList{"deepseek-chat"}));
        // The key went to the host and comes back in no reply.
        QCOMPARE(host.lastBody("POST model-services").value("apiKey").toString(),
                 QStringLiteral("sk-test-12345678"));
        // Serialises the raw reply rather than the decoded record, so a key the decoder would drop
        // but the host still sends is caught.
        QJsonObject raw = host.call("GET", "model-services");
        QVERIFY(!QJsonDocument(raw).toJson().contains("sk-test-12345678"));

        // The pool account lists it for the account chooser.
        auto pool = endpointsPool(client);
        QVERIFY(pool);
        QCOMPARE(pool->api->services.value_or(QList<Account::API::Service>()).size(), 1);
        QCOMPARE(pool->api->services->first().id, added.id);

        // A change without a key keeps the stored one; the switch sends one key.
        QJsonObject change{{"name", "公司"},
                           {"models", QJsonArray{"deepseek-reasoner", "deepseek-chat"}},
                           {"available", QJsonArray{"deepseek-chat", "deepseek-reasoner"}}};
        // The change body has no apiKey member; the hasKey check below shows that this keeps the
        // stored key instead of clearing it.
        await(client.changeModelService(added.id, change));
        await(client.setModelServiceDisabled(added.id, true));
        // Compared as a whole object, so any member besides "disabled" in the PATCH body fails the
        // test.
        QCOMPARE(host.lastBody("PATCH model-services/" + added.id), (QJsonObject{{"disabled", true}}));
        listing = await(client.modelServices());
        QCOMPARE(listing.services.size(), 1);
        QCOMPARE(listing.services.first().name, QStringLiteral("公司"));
        QCOMPARE(listing.services.first().models, (QStringList{"deepseek-reasoner", "deepseek-chat"}));
        QVERIFY(listing.services.first().disabled);
        QVERIFY(listing.services.first().hasKey);
        // The pool's entry may omit "disabled"; value_or(false) makes a missing flag count as
        // switched on, which fails this check.
        QVERIFY(endpointsPool(client)->api->services->first().disabled.value_or(false));

        // The removal carries no body at all.
        await(client.removeModelService(added.id));
        QCOMPARE(host.call("GET", "__test/stats")
                     .value("bodies")
                     .toObject()
                     .value("DELETE model-services/" + added.id),
                 QJsonValue(QString()));
        QVERIFY(await(client.modelServices()).services.isEmpty());
        QVERIFY(!endpointsPool(client));
        // The services survive a restart of the host.
        await(client.addModelService(endpointsDeepSeek()));
        // A new client is built from the pairing after the restart, and the one service added
        // above must be read back from what the host stored.
        host.restart();
        QCOMPARE(await(HostClient(host.pairing()).modelServices()).services.size(), 1);
    }

    // Each row sets both the faulted request's method and which client call is made: PATCH runs
    // the switch, DELETE the removal.
    void refusedChangesFail_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addRow("change") << "PATCH";
        QTest::addRow("removal") << "DELETE";
    }
    void refusedChangesFail()
    {
        QFETCH(QString, method);
        StandInHost host;
        HostClient client(host.pairing());
        const ModelService added = await(client.addModelService(endpointsDeepSeek()));
        // The host answers with status 200 but "ok": false, so the failure must come from reading
        // the body, not from the status.
        host.injectFaults(QJsonArray{QJsonObject{{"method", method},
                                                 {"path", "model-services/" + added.id},
                                                 {"status", 200},
                                                 {"body", R"({"ok": false})"}}});
        const QString error = method == u"PATCH"
                                  ? endpointsError(client.setModelServiceDisabled(added.id, true))
                                  : endpointsError(client.removeModelService(added.id));
        QCOMPARE(error, QStringLiteral("主机没有完成这项更改"));
        // The host kept the service as it was.
        const ModelServiceListing listing = await(client.modelServices());
        QCOMPARE(listing.services.size(), 1);
        QVERIFY(!listing.services.first().disabled);
        // A reply that does not decode fails too.
        host.injectFaults(QJsonArray{QJsonObject{{"method", method},
                                                 {"path", "model-services/" + added.id},
                                                 {"status", 200},
                                                 {"body", R"({"done": 1})"}}});
        const QString undecodable = method == u"PATCH"
                                        ? endpointsError(client.setModelServiceDisabled(added.id, true))
                                        : endpointsError(client.removeModelService(added.id));
        // A 200 reply without an "ok" member counts as undecodable and is reported with the same
        // syncing text a malformed listing gets.
        QCOMPARE(undecodable, QStringLiteral("数据正在同步，请稍候再试"));
        // A service the host does not have.
        QCOMPARE(endpointsError(client.removeModelService(QStringLiteral("nope"))).isEmpty(), false);
        QVERIFY(endpointsError(client.removeModelService(QStringLiteral("nope"))) != u"<none>");
    }

    void probes()
    {
        StandInHost host;
        HostClient client(host.pairing());
        ModelServiceProbe probe = await(client.probeModelService(
            QJsonObject{{"preset", "deepseek"}, {"standard", "anthropic"}, {"apiKey", "sk-test-12345678"}}));
        QVERIFY(probe.ok && probe.listed);
        QCOMPARE(probe.models, (QStringList{"deepseek-chat", "deepseek-reasoner"}));
        probe = await(client.probeModelService(
            QJsonObject{{"preset", "deepseek"}, {"standard", "anthropic"}, {"apiKey", "sk-invalid-1234"}}));
        QVERIFY(!probe.ok);
        // A refused key comes back as a probe with ok false and a message, not as a thrown
        // HostError.
        QCOMPARE(probe.message, std::optional<QString>("这家没有接受这个 Key"));
        // A keyless vendor with an empty key; a plan vendor without a list.
        probe = await(client.probeModelService(
            QJsonObject{{"preset", "ollama"}, {"standard", "openai"}, {"apiKey", ""}}));
        QVERIFY(probe.ok && probe.listed && !probe.models.isEmpty());
        probe = await(client.probeModelService(
            QJsonObject{{"preset", "kimi"}, {"standard", "anthropic"}, {"apiKey", "sk-test-12345678"}}));
        // The key is accepted but the preset offers no model list, so listed is false and models
        // stay empty while ok is true.
        QVERIFY(probe.ok && !probe.listed && probe.models.isEmpty());
        // A stored service's models, read again.
        const ModelService added = await(client.addModelService(endpointsDeepSeek()));
        // Probing by stored id sends no key at all; the host reads the service's own models again.
        probe = await(client.probeModelService(QJsonObject{{"service", added.id}}));
        QVERIFY(probe.ok && probe.listed);
        // Unlike a refused key, an unknown service id throws instead of returning a probe with ok
        // false.
        QVERIFY_THROWS_EXCEPTION(HostError,
                                 await(client.probeModelService(QJsonObject{{"service", "nope"}})));
    }

    void seededServicesKeepTheirIds()
    {
        StandInHost::Options options;
        options.extraEnvironment.insert(QStringLiteral("VIRUREVOR_HOST_API_SERVICES"), QStringLiteral("1"));
        StandInHost host(options);
        HostClient client(host.pairing());
        const ModelServiceListing listing = await(client.modelServices());
        QStringList ids;
        for (const auto &service : listing.services)
            ids.append(service.id + (service.disabled ? "(off)" : ""));
        // The environment entry makes the host start with seeded services; "(off)" marks a
        // disabled one, so this checks ids, switches and listing order at once.
        QCOMPARE(ids, (QStringList{"ds", "kimi(off)", "or"}));
        // Removing one shows in the pool: it comes from what is stored.
        await(client.removeModelService(QStringLiteral("or")));
        // The pool drops from the three seeded services to two, showing it is built from the
        // stored services rather than from a fixed seed.
        QCOMPARE(endpointsPool(client)->api->services->size(), 2);
    }
};

} // namespace testmodelserviceendpoints

QTEST_MAIN(testmodelserviceendpoints::TestModelServiceEndpoints)
#include "TestModelServiceEndpoints.moc"
